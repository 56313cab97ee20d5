// Whole-batch values for the full interpreter: one float per lane, operated on at once so
// every instruction compiles to a few SIMD operations. Kept in 128-bit parts of four lanes
// ("quarters", from when a batch had sixteen lanes), the width every x86-64 processor has,
// so comparisons and blends stay in SIMD registers.
#pragma once

#include "d3d9/shader/vm/lane_packs.h"
#include "d3d9/shader/vm/vm.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace glow::d3d9::shader::lanes {

using F4 = packs::F4;
using I4 = packs::I4;
inline constexpr unsigned kQuarters = kLanes / 4;
static_assert(kLanes % 4 == 0);

struct Lanes {
    F4 q[kQuarters];
};

// A per-lane condition: all bits set where true.
struct Bits {
    I4 q[kQuarters];
};

inline I4 bitsOf(F4 x) { return packs::bitsOf(x); }
inline F4 fromBits(I4 b) { return packs::fromBits<F4>(b); }

// The rules on one quarter (see lane_packs.h); the whole-batch forms below apply them to
// every quarter.
namespace quarter {

inline F4 load(const float* p) { return packs::load<F4>(p); }
inline void store(float* p, F4 v) { packs::store(p, v); }
inline F4 splat(float x) { return packs::splat<F4>(x); }
inline F4 select(I4 condition, F4 yes, F4 no) { return packs::select(condition, yes, no); }
inline F4 keep(F4 x, I4 condition) { return packs::keep(x, condition); }
inline F4 mul(F4 a, F4 b) { return packs::mul(a, b); }   // zero times anything is zero
inline F4 add(F4 a, F4 b) { return packs::add(a, b); }   // two NaNs: a's
inline F4 abs(F4 x) { return packs::abs(x); }
inline F4 negate(F4 x) { return packs::negate(x); }
inline F4 saturate(F4 x) { return packs::saturate(x); }   // NaN becomes 0
inline F4 rcp(F4 x) { return packs::rcp(x); }
inline F4 rsq(F4 x) { return packs::rsq(x); }

}  // namespace quarter

template <typename Op>
inline Lanes map(const Lanes& a, const Lanes& b, Op op) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = op(a.q[i], b.q[i]);
    return r;
}

template <typename Op>
inline Bits compare(const Lanes& a, const Lanes& b, Op op) {
    Bits r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = op(a.q[i], b.q[i]);
    return r;
}

inline Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }
inline Lanes splat(float x) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = F4{x, x, x, x};
    return r;
}

inline Lanes operator+(const Lanes& a, const Lanes& b) { return map(a, b, [](F4 x, F4 y) { return x + y; }); }
inline Lanes operator-(const Lanes& a, const Lanes& b) { return map(a, b, [](F4 x, F4 y) { return x - y; }); }
inline Lanes operator*(const Lanes& a, const Lanes& b) { return map(a, b, [](F4 x, F4 y) { return x * y; }); }
inline Lanes operator-(const Lanes& a) { return Lanes{} - a; }
inline Lanes& operator+=(Lanes& a, const Lanes& b) { return a = a + b; }

inline Bits operator<(const Lanes& a, const Lanes& b) { return compare(a, b, [](F4 x, F4 y) { return x < y; }); }
inline Bits operator<=(const Lanes& a, const Lanes& b) { return compare(a, b, [](F4 x, F4 y) { return x <= y; }); }
inline Bits operator>(const Lanes& a, const Lanes& b) { return compare(a, b, [](F4 x, F4 y) { return x > y; }); }
inline Bits operator>=(const Lanes& a, const Lanes& b) { return compare(a, b, [](F4 x, F4 y) { return x >= y; }); }
inline Bits operator==(const Lanes& a, const Lanes& b) { return compare(a, b, [](F4 x, F4 y) { return x == y; }); }
inline Bits operator!=(const Lanes& a, const Lanes& b) { return compare(a, b, [](F4 x, F4 y) { return x != y; }); }

inline Bits operator&(const Bits& a, const Bits& b) {
    Bits r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = a.q[i] & b.q[i];
    return r;
}

// Lane n is true when bit n of the mask is set.
inline Bits fromMask(LaneMask mask) {
    Bits r;
    for (unsigned i = 0; i < kQuarters; ++i) {
        const I4 bit = {1, 2, 4, 8};
        r.q[i] = (bit & int32_t(mask >> (4 * i) & 0xF)) != 0;
    }
    return r;
}

inline Lanes select(const Bits& condition, const Lanes& yes, const Lanes& no) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = quarter::select(condition.q[i], yes.q[i], no.q[i]);
    return r;
}

// Keeps the lanes where the condition holds, zero elsewhere.
inline Lanes keep(const Lanes& x, const Bits& condition) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = quarter::keep(x.q[i], condition.q[i]);
    return r;
}

// Zero times anything (infinity and NaN included) is zero.
inline Lanes mul(const Lanes& a, const Lanes& b) { return map(a, b, quarter::mul); }

// a + b; when both are NaN, a's (quieted).
inline Lanes add(const Lanes& a, const Lanes& b) { return map(a, b, quarter::add); }

inline Lanes abs(const Lanes& x) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = quarter::abs(x.q[i]);
    return r;
}

// Clamp to [0, 1]; NaN becomes 0.
inline Lanes saturate(const Lanes& x) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i) r.q[i] = quarter::saturate(x.q[i]);
    return r;
}

// Lane shuffle within one quarter; the two compilers spell it differently.
template <int A, int B, int C, int D>
inline F4 shuffle(F4 v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, A, B, C, D);
#else
    return __builtin_shuffle(v, I4{A, B, C, D});
#endif
}

// Screen-space differences inside each 2x2 quad (lanes TL, TR, BL, BR of a quarter):
// along x the right pixel minus the left of the same row, along y the bottom minus the top.
inline Lanes quadDdx(const Lanes& v) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i)
        r.q[i] = shuffle<1, 1, 3, 3>(v.q[i]) - shuffle<0, 0, 2, 2>(v.q[i]);
    return r;
}
inline Lanes quadDdy(const Lanes& v) {
    Lanes r;
    for (unsigned i = 0; i < kQuarters; ++i)
        r.q[i] = shuffle<2, 3, 2, 3>(v.q[i]) - shuffle<0, 1, 0, 1>(v.q[i]);
    return r;
}

}  // namespace glow::d3d9::shader::lanes
