/*
 * Allocates pixel storage for 32-bit and monochrome bitmaps, and maps coordinates counted from the
 * top onto rows stored in either order.
 */
#include "win32/gdi/bitmap.h"

#include <new>

namespace glow::gdi {

PixelView Bitmap::view() const
{
    auto* first = reinterpret_cast<uint32_t*>(bits.get());
    const std::ptrdiff_t pitch = strideBytes / 4;
    // With height 3 and pitch 4 the view starts at element 8 and steps by -4, so row 2 lands on
    // element 0.
    if (bottomUp) return {first + (height - 1) * pitch, -pitch, width, height};
    return {first, pitch, width, height};
}

bool Bitmap::monoBit(int x, int y) const
{
    const int memoryRow = bottomUp ? height - 1 - y : y;
    // The leftmost pixel is the high bit: x = 10 reads byte 1 and shifts it right by 5.
    const uint8_t byte = bits[std::size_t(memoryRow) * strideBytes + x / 8];
    return (byte >> (7 - x % 8)) & 1;
}

std::unique_ptr<Bitmap> makeBitmap(int width, int height, int bitsPerPixel, bool bottomUp)
{
    // 16384 is the largest texture edge the device offers; more is a caller's mistake.
    constexpr int kMaxEdge = 16384;
    if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge) return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 32) return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->bottomUp = bottomUp;
    // Monochrome rows are padded to 16 bits, as device-dependent bitmaps are.
    bitmap->strideBytes = bitsPerPixel == 32 ? width * 4 : (width + 15) / 16 * 2;
    // Nothrow turns exhausted memory into null, and the trailing parentheses zero the pixels.
    bitmap->bits.reset(new (std::nothrow) uint8_t[std::size_t(bitmap->strideBytes) * height]());
    if (!bitmap->bits) return nullptr;
    return bitmap;
}

}  // namespace glow::gdi
