// Attribute interpolation over the lanes of a pixel batch: each lane is one pixel, and
// every plane evaluates as one loop over the lanes of a triangle's run, which the compiler
// vectorizes. Only what the draw reads is written: the components of each input the pixel
// program can read, depth when the merger tests it. Both tiers use it, so HAL and REF
// interpolate identically.
#pragma once

#include "d3d9/pipeline/primitive.h"

#include "d3d9/shader/vm/vm.h"

namespace glow::d3d9 {

// The interpolation routines as built for one instruction set; the twins give the same
// bits, and tests hold them to each other.
struct LaneInterpolation {
    // Fills lanes [begin, end) of the batch's inputs, and of depth, for pixels (x[l], y[l])
    // of the triangle. begin and end are multiples of 4 (whole quads), end <= shader::kLanes.
    void (*lanes)(const Triangle& triangle, const int* x, const int* y, unsigned begin, unsigned end,
                  shader::Batch& batch, float* depth);
    // The same over every lane of the batch, with the loop counts fixed so they unroll: the
    // usual batch of a large triangle.
    void (*wholeBatch)(const Triangle& triangle, const int* x, const int* y, shader::Batch& batch, float* depth);
};

const LaneInterpolation& plainInterpolation();
// 256-bit vectors (AVX2); null when the machine does not have them.
const LaneInterpolation* wideInterpolation();
// The widest twin the machine runs.
const LaneInterpolation& laneInterpolation();

}  // namespace glow::d3d9
