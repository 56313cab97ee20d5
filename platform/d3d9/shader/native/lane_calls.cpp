// The interpreter's own scalar routines, eight lanes per call.
#include "d3d9/shader/native/lane_calls.h"

#include "d3d9/shader/vm/arithmetic.h"
#include "d3d9/shader/native/native.h"

#include <cmath>

namespace glow::d3d9::shader::native {
namespace {

template <typename F>
inline void eachLane(float* out, uint32_t lanes, F f) {
    for (unsigned i = 0; i < kWidth; ++i) out[i] = (lanes >> i & 1) ? f(i) : 0.0f;
}

}  // namespace

void exp2Lanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    eachLane(out, lanes, [&](unsigned i) { return arith::exp2(x[i]); });
}

void log2Lanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    eachLane(out, lanes, [&](unsigned i) { return arith::log2abs(x[i]); });
}

void powLanes(const float* x, const float* y, const float*, float* out, uint32_t lanes) {
    eachLane(out, lanes, [&](unsigned i) { return arith::pow(x[i], y[i]); });
}

void cosLanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    eachLane(out, lanes, [&](unsigned i) { return std::cos(x[i]); });
}

void sinLanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    eachLane(out, lanes, [&](unsigned i) { return std::sin(x[i]); });
}

void litSpecularLanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes) {
    eachLane(out, lanes, [&](unsigned i) { return arith::litSpecular(x[i], y[i], w[i]); });
}

}  // namespace glow::d3d9::shader::native
