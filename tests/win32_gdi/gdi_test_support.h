// Small helpers shared by the GDI tests: a memory DC with a 32-bit DIB selected, and
// counting what a drawing left in it.
#pragma once

#include <windows.h>

#include "win32/gdi/gdi_object_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

struct DibCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;

    DibCanvas(int w, int h, bool topDown = true) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = topDown ? -h : h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<uint32_t*>(bits);
        previous = SelectObject(dc, bitmap);
    }
    ~DibCanvas()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    // Pixel (x, y) counted from the top of the picture, whichever way the rows are stored.
    uint32_t at(int x, int y, bool topDown = true) const
    {
        return pixels[(topDown ? y : height - 1 - y) * width + x];
    }
};

// The smallest box holding every pixel whose value differs from `background`.
inline RECT inkBounds(const DibCanvas& canvas, uint32_t background = 0, bool topDown = true)
{
    RECT box{canvas.width, canvas.height, 0, 0};
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.at(x, y, topDown) != background) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// A font as the glyph texture asks for it.
inline HFONT makeFont(int height, int weight, const char* face = "Arial", DWORD italic = 0,
                      DWORD quality = ANTIALIASED_QUALITY)
{
    return CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH, face);
}
