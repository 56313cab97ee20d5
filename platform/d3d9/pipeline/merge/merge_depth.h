// The output merger's depth test without stencil for integer depth formats of up to 24
// bits (D16, D15S1, D24X8, D24S8, D24X4S4 with stencil off), four lanes of a quad at a time.
// Same quantization, compare and write as the per-pixel test, so both give the same bytes.
#pragma once

#include "d3d9/pipeline/draw_state.h"
#include "d3d9/pipeline/merge/depth_stencil.h"

#include "d3d9/shader/vm/vm.h"

namespace glow::d3d9 {

inline bool depthQuadsApply(const DepthLayout& layout) {
    return layout.bytes && !layout.isFloat && layout.depthBits <= 24;
}

// Tests the lanes of `mask` (2x2 quads as mergeBatch takes them) against `o.depth`, writes
// the depth of the passing ones when depth writes are on, and returns the passing lanes.
shader::LaneMask depthTestQuads(const OutputState& o, const DepthLayout& layout, shader::LaneMask mask,
                                const int* x, const int* y, const float* depth);

}  // namespace glow::d3d9
