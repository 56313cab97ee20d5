// The interpreter's batch library routines (vm/transcendentals.h), eight lanes per call, so
// both tiers give the same bits.
#include "d3d9/shader/native/lane_calls.h"

#include "d3d9/shader/native/native.h"
#include "d3d9/shader/vm/transcendentals.h"

namespace glow::d3d9::shader::native {
namespace {

namespace tr = transcendentals;

// The lanes outside `lanes` set to 0, as the interpreter leaves them. Mostly every lane
// counts: then the routine's wide store is left as it is, for the generated code to read whole.
inline void keepLanes(float* out, uint32_t lanes) {
    if (lanes == 0xFF) return;
    for (unsigned i = 0; i < kWidth; ++i) out[i] = (lanes >> i & 1) ? out[i] : 0.0f;
}

}  // namespace

void exp2Lanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    tr::exp2(x, out, kWidth);
    keepLanes(out, lanes);
}

void log2Lanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    tr::log2abs(x, out, kWidth);
    keepLanes(out, lanes);
}

void powLanes(const float* x, const float* y, const float*, float* out, uint32_t lanes) {
    tr::pow(x, y, out, kWidth);
    keepLanes(out, lanes);
}

void sinCosLanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    tr::sincos(x, out, out + kWidth, kWidth);
    keepLanes(out, lanes);
    keepLanes(out + kWidth, lanes);
}

void litSpecularLanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes) {
    tr::litPower(x, y, w, out, kWidth);
    keepLanes(out, lanes);
}

}  // namespace glow::d3d9::shader::native
