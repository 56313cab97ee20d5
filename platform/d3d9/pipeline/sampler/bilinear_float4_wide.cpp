// The 256-bit and 512-bit twins of the float bilinear kernel, chosen at run time on machines
// that have the instructions. The 256-bit one takes eight lanes a step for the taps and two
// for the lerps; the 512-bit one sixteen for the taps and four for the lerps, reading each
// row's two texels in one 32-byte load. Both do the same operations on every value as the
// plain twin (bilinear_float4.cpp), with no fused multiply-add, so the results are the same bits.
#include "d3d9/pipeline/sampler/bilinear_float4.h"

#include "d3d9/pipeline/sampler/argb_wide.h"

#if defined(__x86_64__) || defined(__i386__)

// The compiler's own 512-bit intrinsics start from deliberately undefined registers, which
// its uninitialized-use warnings take for faults once inlined here.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <limits>

namespace glow::d3d9 {
namespace {

#define GLOW_WIDE __attribute__((target("avx2")))

struct WideTaps {
    alignas(32) uint32_t o00[shader::kLanes];
    alignas(32) float ax[shader::kLanes], ay[shader::kLanes];
};

// As the plain twin: lanes with 0 <= fu < lastX and 0 <= fv < lastY (ordered compares, so
// NaN is outside) are interior; the others read texel (0, 0) and are returned as bits.
GLOW_WIDE shader::LaneMask wideTaps(const SamplerPlan& p, const shader::LaneVec& coord, WideTaps& taps) {
    const __m256 width = _mm256_set1_ps(p.width), height = _mm256_set1_ps(p.height);
    const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256 lastX = _mm256_set1_ps(float(p.lastX)), lastY = _mm256_set1_ps(float(p.lastY));
    const __m256 rowTexels = _mm256_set1_ps(p.rowTexels);
    shader::LaneMask outside = 0;
    for (unsigned lane = 0; lane < shader::kLanes; lane += 8) {
        const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(&coord.v[0][lane]), width), half);
        const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(&coord.v[1][lane]), height), half);
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(fu, zero, _CMP_GE_OQ), _mm256_cmp_ps(fu, lastX, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(fv, zero, _CMP_GE_OQ), _mm256_cmp_ps(fv, lastY, _CMP_LT_OQ)));
        outside |= shader::LaneMask(_mm256_movemask_ps(inside) ^ 0xFF) << lane;
        const __m256 x0 = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(fu));
        const __m256 y0 = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(fv));
        _mm256_store_ps(&taps.ax[lane], _mm256_sub_ps(fu, x0));
        _mm256_store_ps(&taps.ay[lane], _mm256_sub_ps(fv, y0));
        const __m256i texel = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(y0, rowTexels), x0));
        const __m256i offset = _mm256_and_si256(_mm256_slli_epi32(texel, 4), _mm256_castps_si256(inside));
        _mm256_store_si256(reinterpret_cast<__m256i*>(&taps.o00[lane]), offset);
    }
    return outside;
}

// The general taps: floor with NaN read as 0 and values past 2^24 clamped, fractions that
// are not finite read as 0, then each corner's index by the address mode, as floats.
GLOW_WIDE inline __m256 floorLanes(__m256 v) {
    const __m256 bound = _mm256_set1_ps(16777216.0f);
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(v, -bound), bound);
    const __m256 c = _mm256_and_ps(clamped, _mm256_cmp_ps(v, v, _CMP_EQ_OQ));
    const __m256 truncated = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(c));
    return _mm256_sub_ps(truncated, _mm256_and_ps(_mm256_set1_ps(1.0f), _mm256_cmp_ps(truncated, c, _CMP_GT_OQ)));
}

GLOW_WIDE inline __m256 finiteOrZero(__m256 v) {
    const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    return _mm256_and_ps(v, _mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ));
}

struct ClampLanes {
    GLOW_WIDE static __m256 apply(__m256 floored, int step, __m256 last) {
        return _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(floored, _mm256_set1_ps(float(step))), _mm256_setzero_ps()),
                             last);
    }
};
struct WrapPowerOfTwoLanes {
    GLOW_WIDE static __m256 apply(__m256 floored, int step, __m256 last) {
        const __m256i index = _mm256_add_epi32(_mm256_cvttps_epi32(floored), _mm256_set1_epi32(step));
        return _mm256_cvtepi32_ps(_mm256_and_si256(index, _mm256_cvttps_epi32(last)));
    }
};

