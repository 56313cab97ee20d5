// The batch library functions: special values worked by hand, sweeps of inputs against the
// C library in doubles, and the same bits from both builds and from any batch size.
#include "d3d9/shader/vm/transcendentals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

namespace tr = glow::d3d9::shader::transcendentals;

constexpr float kInf = INFINITY;
// std::nanf is a library call and not a constant expression, so this is const where kInf can be
// constexpr.
const float kNan = std::nanf("");

// Same value, or both NaN; zeros compared with their sign.
bool sameValue(float a, float b) {
    // A NaN's sign and payload are left out of the comparison, so tests that ask for the same bits
    // still accept differently encoded NaNs. Anything else has to match exactly: 0.0f against
    // -0.0f fails here although == would accept it.
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// |got - exact| in units of the float spacing at |exact| (the subnormal spacing below the
// normal range); infinities and NaN must match.
double ulpError(float got, double exact) {
    // A mismatch is reported as INFINITY so that it fails whatever bound the caller sets.
    if (std::isnan(exact)) return std::isnan(got) ? 0.0 : INFINITY;
    // The test is made after narrowing to float, because an exact value can be finite as a double
    // and still overflow: exp2(160) is an ordinary double, but the right float answer is infinity.
    // The comparison with == also checks the sign of the infinity.
    if (std::isinf(float(exact))) return got == float(exact) ? 0.0 : INFINITY;
    // The exact value is finite by now. Returning the NaN that the arithmetic below would produce
    // would hide the failure, since std::max(worst, NaN) keeps worst.
    if (!std::isfinite(got)) return INFINITY;
    const double magnitude = std::fabs(exact);
    // ilogb gives the binade and a float has 23 fraction bits, so 1.0 has spacing 2^-23 and 1000.0
    // (ilogb 9) has 2^-14. The fixed subnormal spacing also covers an exact zero, for which ilogb
    // has no usable exponent, and it meets the normal formula at FLT_MIN: -126 - 23 = -149.
    const double spacing = magnitude < FLT_MIN ? 0x1p-149 : std::ldexp(1.0, std::ilogb(magnitude) - 23);
    return std::fabs(double(got) - exact) / spacing;
}

// Every step-th float from lo up to hi (both positive, by bit pattern), then their negatives
// when asked.
std::vector<float> sweep(float lo, float hi, uint32_t step, bool negativesToo) {
    std::vector<float> v;
    // Bit patterns of positive floats rise in the same order as their values, so a constant
    // integer step takes about equally many samples from each binade, small or large. Starting at
    // 0x1p-149f means starting at pattern 1. hi itself is included only when the step lands on it.
    for (uint32_t b = std::bit_cast<uint32_t>(lo); b <= std::bit_cast<uint32_t>(hi); b += step)
        v.push_back(std::bit_cast<float>(b));
    // The count n is fixed before the loop because the vector grows while it is read. The
    // negatives follow as a second block in the same order, so v[n + i] is -v[i].
    if (negativesToo)
        for (size_t i = 0, n = v.size(); i < n; ++i) v.push_back(-v[i]);
    return v;
}

std::vector<float> exp2Of(const std::vector<float>& x, const tr::Build& b = tr::portableBuild()) {
    std::vector<float> out(x.size());
    // The routines take raw pointers and a lane count, so out has to be at its full size before
    // the call.
    b.exp2(x.data(), out.data(), unsigned(x.size()));
    return out;
}
std::vector<float> log2Of(const std::vector<float>& x, const tr::Build& b = tr::portableBuild()) {
    std::vector<float> out(x.size());
    // The routine takes the logarithm of |x|, so -8 gives 3 and not NaN.
    b.log2abs(x.data(), out.data(), unsigned(x.size()));
    return out;
}
std::vector<float> powOf(const std::vector<float>& x, const std::vector<float>& y,
                         const tr::Build& b = tr::portableBuild()) {
    std::vector<float> out(x.size());
    // Only x's length is passed on, so y must hold at least as many values.
    b.pow(x.data(), y.data(), out.data(), unsigned(x.size()));
    return out;
}
std::vector<float> litOf(const std::vector<float>& l, const std::vector<float>& h, const std::vector<float>& p,
                         const tr::Build& b = tr::portableBuild()) {
    std::vector<float> out(l.size());
    b.litPower(l.data(), h.data(), p.data(), out.data(), unsigned(l.size()));
    return out;
}
struct CosSin {
    std::vector<float> cos, sin;
};
CosSin sinCosOf(const std::vector<float>& x, const tr::Build& b = tr::portableBuild()) {
    CosSin r{std::vector<float>(x.size()), std::vector<float>(x.size())};
    // The cosine buffer comes before the sine buffer; swapping them would compile without a
    // complaint, as both are float pointers.
    b.sincos(x.data(), r.cos.data(), r.sin.data(), unsigned(x.size()));
    return r;
}

struct Case {
    float x, expected;
};

// Each case's x through one routine, in one batch; results compared bit for bit.
template <size_t N>
void expectCases(const Case (&cases)[N], std::vector<float> (*routine)(const std::vector<float>&, const tr::Build&),
                 const char* name) {
    std::vector<float> x;
    for (const Case& c : cases) x.push_back(c.x);
    // The build is passed explicitly because default arguments are not part of a function
    // pointer's type, so they are lost when exp2Of or log2Of is called through routine.
    const std::vector<float> got = routine(x, tr::portableBuild());
    for (size_t i = 0; i < N; ++i)
        EXPECT_TRUE(sameValue(got[i], cases[i].expected)) << name << "(" << x[i] << ") = " << got[i];
}

TEST(Transcendentals, Exp2SpecialValues) {
    // The last subnormal step is the delicate part: 2^-149.5 is about 0.71 of the smallest
    // subnormal and rounds up to it, while 2^-150 is exactly half and rounds to zero. At the other
    // end 128 is the first whole power beyond FLT_MAX.
    const Case cases[] = {
        {0.0f, 1.0f},        {-0.0f, 1.0f},        {1.0f, 2.0f},          {-1.0f, 0.5f},
        {10.0f, 1024.0f},    {127.0f, 0x1p127f},   {-126.0f, 0x1p-126f},  {-149.0f, 0x1p-149f},
        {-140.0f, 0x1p-140f},                       // subnormal, exact
        {-150.0f, 0.0f},                            // half the smallest subnormal: ties to even
        {-149.5f, 0x1p-149f}, {128.0f, kInf},       {1000.0f, kInf},       {-1000.0f, 0.0f},
        {kInf, kInf},        {-kInf, 0.0f},        {kNan, kNan},
    };
    expectCases(cases, exp2Of, "exp2");
}

TEST(Transcendentals, Log2SpecialValues) {
    // Both zeros give minus infinity and both infinities give plus infinity, since the sign of x
    // is dropped first. The subnormal inputs are exact powers of two, so their logarithms are
    // whole numbers and can be compared bit for bit.
    const Case cases[] = {
        {0.0f, -kInf},       {-0.0f, -kInf},       {1.0f, 0.0f},          {-1.0f, 0.0f},
        {2.0f, 1.0f},        {0.5f, -1.0f},        {-8.0f, 3.0f},         {1024.0f, 10.0f},
        {0x1p-126f, -126.0f}, {0x1p-140f, -140.0f}, {0x1p-149f, -149.0f},  // subnormals
        {kInf, kInf},        {-kInf, kInf},        {kNan, kNan},
    };
    expectCases(cases, log2Of, "log2abs");
}

TEST(Transcendentals, PowSpecialValuesFollowTheZeroRule) {
    struct Pow {
        float x, y, expected;
    };
    // The result is exp2(y * log2|x|), with the product taken as 0 when either factor is 0. For 4
    // and -0.5 that is 2 * -0.5 = -1, giving 0.5. The zero rule decides 0^0, infinity^0 and
    // 1^infinity, where 0 * infinity would otherwise be NaN, and it makes NaN^0 and 1^NaN equal to
    // 1.
    const Pow cases[] = {
        {0.0f, 0.0f, 1.0f},  {0.0f, 2.0f, 0.0f},   {0.0f, -1.0f, kInf},  {-2.0f, 3.0f, 8.0f},   // |x|
        {1.0f, kInf, 1.0f},  {1.0f, kNan, 1.0f},   {kInf, 0.0f, 1.0f},   {kNan, 0.0f, 1.0f},
        {2.0f, 10.0f, 1024.0f}, {4.0f, -0.5f, 0.5f}, {kInf, 1.0f, kInf},  {kInf, -1.0f, 0.0f},
        {2.0f, 128.0f, kInf}, {0.5f, kInf, 0.0f},  {kNan, 1.0f, kNan},   {2.0f, kNan, kNan},
    };
    std::vector<float> x, y;
    for (const Pow& c : cases) x.push_back(c.x), y.push_back(c.y);
    const std::vector<float> got = powOf(x, y);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE(sameValue(got[i], cases[i].expected)) << "pow(" << x[i] << ", " << y[i] << ") = " << got[i];
}

TEST(Transcendentals, LitPowerClampsThePowerAndNeedsBothDotProductsPositive) {
    struct Lit {
        float nDotL, nDotH, power, expected;
    };
    // A NaN dot product counts as not positive, so it gives 0 and not NaN. In the last two rows
    // the clamp keeps the result finite: log2(2) * 127.9961 and log2(0.5) * -127.9961 are the same
    // product, just below the 128 at which exp2 overflows.
    const Lit cases[] = {
        {1.0f, 0.5f, 2.0f, 0.25f},   {1.0f, 0.5f, 0.0f, 1.0f},   {0.0f, 0.5f, 2.0f, 0.0f},
        {1.0f, 0.0f, 2.0f, 0.0f},    {1.0f, -0.5f, 2.0f, 0.0f},  {kNan, 0.5f, 2.0f, 0.0f},
        {1.0f, 2.0f, 1000.0f, float(std::exp2(double(127.9961f)))},   // clamped to 127.9961
        {1.0f, 0.5f, -1000.0f, float(std::exp2(double(127.9961f)))},
    };
    std::vector<float> l, h, p;
    for (const Lit& c : cases) l.push_back(c.nDotL), h.push_back(c.nDotH), p.push_back(c.power);
    const std::vector<float> got = litOf(l, h, p);
    // The clamped rows are not exact powers of two, so this allows 2 ulp where the other tables
    // demand equal bits.
    for (size_t i = 0; i < l.size(); ++i)
        EXPECT_LE(ulpError(got[i], cases[i].expected), 2.0)
            << "lit(" << l[i] << ", " << h[i] << ", " << p[i] << ") = " << got[i];
}

TEST(Transcendentals, SinCosSpecialValues) {
    // -0.0f checks that sine keeps the sign of zero, 1e-30f that a tiny angle is its own sine, and
    // 1e20f an angle far larger than those in the sweep below. The expected values for 1e20f come
    // from the C library's float overloads and are compared bit for bit.
    const std::vector<float> x = {0.0f, -0.0f, kInf, -kInf, kNan, 1e-30f, 1e20f};
    const std::vector<float> cos = {1.0f, 1.0f, kNan, kNan, kNan, 1.0f, std::cos(1e20f)};
    const std::vector<float> sin = {0.0f, -0.0f, kNan, kNan, kNan, 1e-30f, std::sin(1e20f)};
    const CosSin got = sinCosOf(x);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_TRUE(sameValue(got.cos[i], cos[i])) << "cos(" << x[i] << ") = " << got.cos[i];
        EXPECT_TRUE(sameValue(got.sin[i], sin[i])) << "sin(" << x[i] << ") = " << got.sin[i];
    }
}

