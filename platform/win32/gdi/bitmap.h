// Bitmaps: 32-bit colour bitmaps (DIB sections, compatible bitmaps) and monochrome ones
// (cursor masks). Pixels are owned here; a DIB section hands its pixel pointer out.
#pragma once

#include "win32/gdi/objects.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace glow::gdi {

// A top-row-first view of 32-bit pixels; pitch is in pixels and negative for bottom-up rows.
struct PixelView {
    uint32_t* topRow = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0, height = 0;

    uint32_t* row(int y) const { return topRow + y * pitch; }
};

struct Bitmap final : GdiObject {
    static constexpr ObjectKind kKind = ObjectKind::Bitmap;

    int width = 0, height = 0;
    int bitsPerPixel = 32;  // 1 or 32
    int strideBytes = 0;
    bool bottomUp = false;  // row 0 in memory is the bottom row
    bool dibSection = false;
    std::unique_ptr<uint8_t[]> bits;

    // Only for 32-bit bitmaps.
    PixelView view() const;
    // Pixel (x, y) of a monochrome bitmap, y counted from the top.
    bool monoBit(int x, int y) const;
};

// Allocates a zeroed bitmap; null when the size is refused or memory runs out.
std::unique_ptr<Bitmap> makeBitmap(int width, int height, int bitsPerPixel, bool bottomUp);

}  // namespace glow::gdi
