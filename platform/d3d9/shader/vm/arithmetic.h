// Scalar rules of shader-model-2/3 arithmetic, shared by the VM and the tests' reference.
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

// Base-2 logarithm of |x|; log(0) is minus infinity.
inline float log2abs(float x) {
    const float v = std::fabs(x);
    return v == 0.0f ? -INFINITY : std::log2(v);
}

inline float exp2(float x) { return std::exp2(x); }

// pow(|x|, y) computed as exp(y * log|x|) with the zero rule, so pow(0, 0) = 1.
inline float pow(float x, float y) { return std::exp2(mul(y, log2abs(x))); }

inline float frc(float x) { return x - std::floor(x); }

inline float saturate(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN -> 0

inline float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The power term of lit: clamped exponent.
inline float litSpecular(float nDotL, float nDotH, float power) {
    constexpr float kMaxPower = 127.9961f;
    power = power < -kMaxPower ? -kMaxPower : (power > kMaxPower ? kMaxPower : power);
    return (nDotL > 0.0f && nDotH > 0.0f) ? std::pow(nDotH, power) : 0.0f;
}

}  // namespace glow::d3d9::shader::arith
