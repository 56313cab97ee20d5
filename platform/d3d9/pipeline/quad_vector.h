// Four-lane vectors for the per-quad loops of the pixel stage: the four pixels of a 2x2
// quad (top-left, top-right, bottom-left, bottom-right) are the four lanes of one 128-bit
// value. Plain GCC vector extensions; every operation is the same IEEE operation as its
// scalar twin, lane by lane, so results agree exactly.
#pragma once

#include <cstring>

namespace glow::d3d9::quad {

using F4 = float __attribute__((vector_size(16)));

inline F4 splat(float v) { return F4{v, v, v, v}; }

inline void store(float* lanes, F4 v) { std::memcpy(lanes, &v, sizeof v); }

}  // namespace glow::d3d9::quad
