// Four-float vectors for the pipeline's hot loops (a quad of a batch, or one four-float
// texel as it lies in memory), with the loads and the min/max both the sampler and the
// merger use. Every operation is the IEEE one, lane by lane.
#pragma once

#include <cstdint>
#include <cstring>

namespace glow::d3d9::four {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

inline F4 load4(const void* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a < b ? a : b and a > b ? a : b: both give b when either is NaN. GCC does not always see
// the single instruction in the select form, so x86 spells it out; the values are the same.
inline F4 min4(F4 a, F4 b) {
#if defined(__SSE__)
    return __builtin_ia32_minps(a, b);
#else
    return a < b ? a : b;
#endif
}
inline F4 max4(F4 a, F4 b) {
#if defined(__SSE__)
    return __builtin_ia32_maxps(a, b);
#else
    return a > b ? a : b;
#endif
}

// Lane shuffles; indices 0-3 pick from a, 4-7 from b. The two compilers spell them differently.
template <int A, int B, int C, int D>
inline F4 shuffle2(F4 a, F4 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, A, B, C, D);
#else
    return __builtin_shuffle(a, b, I4{A, B, C, D});
#endif
}

}  // namespace glow::d3d9::four