// The bounds: exp2 2 ulp, log2 3 ulp over every 97th float of their ranges.
TEST(Transcendentals, Exp2AndLog2AreWithinAFewUlp) {
    // Going to 160 on both sides passes the overflow at 128 and the underflow below -149, so
    // infinite, subnormal and zero results are measured too.
    const std::vector<float> ex = sweep(0x1p-40f, 160.0f, 97, true);
    const std::vector<float> e = exp2Of(ex);
    double worstExp = 0;
    for (size_t i = 0; i < ex.size(); ++i) worstExp = std::max(worstExp, ulpError(e[i], std::exp2(double(ex[i]))));
    EXPECT_LE(worstExp, 2.0);

    // The range covers the positive floats from the smallest subnormal up, including the
    // neighbourhood of 1, where the logarithm is close to 0 and an ulp is correspondingly small.
    const std::vector<float> lx = sweep(0x1p-149f, FLT_MAX, 997, false);
    const std::vector<float> l = log2Of(lx);
    double worstLog = 0;
    for (size_t i = 0; i < lx.size(); ++i) worstLog = std::max(worstLog, ulpError(l[i], std::log2(double(lx[i]))));
    EXPECT_LE(worstLog, 3.0);
}

// Absolute error at most 2^-22 over |x| <= 1e4; within 2 ulp where no reduction happens.
TEST(Transcendentals, SinCosAreCloseOverTheirRange) {
    const std::vector<float> x = sweep(0x1p-30f, 1e4f, 41, true);
    const CosSin got = sinCosOf(x);
    double worstAbsolute = 0, worstUlp = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double c = std::cos(double(x[i])), s = std::sin(double(x[i]));
        // Away from the origin the bound is absolute because sine and cosine cross zero there:
        // near pi/2 the cosine is tiny, and a small absolute error would be a great many ulp.
        worstAbsolute = std::max({worstAbsolute, std::fabs(got.cos[i] - c), std::fabs(got.sin[i] - s)});
        if (std::fabs(x[i]) <= std::numbers::pi / 4)
            worstUlp = std::max({worstUlp, ulpError(got.cos[i], c), ulpError(got.sin[i], s)});
    }
    EXPECT_LE(worstAbsolute, 0x1p-22);
    EXPECT_LE(worstUlp, 2.0);
}

