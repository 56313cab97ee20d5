// Four-lane vectors for the per-quad loops of the pixel stage and the output merger: the
// four pixels of a 2x2 quad (top-left, top-right, bottom-left, bottom-right) are the four
// lanes of one 128-bit value. Plain GCC vector extensions; every operation is the same
// IEEE operation as its scalar twin, lane by lane, so results agree exactly.
#pragma once

#include <cstdint>
#include <cstring>

namespace glow::d3d9::quad {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint32_t __attribute__((vector_size(16)));

inline F4 splat(float v) { return F4{v, v, v, v}; }

inline F4 load(const float* lanes) {
    F4 v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

inline void store(float* lanes, F4 v) { std::memcpy(lanes, &v, sizeof v); }

// Two selects, NaN giving 0: the merger's clamp of colours to [0, 1].
inline F4 saturate(F4 v) {
    F4 low = v > splat(0) ? v : splat(0);
    return low < splat(1) ? low : splat(1);
}

// Rows become columns: four channel vectors (one lane per pixel) to four pixel vectors
// (one lane per channel), and back.
inline void transpose(F4 (&m)[4]) {
    F4 t0 = __builtin_shuffle(m[0], m[1], I4{0, 4, 1, 5});
    F4 t1 = __builtin_shuffle(m[0], m[1], I4{2, 6, 3, 7});
    F4 t2 = __builtin_shuffle(m[2], m[3], I4{0, 4, 1, 5});
    F4 t3 = __builtin_shuffle(m[2], m[3], I4{2, 6, 3, 7});
    m[0] = __builtin_shuffle(t0, t2, I4{0, 1, 4, 5});
    m[1] = __builtin_shuffle(t0, t2, I4{2, 3, 6, 7});
    m[2] = __builtin_shuffle(t1, t3, I4{0, 1, 4, 5});
    m[3] = __builtin_shuffle(t1, t3, I4{2, 3, 6, 7});
}

}  // namespace glow::d3d9::quad
