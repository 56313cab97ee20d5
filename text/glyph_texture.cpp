// CGlyphFont's glyph texture: GDI draws the characters 32 to 126 into a memory bitmap, which
// is packed row by row and converted to white texels with 4-bit coverage alpha.
#include "glyph_font.h"

#include <cmath>
#include <cstring>

// Thresholds are exclusive and checked from the largest down: 15 points still gives 256, 16 gives
// 512, 60 gives 1024 and 61 gives 2048.
UINT glyphTextureSizeFor(UINT pointSize)
{
    if (pointSize > 60) return 2048;
    if (pointSize > 30) return 1024;
    if (pointSize > 15) return 512;
    return 256;
}

INT glyphMarginFor(LONG lineHeight)
{
    // The single-precision 0.3 is slightly above 0.3; the product is taken at full precision,
    // so a height of 10 gives 4 and 20 gives 7.
    return (INT)std::ceil((double)lineHeight * (double)0.3f);
}

WORD glyphTexelFor(BYTE blue)
{
    // The upper four bits become the alpha nibble and 4095 fills the three colour nibbles. A blue
    // of 0x80 gives alpha 8 and the texel 8 * 4096 + 4095 = 0x8FFF; a blue below 16 gives 0.
    const WORD alpha = (WORD)(blue >> 4);
    return alpha > 0 ? (WORD)(alpha * 4096 + 4095) : (WORD)0;
}

CGlyphFont::CGlyphFont(const char* name, UINT size, UINT flags)
{
    // Clearing the array and copying one byte less than its size keeps the name zero-terminated
    // even when it is cut. A null name leaves it empty.
    std::memset(faceName, 0, sizeof(faceName));
    if (name) std::strncpy(faceName, name, sizeof(faceName) - 1);
    pointSize = size;
    styleFlags = flags;
    // The constructor creates nothing on the device. The null pointers let the release functions,
    // and so the destructor, skip whatever was not created later.
    device = NULL;
    glyphTexture = NULL;
    vertexBuffer = NULL;
    textureWidth = 0;
    textureHeight = 0;
    textScale = 1.0f;
    std::memset(glyphRects, 0, sizeof(glyphRects));
    glyphMargin = 0;
    savedStateBlock = NULL;
    drawStateBlock = NULL;
}

CGlyphFont::~CGlyphFont()
{
    releaseDrawingResources();
    releaseGlyphTexture();
}

// Must succeed before createDrawingResources, which needs both the device and the texture. If a
// GDI step fails after the texture was created, glyphTexture stays set until releaseGlyphTexture
// or the destructor frees it.
HRESULT CGlyphFont::createGlyphTexture(IDirect3DDevice9* newDevice)
{
    // The pointer is stored without AddRef, so the caller has to keep the device alive while the
    // font uses it.
    device = newDevice;
    textScale = 1.0f;
    if (!device) return E_FAIL;

    textureWidth = textureHeight = glyphTextureSizeFor(pointSize);
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    device->GetDeviceCaps(&caps);
    // When the device can't hold the wanted size, the font shrinks with the texture. A wanted 2048
    // on a device limited to 1024 gives textScale 0.5; cellWidth and cellHeight divide by it to
    // get back to screen pixels.
    if (textureWidth > caps.MaxTextureWidth) {
        textScale = (FLOAT)caps.MaxTextureWidth / (FLOAT)textureWidth;
        textureWidth = textureHeight = caps.MaxTextureWidth;
    }
    // The managed pool lets the texture survive a device reset, unlike the vertex buffer. There is
    // a single mip level, hence no mip filter in the text states.
    HRESULT hr = device->CreateTexture(textureWidth, textureHeight, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                       &glyphTexture, NULL);
    if (FAILED(hr)) return hr;

    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The bitmap has exactly the texture's dimensions, and 32-bit rows need no padding, so
    // convertToTexture can step through it by textureWidth pixels per row.
    info.bmiHeader.biWidth = (LONG)textureWidth;
    info.bmiHeader.biHeight = -(LONG)textureHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    // Without a DC or a DIB there is nothing to draw into or to read from.
    HDC dc = CreateCompatibleDC(NULL);
    if (!dc) return E_FAIL;
    DWORD* pixels = NULL;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void**)&pixels, NULL, 0);
    if (!bitmap || !pixels) {
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
        return E_FAIL;
    }
    SetMapMode(dc, MM_TEXT);

    // A negative height asks GDI for a character height, not a cell height. 12 points at 96 dpi
    // with textScale 1 gives -16.
    const INT height = -MulDiv((int)pointSize, (int)(GetDeviceCaps(dc, LOGPIXELSY) * textScale), 72);
    // Antialiased quality yields grey levels, which are equal in the three channels, so reading
    // blue alone is enough for the coverage.
    HFONT font = CreateFontA(height, 0, 0, 0, (styleFlags & FONT_BOLD) ? FW_BOLD : FW_NORMAL,
                             (styleFlags & FONT_ITALIC) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                             faceName);
    if (!font) {
        DeleteObject(bitmap);
        DeleteDC(dc);
        return E_FAIL;
    }

    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    hr = rasteriseGlyphs(dc, pixels);

    // GDI objects must be deselected before they are deleted. The pixels go away with the bitmap,
    // which is why rasteriseGlyphs has already copied them into the texture.
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    return hr;
}

