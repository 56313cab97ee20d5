// Compiled runs: how the interpreter calls machine code for its straight runs (native/
// compiles them), and the frame that code works on besides the registers: the lanes a run
// may write, the constants it reads, and room for its per-lane library calls. The code
// addresses every field of the frame by its offset.
#pragma once

#include "d3d9/shader/vm/code.h"
#include "d3d9/shader/vm/vm.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace glow::d3d9::shader {

// Values per SIMD register: compiled code works eight lanes (256 bits) at a time.
inline constexpr unsigned kRunWidth = 8;
inline constexpr unsigned kRunChunks = kLanes / kRunWidth;

// Reads the interpreter does itself (texture reads): true when the run must stop.
using InterpreterStep = bool (*)(void* runner, uint32_t pc);
// Loops inside a run: the lanes executing became `active`; the rows of frame.lanes, wanted
// and active follow.
using SetLanes = void (*)(void* runner, uint64_t active);

struct RunFrame {
    // Lane masks, -1 where set: the lanes a write to a temporary (row 0) or an output (row 1)
    // lands in, where the others keep their value (read only by the entry for partial
    // writes); the lanes whose library results matter (row 2; the others get 0); the lanes
    // executing (row 3), where the instructions the interpreter runs in full write.
    alignas(32) int32_t lanes[4][kLanes];
    // Arguments and results of the library calls, one SIMD value each (sincos has two
    // results, the others one).
    alignas(32) float args[4][kRunWidth];
    alignas(32) float result[2][kRunWidth];
    LaneVec* temps = nullptr;
    LaneVec* inputs = nullptr;
    LaneVec* outputs = nullptr;
    const std::array<float, 4>* uniforms = nullptr;   // the constants the code reads, as resolved for this run
    // Reads relative to a0: the whole constant file as resolved for this run (defs in
    // place, 0 where nothing is set), and a0 per lane, as the interpreter keeps it.
    const std::array<float, 4>* constants = nullptr;
    int32_t (*addr)[kLanes] = nullptr;
    LaneMask wanted = 0;                               // lanes whose library calls matter
    LaneMask* killed = nullptr;                        // the batch's lanes discarded by texkill
    void* runner = nullptr;
    InterpreterStep interpreterStep = nullptr;
    SetLanes setLanes = nullptr;
    LaneMask active = 0;                               // lanes executing
    // Constants the code broadcasts.
    float one = 1.0f, half = 0.5f, infinity = INFINITY;
    uint32_t absMask = 0x7FFFFFFF;
    // The masks `lanes` was last expanded from, so repeated runs skip the expansion.
    LaneMask expanded[4] = {0, 0, 0, 0};
    bool expandedValid = false;
};

// A compiled run of instructions: returns the index of the instruction to go on with.
// partial != 0 (some lane not executing) selects the form that merges writes with the
// lanes the rows of `lanes` keep.
using RunEntry = uint32_t (*)(RunFrame* frame, uint32_t partial);

// A constant the code broadcasts: register `index` of the constant file (def'd or set by
// the device), or def'd immediate `index`.
struct UniformRead {
    File file = File::Const;
    uint16_t index = 0;
};

// A program's compiled runs as the interpreter sees them. Whoever compiles them keeps the
// code alive as long as this object.
class CompiledRuns {
public:
    CompiledRuns(std::vector<RunEntry> entries, std::vector<UniformRead> uniforms);
    virtual ~CompiledRuns();
    CompiledRuns(const CompiledRuns&) = delete;
    CompiledRuns& operator=(const CompiledRuns&) = delete;

    // The code of the run that starts at instruction pc, or null when the interpreter runs it.
    // Asked before every instruction the interpreter reaches, so inline.
    RunEntry entry(uint32_t pc) const { return pc < entries_.size() ? entries_[pc] : nullptr; }
    // What frame.uniforms must hold, in order.
    std::span<const UniformRead> uniforms() const { return uniforms_; }
    unsigned runCount() const { return runs_; }

private:
    std::vector<RunEntry> entries_;   // per instruction; null where no compiled run starts
    std::vector<UniformRead> uniforms_;
    unsigned runs_ = 0;
};

}  // namespace glow::d3d9::shader