struct WideCornerTaps {
    alignas(32) uint32_t o00[shader::kLanes], o10[shader::kLanes], o01[shader::kLanes], o11[shader::kLanes];
    alignas(32) float ax[shader::kLanes], ay[shader::kLanes];
};

// Byte offsets of eight texels from their texel numbers.
GLOW_WIDE inline void storeOffsets(uint32_t* out, __m256 texelNumbers) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_slli_epi32(_mm256_cvttps_epi32(texelNumbers), 4));
}

// The general taps of the eight lanes from `lane` on.
template <typename Index>
GLOW_WIDE inline void wideCornerTapsOf(const SamplerPlan& p, const shader::LaneVec& coord, WideCornerTaps& taps,
                                       unsigned lane) {
    const __m256 width = _mm256_set1_ps(p.width), height = _mm256_set1_ps(p.height), half = _mm256_set1_ps(0.5f);
    const __m256 lastX = _mm256_set1_ps(float(p.lastX)), lastY = _mm256_set1_ps(float(p.lastY));
    const __m256 rowTexels = _mm256_set1_ps(p.rowTexels);
    {
        const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(&coord.v[0][lane]), width), half);
        const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(&coord.v[1][lane]), height), half);
        const __m256 x0 = floorLanes(fu), y0 = floorLanes(fv);
        _mm256_store_ps(&taps.ax[lane], finiteOrZero(_mm256_sub_ps(fu, x0)));
        _mm256_store_ps(&taps.ay[lane], finiteOrZero(_mm256_sub_ps(fv, y0)));
        const __m256 columns0 = Index::apply(x0, 0, lastX), columns1 = Index::apply(x0, 1, lastX);
        const __m256 rows0 = _mm256_mul_ps(Index::apply(y0, 0, lastY), rowTexels);
        const __m256 rows1 = _mm256_mul_ps(Index::apply(y0, 1, lastY), rowTexels);
        storeOffsets(&taps.o00[lane], _mm256_add_ps(rows0, columns0));
        storeOffsets(&taps.o10[lane], _mm256_add_ps(rows0, columns1));
        storeOffsets(&taps.o01[lane], _mm256_add_ps(rows1, columns0));
        storeOffsets(&taps.o11[lane], _mm256_add_ps(rows1, columns1));
    }
}

template <typename Index>
GLOW_WIDE void wideCornerTaps(const SamplerPlan& p, const shader::LaneVec& coord, WideCornerTaps& taps) {
    for (unsigned lane = 0; lane < shader::kLanes; lane += 8) wideCornerTapsOf<Index>(p, coord, taps, lane);
}

// Where one lane's four corners lie.
struct Corners {
    const std::byte *c00, *c10, *c01, *c11;
};

// `below` is bits + pitch: each corner is then a base, the lane's offset and a constant,
// which the loads take as their address with no arithmetic.
inline Corners interiorCorners(const std::byte* bits, const std::byte* below, const WideTaps& t, unsigned lane) {
    const uint32_t o = t.o00[lane];
    return {bits + o, bits + o + 16, below + o, below + o + 16};
}

inline Corners generalCorners(const std::byte* bits, const WideCornerTaps& t, unsigned lane) {
    return {bits + t.o00[lane], bits + t.o10[lane], bits + t.o01[lane], bits + t.o11[lane]};
}

// Two 16-byte texels, one per 128-bit half.
GLOW_WIDE inline __m256 loadPair(const std::byte* low, const std::byte* high) {
    const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(low));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), _mm_loadu_ps(reinterpret_cast<const float*>(high)), 1);
}

// The lerps of two lanes at once, lane a in the low half and lane b in the high half.
GLOW_WIDE inline __m256 lerpPair(const Corners& a, const Corners& b, __m256 fx, __m256 fy) {
    const __m256 c00 = loadPair(a.c00, b.c00), c10 = loadPair(a.c10, b.c10);
    const __m256 c01 = loadPair(a.c01, b.c01), c11 = loadPair(a.c11, b.c11);
    const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), fx));
    const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), fx));
    return _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy));
}

