// The rules of the glyph texture that need no device: its size, the cell margin and the
// texel conversion.
#include "glyph_font.h"

#include <gtest/gtest.h>

namespace {

TEST(GlyphRules, TextureSizeFollowsThePointSize)
{
    // The sizes step up just past 15, 30 and 60 points, so the cases sit on both sides of those
    // edges, and 400 shows that growth stops at 2048.
    const struct {
        UINT pointSize, size;
    } cases[] = {{1, 256}, {15, 256}, {16, 512}, {30, 512}, {31, 1024}, {60, 1024}, {61, 2048}, {400, 2048}};
    for (const auto& c : cases) EXPECT_EQ(glyphTextureSizeFor(c.pointSize), c.size) << c.pointSize;
}

TEST(GlyphRules, MarginIsThreeTenthsOfTheLineHeightRoundedUpWithTheFloatFactor)
{
    // Exact tenths would give 3, 6 and 9 for heights 10, 20 and 30. The table expects 4, 7 and 10,
    // because 0.3 as a float lies slightly above three tenths and rounding up then adds one.
    const struct {
        LONG height;
        INT margin;
    } cases[] = {{0, 0}, {1, 1}, {10, 4}, {17, 6}, {20, 7}, {30, 10}, {33, 10}};
    for (const auto& c : cases) EXPECT_EQ(glyphMarginFor(c.height), c.margin) << c.height;
}

TEST(GlyphRules, TexelsAreClearOrWhiteWithFourBitCoverage)
{
    // The high four bits of blue become the alpha nibble: 31 gives 1, hence 0x1FFF. Below 16 the
    // whole texel is zero, not transparent white.
    const struct {
        BYTE blue;
        WORD texel;
    } cases[] = {{0, 0x0000}, {15, 0x0000}, {16, 0x1FFF}, {31, 0x1FFF}, {32, 0x2FFF}, {128, 0x8FFF}, {255, 0xFFFF}};
    for (const auto& c : cases) EXPECT_EQ(glyphTexelFor(c.blue), c.texel) << int(c.blue);
}

}  // namespace
