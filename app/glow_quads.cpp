/*
 * Fills in the corner positions and texture coordinates of the glow filter's rectangles, with the
 * shifts that line up pixels and texels. Direct3D 9 puts pixel centres at whole coordinates but
 * texel centres at halves, so the pre-transformed full-image quads move their texture coordinates
 * instead of their corners.
 */
#include "glow_quads.h"

namespace {

const float halfSceneTexel = 1.0f / 1024.0f;
const float glowTexelOffset = 3.0f / 256.0f;

// A screen rectangle in fan order: top-left, top-right, bottom-right, bottom-left.
void fillFilterQuad(FilterQuad& quad, float left, float top, float right, float bottom, float z, float uvOffset)
{
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        FilterQuadVertex& vertex = quad.vertices[i];
        vertex.x = corners[i][0];
        vertex.y = corners[i][1];
        vertex.z = z;
        vertex.rhw = 1.0f;
        vertex.u = uv[i][0] + uvOffset;
        vertex.v = uv[i][1] + uvOffset;
    }
}

}  // namespace

void buildDownsampleQuad(FilterQuad& quad)
{
    // Pixel 10 reads u = 10/128 + 1/1024, which is 40.5 scene texels: the centre of texel 40.
    fillFilterQuad(quad, 0.0f, 0.0f, 128.0f, 128.0f, 0.1f, halfSceneTexel);
}

void buildBlurQuad(BlurQuad& quad)
{
    const BlurQuadVertex vertices[4] = {
        {1.0f, -1.0f, 0.1f, 1.0f, 1.0f},
        {-1.0f, -1.0f, 0.1f, 0.0f, 1.0f},
        {-1.0f, 1.0f, 0.1f, 0.0f, 0.0f},
        {1.0f, 1.0f, 0.1f, 1.0f, 0.0f},
    };
    for (int i = 0; i < 4; i++)
        quad.vertices[i] = vertices[i];
}

void buildSceneCopyQuad(FilterQuad& quad, float width, float height)
{
    fillFilterQuad(quad, 0.0f, 0.0f, width, height, 0.1f, halfSceneTexel);
}

void buildCompositeQuad(CompositeQuad& quad, float width, float height)
{
    FilterQuad corners;
    // Of the 1.5 texels, half a texel reaches the texel centre; the other one equals the two
    // half-texel shifts of the clip-space blur quad, drawn twice per glow.
    fillFilterQuad(corners, 0.0f, 0.0f, width, height, 0.1f, glowTexelOffset);
    for (int i = 0; i < 4; i++) {
        const FilterQuadVertex& from = corners.vertices[i];
        quad.vertices[i] = {from.x, from.y, from.z, from.rhw, from.u, from.v, from.u, from.v};
    }
}

void buildThumbnailQuad(FilterQuad& quad, int index)
{
    float left = 100.0f * (float)index;
    fillFilterQuad(quad, left, 0.0f, left + 100.0f, 100.0f, 0.0f, 0.0f);
}
