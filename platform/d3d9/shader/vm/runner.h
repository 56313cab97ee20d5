// The interpreter's working parts, shared by the files that implement it: the register
// file a Machine keeps, the flow-control frames, and the Runner that executes one batch.
#pragma once

#include "d3d9/shader/vm/code.h"
#include "d3d9/shader/vm/compiled_runs.h"
#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/vm.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace glow::d3d9::shader {

inline constexpr unsigned kMaxCallDepth = 8;
inline constexpr int kMaxLoopCount = 255;
inline constexpr size_t kMaxFrames = 512;   // flow nesting per subroutine times call depth, with room

enum class FrameKind : uint8_t { If, Loop, Call };

struct Frame {
    FrameKind kind;
    LaneMask savedCond, savedLoop, savedFunc;
    LaneMask taken;      // if: lanes whose condition held
    int count, step, savedAL;
    uint32_t pc;         // loop: index of the loop instruction; call: return index
};

struct MachineState {
    LaneVec temps[32];
    alignas(64) int addr[4][kLanes];
    alignas(64) uint8_t pred[4][kLanes];
    LaneVec scratch[6];
    std::vector<Frame> frames;
    RunFrame native;                               // what compiled runs read besides the registers
    std::vector<std::array<float, 4>> uniforms;    // the constants it reads, resolved per run
    std::vector<std::array<float, 4>> constants;   // the constant file for its relative reads
    // Within a draw (Machine::startDraw) the uniforms resolved for these compiled runs and
    // this constant file are still current; null when they must be resolved again.
    bool drawConstantsHeld = false;
    const CompiledRuns* uniformsFor = nullptr;
    const float (*uniformsFrom)[4] = nullptr;
};

inline bool laneOn(LaneMask m, unsigned l) { return (m >> l) & 1u; }

// Lanes where component c of a compares true against component c of b.
LaneMask compare(unsigned op, const LaneVec& a, const LaneVec& b, unsigned c);

// Constant register r as a program reads it: its def, else the device's value, else 0.
void constantRegister(const Code& code, const Constants& k, int r, float (&v)[4]);

// Runs one program over one batch. Flow control narrows three masks (condition, loop,
// call); an instruction writes only the lanes of their intersection.
class Runner {
public:
    Runner(const Code& code, const Constants& k, TextureSampler* sampler, Batch& batch, MachineState& s,
           const CompiledRuns* native = nullptr)
        : code_(code), k_(k), sampler_(sampler), batch_(batch), s_(s), native_(native) {}

    HRESULT run();

private:
    LaneMask exec() const { return base_ & cond_ & loop_ & func_; }
    bool execute(const Instruction& ins, uint32_t& pc);

    // Operands (vm_operands.cpp).
    void read(const Source& src, LaneVec& out, int indexOffset = 0);
    const LaneVec& operand(const Source& src, LaneVec& scratch);
    void readRaw(const Source& src, LaneVec& out, int indexOffset);
    bool uniform(const Source& src, int indexOffset, float (&v)[4]) const;
    std::array<int, 4> integer(const Source& src) const;
    void applyModifier(const Source& src, LaneVec& out);
    void write(const Instruction& ins, const LaneVec& value, unsigned componentMask = 0xF);
    void writeMasked(const Instruction& ins, const LaneVec& value, unsigned mask);
    LaneMask componentLanes(const Instruction& ins, unsigned c) const;
    LaneMask scalarCondition(const Source& src);

    // The straight path for instructions planned as plain lane loops (vm_steps.cpp): a
    // run of them from pc on, returning the index after the run. stepRun works on SIMD
    // values of type V; stepsNarrow is its four-lane build and stepsWide its eight-lane
    // build, for processors with 256-bit registers.
    using StepRunFunction = uint32_t (Runner::*)(uint32_t pc);
    StepRunFunction stepRunFunction();   // the width is chosen once per run
    uint32_t stepsNarrow(uint32_t pc);
#if defined(__x86_64__) && defined(__GNUC__)
    [[gnu::target("avx2")]] uint32_t stepsWide(uint32_t pc);
#endif
    template <typename V>
    [[gnu::always_inline]] inline uint32_t stepRun(uint32_t pc);
    // The lanes of a run: executing, writable in temporaries and in outputs, and whose
    // library calls matter.
    struct RunLanes {
        LaneMask active, writableTemp, writableOutput, wanted;
        LaneMask writable(const Destination& d) const { return d.file == File::Temp ? writableTemp : writableOutput; }
    };
    RunLanes runLanes() const { return runLanes(exec()); }
    RunLanes runLanes(LaneMask active) const;

    // A run through its native code (vm_native.cpp), while some lane executes.
    uint32_t runNative(RunEntry entry);
    void prepareNative();
    void resolveUniforms();
    void resolveConstantFile();
    static bool nativeTexture(void* runner, uint32_t pc);
    static void nativeLanes(void* runner, uint64_t active);
    void expandLanes(const RunLanes& lanes);
    // The register a plain destination (a temporary or an output) names.
    LaneVec& destination(const Destination& d) { return d.file == File::Temp ? s_.temps[d.index] : batch_.outputs[d.index]; }
    template <typename V>
    [[gnu::always_inline]] inline void stepWith(const Instruction& ins, const Step& st, const RunLanes& lanes);
    template <typename V>
    [[gnu::always_inline]] inline void stepFused(const Instruction* ins, const Step& st, const RunLanes& lanes);
    // Points rows[c] at component c of the source after its swizzle; returns the floats
    // between values (the width of V, or 0 for a value the same in every lane).
    template <typename V>
    [[gnu::always_inline]] inline unsigned sourceRows(const Source& src, bool copy, unsigned needed,
                                                      LaneVec& scratch, const float* (&rows)[4]);

    // Arithmetic (vm_arithmetic.cpp).
    void arithmetic(const Instruction& ins);
    void matrix(const Instruction& ins, unsigned rows, unsigned columns);

    // Textures and derivatives (vm_texture.cpp).
    void texture(const Instruction& ins);
    LaneVec* directTarget(const Instruction& ins, const LaneVec* coord);
    void derivative(const Instruction& ins, bool alongX);
    void gradients(const LaneVec& coord, LaneVec& ddx, LaneVec& ddy) const;
    void kill(const Instruction& ins);

    const Code& code_;
    const Constants& k_;
    TextureSampler* sampler_;
    Batch& batch_;
    MachineState& s_;
    const CompiledRuns* native_;
    bool nativeReady_ = false;
    LaneMask base_ = 0, cond_ = kAllLanes, loop_ = kAllLanes, func_ = kAllLanes;
    int aL_ = 0;
    std::string failure_;
};

}  // namespace glow::d3d9::shader