// Eight lanes per step: lanes k and k + 4 share a register, so that a 4 x 4 transpose in
// each half puts lanes 0-3 and 4-7 of a channel side by side. `corners(lane)` says where a
// lane reads.
template <typename CornersOf>
GLOW_WIDE inline void wideReadsOf(const float* axs, const float* ays, CornersOf corners, shader::LaneVec& rgba,
                                  unsigned l) {
    const __m256i pick[4] = {_mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5),
                             _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7)};
    {
        const __m256 ax = _mm256_load_ps(axs + l), ay = _mm256_load_ps(ays + l);
        __m256 r[4];
        for (unsigned k = 0; k < 4; ++k)
            r[k] = lerpPair(corners(l + k), corners(l + k + 4), _mm256_permutevar8x32_ps(ax, pick[k]),
                            _mm256_permutevar8x32_ps(ay, pick[k]));
        const __m256 xy01 = _mm256_unpacklo_ps(r[0], r[1]), zw01 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 xy23 = _mm256_unpacklo_ps(r[2], r[3]), zw23 = _mm256_unpackhi_ps(r[2], r[3]);
        _mm256_store_ps(&rgba.v[0][l], _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_store_ps(&rgba.v[1][l], _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2)));
        _mm256_store_ps(&rgba.v[2][l], _mm256_shuffle_ps(zw01, zw23, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_store_ps(&rgba.v[3][l], _mm256_shuffle_ps(zw01, zw23, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

template <typename CornersOf>
GLOW_WIDE void wideReads(const float* axs, const float* ays, CornersOf corners, shader::LaneVec& rgba) {
    for (unsigned l = 0; l < shader::kLanes; l += 8) wideReadsOf(axs, ays, corners, rgba, l);
}

template <typename Index>
GLOW_WIDE inline void wideGeneral(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    WideCornerTaps taps;
    wideCornerTaps<Index>(p, coord, taps);
    const std::byte* bits = p.image->bits;
    wideReads(taps.ax, taps.ay, [bits, &taps](unsigned lane) { return generalCorners(bits, taps, lane); }, rgba);
}

GLOW_WIDE inline bool wideInterior(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                                   shader::LaneVec& rgba) {
    if (p.lastX <= 0 || p.lastY <= 0) return false;   // no interior
    WideTaps taps;
    if (wideTaps(p, coord, taps) & mask) return false;
    const std::byte* bits = p.image->bits;
    const std::byte* below = bits + p.image->pitch;
    wideReads(taps.ax, taps.ay, [bits, below, &taps](unsigned lane) { return interiorCorners(bits, below, taps, lane); },
              rgba);
    return true;
}

GLOW_WIDE inline void wideGeneralFor(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    if (p.wrap) wideGeneral<WrapPowerOfTwoLanes>(p, coord, rgba);
    else wideGeneral<ClampLanes>(p, coord, rgba);
}

// One eight-lane group near an edge through the general taps.
template <typename Index>
GLOW_WIDE inline void wideGeneralGroup(const SamplerPlan& p, const shader::LaneVec& coord, WideCornerTaps& taps,
                                       shader::LaneVec& rgba, unsigned lane) {
    const std::byte* bits = p.image->bits;
    wideCornerTapsOf<Index>(p, coord, taps, lane);
    wideReadsOf(taps.ax, taps.ay, [&](unsigned l) { return generalCorners(bits, taps, l); }, rgba, lane);
}

// A batch with some lanes near an edge: the eight-lane groups that lie inside read as the
// interior path does, the others take the general taps; each lane gets the bits either path
// would give it.
template <typename Index>
GLOW_WIDE void wideMixed(const SamplerPlan& p, shader::LaneMask outside, const WideTaps& inner,
                         const shader::LaneVec& coord, shader::LaneVec& rgba) {
    WideCornerTaps taps;
    const std::byte* bits = p.image->bits;
    const std::byte* below = bits + p.image->pitch;
    for (unsigned lane = 0; lane < shader::kLanes; lane += 8) {
        if (!(outside >> lane & 0xFF)) {
            wideReadsOf(inner.ax, inner.ay, [&](unsigned l) { return interiorCorners(bits, below, inner, l); }, rgba, lane);
            continue;
        }
        wideGeneralGroup<Index>(p, coord, taps, rgba, lane);
    }
}

// Both paths in one body, so a batch pays for one call.
GLOW_WIDE void wideFloat4(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                          shader::LaneVec& rgba) {
    if (p.lastX <= 0 || p.lastY <= 0) return wideGeneralFor(p, coord, rgba);   // no interior
    WideTaps taps;
    const shader::LaneMask outside = wideTaps(p, coord, taps) & mask;
    if (!outside) {
        const std::byte* bits = p.image->bits;
        const std::byte* below = bits + p.image->pitch;
        wideReads(taps.ax, taps.ay, [bits, below, &taps](unsigned lane) { return interiorCorners(bits, below, taps, lane); },
                  rgba);
        return;
    }
    if (p.wrap) wideMixed<WrapPowerOfTwoLanes>(p, outside, taps, coord, rgba);
    else wideMixed<ClampLanes>(p, outside, taps, coord, rgba);
}

// The 512-bit kernel, sixteen lanes a step, for processors with AVX-512: the interior taps as
// the 256-bit ones, and each lane's two rows read as two 32-byte loads (a row's two texels lie
// side by side), four lanes to a register. The target brings fused multiply-add, which the
// library's no-contraction flag keeps out, so the bits are those of the other twins.
#define GLOW_WIDE512 __attribute__((target("avx2,avx512f")))

GLOW_WIDE512 shader::LaneMask wide512Taps(const SamplerPlan& p, const shader::LaneVec& coord, WideTaps& taps) {
    const __m512 width = _mm512_set1_ps(p.width), height = _mm512_set1_ps(p.height);
    const __m512 half = _mm512_set1_ps(0.5f), zero = _mm512_setzero_ps();
    const __m512 lastX = _mm512_set1_ps(float(p.lastX)), lastY = _mm512_set1_ps(float(p.lastY));
    const __m512 rowTexels = _mm512_set1_ps(p.rowTexels);
    shader::LaneMask outside = 0;
    for (unsigned lane = 0; lane < shader::kLanes; lane += 16) {
        const __m512 fu = _mm512_sub_ps(_mm512_mul_ps(_mm512_load_ps(&coord.v[0][lane]), width), half);
        const __m512 fv = _mm512_sub_ps(_mm512_mul_ps(_mm512_load_ps(&coord.v[1][lane]), height), half);
        const __mmask16 inside = _mm512_cmp_ps_mask(fu, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(fu, lastX, _CMP_LT_OQ) &
                                 _mm512_cmp_ps_mask(fv, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(fv, lastY, _CMP_LT_OQ);
        outside |= shader::LaneMask(inside ^ 0xFFFFu) << lane;
        const __m512 x0 = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(fu));
        const __m512 y0 = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(fv));
        _mm512_store_ps(&taps.ax[lane], _mm512_sub_ps(fu, x0));
        _mm512_store_ps(&taps.ay[lane], _mm512_sub_ps(fv, y0));
        const __m512i texel = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(y0, rowTexels), x0));
        _mm512_store_si512(&taps.o00[lane], _mm512_maskz_slli_epi32(inside, texel, 4));
    }
    return outside;
}

// The two texels of a row at `a` and at `b`: lane a's in the low 256 bits, lane b's above.
GLOW_WIDE512 inline __m512 loadRowPairs(const std::byte* a, const std::byte* b) {
    const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(a));
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)),
                                               _mm256_loadu_pd(reinterpret_cast<const double*>(b)), 1));
}

