// The shader library functions (exp2, log2, pow, sin, cos, lit's power term) over batches of
// lanes: plain loops the compiler vectorizes, the same bits in every build and on every
// processor, so the interpreter and the native code, which both call these, agree.
#pragma once

namespace glow::d3d9::shader::transcendentals {

// Lanes per step of every routine; n below is a multiple of it.
inline constexpr unsigned kBatch = 8;

// 2^x: within 1 ulp of the exact value; +inf past 128, 0 below -150, NaN kept.
void exp2(const float* x, float* out, unsigned n);

// log2|x|: within 1 ulp; log2(0) = -inf, log2(inf) = inf, NaN kept.
void log2abs(const float* x, float* out, unsigned n);

// |x|^y as exp2(y * log2abs(x)) with the product rounded to a float, where zero times
// anything (inf, NaN) is zero, so pow(x, 0) = 1 and pow(1, y) = 1 for every x and y. The
// rounded product costs accuracy where |y log2 x| is large, as the program's own
// exp(mul(log)) would.
void pow(const float* x, const float* y, float* out, unsigned n);

// cos x and sin x: within 1 ulp for |x| <= 1e5; larger and non-finite x take the C library's.
void sincos(const float* x, float* cosOut, float* sinOut, unsigned n);

// lit's power term: nDotH^power (power clamped to +-127.9961) where both dot products are
// positive, else 0; the product y log2 x kept wider than a float, so within 1 ulp.
void litSpecular(const float* nDotL, const float* nDotH, const float* power, float* out, unsigned n);

// One lane of each, through the batch routines, so the same bits as any batch.
float exp2(float x);
float log2abs(float x);
float litPower(float nDotH, float power);   // lit's power, the power already clamped
float cos(float x);
float sin(float x);

}  // namespace glow::d3d9::shader::transcendentals
