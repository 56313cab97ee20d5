// Runs a program tree directly, per pixel, by the arithmetic rules of the device: zero times
// anything is zero, pow(0, 0) = 1, saturate takes NaN to 0. Each value carries a bound on how
// far a float computation of it may stray, so the comparison knows its tolerance, and values
// or decisions too close to call are left out instead of guessed.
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
