// Triangle setup: snapping to the sub-pixel grid, culling, the top-left fill rule, and
// plane equations for depth, 1/w and each varying divided by w (perspective correction).
#include "d3d9/pipeline/primitive.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace glow::d3d9 {
namespace {

// Rounds to the nearest sub-pixel step, halves away from zero (as llround does) but
// without the library call per coordinate. The caller keeps |v| within
// kMaxScreenCoordinate, so the scaled value and its fraction are exact in a double.
int64_t snap(float v) {
    double scaled = double(v) * double(kSubpixelOne);
    int64_t whole = int64_t(scaled);   // truncates toward zero
    double fraction = scaled - double(whole);
    return whole + int64_t(fraction >= 0.5) - int64_t(fraction <= -0.5);
}

// Gradients of a value given at three vertices, relative to vertex 0.
Plane planeFrom(const float (&x)[3], const float (&y)[3], float v0, float v1, float v2,
                float inverseArea) {
    float dx1 = x[1] - x[0], dy1 = y[1] - y[0], dx2 = x[2] - x[0], dy2 = y[2] - y[0];
    float dv1 = v1 - v0, dv2 = v2 - v0;
    Plane p;
    p.c = v0;
    p.dx = (dv1 * dy2 - dv2 * dy1) * inverseArea;
    p.dy = (dv2 * dx1 - dv1 * dx2) * inverseArea;
    return p;
}

// The components interpolation evaluates: the read ones the vertex program writes (the
// absent ones come first in the list and read 0).
std::span<const ReadComponent> evaluatedComponents(const DrawState& draw) {
    return std::span<const ReadComponent>(draw.readComponents, draw.readComponentCount).subspan(draw.absentComponents);
}

}  // namespace

int64_t snappedArea(const ScreenVertex* v, unsigned n) {
    int64_t area = 0;
    for (unsigned k = 0; k < n; ++k) {
        const ScreenVertex& p = v[k];
        const ScreenVertex& q = v[(k + 1) % n];
        if (!(std::fabs(p.x) <= kMaxScreenCoordinate && std::fabs(p.y) <= kMaxScreenCoordinate)) return 0;
        area += snap(p.x) * snap(q.y) - snap(q.x) * snap(p.y);
    }
    return area;
}

void markConstantVaryings(Triangle& t) {
    const Plane* planes = &t.varyings[0][0];
    t.constantVaryings = 0;
    for (const ReadComponent& r : evaluatedComponents(*t.draw))
        if (isConstant(planes[r.plane])) t.constantVaryings |= uint64_t(1) << r.plane;
}

bool setupTriangle(const DrawState& draw, const ScreenVertex& v0, const ScreenVertex& v1,
                   const ScreenVertex& v2, const ScreenVertex& provoking, bool cull,
                   Triangle& out) {
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        // Beyond this the fixed-point edge products would overflow; callers clip first.
        if (!(std::fabs(v[i]->x) <= kMaxScreenCoordinate && std::fabs(v[i]->y) <= kMaxScreenCoordinate)) return false;
        X[i] = snap(v[i]->x);
        Y[i] = snap(v[i]->y);
    }
    // Twice the signed area; positive is clockwise on screen (y grows downward).
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    bool clockwise = area > 0;
    if (cull && culled(draw.cullMode, clockwise)) return false;
    out.frontFacing = clockwise;
    if (!clockwise) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }

    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        // e = dx * (Y - Yi) - dy * (X - Xi): >= 0 on the inner side of a clockwise edge.
        out.a[i] = -dy;
        out.b[i] = dx;
        out.c[i] = dy * X[i] - dx * Y[i];
        // Top edges (horizontal, going right) and left edges (going up) own their pixels.
        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        out.c[i] -= int64_t(!topLeft);
    }

    // The arithmetic shift rounds toward minus infinity: floor and ceiling in whole pixels.
    auto floorDiv = [](int64_t value) { return int(value >> kSubpixelBits); };
    auto ceilDiv = [](int64_t value) { return int((value + kSubpixelOne - 1) >> kSubpixelBits); };
    out.minX = std::max<int>(ceilDiv(std::min({X[0], X[1], X[2]})), draw.bounds.left);
    out.minY = std::max<int>(ceilDiv(std::min({Y[0], Y[1], Y[2]})), draw.bounds.top);
    out.maxX = std::min<int>(floorDiv(std::max({X[0], X[1], X[2]})), draw.bounds.right - 1);
    out.maxY = std::min<int>(floorDiv(std::max({Y[0], Y[1], Y[2]})), draw.bounds.bottom - 1);
    if (out.minX > out.maxX || out.minY > out.maxY) return false;

    // Planes in float pixels from the snapped positions, relative to vertex 0.
    float x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = float(double(X[i]) / double(kSubpixelOne));
        y[i] = float(double(Y[i]) / double(kSubpixelOne));
    }
    out.originX = x[0];
    out.originY = y[0];
    float inverseArea = float(double(kSubpixelOne) * double(kSubpixelOne) / double(area < 0 ? -area : area));
    out.z = planeFrom(x, y, v[0]->z, v[1]->z, v[2]->z, inverseArea);
    float w[3] = {v[0]->oneOverW, v[1]->oneOverW, v[2]->oneOverW};
    out.oneOverW = planeFrom(x, y, w[0], w[1], w[2], inverseArea);
    // constantVaryings as markConstantVaryings() sets it, from the planes as they are made.
    uint64_t constant = 0;
    for (const ReadComponent& r : evaluatedComponents(draw)) {
        const unsigned k = r.plane / 4, c = r.plane % 4;
        Plane p;
        if (draw.flatShading && draw.varyings[k].color) {
            // Flat: the provoking vertex's value everywhere, still carried as value / w.
            float value = provoking.varyings[k][c];
            p = {value * out.oneOverW.c, value * out.oneOverW.dx, value * out.oneOverW.dy};
        } else {
            p = planeFrom(x, y, v[0]->varyings[k][c] * w[0], v[1]->varyings[k][c] * w[1], v[2]->varyings[k][c] * w[2],
                          inverseArea);
        }
        out.varyings[k][c] = p;
        constant |= uint64_t(isConstant(p)) << r.plane;
    }
    out.constantVaryings = constant;
    if (draw.depthBias != 0 || draw.slopeScaleDepthBias != 0)
        out.z.c += draw.depthBias +
                   draw.slopeScaleDepthBias * std::max(std::fabs(out.z.dx), std::fabs(out.z.dy));
    out.draw = &draw;
    return true;
}

}  // namespace glow::d3d9