// The four corners of lanes k, k + 4, k + 8 and k + 12, one lane per 128 bits.
struct Corners4 {
    __m512 c00, c10, c01, c11;
};

// Rows read as [left a, right a, left b, right b] and the same for lanes c and d: the left
// and the right texels of the four lanes.
GLOW_WIDE512 inline __m512 leftTexels(__m512 ab, __m512 cd) { return _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)); }
GLOW_WIDE512 inline __m512 rightTexels(__m512 ab, __m512 cd) { return _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)); }

// Interior lanes: a row's corners are its texel at the lane's offset and the one after it.
struct InteriorCorners512 {
    const std::byte* bits;
    size_t pitch;
    const uint32_t* o00;   // the sixteen lanes' offsets

    GLOW_WIDE512 Corners4 operator()(unsigned k, __m512i) const {
        const std::byte *a = bits + o00[k], *b = bits + o00[k + 4], *c = bits + o00[k + 8], *d = bits + o00[k + 12];
        const __m512 upperAB = loadRowPairs(a, b), upperCD = loadRowPairs(c, d);
        const __m512 lowerAB = loadRowPairs(a + pitch, b + pitch), lowerCD = loadRowPairs(c + pitch, d + pitch);
        return {leftTexels(upperAB, upperCD), rightTexels(upperAB, upperCD), leftTexels(lowerAB, lowerCD),
                rightTexels(lowerAB, lowerCD)};
    }
};