// pow is its three steps, the product rounded to a float with the zero rule; its error grows
// with the size of that product p: within 2 + 3 |p| ulp.
TEST(Transcendentals, PowIsExp2OfTheRoundedProduct) {
    std::vector<float> x, y;
    // Negative bases are included because pow works on |x|; the reference below takes fabs of the
    // base for the same reason.
    for (float a : sweep(1e-3f, 1e3f, 4099, true))
        for (float b : {-7.5f, -2.0f, -0.5f, 0.0f, 0.3333f, 1.0f, 2.5f, 11.0f}) x.push_back(a), y.push_back(b);
    const std::vector<float> got = powOf(x, y), logs = log2Of(x);
    std::vector<float> products(x.size());
    // Storing the product as a float repeats the rounding inside pow. A product kept in double
    // would feed exp2 a slightly different input, and the bit comparison below would fail.
    for (size_t i = 0; i < x.size(); ++i) products[i] = (y[i] == 0.0f || logs[i] == 0.0f) ? 0.0f : y[i] * logs[i];
    const std::vector<float> steps = exp2Of(products);
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(sameValue(got[i], steps[i])) << "pow(" << x[i] << ", " << y[i] << ")";
        const double exact = std::pow(std::fabs(double(x[i])), double(y[i]));
        if (exact < FLT_MIN || exact > FLT_MAX) continue;
        // An error d in the product p multiplies the result by 2^d, and rounding makes d grow with
        // |p|. For 1000^2.5, p is about 24.9, so about 77 ulp are allowed.
        EXPECT_LE(ulpError(got[i], exact), 2.0 + 3.0 * std::fabs(products[i]))
            << "pow(" << x[i] << ", " << y[i] << ") = " << got[i];
    }
}

