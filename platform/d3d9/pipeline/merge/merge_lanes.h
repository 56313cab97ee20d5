// Four-lane vectors for the output merger's loops: one 2x2 quad of a batch per vector, in
// lane order (top-left, top-right, bottom-left, bottom-right). Each operation is the same
// IEEE operation as the per-pixel twin's, lane by lane, so both routines agree exactly.
#pragma once

#include "d3d9/pipeline/four_lanes.h"

#include <d3d9types.h>

#include <cstdint>
#include <cstring>

namespace glow::d3d9::merge {

using four::F4;
using four::I4;
using four::load4;
using four::max4;
using four::min4;
using U4 = uint32_t __attribute__((vector_size(16)));

template <typename Vector, typename T>
inline void store4(T* lanes, Vector v) {
    std::memcpy(lanes, &v, sizeof v);
}

// Bit i set where lane i of a comparison result is true.
inline unsigned laneBits(I4 condition) {
#if defined(__SSE__)
    return unsigned(__builtin_ia32_movmskps(F4(condition)));
#else
    return unsigned(condition[0] & 1) | unsigned(condition[1] & 2) | unsigned(condition[2] & 4) |
           unsigned(condition[3] & 8);
#endif
}

// Clamped to [0, 1], NaN to 0, as the scalar saturate().
inline F4 saturate4(F4 v) { return min4(max4(v, F4{}), F4{1, 1, 1, 1}); }

// A saturated channel as 8-bit values: scale and round half up. The values lie in
// [0.5, 255.5], where the signed conversion equals the unsigned one.
inline U4 unorm8(F4 saturated) {
    return U4(__builtin_convertvector(saturated * 255.0f + 0.5f, I4));
}

// 8-bit values back to [0, 1], dividing as the format decoder does.
inline F4 fromUnorm8(U4 bytes) { return __builtin_convertvector(I4(bytes), F4) / 255.0f; }

// compareValues() on four lanes of values below 2^31, as -1 (passes) or 0.
inline I4 compare4(DWORD func, I4 value, I4 reference) {
    switch (func) {
    case D3DCMP_NEVER: return I4{};
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return I4{} - 1;
    }
}

}  // namespace glow::d3d9::merge
