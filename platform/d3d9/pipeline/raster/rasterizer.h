// Coverage: which pixel centres of a set-up triangle are inside, emitted as 2x2 quads with
// coverage masks. REF walks the triangle's bounds testing pixel by pixel; HAL walks one
// tile at a time, evaluating the edges for a row of quads at once (a small triangle's
// 8 x 8 block in one go), and fills tiles that the triangle covers whole without edge tests.
#pragma once

#include "d3d9/pipeline/pixel/pixel_stage.h"
#include "d3d9/pipeline/primitive.h"

namespace glow::d3d9 {

// The scalar walk over the whole triangle.
void rasterizeScalar(const Triangle& triangle, PixelStage& stage);

enum class TileCoverage { None, Partial, Full };

// How the triangle covers the pixel rectangle [x0, x1] x [y0, y1] (inclusive, already
// inside the triangle's bounds).
TileCoverage classifyTile(const Triangle& triangle, int x0, int y0, int x1, int y1);

// The batched walk over one tile, [x0, x1] x [y0, y1] inclusive; `full` skips edge tests.
void rasterizeTile(const Triangle& triangle, int x0, int y0, int x1, int y1, bool full,
                   PixelStage& stage);

}  // namespace glow::d3d9
