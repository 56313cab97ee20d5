// The 256-bit twin of the 8-bit ARGB merge, chosen at run time on machines that have the
// instructions: two quads a step, eight lanes per operation, each the same IEEE operation as
// the plain twin's (merge_unorm8.cpp) lane by lane, with no fused multiply-add, so both give
// the same bytes.
#include "d3d9/pipeline/merge/merge_unorm8.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

namespace glow::d3d9 {
namespace {

#define GLOW_WIDE __attribute__((target("avx2")))

using shader::kLanes;

// Bit position of red, green, blue and alpha in an ARGB pixel.
constexpr int kShift[4] = {16, 8, 0, 24};

// Clamped to [0, 1], NaN to 0: max(v, 0) gives its second operand for NaN, as the plain
// twin's saturate does.
GLOW_WIDE inline __m256 saturate8(__m256 v) {
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// Scale, round half up, truncate: the plain twin's unorm8.
GLOW_WIDE inline __m256i unorm8(__m256 saturated) {
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(saturated, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// One channel of the stored pixels back in [0, 1], dividing as the format decoder does.
GLOW_WIDE inline __m256 destination(__m256i pixels, int channel) {
    const __m256i bytes = _mm256_and_si256(_mm256_srli_epi32(pixels, kShift[channel]), _mm256_set1_epi32(0xFF));
    return _mm256_div_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(255.0f));
}

// The two rows of two quads: top and bottom of the first quad in the low half, of the second
// in the high half, the lane order of the batch. Covered quads move whole rows; a partly
// covered pair touches only its covered pixels, since the others may lie outside the target.
struct QuadPairRows {
    std::byte *first, *second;
    size_t pitch;
    unsigned covered;   // bit i = lane i of the pair

    std::byte* pixel(unsigned i) const { return (i < 4 ? first : second) + (i >> 1 & 1) * pitch + (i & 1) * 4; }

    static uint64_t row(const std::byte* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    // Built from scalars, not written to memory and read back as a vector, which stalls.
    GLOW_WIDE __m256i load() const {
        if (covered == 0xFF)
            return _mm256_set_epi64x(int64_t(row(second + pitch)), int64_t(row(second)), int64_t(row(first + pitch)),
                                     int64_t(row(first)));
        int32_t lanes[8] = {};
        for (unsigned i = 0; i < 8; ++i)
            if (covered >> i & 1) std::memcpy(&lanes[i], pixel(i), 4);
        return _mm256_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6], lanes[7]);
    }
    GLOW_WIDE void store(__m256i pixels) const {
        if (covered != 0xFF) {
            alignas(32) uint32_t lanes[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), pixels);
            for (unsigned i = 0; i < 8; ++i)
                if (covered >> i & 1) std::memcpy(pixel(i), &lanes[i], 4);
            return;
        }
        const __m128i low = _mm256_castsi256_si128(pixels), high = _mm256_extracti128_si256(pixels, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first + pitch), _mm_unpackhi_epi64(low, low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(second), high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(second + pitch), _mm_unpackhi_epi64(high, high));
    }
};

// The eight pixels of two quads, as the plain twin's quadPixels computes each quad.
template <Unorm8Blend blend, bool opaque>
GLOW_WIDE inline __m256i pairPixels(const shader::LaneVec& colors, unsigned lane, const QuadPairRows& rows) {
    constexpr int channels = opaque ? 3 : 4;
    __m256 s[4];
    for (int c = 0; c < 4; ++c)
        if (c < channels || blend == Unorm8Blend::SourceAlphaOver) s[c] = saturate8(_mm256_loadu_ps(colors.v[c] + lane));
    __m256i packed = opaque ? _mm256_set1_epi32(int32_t(0xFF000000u)) : _mm256_setzero_si256();
    if constexpr (blend == Unorm8Blend::Replace) {
        for (int c = 0; c < channels; ++c) packed = _mm256_or_si256(packed, _mm256_slli_epi32(unorm8(s[c]), kShift[c]));
        return packed;
    }
    const __m256i dest = rows.load();
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int c = 0; c < channels; ++c) {
        const __m256 d = destination(dest, c);
        __m256 out;
        if constexpr (blend == Unorm8Blend::Add)
            out = _mm256_min_ps(_mm256_add_ps(s[c], d), one);
        else
            out = saturate8(_mm256_add_ps(_mm256_mul_ps(s[c], s[3]), _mm256_mul_ps(d, _mm256_sub_ps(one, s[3]))));
        packed = _mm256_or_si256(packed, _mm256_slli_epi32(unorm8(out), kShift[c]));
    }
    return packed;
}

template <Unorm8Blend blend, bool opaque>
GLOW_WIDE void mergePairs(const Image& target, shader::LaneMask mask, const int* x, const int* y,
                          const shader::LaneVec& colors) {
    auto at = [&](unsigned lane) { return target.bits + size_t(y[lane]) * target.pitch + size_t(x[lane]) * 4; };
    for (unsigned lane = 0; lane < kLanes; lane += 8) {
        const unsigned covered = unsigned(mask >> lane) & 0xFF;
        if (!covered) continue;
        // A quad with no covered lane may have no position.
        std::byte* first = covered & 0xF ? at(lane) : at(lane + 4);
        std::byte* second = covered >> 4 ? at(lane + 4) : first;
        const QuadPairRows rows{first, second, target.pitch, covered};
        rows.store(pairPixels<blend, opaque>(colors, lane, rows));
    }
}

template <bool opaque>
GLOW_WIDE void mergePairs(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                          const shader::LaneVec& colors) {
    switch (blend) {
    case Unorm8Blend::Replace: return mergePairs<Unorm8Blend::Replace, opaque>(target, mask, x, y, colors);
    case Unorm8Blend::Add: return mergePairs<Unorm8Blend::Add, opaque>(target, mask, x, y, colors);
    case Unorm8Blend::SourceAlphaOver:
        return mergePairs<Unorm8Blend::SourceAlphaOver, opaque>(target, mask, x, y, colors);
    }
}

// Asked once at start-up, so a merge pays no call for it.
const bool kWideSupported = shader::wideVectorsSupported();

}  // namespace

void mergeUnorm8Wide(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                     const shader::LaneVec& colors) {
    if (!kWideSupported) return mergeUnorm8Plain(target, blend, mask, x, y, colors);
    if (target.format == D3DFMT_X8R8G8B8) mergePairs<true>(target, blend, mask, x, y, colors);
    else mergePairs<false>(target, blend, mask, x, y, colors);
}

}  // namespace glow::d3d9

#else

namespace glow::d3d9 {

void mergeUnorm8Wide(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                     const shader::LaneVec& colors) {
    mergeUnorm8Plain(target, blend, mask, x, y, colors);
}

}  // namespace glow::d3d9

#endif
