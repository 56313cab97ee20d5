// The shader library functions (sincos, exp2, log2, pow, lit's power term) over batches of
// lanes, in floats: short polynomials after a range reduction, branch-free over the batch.
// Both tiers call these (the interpreter once per instruction, the native code once per
// eight lanes), and a lane's result depends on its own arguments only, so the tiers agree
// bit for bit. Two builds, a portable one and a 256-bit one picked at run time, run the same
// float operations in the same order (no fused multiply-add), so they agree too.
//
// Measured against the exact values: exp2 within 2 ulp, log2 within 3 ulp, sin and cos
// within 2^-22 absolute over |x| <= 1e4 and a few ulp relative near 0. Results below the
// normal range are subnormal (not flushed).
#pragma once

namespace glow::d3d9::shader::transcendentals {

// cos x and sin x from one reduction. NaN and infinities give NaN; |x| past 32768 takes the
// C library's float routines lane by lane (the same in both builds).
void sincos(const float* x, float* cosOut, float* sinOut, unsigned n);

// 2^x: 0 at and below -150 (subnormals above), +inf from 128 on, -inf -> 0, NaN kept.
void exp2(const float* x, float* out, unsigned n);

// log2|x|: log2(0) = -inf, log2(inf) = inf, NaN kept; subnormal x exact in the exponent.
void log2abs(const float* x, float* out, unsigned n);

// |x|^y as exp2(mul(y, log2abs(x))), where zero times anything (inf, NaN) is zero, so
// pow(x, 0) = 1 and pow(0, 0) = 1: the same bits as the three steps taken one by one.
void pow(const float* x, const float* y, float* out, unsigned n);

// lit's power term: nDotH^power (power clamped to +-127.9961) through the pow above where
// both dot products are positive, else 0.
void litPower(const float* nDotL, const float* nDotH, const float* power, float* out, unsigned n);

// Each build on its own, so tests can hold them equal.
struct Build {
    void (*sincos)(const float*, float*, float*, unsigned);
    void (*exp2)(const float*, float*, unsigned);
    void (*log2abs)(const float*, float*, unsigned);
    void (*pow)(const float*, const float*, float*, unsigned);
    void (*litPower)(const float*, const float*, const float*, float*, unsigned);
};
const Build& portableBuild();
const Build* wideBuild();   // null where the processor lacks 256-bit integer vectors (AVX2)

}  // namespace glow::d3d9::shader::transcendentals
