// CGlyphFont: a GDI font rasterised once per device into a glyph texture, and drawn as
// screen-space textured quads, two triangles per visible character.
#pragma once

#include <windows.h>
#include <d3d9.h>

// Style flags
#define FONT_BOLD 0x0001
#define FONT_ITALIC 0x0002
#define FONT_DEPTH_TEST 0x0004

// renderText flags
#define TEXT_CENTER_X 0x0001
#define TEXT_CENTER_Y 0x0002
#define TEXT_FILTERED 0x0008

// The vertex of a glyph quad: pre-transformed position, colour, texture coordinate.
struct GlyphVertex {
    FLOAT x, y, z, rhw;
    D3DCOLOR colour;
    FLOAT tu, tv;
};
#define GLYPH_VERTEX_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)

// Characters 32 to 126 have a place in the texture.
const int FIRST_GLYPH = 32;
const int GLYPH_COUNT = 95;

// Texture edge for a point size (256, 512, 1024 or 2048).
UINT glyphTextureSizeFor(UINT pointSize);
// Texels of margin left and right of each glyph cell for a line of the given height.
INT glyphMarginFor(LONG lineHeight);
// The A4R4G4B4 texel for a DIB pixel's blue byte: white with 4-bit coverage, or clear.
WORD glyphTexelFor(BYTE blue);

class CGlyphFont {
public:
    CGlyphFont(const char* faceName, UINT pointSize, UINT styleFlags);
    ~CGlyphFont();

    HRESULT createGlyphTexture(IDirect3DDevice9* device);
    HRESULT releaseGlyphTexture();

    HRESULT createDrawingResources();
    HRESULT releaseDrawingResources();
    HRESULT renderText(FLOAT x, FLOAT y, D3DCOLOR colour, const char* text, UINT flags);

    char faceName[80];
    UINT pointSize;
    UINT styleFlags;
    IDirect3DDevice9* device;               // not owned
    IDirect3DTexture9* glyphTexture;
    IDirect3DVertexBuffer9* vertexBuffer;
    UINT textureWidth;
    UINT textureHeight;
    FLOAT textScale;
    FLOAT glyphRects[GLYPH_COUNT][4];       // left, top, right, bottom as texture fractions
    INT glyphMargin;
    IDirect3DStateBlock9* savedStateBlock;
    IDirect3DStateBlock9* drawStateBlock;

private:
    CGlyphFont(const CGlyphFont&);
    CGlyphFont& operator=(const CGlyphFont&);

    HRESULT rasteriseGlyphs(HDC dc, const DWORD* pixels);
    void convertToTexture(const DWORD* pixels);
    HRESULT recordStateBlock(IDirect3DStateBlock9** block);
    FLOAT cellWidth(int index) const;
    FLOAT cellHeight(int index) const;
    FLOAT lineHeight() const;
};
