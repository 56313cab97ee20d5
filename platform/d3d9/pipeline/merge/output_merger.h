// The output merger: alpha test, stencil and depth tests with their writes, blending,
// the colour write mask, and conversion to the target formats. The batched routine is what
// HAL runs over a whole pixel batch; the per-pixel twin is what REF runs; both share the
// arithmetic below so their results agree exactly.
#pragma once

#include "d3d9/pipeline/draw_state.h"

#include "d3d9/shader/vm/vm.h"

#include <cstdint>

namespace glow::d3d9 {

// One pixel's results from the pixel stage.
struct PixelResult {
    int x, y;
    bool frontFacing;
    float depth;                    // already clamped to the viewport's depth range
    float color[kTargetCount][4];   // oC0..oC3
};

void mergePixel(const OutputState& output, const PixelResult& pixel);

// The batched routine: lanes of `mask`, each at (x[lane], y[lane]), colours in the VM's
// output slots 0-3, front-facing lanes in `frontMask`. Lanes come in 2x2 quads as the
// pixel stage builds them: lane 4k + i is pixel (x[4k] + (i & 1), y[4k] + (i >> 1)). No two
// lanes of one call may share a pixel.
void mergeBatch(const OutputState& output, shader::LaneMask mask, const int* x, const int* y,
                shader::LaneMask frontMask, const float* depth, const shader::LaneVec* colors);

bool compareValues(DWORD func, uint32_t value, uint32_t reference);

}  // namespace glow::d3d9
