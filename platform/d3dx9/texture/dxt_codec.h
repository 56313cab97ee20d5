// DXT1-DXT5 blocks to and from 4x4 RGBA pixels (bytes R, G, B, A, row by row). Encoding
// uses opaque DXT1 colour blocks; DXT2 and DXT4 are treated as DXT3 and DXT5.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>

namespace glow::d3dx9 {

using BlockPixels = std::array<uint8_t, 64>;

void decodeDxtBlock(D3DFORMAT format, const uint8_t* block, BlockPixels& pixels);
void encodeDxtBlock(D3DFORMAT format, const BlockPixels& pixels, uint8_t* block);

}  // namespace glow::d3dx9