// Clamped lanes of a level at least two texels wide: each row is read as the pair at column
// min(left corner, last - 1), and each corner is the pair's left or right texel, as
// `rightFirst` and `rightSecond` (all ones or zero a lane) say.
struct ClampCorners512 {
    const std::byte* bits;
    const uint32_t *upper, *lower;   // the sixteen lanes' pair offsets in the two rows
    __m512i rightFirst, rightSecond;

    GLOW_WIDE512 Corners4 operator()(unsigned k, __m512i pick) const {
        const __mmask16 first = _mm512_test_epi32_mask(_mm512_permutexvar_epi32(pick, rightFirst), rightFirst | ~rightFirst);
        const __mmask16 second = _mm512_test_epi32_mask(_mm512_permutexvar_epi32(pick, rightSecond), rightSecond | ~rightSecond);
        const __m512 upperAB = loadRowPairs(bits + upper[k], bits + upper[k + 4]);
        const __m512 upperCD = loadRowPairs(bits + upper[k + 8], bits + upper[k + 12]);
        const __m512 lowerAB = loadRowPairs(bits + lower[k], bits + lower[k + 4]);
        const __m512 lowerCD = loadRowPairs(bits + lower[k + 8], bits + lower[k + 12]);
        const __m512 upperLeft = leftTexels(upperAB, upperCD), upperRight = rightTexels(upperAB, upperCD);
        const __m512 lowerLeft = leftTexels(lowerAB, lowerCD), lowerRight = rightTexels(lowerAB, lowerCD);
        return {_mm512_mask_blend_ps(first, upperLeft, upperRight), _mm512_mask_blend_ps(second, upperLeft, upperRight),
                _mm512_mask_blend_ps(first, lowerLeft, lowerRight), _mm512_mask_blend_ps(second, lowerLeft, lowerRight)};
    }
};

// Sixteen lanes from `l` on, their weights in `ax` and `ay`. Register k holds lanes k, k + 4,
// k + 8 and k + 12, one per 128 bits, so a 4 x 4 transpose in each 128 bits gives every
// channel's sixteen lanes in order.
template <typename CornersOf>
GLOW_WIDE512 inline void wide512ReadsOf(__m512 ax, __m512 ay, const CornersOf& corners, shader::LaneVec& rgba,
                                        unsigned l) {
    __m512 r[4];
    for (int k = 0; k < 4; ++k) {
        const __m512i pick = _mm512_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4, k + 8, k + 8, k + 8, k + 8,
                                               k + 12, k + 12, k + 12, k + 12);
        const __m512 fx = _mm512_permutexvar_ps(pick, ax), fy = _mm512_permutexvar_ps(pick, ay);
        const Corners4 c = corners(unsigned(k), pick);
        const __m512 top = _mm512_add_ps(c.c00, _mm512_mul_ps(_mm512_sub_ps(c.c10, c.c00), fx));
        const __m512 bottom = _mm512_add_ps(c.c01, _mm512_mul_ps(_mm512_sub_ps(c.c11, c.c01), fx));
        r[k] = _mm512_add_ps(top, _mm512_mul_ps(_mm512_sub_ps(bottom, top), fy));
    }
    const __m512 xy01 = _mm512_unpacklo_ps(r[0], r[1]), zw01 = _mm512_unpackhi_ps(r[0], r[1]);
    const __m512 xy23 = _mm512_unpacklo_ps(r[2], r[3]), zw23 = _mm512_unpackhi_ps(r[2], r[3]);
    _mm512_store_ps(&rgba.v[0][l], _mm512_shuffle_ps(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm512_store_ps(&rgba.v[1][l], _mm512_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm512_store_ps(&rgba.v[2][l], _mm512_shuffle_ps(zw01, zw23, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm512_store_ps(&rgba.v[3][l], _mm512_shuffle_ps(zw01, zw23, _MM_SHUFFLE(3, 2, 3, 2)));
}

GLOW_WIDE512 inline void wide512InteriorReadsOf(const std::byte* bits, size_t pitch, const WideTaps& t,
                                                shader::LaneVec& rgba, unsigned l) {
    wide512ReadsOf(_mm512_load_ps(t.ax + l), _mm512_load_ps(t.ay + l), InteriorCorners512{bits, pitch, t.o00 + l}, rgba, l);
}

// floorLanes and finiteOrZero of sixteen lanes, the same operations as the 256-bit ones.
GLOW_WIDE512 inline __m512 floor512(__m512 v) {
    const __m512 bound = _mm512_set1_ps(16777216.0f);
    const __m512 clamped = _mm512_min_ps(_mm512_max_ps(v, -bound), bound);
    const __m512 c = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, v, _CMP_EQ_OQ), clamped);
    const __m512 truncated = _mm512_cvtepi32_ps(_mm512_cvttps_epi32(c));
    return _mm512_mask_sub_ps(truncated, _mm512_cmp_ps_mask(truncated, c, _CMP_GT_OQ), truncated, _mm512_set1_ps(1.0f));
}

GLOW_WIDE512 inline __m512 finiteOrZero512(__m512 v) {
    const __m512 magnitude = _mm512_abs_ps(v);
    return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ), v);
}

