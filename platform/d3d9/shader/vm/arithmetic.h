// Scalar rules of shader-model-2/3 arithmetic, shared by the VM and the tests' reference.
// The library functions (sincos, exp, log, pow, lit's power) work on batches: transcendentals.h.
//
// Which NaN comes out of an operation on two NaNs is fixed, the same in the interpreter's
// paths and in the native code, not left to the operand order a compiler picks:
// - a sum a + b gives a's NaN, quieted, where a is the instruction's first source, the
//   product of mad and lrp, or the running sum of dp2add, dp3, dp4, nrm and the matrix
//   instructions (packs::add; the native code's vaddps takes a first);
// - a difference a - b gives a's, as subtraction does in hardware (it does not commute, so
//   no compiler swaps it); sub is a - b, lrp's difference y - z, negation 0 - x;
// - a product gives the second factor's (packs::mul).
#pragma once

#include <cfloat>
#include <cmath>

namespace glow::d3d9::shader::arith {

// Zero times anything (infinity and NaN included) is zero, as programs of these models expect.
// Written without a branch so lane loops vectorize.
inline float mul(float a, float b) {
    const float product = a * b;
    return ((a == 0.0f) | (b == 0.0f)) ? 0.0f : product;
}

inline float rcp(float x) {
    if (x == 1.0f) return 1.0f;
    if (x == 0.0f) return INFINITY;
    return 1.0f / x;
}

// Reciprocal square root of |x|.
inline float rsq(float x) {
    const float v = std::fabs(x);
    if (v == 1.0f) return 1.0f;
    if (v == 0.0f) return INFINITY;
    return 1.0f / std::sqrt(v);
}

inline float frc(float x) { return x - std::floor(x); }

inline float saturate(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN -> 0

inline float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

}  // namespace glow::d3d9::shader::arith
