// The 256-bit kernel of the 8-bit reads (argb_wide_kernels.h compiled for AVX2, eight lanes a
// step; AVX2 brings no fused multiply-add), and the choice between it, the 512-bit kernel and
// the plain batch routine.
#include "d3d9/pipeline/sampler/argb_wide.h"

#include "d3d9/pipeline/sampler/unorm_exact.h"

#include <atomic>
#include <cstring>
#include <limits>

#if defined(__x86_64__)

#include <immintrin.h>

// Everything the kernels include comes first, so that only the kernels below are built for
// the wider target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace glow::d3d9 {
namespace {

constexpr unsigned kStep = 8;
using Floats = float __attribute__((vector_size(32)));
using Ints = int __attribute__((vector_size(32)));

inline Floats floorLanes(Floats v) { return Floats(_mm256_floor_ps(__m256(v))); }

inline Ints gatherTexels(const std::byte* bits, Ints offsets) {
    return Ints(_mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), __m256i(offsets), 1));
}

// Byte `index` of every dword moved to its bottom, the rest cleared.
inline Ints byteOfEach(Ints raw, int index) {
    Ints pick;
    for (unsigned l = 0; l < kStep; ++l) pick[l] = int(0x80808000u | unsigned(index + 4 * int(l % 4)));
    return Ints(_mm256_shuffle_epi8(__m256i(raw), __m256i(pick)));
}

// Two neighbouring texels of two lanes.
inline __m128i twoPairs(const std::byte* bits, int first, int second) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + first));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(bits + second)));
}

// The pairs at `offsets`, split into their first and second texels. Lanes 0, 1, 4, 5 go in
// one register and 2, 3, 6, 7 in the other, so that splitting by dword leaves them in order.
inline void readPairs(const std::byte* bits, Ints at, Ints& low, Ints& high) {
    alignas(32) int offsets[kStep];
    std::memcpy(offsets, &at, sizeof at);
    const __m256 a = _mm256_castsi256_ps(_mm256_inserti128_si256(
        _mm256_castsi128_si256(twoPairs(bits, offsets[0], offsets[1])), twoPairs(bits, offsets[4], offsets[5]), 1));
    const __m256 b = _mm256_castsi256_ps(_mm256_inserti128_si256(
        _mm256_castsi128_si256(twoPairs(bits, offsets[2], offsets[3])), twoPairs(bits, offsets[6], offsets[7]), 1));
    low = Ints(_mm256_shuffle_ps(a, b, 0x88));
    high = Ints(_mm256_shuffle_ps(a, b, 0xDD));
}

inline bool allLanes(Ints m) { return _mm256_movemask_ps(__m256(m)) == 0xFF; }

}  // namespace
}  // namespace glow::d3d9

#include "d3d9/pipeline/sampler/argb_wide_kernels.h"

namespace glow::d3d9 {

void readArgb256(const ArgbLevel& level, bool linear, shader::LaneMask mask, const shader::LaneVec& coord,
                 shader::LaneVec& rgba) {
    readArgb(level, linear, mask, coord, rgba);
}

}  // namespace glow::d3d9

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

namespace glow::d3d9 {
namespace {

std::atomic<SamplerVectors> widestVectors{SamplerVectors::Wide512};

bool wide256Supported() {
#if defined(__x86_64__)
    static const bool supported = shader::wideVectorsSupported();
    return supported;
#else
    return false;
#endif
}

}  // namespace

void limitSamplerVectors(SamplerVectors widest) { widestVectors.store(widest, std::memory_order_relaxed); }

bool sampleArgbWide(const SamplerSetup& s, const Image& image, shader::LaneMask mask, const shader::LaneVec& coord,
                    bool linear, shader::LaneVec& rgba) {
    const SamplerVectors widest = widestVectors.load(std::memory_order_relaxed);
    // The reads take 32-bit offsets, so the whole level must lie within them; the pair reads
    // need two texels a row.
    if (widest == SamplerVectors::Portable || !wide256Supported() ||
        uint64_t(image.pitch) * image.height > uint64_t(std::numeric_limits<int32_t>::max()) || image.width < 2 ||
        image.height < 1 || s.address[0] == D3DTADDRESS_BORDER || s.address[1] == D3DTADDRESS_BORDER)
        return false;
    auto axis = [](DWORD mode, uint32_t size) {
        return ArgbAxis{mode, int(size), mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0};
    };
    const D3DFORMAT f = image.format;
    const bool sixteenBits = f == D3DFMT_A4R4G4B4 || f == D3DFMT_X4R4G4B4;
    if (!sixteenBits && f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8) return false;
    const ArgbLevel level{image.bits, int(image.pitch), sixteenBits, f == D3DFMT_X8R8G8B8 || f == D3DFMT_X4R4G4B4,
                          axis(s.address[0], image.width), axis(s.address[1], image.height)};
#if defined(__x86_64__)
    if (widest == SamplerVectors::Wide512 && argb512Supported()) readArgb512(level, linear, mask, coord, rgba);
    else readArgb256(level, linear, mask, coord, rgba);
    return true;
#else
    (void)level;
    return false;
#endif
}

}  // namespace glow::d3d9
