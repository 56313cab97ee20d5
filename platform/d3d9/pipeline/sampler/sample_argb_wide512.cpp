// The 512-bit kernel of the 8-bit reads: argb_wide_kernels.h compiled for sixteen lanes a
// step on processors with AVX-512 (F and BW). That target brings fused multiply-add, which
// the library's no-contraction flag keeps out, so every lane has the 256-bit kernel's bits.
#include "d3d9/pipeline/sampler/argb_wide.h"

#include "d3d9/pipeline/sampler/unorm_exact.h"

#include <cstring>
#include <limits>

#if defined(__x86_64__)

// The compiler's own 512-bit intrinsics start from deliberately undefined registers, which
// its uninitialized-use warnings take for faults once inlined here.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw")
#endif

namespace glow::d3d9 {
namespace {

constexpr unsigned kStep = 16;
using Floats = float __attribute__((vector_size(64)));
using Ints = int __attribute__((vector_size(64)));

inline Floats floorLanes(Floats v) {
    return Floats(_mm512_roundscale_ps(__m512(v), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

inline Ints gatherTexels(const std::byte* bits, Ints offsets) {
    return Ints(_mm512_i32gather_epi32(__m512i(offsets), bits, 1));
}

inline Ints byteOfEach(Ints raw, int index) {
    Ints pick;
    for (unsigned l = 0; l < kStep; ++l) pick[l] = int(0x80808000u | unsigned(index + 4 * int(l % 4)));
    return Ints(_mm512_shuffle_epi8(__m512i(raw), __m512i(pick)));
}

// The pairs at byte offsets `at`, split into their first and second texels across both
// registers.
inline void readPairs(const std::byte* bits, Ints at, Ints& low, Ints& high) {
    const __m512i a = _mm512_i32gather_epi64(_mm512_castsi512_si256(__m512i(at)), bits, 1);
    const __m512i b = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(__m512i(at), 1), bits, 1);
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    low = Ints(_mm512_permutex2var_epi32(a, evens, b));
    high = Ints(_mm512_permutex2var_epi32(a, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), b));
}

inline bool allLanes(Ints m) { return _mm512_cmpneq_epi32_mask(__m512i(m), _mm512_setzero_si512()) == 0xFFFF; }

}  // namespace
}  // namespace glow::d3d9

#include "d3d9/pipeline/sampler/argb_wide_kernels.h"

namespace glow::d3d9 {

void readArgb512(const ArgbLevel& level, bool linear, shader::LaneMask mask, const shader::LaneVec& coord,
                 shader::LaneVec& rgba) {
    readArgb(level, linear, mask, coord, rgba);
}

}  // namespace glow::d3d9

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace glow::d3d9 {

bool argb512Supported() {
    static const bool supported = [] {
        __builtin_cpu_init();   // may run before the runtime's own start-up has
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return supported;
}

}  // namespace glow::d3d9

#else

namespace glow::d3d9 {

void readArgb512(const ArgbLevel&, bool, shader::LaneMask, const shader::LaneVec&, shader::LaneVec&) {}
bool argb512Supported() { return false; }

}  // namespace glow::d3d9

#endif
