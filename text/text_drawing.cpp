// CGlyphFont's drawing: a dynamic vertex buffer of glyph quads and two state blocks that
// save the caller's states and apply the text states around each call.
#include "glyph_font.h"

namespace {

// A batch can reach 300 vertices before it is flushed, so the buffer must hold that many; 9600
// bytes allow up to 32 bytes for each. Change this together with the flush limit.
const UINT VERTEX_BUFFER_BYTES = 9600;
// A batch is flushed once it holds more than 294 vertices, i.e. after 50 visible characters.
const DWORD FLUSH_VERTEX_LIMIT = 294;

// Writes six vertices, two triangles, at v. The positions are already in screen space (the 1.0 is
// the reciprocal w), and the depth of 0.9 matters when the font was made with FONT_DEPTH_TEST.
void writeQuad(GlyphVertex* v, FLOAT x, FLOAT y, FLOAT w, FLOAT h, D3DCOLOR colour, const FLOAT* rect)
{
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels and keeps point-sampled text sharp.
    const FLOAT left = x - 0.5f, top = y - 0.5f, right = x + w - 0.5f, bottom = y + h - 0.5f;
    // Both triangles run clockwise on screen, as the D3DCULL_CCW state in recordStateBlock
    // requires; another order would make them vanish.
    const GlyphVertex quad[6] = {
        {left, bottom, 0.9f, 1.0f, colour, rect[0], rect[3]},
        {left, top, 0.9f, 1.0f, colour, rect[0], rect[1]},
        {right, bottom, 0.9f, 1.0f, colour, rect[2], rect[3]},
        {right, top, 0.9f, 1.0f, colour, rect[2], rect[1]},
        {right, bottom, 0.9f, 1.0f, colour, rect[2], rect[3]},
        {left, top, 0.9f, 1.0f, colour, rect[0], rect[1]},
    };
    // The target is write-only buffer memory, so vertices are built locally and then stored in
    // order without reading back.
    for (int i = 0; i < 6; ++i) v[i] = quad[i];
}

// Guards the glyphRects index: characters that pass give 0 to 94 after FIRST_GLYPH is subtracted.
// The unsigned parameter makes bytes from 128 up fail the upper test.
bool drawable(unsigned char ch) { return ch >= 32 && ch <= 126; }

}  // namespace

// Call after createGlyphTexture, since the state blocks record its texture, and again after a
// device reset.
HRESULT CGlyphFont::createDrawingResources()
{
    if (!device) return E_FAIL;
    // A dynamic buffer has to live in the default pool, which a reset does not preserve.
    HRESULT hr = device->CreateVertexBuffer(VERTEX_BUFFER_BYTES, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                            D3DPOOL_DEFAULT, &vertexBuffer, NULL);
    if (FAILED(hr)) return hr;
    // Two blocks are needed because Capture overwrites the values in savedStateBlock with the
    // caller's, while drawStateBlock must keep the text values.
    recordStateBlock(&savedStateBlock);
    recordStateBlock(&drawStateBlock);
    return S_OK;
}

// Records the text-drawing states; the same contents serve to save and to apply them.
HRESULT CGlyphFont::recordStateBlock(IDirect3DStateBlock9** block)
{
    // Until EndStateBlock the calls are recorded and leave the device's current states alone.
    // Capture later refreshes just the states listed here, so a state added to the drawing has to
    // be listed too if the caller's value is to come back.
    device->BeginStateBlock();
    device->SetTexture(0, glyphTexture);
    device->SetRenderState(D3DRS_ZENABLE, (styleFlags & FONT_DEPTH_TEST) ? D3DZB_TRUE : D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Drops empty texels. With an opaque colour, alpha nibble 0 becomes 0 and fails against 8,
    // while nibble 1 becomes 17 and passes.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                       D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    // The texels are white, so multiplying gives the vertex colour unchanged, and the alpha
    // becomes coverage times the colour's own alpha.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Point sampling suits glyphs drawn one texel per pixel. Both filters are part of the block,
    // so renderText may switch them to linear and still restore the caller's.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    return device->EndStateBlock(block);
}

// Call before resetting the device, which fails while default-pool buffers or state blocks exist.
// The pointers are cleared, so a second call does nothing.
HRESULT CGlyphFont::releaseDrawingResources()
{
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = NULL;
    }
    if (savedStateBlock) {
        savedStateBlock->Release();
        savedStateBlock = NULL;
    }
    if (drawStateBlock) {
        drawStateBlock->Release();
        drawStateBlock = NULL;
    }
    return S_OK;
}

