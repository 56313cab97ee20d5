// An 8-bit channel to float without a division: float(b) / 255 is float(b) * 65793 / 2^24
// (exact: b * 0x010101 fits in 24 bits) plus float(b) * (1 / (255 * 2^24)), and the one
// rounding of that sum gives the quotient's bits for every b in 0..255, since the exact
// quotient repeats b's eight bits and never lies near a rounding midpoint.
#pragma once

#include <cstdint>

namespace glow::d3d9 {

inline constexpr float kUnorm8High = 65793.0f / 16777216.0f;
inline constexpr float kUnorm8Low = float(1.0 / (255.0 * 16777216.0));

inline float unorm8ToFloat(uint32_t b) {
    const float f = float(b);
    return f * kUnorm8High + f * kUnorm8Low;
}

}  // namespace glow::d3d9
