// The baseline twin of the interpolation loops, and the choice between the twins.
#include "d3d9/pipeline/pixel/quad_interpolation.h"

#include "d3d9/pipeline/pixel/lane_interpolation_kernels.h"

namespace glow::d3d9 {
namespace {

// A run may start mid-batch: a single quad queued third has begin = 8 and end = 12.
void plainLanes(const Triangle& t, const int* x, const int* y, unsigned begin, unsigned end, shader::Batch& batch,
                float* depth) {
    interpolate(t, x, y, LaneRun{begin, end}, batch, depth);
}

void plainWholeBatch(const Triangle& t, const int* x, const int* y, shader::Batch& batch, float* depth) {
    interpolate(t, x, y, WholeBatch{}, batch, depth);
}

}  // namespace

const LaneInterpolation& plainInterpolation() {
    static constexpr LaneInterpolation plain{plainLanes, plainWholeBatch};
    return plain;
}

const LaneInterpolation& laneInterpolation() {
    // Settled once, on the first call, and kept for the life of the process. The reference stays
    // good because both twins are static objects; null from the wide one selects the baseline.
    static const LaneInterpolation& chosen = wideInterpolation() ? *wideInterpolation() : plainInterpolation();
    return chosen;
}

}  // namespace glow::d3d9
