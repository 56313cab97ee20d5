// Reading and writing the four pixels of one 2x2 quad of a render target as channel
// vectors, for the batched output merger. A quad's two rows are contiguous pairs of
// pixels, so a fully covered row moves with one copy. Conversions are the merger's own:
// 8-bit channels decode as n / 255 and encode as saturate(v) * 255 + 0.5, truncated.
#pragma once

#include "image.h"
#include "quad_vector.h"

#include <cstdint>

namespace glow::d3d9 {

// Channel c (r, g, b, a) of the quad's pixels, lane i = pixel i (1 = top-left,
// 2 = top-right, 4 = bottom-left, 8 = bottom-right in the masks below).
struct QuadColor {
    quad::F4 c[4];
};

// Reads the pixels of `mask` of the quad whose top-left pixel is (qx, qy); the others
// read as 0. Pixels outside the mask are never touched, so a quad may hang over the edge.
void readQuad(const Image& target, int qx, int qy, unsigned mask, QuadColor& out);

// Writes the pixels of `mask`; `bytes` is the format's bytes per pixel.
void writeQuad(const Image& target, uint32_t bytes, int qx, int qy, unsigned mask, const QuadColor& color);

}  // namespace glow::d3d9
