// The sRGB transfer curve, between stored colour values and linear light, for textures
// read with D3DSAMP_SRGBTEXTURE and targets written with D3DRS_SRGBWRITEENABLE. Alpha is
// never converted.
#pragma once

#include <cmath>

namespace glow::d3d9 {

inline float srgbToLinear(float c) {
    if (!(c > 0.04045f)) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float linearToSrgb(float c) {
    if (!(c > 0.0031308f)) return c * 12.92f;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace glow::d3d9
