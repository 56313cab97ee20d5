// Attribute interpolation of 2x2 quads: the four pixels of a quad are the four lanes of one
// 128-bit vector, so every plane evaluates in a handful of vector operations, and a run of
// quads from one triangle loads each plane once. Both tiers use it, so HAL and REF
// interpolate identically.
#pragma once

#include "primitive.h"

#include "d3d9/shader/vm.h"

namespace glow::d3d9 {

inline constexpr unsigned kMaxBatchQuads = shader::kLanes / 4;

// Fills lanes [lane, lane + 4 * count) of the batch's inputs for `count` quads of the
// triangle, quad i having its top-left pixel at (qx[i], qy[i]), and their interpolated
// depths into depth[lane ...]. `lane` is a multiple of 4; count <= kMaxBatchQuads.
void interpolateQuads(const Triangle& triangle, const int* qx, const int* qy, unsigned count,
                      unsigned lane, shader::Batch& batch, float* depth);

}  // namespace glow::d3d9
