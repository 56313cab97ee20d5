/*
 * Converts one 4x4 block at a time and keeps no state between calls. Decoding first writes all
 * sixteen pixels with the colour block's own alpha, then, for formats other than DXT1, overwrites
 * the alpha bytes from the block's first half. Encoding leaves colours and interpolated alpha to
 * stb_dxt and packs only the 4-bit alpha itself.
 */
#include "d3dx9/texture/dxt_codec.h"

#include <stb_dxt.h>

#include <cstring>

namespace glow::d3dx9 {

namespace {

// Repeats the top bits in the low ones so that full scale stays full scale: 31 gives 248 | 7 =
// 255, and 0 stays 0.
void expand565(uint16_t c, uint8_t* rgb)
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// fourColours: DXT2-5 always use the four-colour mode, DXT1 only when c0 > c1.
void decodeColours(const uint8_t* block, bool fourColours, BlockPixels& pixels)
{
    uint16_t c0, c1;
    uint32_t bits;
    std::memcpy(&c0, block, 2);
    std::memcpy(&c1, block + 2, 2);
    std::memcpy(&bits, block + 4, 4);
    uint8_t palette[4][4];
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
    for (int ch = 0; ch < 3; ++ch) {
        if (fourColours || c0 > c1) {
            palette[2][ch] = static_cast<uint8_t>((2 * palette[0][ch] + palette[1][ch]) / 3);
            palette[3][ch] = static_cast<uint8_t>((palette[0][ch] + 2 * palette[1][ch]) / 3);
        } else {
            palette[2][ch] = static_cast<uint8_t>((palette[0][ch] + palette[1][ch]) / 2);
            palette[3][ch] = 0;
        }
    }
    // In three-colour mode index 3 is transparent black.
    if (!fourColours && c0 <= c1)
        palette[3][3] = 0;
    for (int i = 0; i < 16; ++i)
        std::memcpy(&pixels[i * 4], palette[(bits >> (2 * i)) & 3], 4);
}

void decodeExplicitAlpha(const uint8_t* block, BlockPixels& pixels)
{
    for (int i = 0; i < 16; ++i) {
        // The even pixel sits in the low half of its byte; 17 maps 15 to 255 exactly.
        const int nibble = (block[i / 2] >> ((i % 2) * 4)) & 15;
        pixels[i * 4 + 3] = static_cast<uint8_t>(nibble * 17);
    }
}

void decodeInterpolatedAlpha(const uint8_t* block, BlockPixels& pixels)
{
    const int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    // The order of the endpoints picks the mode: 255, 0 gives six blends starting at 218, while 0,
    // 255 gives four blends plus fixed 0 and 255.
    if (a0 > a1) {
        for (int k = 1; k < 7; ++k)
            alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    // Indices may straddle bytes (pixel 2 uses bits 6 to 8), hence one 48-bit value.
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i)
        pixels[i * 4 + 3] = static_cast<uint8_t>(alphas[(bits >> (3 * i)) & 7]);
}

}  // namespace

void decodeDxtBlock(D3DFORMAT format, const uint8_t* block, BlockPixels& pixels)
{
    if (format == D3DFMT_DXT1) {
        decodeColours(block, false, pixels);
        return;
    }
    // Must run before the alpha decoders, because it sets every alpha byte.
    decodeColours(block + 8, true, pixels);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
        decodeExplicitAlpha(block, pixels);
    else
        decodeInterpolatedAlpha(block, pixels);
}

void encodeDxtBlock(D3DFORMAT format, const BlockPixels& pixels, uint8_t* block)
{
    if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
        stb_compress_dxt_block(block, pixels.data(), 1, STB_DXT_HIGHQUAL);
        return;
    }
    const bool explicitAlpha = format != D3DFMT_DXT1;
    if (explicitAlpha) {
        // The nibbles are ORed in, so the bytes must start at zero. Adding 8 rounds to the nearest
        // step: 128 becomes 8, which decodes to 136.
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i)
            block[i / 2] |= static_cast<uint8_t>(((pixels[i * 4 + 3] + 8) / 17) << ((i % 2) * 4));
    }
    stb_compress_dxt_block(block + (explicitAlpha ? 8 : 0), pixels.data(), 0, STB_DXT_HIGHQUAL);
}

}  // namespace glow::d3dx9
