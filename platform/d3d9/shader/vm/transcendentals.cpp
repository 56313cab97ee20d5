// The batch library functions. Each lane is computed in doubles from the float argument, so
// a few polynomial terms and one rounding at the end give results within 1 ulp; the loops
// hold no calls and no branches (special cases are selects), so they vectorize.
//
// The same bits everywhere: the file is built without contraction of a*b+c into fused
// multiply-adds (-ffp-contract=off, CMakeLists.txt), the 256-bit clone runs the very same
// operations in the same order as the portable one, and every operation is a correctly
// rounded add, multiply, divide or conversion.
#include "d3d9/shader/vm/transcendentals.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace glow::d3d9::shader::transcendentals {
namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define GLOW_BATCH __attribute__((target_clones("avx2", "default")))
#else
#define GLOW_BATCH
#endif

// Adding then subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude to the nearest
// integer (ties to even); the low bits of the sum are that integer.
constexpr double kRoundMagic = 6755399441055744.0;
constexpr int64_t kRoundMagicBits = 0x4338000000000000;

// 2^f for |f| <= 1/2: the series of e^(f ln 2) to the 9th power; the first term left out
// is below 3e-11 relative.
inline double exp2Fraction(double f) {
    constexpr double c1 = 0.6931471805599453, c2 = 0.2402265069591007, c3 = 0.05550410866482158,
                     c4 = 0.009618129107628477, c5 = 0.0013333558146428443, c6 = 1.5403530393381606e-4,
                     c7 = 1.525273380405984e-5, c8 = 1.3215486790144307e-6, c9 = 1.0178086009239699e-7;
    return 1.0 + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * (c7 + f * (c8 + f * c9))))))));
}

// 2^x in doubles, for any x (inf, NaN included): x clamped to where float results are 0 or
// inf, split into integer k and fraction, 2^k built in the exponent bits.
inline double exp2Wide(double x) {
    const double clamped = x < -160.0 ? -160.0 : (x > 160.0 ? 160.0 : x);   // NaN stays
    const double sum = clamped + kRoundMagic;
    const double k = sum - kRoundMagic;
    const int64_t kBits = std::bit_cast<int64_t>(sum) - kRoundMagicBits;
    const double scale = std::bit_cast<double>((kBits + 1023) << 52);
    const double r = exp2Fraction(clamped - k) * scale;
    return x == x ? r : x;
}

// log2 m for m in [sqrt(1/2), sqrt(2)], through s = (m - 1) / (m + 1):
// log2 m = 2/ln 2 * (s + s^3/3 + s^5/5 + ...), |s| <= 0.172; terms to s^13.
inline double log2Mantissa(double m) {
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    constexpr double twoOverLn2 = 2.8853900817779268;
    const double series =
        1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 * (1.0 / 11 + s2 * (1.0 / 13))))));
    return twoOverLn2 * (s * series);
}

// log2|x| in doubles: exponent and mantissa from the float's bits (subnormals scaled by
// 2^23 first), the mantissa moved to [sqrt(1/2), sqrt(2)), the series on it in doubles.
inline double log2Wide(float x) {
    const float v = std::fabs(x);
    const bool subnormal = v < 1.17549435e-38f;   // 2^-126; zero too, which is set apart below
    const float normal = subnormal ? v * 8388608.0f : v;   // * 2^23, exact
    const uint32_t bits = std::bit_cast<uint32_t>(normal);
    const float m1 = std::bit_cast<float>((bits & 0x007FFFFF) | 0x3F800000);   // [1, 2)
    const bool high = m1 > 1.41421356f;
    const float m = high ? m1 * 0.5f : m1;   // exact
    const int32_t e = int32_t(bits >> 23) - (subnormal ? 150 : 127) + (high ? 1 : 0);
    const double r = double(e) + log2Mantissa(double(m));
    // 0 -> -inf; inf -> inf; NaN kept.
    return v == 0.0f ? -INFINITY : (v == INFINITY ? INFINITY : (v == v ? r : double(v)));
}

// Zero times anything is zero, as in the VM's multiply: each factor zeroed where the other is
// zero (written so, the loops vectorize).
inline double mulRule(double a, double b) {
    const double a1 = b == 0.0 ? 0.0 : a, b1 = a == 0.0 ? 0.0 : b;
    return a1 * b1;
}

inline double powWide(float x, float y) { return exp2Wide(mulRule(double(y), log2Wide(x))); }

// Beyond this, the reduction by pi/2 below loses bits; those lanes take the C library's.
constexpr float kSinCosLimit = 1e5f;

// pi/2 in three parts, the first two of 32 significant bits, so n * part is exact for the
// quadrant counts n of |x| <= kSinCosLimit.
constexpr double kPiOver2Hi = 1.5707963267341256, kPiOver2Mid = 6.077100506303966e-11,
                 kPiOver2Lo = 2.0222662487959506e-21, kTwoOverPi = 0.6366197723675814;