// Cell sizes are in screen pixels: the texture was drawn textScale times smaller.
FLOAT CGlyphFont::cellWidth(int index) const
{
    // The width includes both side margins. A cell from texel 0 to 20 at textScale 0.5 is 40
    // pixels wide.
    return (glyphRects[index][2] - glyphRects[index][0]) * textureWidth / textScale;
}

FLOAT CGlyphFont::cellHeight(int index) const
{
    return (glyphRects[index][3] - glyphRects[index][1]) * textureHeight / textScale;
}

// The space's height, deliberately without the textScale correction.
FLOAT CGlyphFont::lineHeight() const
{
    return (glyphRects[0][3] - glyphRects[0][1]) * textureHeight;
}

// Saves the caller's states, draws the text in batches through the vertex buffer and restores the
// states. Positions are in pixels; a null text counts as empty.
HRESULT CGlyphFont::renderText(FLOAT x, FLOAT y, D3DCOLOR colour, const char* text, UINT flags)
{
    if (!device) return E_FAIL;
    if (!text) text = "";

    // Capture must come before Apply, or the text states would be saved as the caller's.
    if (savedStateBlock) savedStateBlock->Capture();
    if (drawStateBlock) drawStateBlock->Apply();
    device->SetFVF(GLYPH_VERTEX_FVF);
    device->SetPixelShader(NULL);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(GlyphVertex));
    // Has to follow the Apply above, which sets both filters to point sampling.
    if (flags & TEXT_FILTERED) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }

    D3DVIEWPORT9 viewport;
    if (flags & TEXT_CENTER_X) {
        device->GetViewport(&viewport);
        FLOAT lineWidth = 0.0f;
        for (const char* p = text; *p && *p != '\n'; ++p)
            if (drawable((unsigned char)*p)) lineWidth += cellWidth((unsigned char)*p - FIRST_GLYPH) - 2 * glyphMargin;
        x = ((FLOAT)viewport.Width - lineWidth) / 2;
    }
    if (flags & TEXT_CENTER_Y) {
        device->GetViewport(&viewport);
        // Centres a single line's height; further lines continue below it.
        y = ((FLOAT)viewport.Height - lineHeight()) / 2;
    }
    // A cell begins one margin left of its character, so this shift puts the first character
    // itself at x. It comes after centring and before lineStart is taken, so it holds for every
    // line.
    x -= glyphMargin;
    const FLOAT lineStart = x;

    GlyphVertex* vertices = NULL;
    // Discarding hands out fresh memory, so there is no wait for the GPU to finish with the
    // previous batch. If the lock fails, vertices is NULL and the loop still advances but writes
    // nothing.
    if (vertexBuffer && FAILED(vertexBuffer->Lock(0, 0, (void**)&vertices, D3DLOCK_DISCARD))) vertices = NULL;
    DWORD triangles = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char ch = (unsigned char)*p;
        // A newline moves the position and is then skipped by the drawable test. Other characters
        // outside 32 to 126 are skipped without any advance.
        if (ch == '\n') {
            x = lineStart;
            y += lineHeight();
        }
        if (!drawable(ch)) continue;
        const int index = ch - FIRST_GLYPH;
        const FLOAT w = cellWidth(index);
        const FLOAT h = cellHeight(index);
        // A space has nothing to show, so it just advances x.
        if (ch != ' ' && vertices) {
            writeQuad(vertices + triangles * 3, x, y, w, h, colour, glyphRects[index]);
            triangles += 2;
            // The buffer must be unlocked before it is drawn. 49 characters make 294 vertices and
            // stay in the batch; the 50th makes 300 and flushes it, after which writing restarts
            // at vertex 0.
            if (triangles * 3 > FLUSH_VERTEX_LIMIT) {
                vertexBuffer->Unlock();
                device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
                if (FAILED(vertexBuffer->Lock(0, 0, (void**)&vertices, D3DLOCK_DISCARD))) vertices = NULL;
                triangles = 0;
            }
        }
        // Takes both margins off again: a cell 20 wide with margin 5 advances 10. Neighbouring
        // quads therefore overlap in their margins, which blend as transparent where empty.
        x += w - 2 * glyphMargin;
    }
    // A non-null pointer means the buffer is still locked. It is unlocked even when no quad is
    // pending, for example for an empty text.
    if (vertices) {
        vertexBuffer->Unlock();
        if (triangles > 0) device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    }

    if (savedStateBlock) savedStateBlock->Apply();
    return S_OK;
}
