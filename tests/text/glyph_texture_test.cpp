/*
 * Builds the glyph texture on a device made from a profile and checks what ends up in it: the
 * surface description, the cell rectangles, the texels and the state left after a failure.
 * Expected heights are measured through GDI with a font of the same face and weight, so no pixel
 * height is written into the tests. Cell rectangles are left, top, right, bottom in texture
 * coordinates, and multiplying by the texture size turns them back into texels. The device is
 * declared before the font in each test, so the font is destroyed first and the device can check
 * its last reference count.
 */
#include "glyph_font.h"
#include "text_device.h"

#include "win32/gdi/gdi_object_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The cell height GDI gives a bold Arial of that logical height.
LONG cellHeightOf(int logicalHeight)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(logicalHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    // The old font is kept and selected back before the delete, since GDI does not delete a font
    // properly while a device context still holds it.
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, " ", 1, &size);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cy;
}

// Undoes the division by the texture height. Adding a half before the cast rounds to the nearest
// texel, so a product of 18.9999 gives 19 and not 18.
LONG spaceHeightInTexels(const CGlyphFont& font)
{
    return LONG((font.glyphRects[0][3] - font.glyphRects[0][1]) * font.textureHeight + 0.5f);
}

TEST(GlyphTexture, TheDemoFontIsAskedForWithLogicalHeightMinus16)
{
    TestDevice test;
    ASSERT_NE(test.device, nullptr);
    CGlyphFont font("Arial", 12, FONT_BOLD);
    ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
    EXPECT_EQ(font.device, test.device);
    EXPECT_EQ(font.textureWidth, 256u);
    EXPECT_EQ(font.textureHeight, 256u);
    EXPECT_EQ(font.textScale, 1.0f);
    // 12 points at 96 dpi are 12 × 96 / 72 = 16 pixels. If GDI gave heights −16 and −15 the same
    // cell, the next check could not tell them apart, so the difference is required first.
    ASSERT_NE(cellHeightOf(-16), cellHeightOf(-15));
    EXPECT_EQ(spaceHeightInTexels(font), cellHeightOf(-16));
    EXPECT_EQ(font.glyphMargin, glyphMarginFor(cellHeightOf(-16)));
    font.releaseGlyphTexture();
    EXPECT_EQ(font.device, nullptr);
    EXPECT_EQ(font.glyphTexture, nullptr);
    EXPECT_EQ(font.textureWidth, 256u) << "the table stays until the next build";
}

TEST(GlyphTexture, TextureSizeFollowsThePointSizeOnTheDevice)
{
    TestDevice test;
    ASSERT_NE(test.device, nullptr);
    for (UINT points : {15u, 16u, 31u, 61u}) {
        CGlyphFont font("Arial", points, 0);
        ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
        D3DSURFACE_DESC desc{};
        font.glyphTexture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, glyphTextureSizeFor(points));
        EXPECT_EQ(desc.Height, glyphTextureSizeFor(points));
        EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(font.glyphTexture->GetLevelCount(), 1u);
    }
}

TEST(GlyphTexture, ADeviceLimitShrinksTheTextureAndTheFont)
{
    TestDevice test("[device HAL]\nMaxTextureWidth = 1024\n");
    ASSERT_NE(test.device, nullptr);
    // 72 points ask for a 2048 texture. The profile limits the width to 1024, and both sides
    // shrink to that, which halves the text scale.
    CGlyphFont font("Arial", 72, FONT_BOLD);
    ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
    EXPECT_EQ(font.textureWidth, 1024u);
    EXPECT_EQ(font.textureHeight, 1024u);
    EXPECT_EQ(font.textScale, 0.5f);
    // 72 points at 96 × 0.5 dpi: logical height −48 instead of −96.
    EXPECT_EQ(spaceHeightInTexels(font), cellHeightOf(-48));
}

