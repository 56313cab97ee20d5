/*
 * Runs the vertex program over the index list in groups of up to kLanes and copies the output
 * registers back into one ClipVertex per index. The fetcher must be prepared for this draw, and
 * `out` must be at least as long as `vertexIndices`. A failed run stops the work, with the earlier
 * groups already written to `out`.
 */
#include "vertex_stage.h"

#include "log.h"

#include <algorithm>

namespace glow::d3d9 {

HRESULT processVertices(const DrawState& draw, const VertexFetcher& fetcher, shader::Machine& machine,
                        TextureSamplerImpl& sampler, std::span<const uint32_t> vertexIndices,
                        std::span<ClipVertex> out) {
    // Zeroed: the VM merges the lanes it runs with the lanes past `count`, which would
    // otherwise be stack garbage that every output then depends on.
    shader::Batch batch{};
    sampler.bind(draw.samplers);
    shader::Constants constants{std::span<const float[4]>(draw.vsConstF), std::span<const int[4]>(draw.vsConstI),
                                std::span<const BOOL>(draw.vsConstB)};
    for (size_t first = 0; first < vertexIndices.size(); first += shader::kLanes) {
        unsigned count = unsigned(std::min<size_t>(shader::kLanes, vertexIndices.size() - first));
        batch.laneCount = count;
        // Three vertices give the mask 111 in binary. A full batch is handled apart because
        // shifting by the whole width of the mask type would be undefined.
        batch.live = count == shader::kLanes ? shader::kAllLanes : (shader::LaneMask(1) << count) - 1;
        batch.killed = 0;
        fetcher.fetch(vertexIndices.data() + first, count, batch);
        if (FAILED(machine.run(*draw.vertexProgram, constants, &sampler, batch)))
            return refuse("the vertex program run failed");
        for (unsigned lane = 0; lane < count; ++lane) {
            ClipVertex& v = out[first + lane];
            const shader::LaneVec& pos = batch.outputs[draw.positionSlot];
            for (int c = 0; c < 4; ++c) v.position[c] = pos.v[c][lane];
            for (unsigned k = 0; k < draw.varyingCount; ++k) {
                const Varying& varying = draw.varyings[k];
                const shader::LaneVec& reg = batch.outputs[varying.vertexSlot];
                // A varying not marked present reads 0 in w too, unlike a missing vertex input.
                for (int c = 0; c < 4; ++c) v.varyings[k][c] = varying.present ? reg.v[c][lane] : 0.0f;
            }
            v.pointSize = draw.pointSizeSlot >= 0 ? batch.outputs[draw.pointSizeSlot].v[0][lane] : draw.pointSize;
        }
    }
    return S_OK;
}

}  // namespace glow::d3d9
