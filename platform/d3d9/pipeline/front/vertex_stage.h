// Vertex processing: runs the vertex program over batches of fetched vertices and keeps
// the outputs the rasterizer and the pixel program need.
#pragma once

#include "d3d9/pipeline/front/vertex_fetch.h"
#include "d3d9/pipeline/primitive.h"
#include "d3d9/pipeline/sampler/texture_sampler.h"

#include "d3d9/shader/vm/vm.h"

#include <cstdint>
#include <span>

namespace glow::d3d9 {

// Transforms the vertices named by `vertexIndices` into `out` (same order). Point sizes are
// worked out only when the draw makes `points`, from `givenSizes` (one per vertex) when not
// empty, else from the program's output or the render state.
HRESULT processVertices(const DrawState& draw, const VertexFetcher& fetcher, shader::Machine& machine,
                        TextureSamplerImpl& sampler, std::span<const uint32_t> vertexIndices,
                        std::span<ClipVertex> out, bool points, std::span<const float> givenSizes = {});

}  // namespace glow::d3d9
