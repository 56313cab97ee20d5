// Bitmap calls: DIB sections, device-dependent bitmaps and reading bitmaps back as DIBs.
#include "log/log.h"
#include "win32/gdi/bitmap.h"
#include "win32/gdi/device_context.h"
#include "win32/gdi/guarded.h"

#include <cstdlib>
#include <cstring>

using namespace glow;
using namespace glow::gdi;

namespace {

// A null handle passes silently, because the calls that create bitmaps may leave the DC out.
// GetDIBits does need one and so tests for null itself.
bool validDcOrNull(HDC dc, const char* call)
{
    if (!dc || objectTable().find<DeviceContext>(dc)) return true;
    logFailure(Area::Gdi, Reason::InvalidHandle, call, "not a device context handle");
    return false;
}

// Moves the bitmap into the object table and returns its handle. makeBitmap reports a refused size
// and a failed allocation alike as null, so one message covers both.
void* addBitmap(std::unique_ptr<Bitmap> bitmap, const char* call)
{
    if (!bitmap) {
        logFailure(Area::Gdi, Reason::InvalidCall, call, "size outside 1..16384 or out of memory");
        return nullptr;
    }
    return objectTable().add(ObjectKind::Bitmap, std::move(bitmap));
}

// A bitmap's pixel at (x, y), y from the top, as a 32-bit DIB value.
uint32_t pixelAt(const Bitmap& bitmap, int x, int y)
{
    // A set bit reads as white and a clear one as black. view() must not be used on this branch,
    // since it treats the storage as 32-bit pixels.
    if (bitmap.bitsPerPixel == 1) return bitmap.monoBit(x, y) ? 0x00FFFFFFu : 0u;
    return bitmap.view().row(y)[x];
}

}  // namespace

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset)
{
    return guarded<HBITMAP>("CreateDIBSection", nullptr, [&]() -> HBITMAP {
        std::lock_guard lock(gdiMutex());
        const char* call = "CreateDIBSection";
        // Cleared before the checks, so a caller whose request is refused below is left with null
        // and not an old pointer.
        if (bits) *bits = nullptr;
        if (!validDcOrNull(dc, call)) return nullptr;
        if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
            logFailure(Area::Gdi, Reason::InvalidCall, call, "missing or short BITMAPINFOHEADER");
            return nullptr;
        }
        const BITMAPINFOHEADER& header = info->bmiHeader;
        if (usage != DIB_RGB_COLORS || header.biPlanes != 1 || header.biBitCount != 32 ||
            header.biCompression != BI_RGB) {
            logFailure(Area::Gdi, Reason::Unsupported,
                       call, "only 32-bit BI_RGB sections with DIB_RGB_COLORS are supported");
            return nullptr;
        }
        if (section || offset) {
            logFailure(Area::Gdi, Reason::Unsupported, call, "file-mapping sections are not supported");
            return nullptr;
        }
        // The sign of biHeight gives the row order: 480 makes 480 rows stored bottom-up, -480
        // makes 480 rows stored top-down.
        auto bitmap = makeBitmap(header.biWidth, std::abs(header.biHeight), 32, header.biHeight > 0);
        if (bitmap) bitmap->dibSection = true;
        // Taken before the move below, which leaves the local pointer empty. The pixel array
        // itself stays where it is when the Bitmap changes owner, so the address remains good.
        uint8_t* pixels = bitmap ? bitmap->bits.get() : nullptr;
        void* handle = addBitmap(std::move(bitmap), call);
        if (handle && bits) *bits = pixels;
        return static_cast<HBITMAP>(handle);
    });
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    return guarded<HBITMAP>("CreateBitmap", nullptr, [&]() -> HBITMAP {
        std::lock_guard lock(gdiMutex());
        if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
            logFailure(Area::Gdi, Reason::Unsupported,
                       "CreateBitmap", "only one plane of 1 or 32 bits per pixel is supported");
            return nullptr;
        }
        auto bitmap = makeBitmap(width, height, int(bitsPerPixel), false);
        // The caller's rows must have this bitmap's stride, which for monochrome means padding to
        // 16 bits: a width of 17 reads 4 bytes per row. The first source row becomes the top one.
        // Without source bits the pixels stay zero.
        if (bitmap && bits)
            std::memcpy(bitmap->bits.get(), bits, std::size_t(bitmap->strideBytes) * height);
        return static_cast<HBITMAP>(addBitmap(std::move(bitmap), "CreateBitmap"));
    });
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC handle, int width, int height)
{
    return guarded<HBITMAP>("CreateCompatibleBitmap", nullptr, [&]() -> HBITMAP {
        std::lock_guard lock(gdiMutex());
        auto* dc = objectTable().find<DeviceContext>(handle);
        if (!dc) {
            logFailure(Area::Gdi, Reason::InvalidHandle, "CreateCompatibleBitmap", "not a device context handle");
            return nullptr;
        }
        // As on Windows, a memory DC still holding its default bitmap is monochrome.
        int bitsPerPixel = 32;
        // Window and screen DCs keep the 32-bit default. So does a memory DC whose bitmap handle
        // no longer resolves.
        if (dc->target == DeviceContext::Target::Memory)
            if (auto* selected = objectTable().find<Bitmap>(dc->bitmap)) bitsPerPixel = selected->bitsPerPixel;
        return static_cast<HBITMAP>(addBitmap(makeBitmap(width, height, bitsPerPixel, false), "CreateCompatibleBitmap"));
    });
}