// Draws every character into the selected DIB, records its cell, then fills the texture.
HRESULT CGlyphFont::rasteriseGlyphs(HDC dc, const DWORD* pixels)
{
    // White on black makes a pixel's brightness equal to the glyph's coverage there.
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0);
    SetTextAlign(dc, TA_LEFT | TA_TOP);

    SIZE size;
    // The margin has to be known before the first cell is placed, because positions, rectangles
    // and advances below all build on it.
    GetTextExtentPoint32A(dc, " ", 1, &size);
    glyphMargin = glyphMarginFor(size.cy);

    LONG x = glyphMargin;
    LONG y = 0;
    for (int ch = FIRST_GLYPH; ch < FIRST_GLYPH + GLYPH_COUNT; ++ch) {
        const char text = (char)ch;
        GetTextExtentPoint32A(dc, &text, 1, &size);
        // Wraps when the cell with both margins would cross the right edge. With width 256 and
        // margin 5, a character 18 wide at x 230 ends at 253 and stays; one 22 wide would end at
        // 257 and moves down. The extra 1 leaves a blank row between lines.
        if ((DWORD)(x + size.cx + glyphMargin) > textureWidth) {
            x = glyphMargin;
            y += size.cy + 1;
        }
        ExtTextOutA(dc, x, y, ETO_OPAQUE, NULL, &text, 1, NULL);
        // The rectangle holds left, top, right and bottom as texture fractions and includes the
        // side margins, which leave room for strokes that overhang the character's width. With x
        // 5, width 10 and margin 5 it spans texels 0 to 20.
        FLOAT* rect = glyphRects[ch - FIRST_GLYPH];
        rect[0] = (FLOAT)(x - glyphMargin) / textureWidth;
        rect[1] = (FLOAT)y / textureHeight;
        rect[2] = (FLOAT)(x + size.cx + glyphMargin) / textureWidth;
        rect[3] = (FLOAT)(y + size.cy) / textureHeight;
        // Two margins, this cell's right and the next one's left, keep the cells from overlapping:
        // in the example x becomes 25 and the next cell begins at 20.
        x += size.cx + 2 * glyphMargin;
    }
    convertToTexture(pixels);
    return S_OK;
}

void CGlyphFont::convertToTexture(const DWORD* pixels)
{
    D3DLOCKED_RECT locked;
    if (FAILED(glyphTexture->LockRect(0, &locked, NULL, 0))) return;
    BYTE* destRow = (BYTE*)locked.pBits;
    for (UINT y = 0; y < textureHeight; ++y) {
        WORD* dest = (WORD*)destRow;
        // Source rows are textureWidth pixels apart, but texture rows are Pitch bytes apart, which
        // may include padding, so the two are advanced separately.
        const DWORD* source = pixels + (size_t)y * textureWidth;
        for (UINT x = 0; x < textureWidth; ++x) dest[x] = glyphTexelFor((BYTE)(source[x] & 0xFF));
        destRow += locked.Pitch;
    }
    glyphTexture->UnlockRect(0);
}

// Also forgets the device, after which createDrawingResources and renderText return E_FAIL until
// createGlyphTexture is called again.
HRESULT CGlyphFont::releaseGlyphTexture()
{
    if (glyphTexture) {
        glyphTexture->Release();
        glyphTexture = NULL;
    }
    device = NULL;
    return S_OK;
}
