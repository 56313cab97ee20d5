// The batch library functions. Each lane is a few float operations with selects in place of
// branches, so the loops vectorize; lanes past the sine's reduction range are redone after
// the loop. Built with -ffp-contract=off (CMakeLists.txt): the 256-bit build then runs the
// very operations of the portable one, each correctly rounded, and gives the same bits.
#include "d3d9/shader/vm/transcendentals.h"

#include "d3d9/shader/vm/lane_packs.h"
#include "d3d9/shader/vm/vm.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace glow::d3d9::shader::transcendentals {
namespace {

// Eight lanes in one value: one 256-bit register in the wide build, two 128-bit ones in the
// portable build; the same operations on every lane either way.
using Floats = packs::F8;
using Ints = packs::I8;
using Mask = Ints;   // -1 where a comparison holds
constexpr unsigned kChunk = packs::kWidth<Floats>;

#define GLOW_LANE [[gnu::always_inline]] inline

GLOW_LANE Floats splat(float x) { return Floats{} + x; }
GLOW_LANE Ints splat(int32_t x) { return Ints{} + x; }
GLOW_LANE Ints bits(Floats x) { return packs::bitsOf(x); }
GLOW_LANE Floats floats(Ints x) { return packs::fromBits<Floats>(x); }
GLOW_LANE Floats select(Mask m, Floats yes, Floats no) { return packs::select(m, yes, no); }
GLOW_LANE Ints select(Mask m, Ints yes, Ints no) { return (yes & m) | (no & ~m); }
GLOW_LANE Floats flipSign(Floats x) { return floats(bits(x) ^ int32_t(0x80000000u)); }
GLOW_LANE Mask isNumber(Floats x) { return x == x; }

// Adding then subtracting 1.5 * 2^23 rounds a float below 2^22 in magnitude to the nearest
// integer (ties to even); the low bits of the sum are that integer in two's complement.
constexpr float kRoundMagic = 12582912.0f;
constexpr int32_t kRoundMagicBits = 0x4B400000;

// 2^k for k in [-126, 127], built in the exponent bits.
GLOW_LANE Floats powerOfTwo(Ints k) { return floats((k + 127) << 23); }

// 2^f for |f| <= 1/2: a degree-6 polynomial, the series of e^(f ln 2) to the 11th power
// with its terms past the 6th folded into the lower ones through Chebyshev polynomials
// (error below 2e-8 relative). Written as 1 + f Q with Q's terms taken in pairs (powers of
// f^2 side by side) so fewer steps wait on each other; the one rounding near the result
// stays last.
GLOW_LANE Floats exp2Fraction(Floats f) {
    constexpr float c1 = 0x1.62e430p-1f, c2 = 0x1.ebfbe0p-3f, c3 = 0x1.c6aeccp-5f, c4 = 0x1.3b29d8p-7f,
                    c5 = 0x1.5f48c8p-10f, c6 = 0x1.446c7ep-13f;
    const Floats f2 = f * f;
    const Floats q = (c1 + f * c2) + f2 * ((c3 + f * c4) + f2 * (c5 + f * c6));
    return 1.0f + f * q;
}

// 2^x: x clamped to where results are 0 or inf (NaN read as 0 until the end), split into an
// integer k and a fraction; 2^k applied in two exact halves so results reach inf and the
// subnormals with one rounding.
GLOW_LANE Floats exp2Lanes(Floats x) {
    const Floats clamped = select(x < -151.0f, splat(-151.0f), select(x > 129.0f, splat(129.0f), x));
    const Floats v = select(isNumber(x), clamped, Floats{});
    const Floats sum = v + kRoundMagic;
    const Floats k = sum - kRoundMagic;
    const Ints whole = bits(sum) - kRoundMagicBits;
    const Ints half = whole >> 1;
    const Floats r = exp2Fraction(v - k) * powerOfTwo(half) * powerOfTwo(whole - half);
    return select(isNumber(x), r, x);
}

// log2 m for m in [sqrt(1/2), sqrt(2)], through s = (m - 1) / (m + 1), |s| <= 0.172:
// log2 m = 2/ln 2 * (s + s^3/3 + s^5/5 + ...), the series to s^15 folded into four terms
// through Chebyshev polynomials (error below 1.4e-8 relative, most of it the float
// rounding of 2/ln 2).
GLOW_LANE Floats log2Mantissa(Floats m) {
    constexpr float k1 = 0x1.715476p+1f, k3 = 0x1.ec7126p-1f, k5 = 0x1.27362ep-1f, k7 = 0x1.bcaa0ap-2f;
    const Floats s = (m - 1.0f) / (m + 1.0f), s2 = s * s;
    return s * (k1 + s2 * (k3 + s2 * (k5 + s2 * k7)));
}

// log2|x|: exponent and mantissa from the bits (subnormals scaled by 2^23 first), the
// mantissa moved into [sqrt(1/2), sqrt(2)) so the series stays short.
GLOW_LANE Floats log2Lanes(Floats x) {
    const Floats v = packs::abs(x);
    const Mask subnormal = v < 0x1p-126f;   // zero too, set apart at the end
    const Ints b = bits(select(subnormal, v * 0x1p23f, v));
    const Floats m1 = floats((b & 0x007FFFFF) | 0x3F800000);   // [1, 2)
    const Mask high = m1 > 0x1.6a09e6p+0f;                      // sqrt 2
    // b >> 23 is the biased exponent (the sign bit is clear); a true mask is -1.
    const Ints e = (b >> 23) - select(subnormal, splat(150), splat(127)) - high;
    const Floats r = __builtin_convertvector(e, Floats) + log2Mantissa(select(high, m1 * 0.5f, m1));
    return select(v == 0.0f, splat(-INFINITY), select(v == INFINITY, splat(INFINITY), select(isNumber(v), r, x)));
}

// The product with the VM's rule that zero times anything (inf, NaN) is zero.
GLOW_LANE Floats powLanes(Floats x, Floats y) { return exp2Lanes(packs::mul(y, log2Lanes(x))); }

// Beyond this the quadrant count needs more than 15 bits and the reduction below loses its
// exactness; those lanes (and inf, NaN) are redone after the loop.
constexpr float kSinCosLimit = 32768.0f;

// pi/2 in three parts (Cody-Waite): the first of 8 significant bits and the second of 9, so
// q * part is exact for q < 2^15 and the first two subtractions are exact.
constexpr float kPiOver2Hi = 0x1.92p+0f, kPiOver2Mid = 0x1.fbp-12f, kPiOver2Lo = 0x1.5110b4p-22f;
constexpr float kTwoOverPi = 0x1.45f306p-1f;

// Polynomials on |r| <= 0.786 (pi/4 and a little more where q rounds the other way): the
// series of sin to r^13 folded into degree 7 and that of cos to r^14 into degree 8 through
// Chebyshev polynomials (errors below 2.2e-8 and 4e-9). Terms taken in pairs (powers of r^2
// and r^4 side by side) rather than one long chain, so fewer steps wait on each other.
GLOW_LANE Floats sinReduced(Floats r, Floats r2, Floats r4) {
    constexpr float s3 = -0x1.55552cp-3f, s5 = 0x1.110258p-7f, s7 = -0x1.982308p-13f;
    const Floats s = r + (r * r2) * ((s3 + r2 * s5) + r4 * s7);
    return select(r == 0.0f, r, s);   // sin -0 = -0 (the sum above gives +0)
}
GLOW_LANE Floats cosReduced(Floats r2, Floats r4) {
    constexpr float c4 = 0x1.55553ap-5f, c6 = -0x1.6c077ap-10f, c8 = 0x1.990408p-16f;
    return (1.0f - 0.5f * r2) + r4 * ((c4 + r2 * c6) + r4 * c8);
}

struct CosSin {
    Floats cos, sin;
};

// x less the nearest multiple q of pi/2; q mod 4 picks the series and the signs:
// quadrant 0: (cos, sin) = (c, s); 1: (-s, c); 2: (-c, -s); 3: (s, -c).
GLOW_LANE CosSin sinCosLanes(Floats x, Mask inRange) {
    const Floats v = select(inRange, x, Floats{});
    const Floats sum = v * kTwoOverPi + kRoundMagic;
    const Floats q = sum - kRoundMagic;
    const Ints quadrant = bits(sum);
    const Floats r = ((v - q * kPiOver2Hi) - q * kPiOver2Mid) - q * kPiOver2Lo;
    const Floats r2 = r * r, r4 = r2 * r2;
    const Floats s = sinReduced(r, r2, r4), c = cosReduced(r2, r4);
    const Mask odd = (quadrant & 1) != 0;
    const Floats cosR = select(odd, s, c), sinR = select(odd, c, s);
    return {select(((quadrant + 1) & 2) != 0, flipSign(cosR), cosR), select((quadrant & 2) != 0, flipSign(sinR), sinR)};
}

// The lanes the reduction cannot take, after the loop; the same calls in both builds.
[[gnu::noinline]] void sinCosFarLanes(const float* x, float* cosOut, float* sinOut, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) <= kSinCosLimit)) {
            cosOut[i] = std::cos(x[i]);
            sinOut[i] = std::sin(x[i]);
        }
}

