// Paints text runs and rectangles into 32-bit pixels: the shared core of ExtTextOutA and
// DrawTextA. Coordinates are pixels of the target; everything is clipped to `clip`.
#pragma once

#include "win32/gdi/bitmap.h"
#include "win32/gdi/font.h"

#include <span>
#include <string_view>

namespace glow::gdi {

// COLORREF is 0x00BBGGRR; 32-bit DIB and surface pixels are 0x00RRGGBB.
constexpr uint32_t pixelOf(COLORREF color)
{
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

RECT intersect(const RECT& a, const RECT& b);
RECT boundsOf(const PixelView& pixels);

void fillRect(const PixelView& pixels, const RECT& clip, const RECT& area, uint32_t pixel);

// Draws the characters with their tops at `top`, the pen starting at `x`. `advances` (one per
// character, or empty for the font's own) moves the pen. Coverage blends `pixel` over what
// is there.
void drawRun(const PixelView& pixels, const RECT& clip, FontFace& face, std::string_view text, int x, int top,
             std::span<const int> advances, uint32_t pixel);

// The width the run occupies with those advances.
int runWidth(FontFace& face, std::string_view text, std::span<const int> advances);

}  // namespace glow::gdi
