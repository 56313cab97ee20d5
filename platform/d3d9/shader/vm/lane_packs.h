// SIMD values for the straight path, of either width: four lanes (128 bits, what every
// x86-64 processor has) or eight (256 bits, chosen at run time where the processor has
// them). Each rule is the same IEEE operation lane by lane at both widths, so every width
// gives the same bits; lanes.h's whole-batch values are built on the four-lane ones.
#pragma once

#include "d3d9/shader/vm/vm.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace glow::d3d9::shader::packs {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));

template <typename V> struct IntOf;
template <> struct IntOf<F4> { using type = I4; };
template <> struct IntOf<F8> { using type = I8; };
template <typename V> using Int = typename IntOf<V>::type;

// Lanes per value.
template <typename V> inline constexpr unsigned kWidth = sizeof(V) / sizeof(float);

// Inlined everywhere, so the eight-lane forms compile inside the 256-bit functions.
#define GLOW_PACK [[gnu::always_inline]] inline

template <typename V> GLOW_PACK V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V> GLOW_PACK void store(float* p, V v) { std::memcpy(p, &v, sizeof v); }
template <typename V> GLOW_PACK V splat(float x) {
    V v;
    for (unsigned i = 0; i < kWidth<V>; ++i) v[i] = x;
    return v;
}
template <typename V> GLOW_PACK Int<V> bitsOf(V x) {
    Int<V> b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
template <typename V> GLOW_PACK V fromBits(Int<V> b) {
    V x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
template <typename V> GLOW_PACK V select(Int<V> condition, V yes, V no) {
    return fromBits<V>((bitsOf(yes) & condition) | (bitsOf(no) & ~condition));
}
template <typename V> GLOW_PACK V keep(V x, Int<V> condition) { return fromBits<V>(bitsOf(x) & condition); }
// Zero times anything (infinity and NaN included) is zero. When both factors are NaN the
// product is b's (quieted), as the native code's multiply gives it: chosen here, not left
// to the order in which the compiler happens to place the operands.
template <typename V> GLOW_PACK V mul(V a, V b) {
    const V zero{};
    const V product = select(b != b, fromBits<V>(bitsOf(b) | 0x00400000), a * b);
    return keep(product, (a != zero) & (b != zero));
}
// a + b. When both addends are NaN the sum is a's (quieted), where a is the instruction's
// first source or the running sum, as the native code's add gives it (see arithmetic.h):
// b is taken as 0 where a is NaN, so only a's NaN can come out, in either operand order.
template <typename V> GLOW_PACK V add(V a, V b) { return a + keep(b, a == a); }
template <typename V> GLOW_PACK V abs(V x) { return fromBits<V>(bitsOf(x) & 0x7FFFFFFF); }
template <typename V> GLOW_PACK V negate(V x) { return V{} - x; }   // 0 - x, as source negation
// Clamp to [0, 1]; NaN becomes 0.
template <typename V> GLOW_PACK V saturate(V x) {
    const V zero{}, one = splat<V>(1.0f);
    const V low = keep(x, x > zero);
    return select(low < one, low, one);
}
// arith::rcp and arith::rsq, all lanes at once. Their special cases are what IEEE division
// and square root give anyway, except rcp(-0), which is +infinity.
template <typename V> GLOW_PACK V rcp(V x) {
    const V zero{};
    return select(x == zero, splat<V>(INFINITY), splat<V>(1.0f) / x);
}
template <typename V> GLOW_PACK V rsq(V x) {
    const V v = abs(x);
    V root;
    for (unsigned i = 0; i < kWidth<V>; ++i) root[i] = std::sqrt(v[i]);
    return splat<V>(1.0f) / root;
}

// All bits set in lane i of value q where bit (q * width + i) of the mask is set.
template <typename V> GLOW_PACK Int<V> lanesOf(LaneMask mask, unsigned q) {
    Int<V> bit;
    for (unsigned i = 0; i < kWidth<V>; ++i) bit[i] = int32_t(1u << i);
    return (bit & int32_t(mask >> (q * kWidth<V>) & 0xFF)) != 0;
}

#undef GLOW_PACK

}  // namespace glow::d3d9::shader::packs