// Sixteen lanes from `lane` on with clamped corners, whatever their coordinates, in a level
// at least two texels wide: the general taps' corners, read as row pairs.
GLOW_WIDE512 void wide512ClampOf(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba,
                                 unsigned lane) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 lastX = _mm512_set1_ps(float(p.lastX)), lastY = _mm512_set1_ps(float(p.lastY));
    const __m512 rowTexels = _mm512_set1_ps(p.rowTexels);
    const __m512 fu = _mm512_sub_ps(_mm512_mul_ps(_mm512_load_ps(&coord.v[0][lane]), _mm512_set1_ps(p.width)),
                                    _mm512_set1_ps(0.5f));
    const __m512 fv = _mm512_sub_ps(_mm512_mul_ps(_mm512_load_ps(&coord.v[1][lane]), _mm512_set1_ps(p.height)),
                                    _mm512_set1_ps(0.5f));
    const __m512 x0 = floor512(fu), y0 = floor512(fv);
    auto clampTo = [zero](__m512 v, __m512 last) GLOW_WIDE512 { return _mm512_min_ps(_mm512_max_ps(v, zero), last); };
    const __m512 column0 = clampTo(x0, lastX), column1 = clampTo(_mm512_add_ps(x0, one), lastX);
    const __m512 pair = _mm512_min_ps(column0, _mm512_sub_ps(lastX, one));
    const __m512 row0 = _mm512_mul_ps(clampTo(y0, lastY), rowTexels);
    const __m512 row1 = _mm512_mul_ps(clampTo(_mm512_add_ps(y0, one), lastY), rowTexels);
    alignas(64) uint32_t upper[16], lower[16];
    _mm512_store_si512(upper, _mm512_slli_epi32(_mm512_cvttps_epi32(_mm512_add_ps(row0, pair)), 4));
    _mm512_store_si512(lower, _mm512_slli_epi32(_mm512_cvttps_epi32(_mm512_add_ps(row1, pair)), 4));
    const __m512i ones = _mm512_set1_epi32(-1);
    const ClampCorners512 corners{p.image->bits, upper, lower,
                                  _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(column0, pair, _CMP_NEQ_OQ), ones),
                                  _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(column1, pair, _CMP_NEQ_OQ), ones)};
    wide512ReadsOf(finiteOrZero512(_mm512_sub_ps(fu, x0)), finiteOrZero512(_mm512_sub_ps(fv, y0)), corners, rgba, lane);
}

GLOW_WIDE512 bool wide512Interior(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                                  shader::LaneVec& rgba) {
    if (p.lastX <= 0 || p.lastY <= 0) return false;   // no interior
    WideTaps taps;
    if (wide512Taps(p, coord, taps) & mask) return false;
    for (unsigned l = 0; l < shader::kLanes; l += 16) wide512InteriorReadsOf(p.image->bits, p.image->pitch, taps, rgba, l);
    return true;
}

