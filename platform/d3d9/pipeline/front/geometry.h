// Primitive assembly and the geometry after vertex processing: lists, strips and fans of
// triangles, lines and points; clipping; the viewport transform; and triangle setup.
// Lines and points become screen-space quads (two triangles), so one rasterizer serves all.
#pragma once

#include "d3d9/pipeline/front/clipper.h"
#include "d3d9/pipeline/primitive.h"

#include <d3d9types.h>

#include <cstdint>
#include <span>
#include <vector>

namespace glow::d3d9 {

// Where set-up triangles go. Setup writes straight into slot(); emit() then takes that
// triangle, and a triangle setup rejects is simply not emitted (the next slot() reuses it).
class TriangleSink {
public:
    virtual Triangle& slot() = 0;
    virtual void emit(Triangle& triangle) = 0;

protected:
    ~TriangleSink() = default;
};

// What is worked out once per vertex and kept for the triangles that share it (its clip
// outcode, its screen position); owned by the caller so the memory serves draw after draw.
struct VertexCache {
    std::vector<uint32_t> outcodes;
    std::vector<ScreenVertex> projected;
};

// Vertices the primitive type needs for `count` primitives.
uint32_t verticesForPrimitives(D3DPRIMITIVETYPE type, uint32_t count);

// Assembles primitives whose corners are positions in `vertices` given by `corners`
// (one entry per vertex of the primitive stream), clips, sets up and emits them.
void assemblePrimitives(const DrawState& draw, D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                        std::span<const uint32_t> corners, std::span<const ClipVertex> vertices,
                        const ClipPlanes& planes, TriangleSink& sink, VertexCache& cache);

}  // namespace glow::d3d9
