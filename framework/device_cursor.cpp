/*
 * Builds a 32-bit image with alpha from a Windows cursor and gives it to the device as its cursor.
 * makeDeviceCursor gets the mask and colour bitmaps, reads them through readBitmapRows, merges
 * them row by row into a scratch surface and passes that to SetCursorProperties. Failures along
 * the way jump to one cleanup block, which frees whatever exists by then.
 */
#include "render_app.h"

#include <cstring>
#include <new>

namespace {

// "D3D" in three cells of four columns; bit 15 is column 0.
const WORD cursorMark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};

// Column 3 tests bit 12. The range tests come first: they keep y inside the table and the shift
// count from going below zero.
bool markCovers(UINT x, UINT y)
{
    return x < 12 && y < 5 && (cursorMark[y] & (1 << (15 - x))) != 0;
}

// Reads `rows` rows of a bitmap as 32-bit values, bottom row first.
bool readBitmapRows(HDC screen, HBITMAP bitmap, BITMAPINFO* header, UINT rows, DWORD* pixels)
{
    HDC memory = CreateCompatibleDC(screen);
    if (memory == nullptr)
        return false;
    HGDIOBJ previous = SelectObject(memory, bitmap);
    GetDIBits(memory, bitmap, 0, rows, pixels, header, DIB_RGB_COLORS);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return true;
}

}  // namespace

HRESULT makeDeviceCursor(IDirect3DDevice9* device, HCURSOR cursor, bool addMark)
{
    // Declared ahead of the first goto, because C++ does not allow a jump past an initialised
    // variable into its scope.
    HRESULT hr = E_FAIL;
    ICONINFO iconInfo = {};
    BITMAP maskBitmap = {};
    IDirect3DSurface9* surface = nullptr;
    DWORD* maskPixels = nullptr;
    DWORD* colorPixels = nullptr;
    HDC screen = nullptr;
    UINT width = 0, maskHeight = 0, imageHeight = 0;
    bool monochrome = true;
    BITMAPINFO header = {};
    D3DLOCKED_RECT locked;

    if (!GetIconInfo(cursor, &iconInfo))
        goto cleanup;
    if (GetObjectA(iconInfo.hbmMask, sizeof(maskBitmap), &maskBitmap) == 0)
        goto cleanup;
    width = (UINT)maskBitmap.bmWidth;
    maskHeight = (UINT)maskBitmap.bmHeight;
    // A monochrome cursor's mask holds the AND mask above the XOR mask.
    monochrome = iconInfo.hbmColor == nullptr;
    imageHeight = monochrome ? maskHeight / 2 : maskHeight;

    hr = device->CreateOffscreenPlainSurface(width, imageHeight, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr);
    if (FAILED(hr))
        goto cleanup;
    // The surface call left a success code in hr; without this line a later jump to cleanup would
    // report success.
    hr = E_FAIL;

    maskPixels = new (std::nothrow) DWORD[(size_t)width * maskHeight];
    if (maskPixels == nullptr)
        goto cleanup;
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = (LONG)width;
    header.bmiHeader.biHeight = (LONG)maskHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;

    screen = GetDC(nullptr);
    if (!readBitmapRows(screen, iconInfo.hbmMask, &header, maskHeight, maskPixels))
        goto cleanup;
    // The same header serves the colour bitmap, as imageHeight equals maskHeight for a colour
    // cursor.
    if (!monochrome) {
        colorPixels = new (std::nothrow) DWORD[(size_t)width * imageHeight];
        if (colorPixels == nullptr || !readBitmapRows(screen, iconInfo.hbmColor, &header, imageHeight, colorPixels))
            goto cleanup;
    }

    if (FAILED(surface->LockRect(&locked, nullptr, 0)))
        goto cleanup;
    for (UINT y = 0; y < imageHeight; y++) {
        DWORD* row = (DWORD*)((BYTE*)locked.pBits + (size_t)y * (size_t)locked.Pitch);
        // The rows were read bottom first, so the index falls as y grows. For a 32x64 monochrome
        // mask the image is 32x32, and y = 0 takes its XOR bits from buffer row 31 and its AND
        // bits from row 63.
        const DWORD* colorRow = monochrome ? maskPixels + (size_t)width * (imageHeight - 1 - y)
                                           : colorPixels + (size_t)width * (imageHeight - 1 - y);
        const DWORD* maskRow = monochrome ? maskPixels + (size_t)width * (maskHeight - 1 - y)
                                          : maskPixels + (size_t)width * (imageHeight - 1 - y);
        for (UINT x = 0; x < width; x++) {
            // A set mask bit makes the pixel fully transparent whatever its colour; otherwise
            // alpha is forced to 255.
            DWORD pixel = maskRow[x] != 0 ? 0 : (colorRow[x] | 0xFF000000);
            // The OR turns a transparent or black pixel into opaque grey, 0xFF808080, and leaves a
            // white one white.
            if (addMark && markCovers(x, y))
                pixel |= 0xFF808080;
            row[x] = pixel;
        }
    }
    surface->UnlockRect();

    hr = device->SetCursorProperties(iconInfo.xHotspot, iconInfo.yHotspot, surface);

cleanup:
    // GetIconInfo creates both bitmaps for the caller, who must delete them.
    if (iconInfo.hbmMask != nullptr)
        DeleteObject(iconInfo.hbmMask);
    if (iconInfo.hbmColor != nullptr)
        DeleteObject(iconInfo.hbmColor);
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    delete[] colorPixels;
    delete[] maskPixels;
    if (surface != nullptr)
        surface->Release();
    return hr;
}
