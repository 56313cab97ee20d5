// The shader virtual machine: runs a decoded Program over a batch of lanes. This folder
// holds the interpreter, its lanes and straight path, and the decoded code it runs (code.h).
//
// Registers are structure-of-arrays (component-major: v[c][lane]) so each instruction is a
// loop over lanes the compiler can vectorize. An execution mask follows flow control.
// Pixel batches come in 2x2 quads: lanes 4k..4k+3 are the top-left, top-right,
// bottom-left and bottom-right pixels of quad k. Every lane of a quad computes, covered or
// not (helper lanes), so dsx/dsy and the implicit level of detail of texld come from the
// neighbours; only the `live` lanes' results count.
#pragma once

#include "d3d9/shader/shader.h"

#include <cstdint>
#include <memory>
#include <span>

namespace glow::d3d9::shader {

inline constexpr unsigned kLanes = 64;   // lanes per batch (16 quads)
using LaneMask = uint64_t;               // bit n = lane n
static_assert(kLanes <= 8 * sizeof(LaneMask), "a lane mask must hold every lane");
inline constexpr LaneMask kAllLanes = LaneMask(~uint64_t{0} >> (64 - kLanes));

struct LaneVec {
    alignas(64) float v[4][kLanes];   // v[component][lane], components x y z w
};

// How a batch of texture reads chooses its mip level.
enum class LodMode : uint8_t {
    Gradients,  // texld, texldp, texldd: level from ddx/ddy (texldd: the given gradients)
    Bias,       // texldb: level from ddx/ddy plus lod[lane]
    Level,      // texldl and every vertex-program read: level = lod[lane]; no gradients
};

// One batch of texture reads. The coordinates are already divided for texldp. For a cube
// map coord.xyz is the direction, for a volume xyz, for 2D xy.
struct SampleRequest {
    LaneMask mask = 0;                 // lanes that need a result (includes helper lanes)
    const LaneVec* coord = nullptr;
    LodMode mode = LodMode::Gradients;
    const LaneVec* ddx = nullptr;      // d coord / d screen x per lane (Gradients, Bias)
    const LaneVec* ddy = nullptr;      // d coord / d screen y per lane (Gradients, Bias)
    const float* lod = nullptr;        // kLanes values (Bias, Level)
};

// The pipeline's side of texturing. `sampler` is the device sampler index: 0-15 for pixel
// programs, 16-19 (D3DVERTEXTEXTURESAMPLER0..3) for vertex programs. Lanes outside
// `request.mask` may be left unwritten. An unbound sampler returns (0, 0, 0, 1).
class TextureSampler {
public:
    virtual void sample(unsigned sampler, const SampleRequest& request, LaneVec& rgba) = 0;
    // Whether reads through `sampler` depend on the level of detail. When they do not, the
    // VM skips computing the gradients and passes none (ddx, ddy null).
    virtual bool usesLevelOfDetail(unsigned sampler) {
        (void)sampler;
        return true;
    }

protected:
    ~TextureSampler() = default;
};

// The constant registers as the device holds them (vs: 256 float, ps: 224 float; 16 int,
// 16 bool). Relative reads outside `f` read 0. The program's own def/defi/defb override.
struct Constants {
    std::span<const float[4]> f;
    std::span<const int[4]> i;
    std::span<const BOOL> b;
};

// Inputs filled by the pipeline, outputs filled by the VM. Slots as in shader.h.
struct Batch {
    unsigned laneCount = kLanes;   // lanes in use (pixel batches: a multiple of 4)
    LaneMask live = 0;             // lanes whose results count; others are helpers
    LaneVec inputs[kMaxInputSlots];
    LaneVec outputs[kMaxOutputSlots];
    alignas(64) float depth[kLanes];   // oDepth when the program writes it
    LaneMask killed = 0;               // out: lanes discarded by texkill
};

struct MachineState;  // registers and stacks, reused between runs

// One per thread: holds the scratch register file so runs do not allocate.
class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs the program over the batch. `sampler` may be null for programs without texture
    // reads. Returns S_OK, or D3DERR_INVALIDCALL (logged) when the run cannot complete: a
    // texture read without a sampler, calls nested too deeply, a bad lane count. Loop
    // counts are clamped to the shader models' 255 iterations.
    HRESULT run(const Program& program, const Constants& constants, TextureSampler* sampler,
                Batch& batch);

    // Whether runs use the programs' native code where they have it (compiled_runs.h);
    // off until asked, so REF and the tests of the interpreter keep the interpreter.
    void useNativeCode(bool on) { native_ = on; }

    // A draw begins: until the next call its runs read one set of constant values, so the
    // constants native code reads are resolved at its first run, not at every batch. Without
    // it every run resolves them (callers that change constants between runs).
    void startDraw();

private:
    std::unique_ptr<MachineState> state_;
    bool native_ = false;
};

// Whether this processor runs the device's 256-bit code (AVX2), asked once. The VM, the
// sampler and interpolation each keep a 128-bit twin that gives the same bits.
bool wideVectorsSupported();

// The straight path works eight lanes at a time where the processor has 256-bit registers
// and four otherwise; both give the same bits. false keeps it at four lanes (tests check the
// four-lane code that way on any processor).
void preferWideLanes(bool wide);

}  // namespace glow::d3d9::shader
