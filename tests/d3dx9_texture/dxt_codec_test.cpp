// DXT blocks decoded against hand-worked palettes, and encoded blocks that decode back to
// what went in (the generated mip levels of compressed DDS files rely on both).
#include "d3dx9/texture/dxt_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using glow::d3dx9::BlockPixels;

std::array<int, 4> pixelAt(const BlockPixels& pixels, int i)
{
    return {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
}

TEST(DxtCodec, DecodesPalettesAndAlphaAsSpecified)
{
    BlockPixels pixels{};
    // Four-colour DXT1 (c0 red > c1 blue), pixels 0..3 use indices 0..3.
    const uint8_t fourColour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    glow::d3dx9::decodeDxtBlock(D3DFMT_DXT1, fourColour, pixels);
    EXPECT_EQ(pixelAt(pixels, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 2), (std::array<int, 4>{170, 0, 85, 255}));
    EXPECT_EQ(pixelAt(pixels, 3), (std::array<int, 4>{85, 0, 170, 255}));
    // Three-colour DXT1 (c0 <= c1): index 2 is the midpoint, index 3 transparent black.
    const uint8_t threeColour[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    glow::d3dx9::decodeDxtBlock(D3DFMT_DXT1, threeColour, pixels);
    EXPECT_EQ(pixelAt(pixels, 2), (std::array<int, 4>{127, 0, 127, 255}));
    EXPECT_EQ(pixelAt(pixels, 3), (std::array<int, 4>{0, 0, 0, 0}));

    // DXT5 alpha: a0 255, a1 0; pixels use indices 0, 1, 2 and 7.
    uint8_t dxt5[16] = {255, 0};
    const uint64_t alphaBits = 0 | 1u << 3 | 2u << 6 | 7u << 9;
    std::memcpy(dxt5 + 2, &alphaBits, 6);
    std::memcpy(dxt5 + 8, fourColour, 8);
    glow::d3dx9::decodeDxtBlock(D3DFMT_DXT5, dxt5, pixels);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[7], 0);
    EXPECT_EQ(pixels[11], 218);
    EXPECT_EQ(pixels[15], 36);
    // DXT3 alpha: four explicit bits per pixel.
    uint8_t dxt3[16] = {0x8F};
    std::memcpy(dxt3 + 8, fourColour, 8);
    glow::d3dx9::decodeDxtBlock(D3DFMT_DXT3, dxt3, pixels);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[7], 136);
    EXPECT_EQ(pixels[2], 0) << "DXT3 colours always use four-colour mode";
}

TEST(DxtCodec, EncodedBlocksDecodeBackClosely)
{
    // A two-colour block with an alpha ramp.
    BlockPixels source{};
    for (int i = 0; i < 16; ++i) {
        const bool warm = (i % 4) < 2;
        source[i * 4] = warm ? 240 : 16;
        source[i * 4 + 1] = 128;
        source[i * 4 + 2] = warm ? 16 : 240;
        source[i * 4 + 3] = static_cast<uint8_t>(i * 17);
    }
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        uint8_t block[16] = {};
        glow::d3dx9::encodeDxtBlock(format, source, block);
        BlockPixels decoded{};
        glow::d3dx9::decodeDxtBlock(format, block, decoded);
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(decoded[i * 4 + c] - source[i * 4 + c]), 12) << format << " pixel " << i;
            const int alphaError = std::abs(decoded[i * 4 + 3] - (format == D3DFMT_DXT1 ? 255 : source[i * 4 + 3]));
            // Half a step of each alpha encoding: 4 explicit bits, or 8 levels spanning 0..255.
            EXPECT_LE(alphaError, format == D3DFMT_DXT5 ? 19 : 9) << format << " pixel " << i;
        }
    }
}

}  // namespace
