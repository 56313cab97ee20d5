// Drawing helpers for the effect tests: a float render target read back to memory and a
// quad over clip space with uv from (0, 0) at the top left to (1, 1) at the bottom right.
// Clip-space edges map to pixel centres, so that quad gives pixel x the uv x / size.
#pragma once

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace glow::effect::testing {

// A float render target with a system-memory twin for reading back.
struct Target {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* readback = nullptr;
    UINT size;
    Target(IDirect3DDevice9* d, UINT s) : size(s)
    {
        EXPECT_EQ(d->CreateTexture(s, s, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &texture, nullptr), S_OK);
        if (texture) texture->GetSurfaceLevel(0, &surface);
        EXPECT_EQ(d->CreateOffscreenPlainSurface(s, s, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &readback, nullptr), S_OK);
    }
    ~Target()
    {
        if (readback) readback->Release();
        if (surface) surface->Release();
        if (texture) texture->Release();
    }
    std::vector<float> read(IDirect3DDevice9* d)
    {
        std::vector<float> out(size * size * 4);
        if (FAILED(d->GetRenderTargetData(surface, readback))) return {};
        D3DLOCKED_RECT r;
        if (FAILED(readback->LockRect(&r, nullptr, D3DLOCK_READONLY))) return {};
        for (UINT y = 0; y < size; ++y) std::memcpy(&out[y * size * 4], static_cast<char*>(r.pBits) + y * r.Pitch, size * 16);
        readback->UnlockRect();
        return out;
    }
};

struct ClipVertex {
    float x, y, z, u, v;
};

inline void drawQuad(IDirect3DDevice9* d, float x0, float x1)
{
    ClipVertex q[4] = {{x1, -1, 0.5f, 1, 1}, {x0, -1, 0.5f, 0, 1}, {x0, 1, 0.5f, 0, 0}, {x1, 1, 0.5f, 1, 0}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(ClipVertex));
}

// The whole of a size x size target, moved up and left by half a pixel so that uv, 0 to 1
// across the target, reads (x + 0.5) / size at the centre of pixel x.
inline void drawPixelCentredQuad(IDirect3DDevice9* d, UINT size)
{
    const float h = 1.0f / float(size);
    ClipVertex q[4] = {{1 - h, -1 + h, 0.5f, 1, 1}, {-1 - h, -1 + h, 0.5f, 0, 1}, {-1 - h, 1 + h, 0.5f, 0, 0}, {1 - h, 1 + h, 0.5f, 1, 0}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(ClipVertex));
}

inline IDirect3DVertexDeclaration9* quadDeclaration(IDirect3DDevice9* d)
{
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    EXPECT_EQ(d->CreateVertexDeclaration(elements, &decl), S_OK);
    return decl;
}

// Draws go to the target, over all of it, with the quad's declaration, until the scope ends
// and the previous target comes back.
struct DrawingInto {
    IDirect3DDevice9* device;
    IDirect3DSurface9* old = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    DrawingInto(IDirect3DDevice9* d, const Target& target) : device(d), declaration(quadDeclaration(d))
    {
        d->GetRenderTarget(0, &old);
        d->SetRenderTarget(0, target.surface);
        D3DVIEWPORT9 vp = {0, 0, target.size, target.size, 0, 1};
        d->SetViewport(&vp);
        d->SetVertexDeclaration(declaration);
    }
    ~DrawingInto()
    {
        device->SetRenderTarget(0, old);
        if (old) old->Release();
        if (declaration) declaration->Release();
    }
    DrawingInto(const DrawingInto&) = delete;
    DrawingInto& operator=(const DrawingInto&) = delete;
};

using Colour = std::array<float, 4>;

// Every pixel of a size x size read-back against the colour expected at pixel (x, y); the
// first difference is reported with its place, then the number of differing pixels.
inline void expectEveryPixel(const std::vector<float>& pixels, UINT size, const std::function<Colour(UINT x, UINT y)>& expected,
                             float tolerance)
{
    ASSERT_EQ(pixels.size(), size_t(size) * size * 4) << "not drawn";
    int wrong = 0;
    for (UINT y = 0; y < size; ++y)
        for (UINT x = 0; x < size; ++x) {
            const Colour want = expected(x, y);
            const float* got = &pixels[(y * size + x) * 4];
            bool same = true;
            for (size_t c = 0; c < 4; ++c) same = same && std::fabs(got[c] - want[c]) <= tolerance;
            if (!same && wrong++ == 0)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): (" << got[0] << ", " << got[1] << ", " << got[2] << ", "
                              << got[3] << "), want (" << want[0] << ", " << want[1] << ", " << want[2] << ", " << want[3] << ")";
        }
    EXPECT_EQ(wrong, 0) << "pixels differ";
}

}  // namespace glow::effect::testing