// sin r and cos r for |r| <= pi/4 (a little more after rounding): Taylor series to r^13 and
// r^14; the first terms left out are below 1e-12.
inline double sinReduced(double r) {
    const double r2 = r * r;
    constexpr double s3 = -1.0 / 6, s5 = 1.0 / 120, s7 = -1.0 / 5040, s9 = 1.0 / 362880, s11 = -1.0 / 39916800,
                     s13 = 1.0 / 6227020800;
    return r * (1.0 + r2 * (s3 + r2 * (s5 + r2 * (s7 + r2 * (s9 + r2 * (s11 + r2 * s13))))));   // sin -0 = -0
}
inline double cosReduced(double r) {
    const double r2 = r * r;
    constexpr double c2 = -0.5, c4 = 1.0 / 24, c6 = -1.0 / 720, c8 = 1.0 / 40320, c10 = -1.0 / 3628800,
                     c12 = 1.0 / 479001600, c14 = -1.0 / 87178291200;
    return 1.0 + r2 * (c2 + r2 * (c4 + r2 * (c6 + r2 * (c8 + r2 * (c10 + r2 * (c12 + r2 * c14))))));
}

struct SinCos {
    double cos, sin;
};

// Both for |x| <= kSinCosLimit: x less the nearest multiple q of pi/2, then the quadrant
// q mod 4 picks the series and the signs.
inline SinCos sinCosWide(float x) {
    const double v = double(x);
    const double sum = v * kTwoOverPi + kRoundMagic;
    const double q = sum - kRoundMagic;
    const int32_t quadrant = int32_t(std::bit_cast<int64_t>(sum)) & 3;
    const double r = ((v - q * kPiOver2Hi) - q * kPiOver2Mid) - q * kPiOver2Lo;
    const double s = sinReduced(r), c = cosReduced(r);
    // Quadrant 0: (sin, cos) = (s, c); 1: (c, -s); 2: (-s, -c); 3: (-c, s).
    const double sinR = quadrant & 1 ? c : s, cosR = quadrant & 1 ? s : c;
    return {(quadrant + 1) & 2 ? -cosR : cosR, quadrant & 2 ? -sinR : sinR};
}

}  // namespace

// Each loop runs over all n lanes at once (n a multiple of kBatch), so the vectorizer
// takes it whole.
GLOW_BATCH void exp2(const float* x, float* out, unsigned n) {
    for (unsigned i = 0; i < n; ++i) out[i] = float(exp2Wide(double(x[i])));
}

GLOW_BATCH void log2abs(const float* x, float* out, unsigned n) {
    for (unsigned i = 0; i < n; ++i) out[i] = float(log2Wide(x[i]));
}

GLOW_BATCH void pow(const float* x, const float* y, float* out, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        const float v = std::fabs(x[i]);
        const float l = v == 0.0f ? -INFINITY : float(log2Wide(v));
        const float l1 = y[i] == 0.0f ? 0.0f : l, y1 = l == 0.0f ? 0.0f : y[i];   // the zero rule
        out[i] = float(exp2Wide(double(y1 * l1)));
    }
}

GLOW_BATCH void litSpecular(const float* nDotL, const float* nDotH, const float* power, float* out, unsigned n) {
    constexpr float kMaxPower = 127.9961f;
    for (unsigned i = 0; i < n; ++i) {
        const float p = power[i] < -kMaxPower ? -kMaxPower : (power[i] > kMaxPower ? kMaxPower : power[i]);
        const float r = float(powWide(nDotH[i], p));
        out[i] = (nDotL[i] > 0.0f) & (nDotH[i] > 0.0f) ? r : 0.0f;
    }
}

GLOW_BATCH void sincos(const float* x, float* cosOut, float* sinOut, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        const SinCos r = sinCosWide(std::fabs(x[i]) <= kSinCosLimit ? x[i] : 0.0f);   // inf, NaN: 0
        cosOut[i] = float(r.cos);
        sinOut[i] = float(r.sin);
    }
    for (unsigned i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) <= kSinCosLimit)) {
            cosOut[i] = std::cos(x[i]);
            sinOut[i] = std::sin(x[i]);
        }
}

// One lane: the same operations as the loops above, so the same bits.
float exp2(float x) { return float(exp2Wide(double(x))); }
float log2abs(float x) { return float(log2Wide(x)); }
float cos(float x) { return std::fabs(x) <= kSinCosLimit ? float(sinCosWide(x).cos) : std::cos(x); }
float sin(float x) { return std::fabs(x) <= kSinCosLimit ? float(sinCosWide(x).sin) : std::sin(x); }
float litPower(float nDotH, float power) { return float(powWide(nDotH, power)); }

}  // namespace glow::d3d9::shader::transcendentals