// Works in two modes. With null bits it fills in the header and returns the bitmap's height;
// otherwise it converts the requested scan lines to 32-bit pixels and returns how many it wrote.
// Zero signals failure, but also a range that holds no rows.
int WINAPI GetDIBits(HDC dc, HBITMAP handle, UINT startScan, UINT scanLines, LPVOID bits, LPBITMAPINFO info,
                     UINT usage)
{
    std::lock_guard lock(gdiMutex());
    const char* call = "GetDIBits";
    if (!dc || !validDcOrNull(dc, call)) {
        if (!dc) logFailure(Area::Gdi, Reason::InvalidCall, call, "a device context is required");
        return 0;
    }
    const auto* bitmap = objectTable().find<Bitmap>(handle);
    if (!bitmap) {
        logFailure(Area::Gdi, Reason::InvalidHandle, call, "not a bitmap handle");
        return 0;
    }
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        logFailure(Area::Gdi, Reason::InvalidCall, call, "needs a BITMAPINFOHEADER and DIB_RGB_COLORS");
        return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (!bits) {
        // Describe the bitmap: a bottom-up DIB of its own depth.
        if (header.biBitCount == 0) {
            // A biBitCount of 0 asks for a description. With another value the caller's header is
            // left as it is and just the image size below is worked out from it.
            header.biWidth = bitmap->width;
            header.biHeight = bitmap->height;
            header.biPlanes = 1;
            header.biBitCount = WORD(bitmap->bitsPerPixel);
            header.biCompression = BI_RGB;
        }
        // DIB rows are padded to 32 bits: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8 bytes.
        const DWORD stride = (DWORD(header.biWidth) * header.biBitCount + 31) / 32 * 4;
        header.biSizeImage = stride * DWORD(std::abs(header.biHeight));
        return bitmap->height;
    }
    // Equal widths let the loop below step through the output by the bitmap's width. Rows of
    // 32-bit pixels need no padding.
    if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biPlanes != 1 ||
        header.biWidth != bitmap->width) {
        logFailure(Area::Gdi, Reason::Unsupported, call, "only 32-bit BI_RGB rows as wide as the bitmap are supported");
        return 0;
    }
    const int dibHeight = std::abs(header.biHeight);
    const bool bottomUp = header.biHeight > 0;
    auto* out = static_cast<uint32_t*>(bits);
    int copied = 0;
    for (UINT scan = startScan; scan < startScan + scanLines && int(scan) < dibHeight; ++scan) {
        // Scan lines count in the DIB's own memory order. In a bottom-up DIB of height 100, scan 0
        // is row 99 from the top and scan 99 is row 0.
        const int row = bottomUp ? dibHeight - 1 - int(scan) : int(scan);  // from the top
        // A DIB taller than the bitmap has rows with no source. Their place in the output is left
        // untouched and they are not counted.
        if (row >= bitmap->height) continue;
        uint32_t* dst = out + std::size_t(scan - startScan) * bitmap->width;
        for (int x = 0; x < bitmap->width; ++x) dst[x] = pixelAt(*bitmap, x, row);
        ++copied;
    }
    return copied;
}
