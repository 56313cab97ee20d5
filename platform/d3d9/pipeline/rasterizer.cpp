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

// Bits of the columns [x0, x1] inside the span starting at spanX.
uint32_t columnBits(int spanX, int x0, int x1) {
    int lo = std::max(x0 - spanX, 0), hi = std::min(x1 - spanX, kSpanPixels - 1);
    return lo > hi ? 0 : ((1u << (hi - lo + 1)) - 1) << lo;
}

// Two pixels' edge values in one 128-bit vector.
using Pair = int64_t __attribute__((vector_size(16)));
constexpr int kSpanPairs = kSpanPixels / 2;

// Coverage of a 16 x 2 pixel span, bit row * 16 + column. The three edge values of a pixel
// are ORed: the sign of the result is set exactly when one of them is negative. Edges step
// along the row by adds, two pixels per vector.
uint32_t spanBits(const Triangle& t, int spanX, int qy) {
    Pair anyNegative[2][kSpanPairs] = {};
    for (int e = 0; e < 3; ++e) {
        int64_t stepX = t.a[e] << kSubpixelBits;
        Pair step = {2 * stepX, 2 * stepX};
        for (int row = 0; row < 2; ++row) {
            int64_t first = t.edge(e, spanX, qy + row);
            Pair v = {first, first + stepX};
            for (int i = 0; i < kSpanPairs; ++i, v += step) anyNegative[row][i] |= v;
        }
    }
    uint32_t outside = 0;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kSpanPairs; ++i) {
            int bit = row * kSpanPixels + 2 * i;
            outside |= uint32_t(uint64_t(anyNegative[row][i][0]) >> 63) << bit;
            outside |= uint32_t(uint64_t(anyNegative[row][i][1]) >> 63) << (bit + 1);
        }
    return ~outside;
}

// The quad masks of a span, limited to the rectangle [x0, x1] x [y0, y1].
unsigned spanCoverage(const Triangle& t, int spanX, int qy, int x0, int y0, int x1, int y1,
                      unsigned (&quadMasks)[kSpanQuads]) {
    uint32_t columns = columnBits(spanX, x0, x1);
    uint32_t rect = (qy >= y0 && qy <= y1 ? columns : 0) | (qy + 1 >= y0 && qy + 1 <= y1 ? columns << kSpanPixels : 0);
    if (!rect) return 0;
    uint32_t inside = spanBits(t, spanX, qy) & rect;
    for (int q = 0; q < kSpanQuads; ++q)
        quadMasks[q] = (inside >> (2 * q) & 3) | (inside >> (kSpanPixels + 2 * q) & 3) << 2;
    return inside;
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