// Whole chunks of eight lanes; a last partial chunk goes through a padded copy.
template <unsigned Inputs, unsigned Outputs, typename Op>
GLOW_LANE void chunks(const float* const (&in)[Inputs], float* const (&out)[Outputs], unsigned n, Op op) {
    unsigned i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        Floats x[Inputs], y[Outputs];
        for (unsigned k = 0; k < Inputs; ++k) x[k] = packs::load<Floats>(in[k] + i);
        op(x, y);
        for (unsigned k = 0; k < Outputs; ++k) packs::store(out[k] + i, y[k]);
    }
    if (i == n) return;
    float pad[Inputs][kChunk] = {}, result[Outputs][kChunk];
    Floats x[Inputs], y[Outputs];
    for (unsigned k = 0; k < Inputs; ++k) {
        std::memcpy(pad[k], in[k] + i, (n - i) * sizeof(float));
        x[k] = packs::load<Floats>(pad[k]);
    }
    op(x, y);
    for (unsigned k = 0; k < Outputs; ++k) {
        packs::store(result[k], y[k]);
        std::memcpy(out[k] + i, result[k], (n - i) * sizeof(float));
    }
}

// The loops, one body for both builds.
GLOW_LANE void sinCosLoop(const float* x, float* cosOut, float* sinOut, unsigned n) {
    Mask outOfRange{};
    chunks<1, 2>({x}, {cosOut, sinOut}, n, [&](const Floats (&a)[1], Floats (&r)[2]) {
        const Mask inRange = packs::abs(a[0]) <= kSinCosLimit;
        outOfRange |= ~inRange;
        const CosSin cs = sinCosLanes(a[0], inRange);
        r[0] = cs.cos;
        r[1] = cs.sin;
    });
    uint64_t words[sizeof outOfRange / sizeof(uint64_t)];
    std::memcpy(words, &outOfRange, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) sinCosFarLanes(x, cosOut, sinOut, n);
}
GLOW_LANE void exp2Loop(const float* x, float* out, unsigned n) {
    chunks<1, 1>({x}, {out}, n, [](const Floats (&a)[1], Floats (&r)[1]) { r[0] = exp2Lanes(a[0]); });
}
GLOW_LANE void log2Loop(const float* x, float* out, unsigned n) {
    chunks<1, 1>({x}, {out}, n, [](const Floats (&a)[1], Floats (&r)[1]) { r[0] = log2Lanes(a[0]); });
}
GLOW_LANE void powLoop(const float* x, const float* y, float* out, unsigned n) {
    chunks<2, 1>({x, y}, {out}, n, [](const Floats (&a)[2], Floats (&r)[1]) { r[0] = powLanes(a[0], a[1]); });
}
GLOW_LANE void litPowerLoop(const float* nDotL, const float* nDotH, const float* power, float* out, unsigned n) {
    constexpr float kMaxPower = 127.9961f;
    chunks<3, 1>({nDotL, nDotH, power}, {out}, n, [](const Floats (&a)[3], Floats (&r)[1]) {
        const Floats p = select(a[2] < -kMaxPower, splat(-kMaxPower), select(a[2] > kMaxPower, splat(kMaxPower), a[2]));
        r[0] = select((a[0] > 0.0f) & (a[1] > 0.0f), powLanes(a[1], p), Floats{});
    });
}