// Sixteen-lane groups that lie inside read with the 512-bit kernel (a whole interior batch
// thus costs one test a group); the others clamped in 512 bits too, or wrapped with the
// 256-bit general taps, eight lanes at a time.
template <typename Index>
GLOW_WIDE512 void wide512Mixed(const SamplerPlan& p, shader::LaneMask outside, const WideTaps& inner,
                               const shader::LaneVec& coord, shader::LaneVec& rgba) {
    WideCornerTaps taps;
    const std::byte* bits = p.image->bits;
    for (unsigned lane = 0; lane < shader::kLanes; lane += 16) {
        if (!(outside >> lane & 0xFFFF)) {
            wide512InteriorReadsOf(bits, p.image->pitch, inner, rgba, lane);
            continue;
        }
        if (!p.wrap) {
            wide512ClampOf(p, coord, rgba, lane);
            continue;
        }
        for (unsigned eighth = lane; eighth < lane + 16; eighth += 8) wideGeneralGroup<Index>(p, coord, taps, rgba, eighth);
    }
}

GLOW_WIDE512 void wide512Float4(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                                shader::LaneVec& rgba) {
    if (p.lastX <= 0 || p.lastY <= 0) return wideGeneralFor(p, coord, rgba);   // no interior
    WideTaps taps;
    const shader::LaneMask outside = wide512Taps(p, coord, taps) & mask;
    if (p.wrap) wide512Mixed<WrapPowerOfTwoLanes>(p, outside, taps, coord, rgba);
    else wide512Mixed<ClampLanes>(p, outside, taps, coord, rgba);
}

// Asked once at start-up, so a texture read pays no call for it.
const bool kWideSupported = shader::wideVectorsSupported();
const bool kWide512Supported = kWideSupported && argb512Supported();

}  // namespace

bool wideKernelSupported() { return kWideSupported; }

// Each entry runs the plain twin where the instructions are missing, so callers (and tests)
// need not ask first.
bool bilinearInteriorWide(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                          shader::LaneVec& rgba) {
    if (!wideKernelSupported()) return bilinearInteriorPlain(p, mask, coord, rgba);
    return wideInterior(p, mask, coord, rgba);
}

void bilinearGeneralWide(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    if (!wideKernelSupported()) return bilinearGeneralPlain(p, coord, rgba);
    wideGeneralFor(p, coord, rgba);
}

void bilinearFloat4Wide(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                        shader::LaneVec& rgba) {
    if (!wideKernelSupported()) return bilinearFloat4Plain(p, mask, coord, rgba);
    wideFloat4(p, mask, coord, rgba);
}

bool wide512KernelSupported() { return kWide512Supported; }

bool bilinearInteriorWide512(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                             shader::LaneVec& rgba) {
    if (!kWide512Supported) return bilinearInteriorWide(p, mask, coord, rgba);
    return wide512Interior(p, mask, coord, rgba);
}

void bilinearFloat4Wide512(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                           shader::LaneVec& rgba) {
    if (!kWide512Supported) return bilinearFloat4Wide(p, mask, coord, rgba);
    wide512Float4(p, mask, coord, rgba);
}

}  // namespace glow::d3d9

#else

namespace glow::d3d9 {

bool wideKernelSupported() { return false; }

bool bilinearInteriorWide(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                          shader::LaneVec& rgba) {
    return bilinearInteriorPlain(p, mask, coord, rgba);
}

void bilinearGeneralWide(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    bilinearGeneralPlain(p, coord, rgba);
}

void bilinearFloat4Wide(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                        shader::LaneVec& rgba) {
    bilinearFloat4Plain(p, mask, coord, rgba);
}

bool wide512KernelSupported() { return false; }

bool bilinearInteriorWide512(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                             shader::LaneVec& rgba) {
    return bilinearInteriorPlain(p, mask, coord, rgba);
}

void bilinearFloat4Wide512(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                           shader::LaneVec& rgba) {
    bilinearFloat4Plain(p, mask, coord, rgba);
}

}  // namespace glow::d3d9

#endif
