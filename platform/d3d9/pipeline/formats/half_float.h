// IEEE 754 half precision to and from float, for the 16-bit float formats.
#pragma once

#include <bit>
#include <cstdint>

namespace glow::d3d9 {

inline float halfToFloat(uint16_t h) {
    uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    if (exponent == 0) {
        // Zero or subnormal: exact as a float scaled by 2^-24.
        float value = float(mantissa) * (1.0f / 16777216.0f);
        return sign ? -value : value;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// Rounds to nearest even; overflow goes to infinity, NaN stays NaN.
inline uint16_t floatToHalf(float f) {
    uint32_t bits = std::bit_cast<uint32_t>(f);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    uint32_t absBits = bits & 0x7FFFFFFFu;
    if (absBits >= 0x7F800000u) return uint16_t(sign | 0x7C00 | (absBits > 0x7F800000u ? 0x200 : 0));
    if (absBits >= 0x477FF000u) return uint16_t(sign | 0x7C00);   // rounds past 65504
    if (absBits < 0x38800000u) {
        // Subnormal half: scale into the 10-bit mantissa with round to nearest even.
        float scaled = std::bit_cast<float>(absBits) * 16777216.0f;
        uint32_t m = uint32_t(scaled);
        float rest = scaled - float(m);
        if (rest > 0.5f || (rest == 0.5f && (m & 1))) ++m;
        return uint16_t(sign | m);
    }
    uint32_t rounded = absBits + 0xFFF + ((absBits >> 13) & 1);
    return uint16_t(sign | ((rounded - 0x38000000u) >> 13));
}

}  // namespace glow::d3d9