TEST(GlyphTexture, GlyphsArePackedInTouchingCellsAndRowsOneTexelApart)
{
    TestDevice test;
    ASSERT_NE(test.device, nullptr);
    CGlyphFont font("Arial", 12, FONT_BOLD);
    ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
    const float texel = 1.0f / font.textureWidth;
    // The extra texel is the gap between rows. It applies downwards only; neighbours in one row
    // share an edge.
    const float rowStep = (spaceHeightInTexels(font) + 1) * texel;
    EXPECT_FLOAT_EQ(font.glyphRects[0][0], 0.0f);
    EXPECT_FLOAT_EQ(font.glyphRects[0][1], 0.0f);
    int rows = 1;
    for (int i = 1; i < GLYPH_COUNT; ++i) {
        const float* prev = font.glyphRects[i - 1];
        const float* rect = font.glyphRects[i];
        EXPECT_LE(rect[2], 1.0f) << char(FIRST_GLYPH + i);
        // The cell includes a margin on both sides, so even the narrowest glyph is at least two
        // margins wide.
        EXPECT_GE(rect[2] - rect[0], 2 * font.glyphMargin * texel);
        if (rect[1] == prev[1]) {
            EXPECT_FLOAT_EQ(rect[0], prev[2]) << "cells in a row touch at " << char(FIRST_GLYPH + i);
        } else {
            ++rows;
            EXPECT_FLOAT_EQ(rect[0], 0.0f);
            EXPECT_NEAR(rect[1] - prev[1], rowStep, 1e-6f);
        }
    }
    // Guards the loop above: with a single row the branch for a row change would not have run at
    // all.
    EXPECT_GT(rows, 2);
}

TEST(GlyphTexture, TexelsAreClearOrWhiteAndInkSitsInsideTheCells)
{
    TestDevice test;
    ASSERT_NE(test.device, nullptr);
    CGlyphFont font("Arial", 12, FONT_BOLD);
    ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(font.glyphTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const UINT size = font.textureWidth;
    // Rows are copied one by one because the pitch of a locked texture may be larger than the two
    // bytes per texel that a row needs.
    std::vector<WORD> texels(size * size);
    for (UINT y = 0; y < size; ++y)
        std::memcpy(&texels[y * size], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, size * 2);
    font.glyphTexture->UnlockRect(0);

    std::vector<bool> inCell(size * size, false);
    // Marks the texels that may carry ink. For a cell bottom at texel 19 the bound is 19 + 1.5,
    // cut to 20, so row 19 below the cell is still allowed.
    for (const auto& rect : font.glyphRects)
        // A descender may reach one row past its cell, into the gap before the next row.
        for (UINT y = UINT(rect[1] * size); y < UINT(rect[3] * size + 1.5f) && y < size; ++y)
            for (UINT x = UINT(rect[0] * size); x < UINT(rect[2] * size + 0.5f); ++x) inCell[y * size + x] = true;
    int inked = 0, full = 0;
    for (UINT i = 0; i < size * size; ++i) {
        const WORD t = texels[i];
        // The low twelve bits are the colour in A4R4G4B4. Ink must be pure white there, with
        // coverage in the alpha nibble alone.
        ASSERT_TRUE(t == 0 || (t & 0x0FFF) == 0x0FFF) << std::hex << t;
        if (t) {
            ++inked;
            full += t == 0xFFFF;
            EXPECT_TRUE(inCell[i]) << "ink outside every cell at " << i % size << "," << i / size;
        }
    }
    EXPECT_GT(inked, 500);
    EXPECT_GT(full, 100);
    // The space cell holds no ink.
    const auto& space = font.glyphRects[0];
    for (UINT y = UINT(space[1] * size); y < UINT(space[3] * size); ++y)
        for (UINT x = UINT(space[0] * size); x < UINT(space[2] * size); ++x) EXPECT_EQ(texels[y * size + x], 0);
}

TEST(GlyphTexture, AnUnknownFaceFailsAndLeavesNoGdiObjectBehind)
{
    TestDevice test;
    ASSERT_NE(test.device, nullptr);
    // Counted before the font is built, so that objects created on the failing path and not
    // deleted show up as a difference.
    const std::size_t before = glow::gdi::liveObjectCount();
    CGlyphFont font("No Such Face Anywhere", 12, FONT_BOLD);
    testing::internal::CaptureStderr();
    EXPECT_EQ(font.createGlyphTexture(test.device), E_FAIL);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(glow::gdi::liveObjectCount(), before);
    EXPECT_NE(font.glyphTexture, nullptr) << "the texture stays until releaseGlyphTexture";
    EXPECT_EQ(font.glyphMargin, 0);
}

TEST(GlyphTexture, ACreateTextureFailureIsReturnedAsIs)
{
    // The profile makes CreateTexture fail. By then the device and the chosen size are already
    // stored in the font, which the last checks rely on.
    TestDevice test("[device HAL]\nfail = CreateTexture D3DERR_OUTOFVIDEOMEMORY\n");
    ASSERT_NE(test.device, nullptr);
    CGlyphFont font("Arial", 12, FONT_BOLD);
    EXPECT_EQ(font.createGlyphTexture(test.device), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(font.glyphTexture, nullptr);
    EXPECT_EQ(font.device, test.device);
    EXPECT_EQ(font.textureWidth, 256u);
}

}  // namespace