// Inputs that reach every path: the sweeps above and the special values, mixed in batches.
std::vector<float> mixedInputs() {
    std::vector<float> v = sweep(0x1p-149f, 1e6f, 12289, true);
    for (float s : {0.0f, -0.0f, kInf, -kInf, kNan, 40000.0f, -1e30f, 128.0f, -150.0f}) v.push_back(s);
    return v;
}

TEST(Transcendentals, BothBuildsGiveTheSameBits) {
    const tr::Build* wide = tr::wideBuild();
    if (!wide) GTEST_SKIP() << "no 256-bit build on this processor";
    const tr::Build& portable = tr::portableBuild();
    const std::vector<float> x = mixedInputs();
    // Reversing x pairs the special values at its end with the smallest floats at its start. The
    // factor 300 pushes many of the powers past the lit clamp, so both sides of it are compared.
    std::vector<float> y(x.rbegin(), x.rend()), z(x.size());
    for (size_t i = 0; i < x.size(); ++i) z[i] = x[(i * 7) % x.size()] * 300.0f;
    // An ASSERT returns from the lambda alone, so a mismatch in one routine is reported once and
    // the remaining routines are still compared.
    auto same = [](const std::vector<float>& a, const std::vector<float>& b, const char* what) {
        for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(sameValue(a[i], b[i])) << what << " lane " << i;
    };
    same(exp2Of(x, portable), exp2Of(x, *wide), "exp2");
    same(log2Of(x, portable), log2Of(x, *wide), "log2");
    same(powOf(x, y, portable), powOf(x, y, *wide), "pow");
    same(litOf(y, x, z, portable), litOf(y, x, z, *wide), "lit");
    const CosSin a = sinCosOf(x, portable), b = sinCosOf(x, *wide);
    same(a.cos, b.cos, "cos");
    same(a.sin, b.sin, "sin");
}

// The interpreter calls 64 lanes at once, the native code 8: a lane's bits do not depend on
// its batch (including a last partial chunk and lanes redone after the loop).
TEST(Transcendentals, BatchSizeDoesNotChangeTheBits) {
    const std::vector<float> x = mixedInputs();
    const CosSin whole = sinCosOf(x);
    const std::vector<float> wholeExp = exp2Of(x), wholeLog = log2Of(x);
    // Steps of 13 start the parts at changing offsets within the 8-lane chunks of the whole run
    // (0, 5, 2, 7, ...), so a value is computed at different lane positions in the two runs. The
    // std::min shortens the part that would pass the end.
    for (size_t i = 0; i < x.size(); i += 13) {
        const std::vector<float> part(x.begin() + i, x.begin() + std::min(x.size(), i + 5));
        const CosSin cs = sinCosOf(part);
        const std::vector<float> e = exp2Of(part), l = log2Of(part);
        for (size_t k = 0; k < part.size(); ++k) {
            ASSERT_TRUE(sameValue(cs.cos[k], whole.cos[i + k])) << "cos(" << part[k] << ")";
            ASSERT_TRUE(sameValue(cs.sin[k], whole.sin[i + k])) << "sin(" << part[k] << ")";
            ASSERT_TRUE(sameValue(e[k], wholeExp[i + k])) << "exp2(" << part[k] << ")";
            ASSERT_TRUE(sameValue(l[k], wholeLog[i + k])) << "log2(" << part[k] << ")";
        }
    }
}

}  // namespace
