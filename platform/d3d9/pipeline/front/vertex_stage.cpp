/*
 * Runs the vertex program over a list of vertices in groups of shader::kLanes and unpacks the
 * lane-wise outputs into one ClipVertex each. Every group passes through the same Batch: the
 * fetcher fills its inputs, the machine runs the program, and position, varyings and, for points,
 * the size are copied out. The fetcher must already be prepared for this draw's program and the
 * indices checked against its limit.
 */
#include "d3d9/pipeline/front/vertex_stage.h"

#include "d3d9/pipeline/log.h"
#include "log/log.h"

#include <algorithm>
#include <cmath>

namespace glow::d3d9 {
namespace {

// The size a point is drawn with: the vertex's own or the render state's, scaled by the
// distance from the eye when asked, then held within the limits.
float pointSizeOf(const PointState& p, float size, const shader::LaneVec* inputs, unsigned lane) {
    if (p.scale) {
        const shader::LaneVec& position = inputs[p.positionInput];
        float eye[3];
        // Row vector times matrix with w taken as 1. It starts from the program's input position,
        // not its output, to get the distance in eye space.
        for (int c = 0; c < 3; ++c)
            eye[c] = position.v[0][lane] * p.worldView[0][c] + position.v[1][lane] * p.worldView[1][c] +
                     position.v[2][lane] * p.worldView[2][c] + p.worldView[3][c];
        const float d = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
        const float falloff = p.scaleA + p.scaleB * d + p.scaleC * d * d;
        // With A = B = 0, C = 1, a distance of 10, a viewport height of 600 and size 1, the result
        // is 600 * 0.1 = 60. A falloff that is zero, negative or NaN has no usable root and takes
        // the largest size.
        size = falloff > 0 ? p.viewportHeight * size * std::sqrt(1.0f / falloff) : p.maxSize;
    }
    if (!(size >= p.minSize)) size = p.minSize;   // NaN too
    // Tested last, so the maximum wins if the two limits cross.
    return size > p.maxSize ? p.maxSize : size;
}

}  // namespace

// out needs room for every index, and givenSizes, when used, an entry for each. If a run fails,
// results of earlier batches stay in out.
HRESULT processVertices(const DrawState& draw, const VertexFetcher& fetcher, shader::Machine& machine,
                        TextureSamplerImpl& sampler, std::span<const uint32_t> vertexIndices,
                        std::span<ClipVertex> out, bool points, std::span<const float> givenSizes) {
    // Zeroed: the VM merges the lanes it runs with the lanes past `count`, which would
    // otherwise be stack garbage that every output then depends on.
    shader::Batch batch{};
    sampler.bind(draw.samplers);
    const VertexConstants& k = *draw.vsConstants;
    shader::Constants constants{std::span<const float[4]>(k.f), std::span<const int[4]>(k.i), std::span<const BOOL>(k.b)};
    machine.startDraw();
    for (size_t first = 0; first < vertexIndices.size(); first += shader::kLanes) {
        unsigned count = unsigned(std::min<size_t>(shader::kLanes, vertexIndices.size() - first));
        batch.laneCount = count;
        // A full batch is a separate case because shifting by kLanes would be undefined if the
        // mask had exactly that many bits. A last batch of 3 vertices gives binary 111.
        batch.live = count == shader::kLanes ? shader::kAllLanes : (shader::LaneMask(1) << count) - 1;
        // The batch is reused, so kills from the previous run must be cleared.
        batch.killed = 0;
        fetcher.fetch(vertexIndices.data() + first, count, batch);
        if (FAILED(machine.run(*draw.vertexProgram, constants, &sampler, batch)))
            return refuse(Reason::InvalidCall, "the vertex program run failed");
        for (unsigned lane = 0; lane < count; ++lane) {
            ClipVertex& v = out[first + lane];
            const shader::LaneVec& pos = batch.outputs[draw.positionSlot];
            for (int c = 0; c < 4; ++c) v.position[c] = pos.v[c][lane];
            for (unsigned k = 0; k < draw.varyingCount; ++k) {
                const Varying& varying = draw.varyings[k];
                const shader::LaneVec& reg = batch.outputs[varying.vertexSlot];
                for (int c = 0; c < 4; ++c) v.varyings[k][c] = varying.present ? reg.v[c][lane] : 0.0f;
            }
            // Must follow the loop above, which would overwrite it. Clip-space w stands in for the
            // depth from the eye.
            if (draw.fog.eyeDepthVarying >= 0) v.varyings[draw.fog.eyeDepthVarying][0] = pos.v[3][lane];
            if (!points) continue;
            // givenSizes goes by place in vertexIndices, not by vertex number. Whatever the
            // source, the size still gets the scaling and limits of pointSizeOf.
            const float size = !givenSizes.empty()      ? givenSizes[first + lane]
                               : draw.pointSizeSlot >= 0 ? batch.outputs[draw.pointSizeSlot].v[0][lane]
                                                         : draw.points.size;
            v.pointSize = pointSizeOf(draw.points, size, batch.inputs, lane);
        }
    }
    return S_OK;
}

}  // namespace glow::d3d9
