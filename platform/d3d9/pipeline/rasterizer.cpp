#include "rasterizer.h"

#include <algorithm>

namespace glow::d3d9 {

void rasterizeScalar(const Triangle& t, PixelStage& stage) {
    for (int qy = t.minY & ~1; qy <= t.maxY; qy += 2) {
        for (int qx = t.minX & ~1; qx <= t.maxX; qx += 2) {
            unsigned mask = 0;
            for (unsigned i = 0; i < 4; ++i) {
                int px = qx + int(i & 1), py = qy + int(i >> 1);
                bool inBounds = px >= t.minX && px <= t.maxX && py >= t.minY && py <= t.maxY;
                if (inBounds && t.covers(px, py)) mask |= 1u << i;
            }
            if (mask) stage.add(t, qx, qy, mask);
        }
    }
}

TileCoverage classifyTile(const Triangle& t, int x0, int y0, int x1, int y1) {
    bool full = true;
    for (int e = 0; e < 3; ++e) {
        int64_t corners[4] = {t.edge(e, x0, y0), t.edge(e, x1, y0), t.edge(e, x0, y1), t.edge(e, x1, y1)};
        int inside = 0;
        for (int64_t c : corners) inside += c >= 0;
        if (inside == 0) return TileCoverage::None;
        if (inside < 4) full = false;
    }
    return full ? TileCoverage::Full : TileCoverage::Partial;
}

namespace {

// Quads per evaluated span: 8 quads = 16 pixels wide, two rows.
constexpr int kSpanQuads = 8;
constexpr int kSpanPixels = 2 * kSpanQuads;

// Edge values of a 16 x 2 pixel span, one lane per pixel; the loops vectorize.
unsigned spanCoverage(const Triangle& t, int spanX, int qy, int x0, int y0, int x1, int y1,
                      unsigned (&quadMasks)[kSpanQuads]) {
    alignas(64) int64_t value[2][kSpanPixels];
    alignas(64) uint8_t inside[2][kSpanPixels];
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kSpanPixels; ++i) inside[row][i] = 1;
    for (int e = 0; e < 3; ++e) {
        int64_t stepX = t.a[e] << kSubpixelBits;
        for (int row = 0; row < 2; ++row) {
            // Steps rather than products: 64-bit adds vectorize where multiplies do not.
            int64_t v = t.edge(e, spanX, qy + row);
            for (int i = 0; i < kSpanPixels; ++i, v += stepX) value[row][i] = v;
            for (int i = 0; i < kSpanPixels; ++i) inside[row][i] &= uint8_t(value[row][i] >= 0);
        }
    }
    unsigned any = 0;
    for (int q = 0; q < kSpanQuads; ++q) {
        unsigned mask = 0;
        for (unsigned i = 0; i < 4; ++i) {
            int col = 2 * q + int(i & 1), row = int(i >> 1);
            int px = spanX + col, py = qy + row;
            bool inRect = px >= x0 && px <= x1 && py >= y0 && py <= y1;
            if (inRect && inside[row][col]) mask |= 1u << i;
        }
        quadMasks[q] = mask;
        any |= mask;
    }
    return any;
}

}  // namespace

void rasterizeTile(const Triangle& t, int x0, int y0, int x1, int y1, bool full, PixelStage& stage) {
    for (int qy = y0 & ~1; qy <= y1; qy += 2) {
        if (full) {
            for (int qx = x0 & ~1; qx <= x1; qx += 2) {
                unsigned mask = 0xF;
                if (qx < x0) mask &= ~0x5u;
                if (qx + 1 > x1) mask &= ~0xAu;
                if (qy < y0) mask &= ~0x3u;
                if (qy + 1 > y1) mask &= ~0xCu;
                stage.add(t, qx, qy, mask);
            }
            continue;
        }
        for (int spanX = x0 & ~1; spanX <= x1; spanX += kSpanPixels) {
            unsigned masks[kSpanQuads];
            if (!spanCoverage(t, spanX, qy, x0, y0, x1, y1, masks)) continue;
            for (int q = 0; q < kSpanQuads; ++q)
                if (masks[q]) stage.add(t, spanX + 2 * q, qy, masks[q]);
        }
    }
}

}  // namespace glow::d3d9
