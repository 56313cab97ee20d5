/*
 * Builds an image in memory from direct pixel writes and GDI text that share one bitmap. The
 * constructor selects the bitmap and font into a memory DC, the drawing methods work on it, and
 * pixels() copies the result out. A caller must test ready() before drawing, because the drawing
 * methods do not test it themselves.
 */
#include "win32/user/canvas.h"

#include <algorithm>
#include <cstring>

namespace glow::user {
namespace {

// COLORREF is 0x00BBGGRR; 32-bit DIB pixels are 0x00RRGGBB.
uint32_t pixelOf(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

// Drops a single '&' and keeps one of a pair: "&File" gives "File" and "A&&B" gives "A&B". For a
// pair, ++i steps to the second '&', which is the one appended; a lone '&' at the end is dropped.
std::string withoutPrefix(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '&' || (i + 1 < text.size() && text[i + 1] == '&' && ++i))
            shown += text[i];
    return shown;
}

}  // namespace

Canvas::Canvas(int width, int height, HFONT font) : width_(width), height_(height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so row(0) is the top line. At 32
    // bits a row has no padding, which lets row() step by the width alone.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0) : nullptr;
    if (ready()) {
        previous_ = SelectObject(dc_, bitmap_);
        // The font remains the caller's and stays selected until destruction, so it must outlive
        // the canvas.
        previousFont_ = SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc_, TRANSPARENT);
    }
}

Canvas::~Canvas()
{
    // The old objects go back first, since GDI does not delete a bitmap properly while it is
    // selected into a DC.
    if (ready()) {
        SelectObject(dc_, previousFont_);
        SelectObject(dc_, previous_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
}

void Canvas::fill(RECT area, COLORREF color)
{
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, width_);
    area.bottom = std::min<LONG>(area.bottom, height_);
    uint32_t value = pixelOf(color);
    // An area wholly outside, or one turned inside out, leaves an empty loop or a width of zero,
    // so nothing is written.
    for (LONG y = area.top; y < area.bottom; ++y)
        std::fill_n(row(y) + area.left, std::max<LONG>(0, area.right - area.left), value);
}

void Canvas::point(LONG x, LONG y, COLORREF color)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        row(y)[x] = pixelOf(color);
}

// Right and bottom are exclusive, hence the - 1. The second pair of lines is drawn over the first,
// so the top-right and bottom-left corners get bottomRight.
void Canvas::frame(RECT r, COLORREF topLeft, COLORREF bottomRight)
{
    hline(r.left, r.right, r.top, topLeft);
    vline(r.left, r.top, r.bottom, topLeft);
    hline(r.left, r.right, r.bottom - 1, bottomRight);
    vline(r.right - 1, r.top, r.bottom, bottomRight);
}

void Canvas::dotted(RECT r, COLORREF color)
{
    for (LONG x = r.left; x < r.right; x += 2) {
        point(x, r.top, color);
        point(x, r.bottom - 1, color);
    }
    for (LONG y = r.top; y < r.bottom; y += 2) {
        point(r.left, y, color);
        point(r.right - 1, y, color);
    }
}

void Canvas::text(const std::string& label, RECT area, COLORREF color, UINT format)
{
    SetTextColor(dc_, color);
    DrawTextA(dc_, label.c_str(), int(label.size()), &area, format);
}

SIZE Canvas::labelExtent(const std::string& label)
{
    std::string shown = withoutPrefix(label);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc_, shown.c_str(), int(shown.size()), &size);
    return size;
}

std::vector<uint32_t> Canvas::pixels() const
{
    std::vector<uint32_t> out(size_t(width_) * size_t(height_));
    std::memcpy(out.data(), bits_, out.size() * 4);
    // Colours are written with a zero top byte, which would read as transparent, so each copied
    // pixel is made opaque.
    for (uint32_t& p : out)
        p |= 0xFF000000u;
    return out;
}

}  // namespace glow::user
