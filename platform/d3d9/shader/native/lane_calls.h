// The interpreter's batch library routines (vm/transcendentals.h), in the form the generated
// code calls them: one SIMD value of lanes, the lanes outside `lanes` set to 0, as the
// interpreter leaves them.
#pragma once

#include <cstdint>

namespace glow::d3d9::shader::native {

// out[i] = f(x[i], y[i], w[i]) where bit i of `lanes` is set, else 0.
using LaneCall = void (*)(const float* x, const float* y, const float* w, float* out, uint32_t lanes);

void exp2Lanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes);
void log2Lanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes);
void powLanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes);
// Two results: cos in out[0..7], sin in out[8..15].
void sinCosLanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes);
void litSpecularLanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes);

}  // namespace glow::d3d9::shader::native
