// Runs a program tree directly, per pixel, by the arithmetic rules of the device: zero times
// anything is zero, pow(0, 0) = 1, saturate takes NaN to 0. Each value carries a bound on how
// far a float computation of it may stray, so the comparison knows its tolerance, and values
// or decisions too close to call are left out instead of guessed.
//
// The bound grows per operation class: one float rounding for add, sub, mul, min and max
// (plus the operands' bounds scaled by the derivative); two for a division (a * rcp(b));
// three for sqrt and rsqrt; four for exp, exp2, log, log2 and pow, whose argument scaling
// rounds again; 8 ulp of (|x| + 4) plus 1e-6 for sin and cos, reduced to one period first.
// Texels, literals, constants and counters are exact. A pixel lane passes when it lies within
// four times its bound plus 8 ulp plus 2e-6. Floor, frac, step, sign, comparisons and texel
// choice are left out within twice their input's bound of the jump.
#pragma once

#include "program.h"

#include <array>
#include <string>
#include <vector>

namespace glow::differential {

struct PixelReference {
    bool ambiguous = false;  // a branch or break on data too close to call: skip the pixel
    std::array<double, 4> value{};
    std::array<double, 4> tolerance{};
    std::array<bool, 4> comparable{};  // false where the value is too close to a discontinuity
};

struct Evaluation {
    bool wellFormed = true;  // false: the tree reads something never written (a broken reduction)
    std::string problem;
    std::vector<PixelReference> pixels;  // kTarget * kTarget, row by row
};

// uv of pixel (x, y) at its centre, as the full-screen quad interpolates it.
inline float pixelU(int x) { return (static_cast<float>(x) + 0.5f) / kTarget; }

Evaluation evaluate(const Program& p, const Texture& t);

}  // namespace glow::differential
