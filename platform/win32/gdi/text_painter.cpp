/*
 * Clips rectangles and glyph bitmaps to a pixel target and writes them row by row. drawRun narrows
 * the clip to the bitmap once, then walks the text with a pen, handing each glyph to drawGlyph,
 * which blends it through its coverage bytes. runWidth makes the same choice of advances without
 * drawing, so measured and painted widths agree. Nothing is kept here between calls.
 */
#include "win32/gdi/text_painter.h"

#include <algorithm>

namespace glow::gdi {

RECT intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that don't overlap collapse to zero size instead of turning inside out: spans
    // 0..10 and 20..30 give left 20 and right 10, and right becomes 20.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

RECT boundsOf(const PixelView& pixels) { return RECT{0, 0, pixels.width, pixels.height}; }

void fillRect(const PixelView& pixels, const RECT& clip, const RECT& area, uint32_t pixel)
{
    const RECT r = intersect(intersect(clip, boundsOf(pixels)), area);
    for (LONG y = r.top; y < r.bottom; ++y) std::fill(pixels.row(y) + r.left, pixels.row(y) + r.right, pixel);
}

namespace {

// dst + (src - dst) × coverage / 255 per channel, rounded.
inline uint32_t blend(uint32_t dst, uint32_t src, uint32_t coverage)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((dst >> shift) & 0xFF);
        const int s = int((src >> shift) & 0xFF);
        // Integer division truncates toward zero, so the 127 takes the sign of the difference to
        // round both ways: from 200 to 100 at coverage 128, -12927 / 255 is -50, giving 150.
        const int v = d + ((s - d) * int(coverage) + (s >= d ? 127 : -127)) / 255;
        out |= uint32_t(v) << shift;
    }
    return out;
}

void drawGlyph(const PixelView& pixels, const RECT& clip, const Glyph& glyph, int originX, int baseline,
               uint32_t pixel)
{
    const int left = originX + glyph.left;
    const int top = baseline - glyph.top;
    const RECT r = intersect(clip, RECT{left, top, left + glyph.width, top + glyph.rows});
    for (LONG y = r.top; y < r.bottom; ++y) {
        // Shifted back by left so that the target column x indexes the glyph's row directly.
        const uint8_t* coverage = glyph.coverage.data() + std::size_t(y - top) * glyph.width - left;
        uint32_t* row = pixels.row(y);
        for (LONG x = r.left; x < r.right; ++x) {
            const uint32_t c = coverage[x];
            if (c == 255) row[x] = pixel;
            else if (c != 0) row[x] = blend(row[x], pixel, c);
        }
    }
}

}  // namespace

void drawRun(const PixelView& pixels, const RECT& clip, FontFace& face, std::string_view text, int x, int top,
             std::span<const int> advances, uint32_t pixel)
{
    const RECT bounded = intersect(clip, boundsOf(pixels));
    const int baseline = top + face.metrics().tmAscent;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = face.glyph(static_cast<unsigned char>(text[i]));
        drawGlyph(pixels, bounded, glyph, x, baseline, pixel);
        x += i < advances.size() ? advances[i] : glyph.advance;
    }
}

int runWidth(FontFace& face, std::string_view text, std::span<const int> advances)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        width += i < advances.size() ? advances[i] : face.glyph(static_cast<unsigned char>(text[i])).advance;
    return width;
}

}  // namespace glow::gdi
