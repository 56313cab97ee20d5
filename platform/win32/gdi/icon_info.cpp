// GetIconInfo: the bitmaps behind a registered icon or cursor, as fresh copies the caller
// deletes. A monochrome cursor's mask bitmap holds the AND mask above the XOR mask.
#include "win32/gdi/gdi.h"

#include "log/log.h"
#include "win32/gdi/bitmap.h"
#include "win32/gdi/guarded.h"

#include <array>
#include <cstring>
#include <map>
#include <string_view>

namespace glow::gdi {
namespace {

// The map has no lock of its own, so callers hold gdiMutex for as long as they use it or a
// reference into it.
std::map<HICON, CursorImage>& iconImages()
{
    static std::map<HICON, CursorImage> images;
    return images;
}

// Copies the masks into a new one-bit bitmap and returns its handle, or null when the bitmap
// cannot be made. A 32 × 32 monochrome image gives 64 rows of 4 bytes: half is 128, so the XOR
// mask starts at byte 128. The block copies need the bitmap's rows to have the same 16-bit padding
// as the masks.
void* addMaskBitmap(const CursorImage& image)
{
    const bool mono = image.colors.empty();
    const int rows = mono ? image.height * 2 : image.height;
    auto bitmap = makeBitmap(image.width, rows, 1, false);
    if (!bitmap) return nullptr;
    const std::size_t half = std::size_t(image.maskStrideBytes()) * image.height;
    // A mask shorter than its half is left out, because the copy would read past its end.
    if (image.andMask.size() >= half) std::memcpy(bitmap->bits.get(), image.andMask.data(), half);
    if (mono && image.xorMask.size() >= half) std::memcpy(bitmap->bits.get() + half, image.xorMask.data(), half);
    return objectTable().add(ObjectKind::Bitmap, std::move(bitmap));
}

void* addColorBitmap(const CursorImage& image)
{
    auto bitmap = makeBitmap(image.width, image.height, 32, false);
    if (!bitmap) return nullptr;
    // The smaller of the two counts bounds the copy on both sides: spare colours are not written
    // past the bitmap, and a short list is not read past its end.
    const std::size_t count = std::min(image.colors.size(), std::size_t(image.width) * image.height);
    std::memcpy(bitmap->bits.get(), image.colors.data(), count * 4);
    return objectTable().add(ObjectKind::Bitmap, std::move(bitmap));
}

}  // namespace

void registerIconImage(HICON icon, CursorImage image)
{
    guarded<int>("registerIconImage", 0, [&] {
        std::lock_guard lock(gdiMutex());
        // Registering a handle again replaces its earlier image. If the map cannot grow, guarded
        // logs it and a new handle stays unknown to GetIconInfo.
        iconImages()[icon] = std::move(image);
        return 0;
    });
}

// An unregistered handle is ignored. Bitmaps already given out by GetIconInfo are copies and stay
// alive.
void forgetIconImage(HICON icon)
{
    std::lock_guard lock(gdiMutex());
    iconImages().erase(icon);
}

CursorImage arrowCursorImage()
{
    // 'X' black, 'o' white, anything else transparent.
    static constexpr std::array<std::string_view, 19> kArrow = {
        "X",          "XX",         "XoX",         "XooX",        "XoooX",
        "XooooX",     "XoooooX",    "XooooooX",    "XoooooooX",   "XooooooooX",
        "XoooooXXXXX", "XooXooX",   "XoX XooX",    "XX  XooX",    "X    XooX",
        "     XooX",  "      XooX", "      XooX",  "       XX",
    };
    CursorImage image;
    image.width = image.height = 32;
    const int stride = image.maskStrideBytes();
    // AND 1 with XOR 0 leaves the screen as it is, so the image starts fully transparent. The
    // cells below clear AND for black, and also set XOR for white.
    image.andMask.assign(std::size_t(stride) * image.height, 0xFF);
    image.xorMask.assign(std::size_t(stride) * image.height, 0x00);
    for (std::size_t y = 0; y < kArrow.size(); ++y) {
        for (std::size_t x = 0; x < kArrow[y].size(); ++x) {
            const char cell = kArrow[y][x];
            if (cell != 'X' && cell != 'o') continue;
            // The leftmost pixel is the highest bit of its byte. For x = 9, y = 9 with a stride of
            // 4, the byte is 37 and the bit 0x40.
            const std::size_t byte = y * stride + x / 8;
            const auto bit = uint8_t(0x80 >> (x % 8));
            image.andMask[byte] &= uint8_t(~bit);
            if (cell == 'o') image.xorMask[byte] |= bit;
        }
    }
    return image;
}

}  // namespace glow::gdi

using namespace glow;
using namespace glow::gdi;

// Both bitmaps are new table objects that the caller must delete. The structure is filled only
// after they exist, so a refused call leaves it untouched.
BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info)
{
    return guarded<BOOL>("GetIconInfo", FALSE, [&]() -> BOOL {
        std::lock_guard lock(gdiMutex());
        const auto found = iconImages().find(icon);
        if (found == iconImages().end() || !info) {
            logFailure(Area::Gdi, !info ? Reason::InvalidCall : Reason::InvalidHandle, "GetIconInfo",
                       !info ? "no ICONINFO" : "not an icon or cursor handle");
            return FALSE;
        }
        const CursorImage& image = found->second;
        void* mask = addMaskBitmap(image);
        void* color = image.colors.empty() || !mask ? nullptr : addColorBitmap(image);
        // A null colour handle is an error only for a colour image; a monochrome one has none. The
        // mask is taken back out of the table here, since the caller never receives its handle.
        if (!mask || (!image.colors.empty() && !color)) {
            if (mask) objectTable().remove(mask);
            logFailure(Area::Gdi, Reason::OutOfMemory, "GetIconInfo", "out of memory for the bitmaps");
            return FALSE;
        }
        info->fIcon = image.isIcon ? TRUE : FALSE;
        info->xHotspot = DWORD(image.hotSpot.x);
        info->yHotspot = DWORD(image.hotSpot.y);
        info->hbmMask = static_cast<HBITMAP>(mask);
        info->hbmColor = static_cast<HBITMAP>(color);
        return TRUE;
    });
}
