// The data between the stages: transformed vertices, and triangles set up for
// rasterization (fixed-point edge functions and plane equations of every attribute).
#pragma once

#include "d3d9/pipeline/draw_state.h"

#include <cmath>
#include <cstdint>

namespace glow::d3d9 {

// A vertex after the vertex program: clip-space position (or, pre-transformed, pixels and
// 1/w) and the outputs the pixel program reads.
struct ClipVertex {
    float position[4];
    float varyings[kMaxVaryings][4];
    float pointSize;
};

// A screen-space vertex ready for setup.
struct ScreenVertex {
    float x, y, z, oneOverW;
    const float (*varyings)[4];   // kMaxVaryings, not divided by w
};

// value(x, y) = c + dx * (x - originX) + dy * (y - originY), at pixel centres.
struct Plane {
    float c = 0, dx = 0, dy = 0;
};

// A plane without gradients is c at every pixel: c + 0 * fx + 0 * fy adds zeros to c,
// which changes nothing, except for c = -0 (adding +0 gives +0) and NaN c.
inline bool isConstant(const Plane& p) {
    return p.dx == 0 && p.dy == 0 && p.c == p.c && !(p.c == 0 && std::signbit(p.c));
}

// Sub-pixel precision of the rasterizer: 8 bits, so a pixel is 256 units.
inline constexpr int kSubpixelBits = 8;
inline constexpr int64_t kSubpixelOne = 1 << kSubpixelBits;
// Screen positions the edge functions can hold exactly in 64 bits.
inline constexpr float kMaxScreenCoordinate = float(1 << 21);

// Aligned to a cache line, so the few planes a small triangle uses and the fields before
// them fill whole lines.
struct alignas(64) Triangle {
    // Edge i: e(X, Y) = a[i] * X + b[i] * Y + c[i] in sub-pixel units, >= 0 inside, with
    // the top-left rule folded into c. Pixel (px, py) samples X = px * 256, Y = py * 256.
    int64_t a[3], b[3], c[3];
    int minX, minY, maxX, maxY;   // inclusive pixel bounds, already clipped to the draw
    bool frontFacing;             // clockwise on screen
    float originX, originY;
    Plane z, oneOverW;
    uint64_t constantVaryings;         // bit 4 * k + c: isConstant(varyings[k][c])
    const DrawState* draw;
    // varying / w, last so a triangle's used planes share cache lines with the rest. Only
    // the components the pixel program reads are set up; the others hold whatever was there.
    Plane varyings[kMaxVaryings][4];

    // Edge value at a pixel centre.
    int64_t edge(int i, int px, int py) const {
        return a[i] * (int64_t(px) << kSubpixelBits) + b[i] * (int64_t(py) << kSubpixelBits) + c[i];
    }
    bool covers(int px, int py) const {
        return edge(0, px, py) >= 0 && edge(1, px, py) >= 0 && edge(2, px, py) >= 0;
    }
};

// Sets constantVaryings from the planes of the components the draw's pixel program reads.
void markConstantVaryings(Triangle& triangle);

// Twice the signed area of the polygon v[0..n) snapped to the sub-pixel grid, as setup
// measures it: positive is clockwise on screen.
int64_t snappedArea(const ScreenVertex* v, unsigned n);
// Whether the cull mode removes a face of this winding.
inline bool culled(DWORD cullMode, bool clockwise) {
    return (cullMode == D3DCULL_CW && clockwise) || (cullMode == D3DCULL_CCW && !clockwise);
}

// Builds a triangle from three screen vertices. False when it is culled, degenerate or
// covers no pixel centre inside the draw's bounds. `cull` false skips face culling.
bool setupTriangle(const DrawState& draw, const ScreenVertex& v0, const ScreenVertex& v1,
                   const ScreenVertex& v2, const ScreenVertex& provoking, bool cull,
                   Triangle& out);

}  // namespace glow::d3d9
