#include "d3d9/pipeline/raster/rasterizer.h"

#include <algorithm>
#include <cstdlib>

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
constexpr int kSpanQuads = int(PixelStage::kSpanQuads);
constexpr int kSpanPixels = 2 * kSpanQuads;

// Bit i for pixel column (or row) from + i, of `width` from there, that lies in [lo, hi].
uint32_t pixelBits(int from, int width, int lo, int hi) {
    const int first = std::max(lo - from, 0), last = std::min(hi - from, width - 1);
    return first > last ? 0 : ((1u << (last - first + 1)) - 1) << first;
}

// Bits of the columns [x0, x1] inside the span starting at spanX.
uint32_t columnBits(int spanX, int x0, int x1) { return pixelBits(spanX, kSpanPixels, x0, x1); }

// Two pixels' edge values in one 128-bit vector.
using Pair = int64_t __attribute__((vector_size(16)));
using SignPair = double __attribute__((vector_size(16)));   // the same bits, for movmskpd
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
    // The two sign bits of a pair in one instruction (the sign of a double is its top bit).
    uint32_t outside = 0;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kSpanPairs; ++i) {
            uint32_t signs = uint32_t(__builtin_ia32_movmskpd(reinterpret_cast<SignPair>(anyNegative[row][i])));
            outside |= signs << (row * kSpanPixels + 2 * i);
        }
    return ~outside;
}

// Four pixels' edge values in one 128-bit vector, for rectangles where every edge value the
// walk computes fits in 32 bits (small triangles, the usual partly covered tile): twice the
// pixels per operation, the same values, so the same coverage.
using Quad4 = int32_t __attribute__((vector_size(16)));
using SignQuad4 = float __attribute__((vector_size(16)));   // the same bits, for movmskps
constexpr int kSpanQuads4 = kSpanPixels / 4;
constexpr int64_t kNarrowLimit = int64_t(1) << 30;

uint32_t spanBitsNarrow(const Triangle& t, int spanX, int qy) {
    Quad4 anyNegative[2][kSpanQuads4] = {};
    for (int e = 0; e < 3; ++e) {
        const int32_t stepX = int32_t(t.a[e] << kSubpixelBits);
        const Quad4 step = Quad4{4, 4, 4, 4} * stepX;
        for (int row = 0; row < 2; ++row) {
            const int32_t first = int32_t(t.edge(e, spanX, qy + row));
            Quad4 v = first + Quad4{0, 1, 2, 3} * stepX;
            for (int i = 0; i < kSpanQuads4; ++i, v += step) anyNegative[row][i] |= v;
        }
    }
    uint32_t outside = 0;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kSpanQuads4; ++i) {
            uint32_t signs = uint32_t(__builtin_ia32_movmskps(reinterpret_cast<SignQuad4>(anyNegative[row][i])));
            outside |= signs << (row * kSpanPixels + 4 * i);
        }
    return ~outside;
}

// Whether the narrow walk is exact over the pixels [x0, x1] x [y0, y1]: an edge is linear,
// so its values there lie between those at the corners; the steps are four pixels wide.
bool edgesFitNarrow(const Triangle& t, int x0, int y0, int x1, int y1) {
    for (int e = 0; e < 3; ++e) {
        if (!((t.a[e] << kSubpixelBits) * 4 < kNarrowLimit && (t.a[e] << kSubpixelBits) * 4 > -kNarrowLimit)) return false;
        for (int64_t v : {t.edge(e, x0, y0), t.edge(e, x1, y0), t.edge(e, x0, y1), t.edge(e, x1, y1)})
            if (!(v < kNarrowLimit && v > -kNarrowLimit)) return false;
    }
    return true;
}

// Sixteen pairs of bits, pair q of a span row, moved to the low half of nibble q.
uint32_t pairsToNibbles(uint32_t row) {
    row = (row | row << 8) & 0x00FF00FFu;
    row = (row | row << 4) & 0x0F0F0F0Fu;
    return (row | row << 2) & 0x33333333u;
}

// The quad masks of a span, limited to the rectangle [x0, x1] x [y0, y1]: quad q's in
// bits 4q to 4q + 3, the bit order of a quad's lanes (top row, then bottom row).
template <bool Narrow>
uint32_t spanCoverage(const Triangle& t, int spanX, int qy, int x0, int y0, int x1, int y1) {
    uint32_t columns = columnBits(spanX, x0, x1);
    uint32_t rect = (qy >= y0 && qy <= y1 ? columns : 0) | (qy + 1 >= y0 && qy + 1 <= y1 ? columns << kSpanPixels : 0);
    if (!rect) return 0;
    uint32_t inside = (Narrow ? spanBitsNarrow(t, spanX, qy) : spanBits(t, spanX, qy)) & rect;
    return pairsToNibbles(inside & 0xFFFF) | pairsToNibbles(inside >> kSpanPixels) << 2;
}

template <bool Narrow>
void walkSpans(const Triangle& t, int x0, int y0, int x1, int y1, PixelStage& stage) {
    for (int qy = y0 & ~1; qy <= y1; qy += 2) {
        for (int spanX = x0 & ~1; spanX <= x1; spanX += kSpanPixels)
            if (uint32_t masks = spanCoverage<Narrow>(t, spanX, qy, x0, y0, x1, y1)) stage.addSpan(t, spanX, qy, masks);
    }
}

