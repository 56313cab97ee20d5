// What GDI offers the rest of the platform beyond the Win32 calls in <wingdi.h>: the images
// behind icon and cursor handles, so GetIconInfo can hand out their bitmaps.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace glow::gdi {

// A cursor or icon image. Monochrome images have AND and XOR masks (one bit per pixel,
// rows top first, padded to 16 bits); colour images have 32-bit pixels and an AND mask.
struct CursorImage {
    int width = 0, height = 0;
    POINT hotSpot{};
    bool isIcon = false;
    std::vector<uint8_t> andMask;
    std::vector<uint8_t> xorMask;   // monochrome only
    std::vector<uint32_t> colors;   // colour only: 0x00RRGGBB, rows top first

    int maskStrideBytes() const { return (width + 15) / 16 * 2; }
};

// The window manager registers the image of every icon or cursor handle it makes, and
// forgets it when the handle is destroyed.
void registerIconImage(HICON icon, CursorImage image);
void forgetIconImage(HICON icon);

// The standard 32 × 32 monochrome arrow: black outline, white inside, hot spot at its tip.
CursorImage arrowCursorImage();

}  // namespace glow::gdi
