// The drawn string must show the glyphs: every pixel of a glyph's quad carries that glyph's
// texel coverage in the text colour, and nothing is drawn elsewhere.
#include "glyph_font.h"
#include "text_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<WORD> readTexels(IDirect3DTexture9* texture, UINT size)
{
    std::vector<WORD> texels(size * size);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < size; ++y)
        std::memcpy(&texels[y * size], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, size * 2);
    texture->UnlockRect(0);
    return texels;
}

std::vector<DWORD> readBackBuffer(IDirect3DDevice9* device, UINT width, UINT height)
{
    std::vector<DWORD> pixels(width * height);
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (!back) return pixels;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < height; ++y)
        std::memcpy(&pixels[y * width], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, width * 4);
    back->UnlockRect();
    back->Release();
    return pixels;
}

TEST(TextImage, TheRenderedStringShowsEachGlyphsCoverageInTheTextColour)
{
    const UINT width = 128, height = 32;
    TestDevice test("", width, height);
    ASSERT_NE(test.device, nullptr);
    CGlyphFont font("Arial", 12, FONT_BOLD);
    ASSERT_EQ(font.createGlyphTexture(test.device), S_OK);
    ASSERT_EQ(font.createDrawingResources(), S_OK);

    const char* text = "Hi, glow";
    const int x = 2, y = 4;
    test.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    test.device->BeginScene();
    EXPECT_EQ(font.renderText(float(x), float(y), 0xFFFFFF00, text, 0), S_OK);
    test.device->EndScene();
    const std::vector<DWORD> screen = readBackBuffer(test.device, width, height);
    const std::vector<WORD> texels = readTexels(font.glyphTexture, font.textureWidth);

    std::vector<bool> covered(width * height, false);
    const UINT size = font.textureWidth;
    int penX = x - font.glyphMargin;
    int inked = 0;
    for (const char* p = text; *p; ++p) {
        const float* rect = font.glyphRects[*p - FIRST_GLYPH];
        const int left = int(rect[0] * size + 0.5f), top = int(rect[1] * size + 0.5f);
        const int cellW = int(rect[2] * size + 0.5f) - left, cellH = int(rect[3] * size + 0.5f) - top;
        if (*p != ' ') {
            for (int j = 0; j < cellH; ++j) {
                for (int i = 0; i < cellW; ++i) {
                    const int sx = penX + i, sy = y + j;
                    if (sx < 0 || sy < 0 || sx >= int(width) || sy >= int(height)) continue;
                    covered[sy * width + sx] = true;
                    const DWORD pixel = screen[sy * width + sx];
                    const int expected = (texels[(top + j) * size + left + i] >> 12) * 17;
                    const int red = int((pixel >> 16) & 0xFF), green = int((pixel >> 8) & 0xFF);
                    ASSERT_LE(std::abs(red - expected), 2) << *p << " at " << sx << "," << sy;
                    ASSERT_LE(std::abs(green - expected), 2) << *p << " at " << sx << "," << sy;
                    ASSERT_EQ(pixel & 0xFF, 0u) << "yellow has no blue";
                    inked += expected > 0;
                }
            }
        }
        penX += cellW - 2 * font.glyphMargin;
    }
    EXPECT_GT(inked, 150);
    for (UINT i = 0; i < width * height; ++i) {
        if (!covered[i]) {
            ASSERT_EQ(screen[i] & 0x00FFFFFF, 0u) << "stray pixel at " << i % width << "," << i / width;
        }
    }
}

}  // namespace