// A small triangle's rectangle inside one block of 4 x 4 quads (8 x 8 pixels) from an even
// corner takes one evaluation of the whole block: a quad's four pixels are the four lanes
// of a vector, so the sign bits of the ORed edges are the quad's coverage bits as they are.
constexpr int kBlockQuads = int(PixelStage::kBlockQuads);
constexpr int kBlockPixels = 2 * kBlockQuads;

// Whether the rectangle from the even corner (qx0, qy0) to (x1, y1) lies in one block.
bool fitsBlock(int qx0, int qy0, int x1, int y1) { return x1 - qx0 < kBlockPixels && y1 - qy0 < kBlockPixels; }

// The edges' values at the block's corner, when the walk of the block is exact in 32 bits:
// every value it computes, the step past the last row and column included, lies within
// nine pixel steps of the corner in each direction.
bool blockOrigin(const Triangle& t, int qx0, int qy0, int32_t (&origin)[3]) {
    for (int e = 0; e < 3; ++e) {
        const int64_t value = t.edge(e, qx0, qy0);
        const int64_t steps = (std::abs(t.a[e]) + std::abs(t.b[e])) << kSubpixelBits;
        if (std::abs(value) + (kBlockPixels + 1) * steps >= kNarrowLimit) return false;
        origin[e] = int32_t(value);
    }
    return true;
}

// Coverage of the block's quads, nibble 4 * (row * 4 + column) for quad (column, row). Row
// by row with the three edges' values in registers: a quad is three adds, two ORs and the
// sign bits of the result.
uint64_t blockCoverage(const Triangle& t, const int32_t (&origin)[3]) {
    Quad4 rowStart[3], stepX[3], stepY[3];
    for (int e = 0; e < 3; ++e) {
        const int32_t dx = int32_t(t.a[e] << kSubpixelBits), dy = int32_t(t.b[e] << kSubpixelBits);
        // Lanes in a quad's order: top-left, top-right, bottom-left, bottom-right.
        rowStart[e] = origin[e] + Quad4{0, dx, dy, dx + dy};
        stepX[e] = Quad4{} + 2 * dx;
        stepY[e] = Quad4{} + 2 * dy;
    }
    uint64_t outside = 0;
    for (int row = 0; row < kBlockQuads; ++row) {
        Quad4 v0 = rowStart[0], v1 = rowStart[1], v2 = rowStart[2];
        for (int column = 0; column < kBlockQuads; ++column) {
            const Quad4 anyNegative = v0 | v1 | v2;
            outside |= uint64_t(__builtin_ia32_movmskps(reinterpret_cast<SignQuad4>(anyNegative))) << (4 * (row * kBlockQuads + column));
            v0 += stepX[0];
            v1 += stepX[1];
            v2 += stepX[2];
        }
        for (int e = 0; e < 3; ++e) rowStart[e] += stepY[e];
    }
    return ~outside;
}

// The block's quad bits inside the pixel rectangle [x0, x1] x [y0, y1].
uint64_t blockRectangle(int qx0, int qy0, int x0, int y0, int x1, int y1) {
    // One row of quads, nibble 4 * column: the top row's pixels, and the same below.
    const uint64_t top = pairsToNibbles(pixelBits(qx0, kBlockPixels, x0, x1)), columns = top | top << 2;
    // Nibble 4 * row: bit 0 for its top pixel row, bit 1 for its bottom one.
    const uint32_t rows = pairsToNibbles(pixelBits(qy0, kBlockPixels, y0, y1));
    uint64_t rect = 0;
    for (int row = 0; row < kBlockQuads; ++row) {
        const uint64_t pixelRows = (rows >> (4 * row) & 1) * 0x3333u | (rows >> (4 * row + 1) & 1) * 0xCCCCu;
        rect |= (columns & pixelRows) << (16 * row);
    }
    return rect;
}

}  // namespace

void rasterizeTile(const Triangle& t, int x0, int y0, int x1, int y1, bool full, PixelStage& stage) {
    if (full) return stage.addCovered(t, x0, y0, x1, y1);
    const int qx0 = x0 & ~1, qy0 = y0 & ~1;
    int32_t origin[3];
    if (fitsBlock(qx0, qy0, x1, y1) && blockOrigin(t, qx0, qy0, origin)) {
        if (uint64_t masks = blockCoverage(t, origin) & blockRectangle(qx0, qy0, x0, y0, x1, y1))
            stage.addBlock(t, qx0, qy0, masks);
        return;
    }
    // Every pixel the spans evaluate, and the one step past each span's end.
    const int spans = (x1 - qx0) / kSpanPixels + 1;
    const int lastX = qx0 + spans * kSpanPixels + 3, lastY = (y1 & ~1) + 1;
    if (edgesFitNarrow(t, qx0, qy0, lastX, lastY)) return walkSpans<true>(t, x0, y0, x1, y1, stage);
    walkSpans<false>(t, x0, y0, x1, y1, stage);
}

}  // namespace glow::d3d9
