// Decoding of the block-compressed formats DXT1-DXT5 (4x4 texel blocks).
#pragma once

#include "d3d9/pipeline/image.h"

#include <cstdint>

namespace glow::d3d9 {

// Decodes the 16 texels of one block into rgba[row * 4 + column].
void decodeBlock(D3DFORMAT format, const std::byte* block, float (*rgba)[4]);

// Decodes the one texel (x, y) of a compressed image.
void decodeBlockTexel(const Image& image, uint32_t x, uint32_t y, float rgba[4]);

}  // namespace glow::d3d9
