// The interpreter's own library routines (the batch ones of transcendentals.h), eight lanes
// per call, so both tiers give the same bits.
#include "d3d9/shader/native/lane_calls.h"

#include "d3d9/shader/vm/transcendentals.h"
#include "d3d9/shader/native/native.h"

namespace glow::d3d9::shader::native {
namespace {

namespace tr = transcendentals;
static_assert(kWidth == tr::kBatch);

// The lanes outside `lanes` set to 0, as the interpreter leaves them.
inline void keepLanes(float* out, uint32_t lanes) {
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

void cosLanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    float unused[kWidth];
    tr::sincos(x, out, unused, kWidth);
    keepLanes(out, lanes);
}

void sinLanes(const float* x, const float*, const float*, float* out, uint32_t lanes) {
    float unused[kWidth];
    tr::sincos(x, unused, out, kWidth);
    keepLanes(out, lanes);
}

void litSpecularLanes(const float* x, const float* y, const float* w, float* out, uint32_t lanes) {
    tr::litSpecular(x, y, w, out, kWidth);
    keepLanes(out, lanes);
}

}  // namespace glow::d3d9::shader::native
