// The quads the glow filter draws from user memory, each four vertices of a triangle fan.
#pragma once

#include <windows.h>
#include <d3d9.h>

// Pre-transformed position (pixels) and one texture coordinate.
struct FilterQuadVertex {
    static const DWORD format = D3DFVF_XYZRHW | D3DFVF_TEX1;
    float x, y, z, rhw;
    float u, v;
};

// Clip-space position and one texture coordinate, read through the quad declaration.
struct BlurQuadVertex {
    float x, y, z;
    float u, v;
};

// Pre-transformed position and two texture coordinates.
struct CompositeQuadVertex {
    static const DWORD format = D3DFVF_XYZRHW | D3DFVF_TEX2;
    float x, y, z, rhw;
    float u0, v0;
    float u1, v1;
};

struct FilterQuad {
    FilterQuadVertex vertices[4];
};
struct BlurQuad {
    BlurQuadVertex vertices[4];
};
struct CompositeQuad {
    CompositeQuadVertex vertices[4];
};

// The 512-texel scene onto 128 x 128 pixels, offset by half a scene texel.
void buildDownsampleQuad(FilterQuad& quad);
// The whole 128 x 128 target in clip space.
void buildBlurQuad(BlurQuad& quad);
// The scene over the whole viewport.
void buildSceneCopyQuad(FilterQuad& quad, float width, float height);
// Both glow textures over the whole viewport, offset by one and a half glow texels.
void buildCompositeQuad(CompositeQuad& quad, float width, float height);
// Thumbnail i: 100 x 100 pixels at x = 100 i along the top edge.
void buildThumbnailQuad(FilterQuad& quad, int index);
