// The drawn string must show the glyphs: the picture equals the glyph cells' coverage in the
// text colour, blended quad after quad, and nothing is drawn elsewhere.
#include "glyph_font.h"
#include "text_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Reads a texture of two bytes per texel into a tight array, so that texel (x, y) is at y * size +
// x whatever the pitch of the lock.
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
    // Four bytes per pixel fit the X8R8G8B8 back buffer. Locking it works because the test device
    // asks for a lockable back buffer. Without a surface the zero-filled pixels are returned and
    // the failed expectation reports it.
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
    // Black leaves nothing of its own in red and green, so those channels hold the blended text
    // alone.
    test.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    test.device->BeginScene();
    EXPECT_EQ(font.renderText(float(x), float(y), 0xFFFFFF00, text, 0), S_OK);
    test.device->EndScene();
    const std::vector<DWORD> screen = readBackBuffer(test.device, width, height);
    const std::vector<WORD> texels = readTexels(font.glyphTexture, font.textureWidth);

    // The expected red (and green) channel: each quad blended over the ones before it, where
    // its texel passes the alpha test; the margins of neighbouring quads overlap.
    std::vector<float> expected(width * height, 0.0f);
    const UINT size = font.textureWidth;
    // The first cell starts one margin left of x, which places the ink, not the cell edge, at x.
    int penX = x - font.glyphMargin;
    for (const char* p = text; *p; ++p) {
        const float* rect = font.glyphRects[*p - FIRST_GLYPH];
        const int left = int(rect[0] * size + 0.5f), top = int(rect[1] * size + 0.5f);
        const int cellW = int(rect[2] * size + 0.5f) - left, cellH = int(rect[3] * size + 0.5f) - top;
        for (int j = 0; j < cellH && *p != ' '; ++j) {
            for (int i = 0; i < cellW; ++i) {
                const int sx = penX + i, sy = y + j;
                if (sx < 0 || sy < 0 || sx >= int(width) || sy >= int(height)) continue;
                // The top nibble is the coverage from 0 to 15. A texel of 0x8FFF gives 8/15, or
                // 136 over black. A second such quad on the same pixel gives 136 + 136 × 7/15,
                // about 199, so the order and the overlap of quads count.
                const float alpha = float(texels[(top + j) * size + left + i] >> 12) / 15.0f;
                float& dst = expected[sy * width + sx];
                if (alpha > 0) dst = 255.0f * alpha + dst * (1 - alpha);
            }
        }
        // Stepping by the cell width less two margins makes neighbouring cells overlap by two
        // margins, as in the drawing code. The space skips the blending above but still moves the
        // pen here.
        penX += cellW - 2 * font.glyphMargin;
    }
    int inked = 0;
    for (UINT sy = 0; sy < height; ++sy) {
        for (UINT sx = 0; sx < width; ++sx) {
            const DWORD pixel = screen[sy * width + sx];
            const float want = expected[sy * width + sx];
            // The tolerance of 3 out of 255 leaves room for rounding in the device's blending,
            // while a glyph shifted by a pixel would differ far more at its edges.
            ASSERT_NEAR(float((pixel >> 16) & 0xFF), want, 3.0f) << "red at " << sx << "," << sy;
            ASSERT_NEAR(float((pixel >> 8) & 0xFF), want, 3.0f) << "green at " << sx << "," << sy;
            ASSERT_EQ(pixel & 0xFF, 0u) << "yellow has no blue";
            inked += want > 128;
        }
    }
    // Without this count, a blank screen would match a blank expectation if the glyph cells held
    // no ink.
    EXPECT_GT(inked, 150) << "the string's strokes are there";
}

}  // namespace
