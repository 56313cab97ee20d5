// What generated code reads and writes besides the registers: the lanes a run may write, the
// constants it reads, and room for the per-lane library calls. Shared with the emitter, which
// addresses every field by its offset.
#pragma once

#include "d3d9/shader/vm/vm.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace glow::d3d9::shader::native {

// Values per SIMD register: the generated code works eight lanes (256 bits) at a time.
inline constexpr unsigned kWidth = 8;
inline constexpr unsigned kChunks = kLanes / kWidth;

// Reads the interpreter does itself (texture reads): true when the run must stop.
using InterpreterStep = bool (*)(void* runner, uint32_t pc);

struct Frame {
    // Lane masks, -1 where set: the lanes a write to a temporary (row 0) or an output (row 1)
    // lands in, where the others keep their value (read only by the entry for partial
    // writes); the lanes whose library results matter (row 2; the others get 0); the lanes
    // executing (row 3), where the instructions the interpreter runs in full write.
    alignas(32) int32_t lanes[4][kLanes];
    // Arguments and result of the per-lane library calls, one SIMD value each.
    alignas(32) float args[4][kWidth];
    alignas(32) float result[kWidth];
    LaneVec* temps = nullptr;
    LaneVec* inputs = nullptr;
    LaneVec* outputs = nullptr;
    const std::array<float, 4>* uniforms = nullptr;   // the constants the code reads, as resolved for this run
    LaneMask wanted = 0;                               // lanes whose library calls matter
    LaneMask* killed = nullptr;                        // the batch's lanes discarded by texkill
    void* runner = nullptr;
    InterpreterStep interpreterStep = nullptr;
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
using Entry = uint32_t (*)(Frame* frame, uint32_t partial);

}  // namespace glow::d3d9::shader::native