namespace portable {
void sincos(const float* x, float* c, float* s, unsigned n) { sinCosLoop(x, c, s, n); }
void exp2(const float* x, float* out, unsigned n) { exp2Loop(x, out, n); }
void log2abs(const float* x, float* out, unsigned n) { log2Loop(x, out, n); }
void pow(const float* x, const float* y, float* out, unsigned n) { powLoop(x, y, out, n); }
void litPower(const float* l, const float* h, const float* p, float* out, unsigned n) { litPowerLoop(l, h, p, out, n); }
}  // namespace portable

#if defined(__x86_64__) && defined(__GNUC__)
namespace wide {
#define GLOW_WIDE [[gnu::target("avx2")]]
GLOW_WIDE void sincos(const float* x, float* c, float* s, unsigned n) { sinCosLoop(x, c, s, n); }
GLOW_WIDE void exp2(const float* x, float* out, unsigned n) { exp2Loop(x, out, n); }
GLOW_WIDE void log2abs(const float* x, float* out, unsigned n) { log2Loop(x, out, n); }
GLOW_WIDE void pow(const float* x, const float* y, float* out, unsigned n) { powLoop(x, y, out, n); }
GLOW_WIDE void litPower(const float* l, const float* h, const float* p, float* out, unsigned n) {
    litPowerLoop(l, h, p, out, n);
}
#undef GLOW_WIDE
}  // namespace wide
constexpr Build kWide{wide::sincos, wide::exp2, wide::log2abs, wide::pow, wide::litPower};
#endif

constexpr Build kPortable{portable::sincos, portable::exp2, portable::log2abs, portable::pow, portable::litPower};

const Build& chooseBuild() {
    const Build* wide = wideBuild();
    return wide ? *wide : kPortable;
}

// Chosen once at start-up, not behind a guard on every call: the native code calls these
// for every eight lanes.
const Build& kActive = chooseBuild();


}  // namespace

const Build& portableBuild() { return kPortable; }

const Build* wideBuild() {
#if defined(__x86_64__) && defined(__GNUC__)
    return wideVectorsSupported() ? &kWide : nullptr;
#else
    return nullptr;
#endif
}

void sincos(const float* x, float* cosOut, float* sinOut, unsigned n) { kActive.sincos(x, cosOut, sinOut, n); }
void exp2(const float* x, float* out, unsigned n) { kActive.exp2(x, out, n); }
void log2abs(const float* x, float* out, unsigned n) { kActive.log2abs(x, out, n); }
void pow(const float* x, const float* y, float* out, unsigned n) { kActive.pow(x, y, out, n); }
void litPower(const float* nDotL, const float* nDotH, const float* power, float* out, unsigned n) {
    kActive.litPower(nDotL, nDotH, power, out, n);
}

}  // namespace glow::d3d9::shader::transcendentals
