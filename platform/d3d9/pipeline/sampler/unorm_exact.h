// Channels of 8 and 4 bits to float without a division. float(b) / 255 is
// float(b) * 65793 / 2^24 (exact: b * 0x010101 fits in 24 bits) plus float(b) / (255 * 2^24),
// and the one rounding of that sum gives the quotient's bits for every b in 0..255: the
// exact quotient repeats b's eight bits and never lies near a rounding midpoint. The same
// holds for float(n) / 15 with 4369 = 0x1111 and 2^16, for n in 0..15.
#pragma once

#include <cstdint>

namespace glow::d3d9 {

inline constexpr float kUnorm8High = 65793.0f / 16777216.0f;
inline constexpr float kUnorm8Low = float(1.0 / (255.0 * 16777216.0));
inline constexpr float kUnorm4High = 4369.0f / 65536.0f;
inline constexpr float kUnorm4Low = float(1.0 / (15.0 * 65536.0));

inline float unorm8ToFloat(uint32_t b) {
    const float f = float(b);
    return f * kUnorm8High + f * kUnorm8Low;
}

inline float unorm4ToFloat(uint32_t n) {
    const float f = float(n);
    return f * kUnorm4High + f * kUnorm4Low;
}

}  // namespace glow::d3d9
