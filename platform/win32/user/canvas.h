// A top-down 32-bit drawing target selected into a memory DC: what the menu and dialog
// painters draw their images on. Fills and lines write pixels directly; text goes through
// GDI with the canvas's font.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace glow::user {

class Canvas {
public:
    // `font` null: the default GUI font.
    Canvas(int width, int height, HFONT font = nullptr);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return dc_ && bitmap_ && bits_; }

    // Everything below clips to the canvas.
    void fill(RECT area, COLORREF color);
    void point(LONG x, LONG y, COLORREF color);
    void hline(LONG x0, LONG x1, LONG y, COLORREF color) { fill({x0, y, x1, y + 1}, color); }
    void vline(LONG x, LONG y0, LONG y1, COLORREF color) { fill({x, y0, x + 1, y1}, color); }
    // A one-pixel frame with a top-left and a bottom-right colour.
    void frame(RECT r, COLORREF topLeft, COLORREF bottomRight);
    // Every other pixel of the rectangle's outline: the focus mark.
    void dotted(RECT r, COLORREF color);
    void text(const std::string& label, RECT area, COLORREF color, UINT format);
    // The size of the text as drawn: '&' prefixes not counted, "&&" counted as one '&'.
    SIZE labelExtent(const std::string& label);

    // The pixels with the alpha byte set, as the backend shows them.
    std::vector<uint32_t> pixels() const;

private:
    uint32_t* row(LONG y) { return static_cast<uint32_t*>(bits_) + size_t(y) * size_t(width_); }

    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
    HGDIOBJ previous_ = nullptr, previousFont_ = nullptr;
};

}  // namespace glow::user
