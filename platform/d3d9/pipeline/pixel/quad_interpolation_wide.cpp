// The 256-bit twin of the interpolation loops: the same source as the baseline twin
// (lane_interpolation_kernels.h) compiled for AVX2, eight lanes a step. AVX2 brings no
// fused multiply-add, so every lane gets the same bits as from the baseline twin.
#include "d3d9/pipeline/pixel/quad_interpolation.h"

#include "d3d9/shader/vm/vm.h"

#if defined(__x86_64__)

// Everything the kernels include comes first, so that only the kernels below are built
// for the wider target.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "d3d9/pipeline/pixel/lane_interpolation_kernels.h"

namespace glow::d3d9 {
namespace {

void wideLanes(const Triangle& t, const int* x, const int* y, unsigned begin, unsigned end, shader::Batch& batch,
               float* depth) {
    interpolate(t, x, y, LaneRun{begin, end}, batch, depth);
}

void wideWholeBatch(const Triangle& t, const int* x, const int* y, shader::Batch& batch, float* depth) {
    interpolate(t, x, y, WholeBatch{}, batch, depth);
}

}  // namespace
}  // namespace glow::d3d9

#pragma GCC pop_options

namespace glow::d3d9 {

const LaneInterpolation* wideInterpolation() {
    static const LaneInterpolation wide{wideLanes, wideWholeBatch};
    return shader::wideVectorsSupported() ? &wide : nullptr;
}

}  // namespace glow::d3d9

#else

namespace glow::d3d9 {

const LaneInterpolation* wideInterpolation() { return nullptr; }

}  // namespace glow::d3d9

#endif
