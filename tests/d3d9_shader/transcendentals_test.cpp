// The batch library functions: special values by hand, then dense sweeps against the C
// library in doubles, counting the error in units in the last place of the float result.
#include "d3d9/shader/vm/transcendentals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

namespace tr = glow::d3d9::shader::transcendentals;

constexpr float kInf = INFINITY;
const float kNan = std::nanf("");

// The largest error any routine may show, in ulp of the correctly rounded result.
constexpr double kMaxUlp = 1.0;

// Same value, or both NaN; zeros compared with their sign.
bool sameValue(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Error of `got` against the exact value `exact`, in ulp of the float at |exact|
// (subnormal spacing below the normal range); infinities must match exactly.
double ulpError(float got, double exact) {
    if (std::isnan(exact)) return std::isnan(got) ? 0.0 : INFINITY;
    if (std::fabs(exact) > FLT_MAX) {
        const float rounded = float(exact);
        if (std::isinf(rounded)) return got == rounded ? 0.0 : INFINITY;
    }
    if (std::isinf(got) || std::isnan(got)) return INFINITY;
    const double magnitude = std::fabs(exact);
    const double spacing = magnitude < FLT_MIN ? std::ldexp(1.0, -149) : std::ldexp(1.0, std::ilogb(magnitude) - 23);
    return std::fabs(double(got) - exact) / spacing;
}

// n lanes rounded up to whole batches, the padding lanes 1.
std::vector<float> padded(std::vector<float> v) {
    v.resize((v.size() + tr::kBatch - 1) / tr::kBatch * tr::kBatch, 1.0f);
    return v;
}

std::vector<float> run(void (*f)(const float*, float*, unsigned), const std::vector<float>& x) {
    const std::vector<float> in = padded(x);
    std::vector<float> out(in.size());
    f(in.data(), out.data(), unsigned(in.size()));
    out.resize(x.size());
    return out;
}

std::vector<float> runPow(const std::vector<float>& x, const std::vector<float>& y) {
    const std::vector<float> a = padded(x), b = padded(y);
    std::vector<float> out(a.size());
    tr::pow(a.data(), b.data(), out.data(), unsigned(a.size()));
    out.resize(x.size());
    return out;
}

struct SinCos {
    std::vector<float> cos, sin;
};
SinCos runSinCos(const std::vector<float>& x) {
    const std::vector<float> in = padded(x);
    SinCos r{std::vector<float>(in.size()), std::vector<float>(in.size())};
    tr::sincos(in.data(), r.cos.data(), r.sin.data(), unsigned(in.size()));
    r.cos.resize(x.size());
    r.sin.resize(x.size());
    return r;
}

struct Special {
    float x, y, expected;
};

TEST(Transcendentals, Exp2SpecialValues) {
    const Special cases[] = {
        {0.0f, 0, 1.0f},       {-0.0f, 0, 1.0f},          {1.0f, 0, 2.0f},
        {-1.0f, 0, 0.5f},      {10.0f, 0, 1024.0f},       {127.0f, 0, 0x1p127f},
        {-126.0f, 0, 0x1p-126f}, {-149.0f, 0, 0x1p-149f}, // smallest subnormal
        {-150.0f, 0, 0.0f},    // exactly half the smallest subnormal: ties to even
        {-149.5f, 0, 0x1p-149f}, {128.0f, 0, kInf},       {1000.0f, 0, kInf},
        {-1000.0f, 0, 0.0f},   {kInf, 0, kInf},           {-kInf, 0, 0.0f},
        {kNan, 0, kNan},       {0.5f, 0, float(M_SQRT2)},
    };
    for (const Special& c : cases) {
        const float got = run(tr::exp2, {c.x})[0];
        EXPECT_TRUE(sameValue(got, c.expected)) << "exp2(" << c.x << ") = " << got;
    }
}

TEST(Transcendentals, Log2SpecialValues) {
    const Special cases[] = {
        {0.0f, 0, -kInf},   {-0.0f, 0, -kInf},  {1.0f, 0, 0.0f},         {-1.0f, 0, 0.0f},
        {2.0f, 0, 1.0f},    {0.5f, 0, -1.0f},   {-8.0f, 0, 3.0f},        {0x1p-149f, 0, -149.0f},
        {0x1p-126f, 0, -126.0f}, {0x1p-140f, 0, -140.0f}, {FLT_MAX, 0, 128.0f},   // 128 - 8.6e-8, rounded
        {kInf, 0, kInf},    {-kInf, 0, kInf},   {kNan, 0, kNan},         {1024.0f, 0, 10.0f},
    };
    for (const Special& c : cases) {
        const float got = run(tr::log2abs, {c.x})[0];
        EXPECT_TRUE(sameValue(got, c.expected)) << "log2|" << c.x << "| = " << got;
    }
}

TEST(Transcendentals, PowSpecialValues) {
    const Special cases[] = {
        {0.0f, 0.0f, 1.0f},   {0.0f, 2.0f, 0.0f},   {0.0f, -1.0f, kInf}, {-2.0f, 2.0f, 4.0f},
        {-2.0f, 3.0f, 8.0f},  // |x|: no sign from odd powers
        {1.0f, kInf, 1.0f},   {1.0f, kNan, 1.0f},   {kInf, 0.0f, 1.0f},  {kNan, 0.0f, 1.0f},
        {2.0f, 10.0f, 1024.0f}, {4.0f, -0.5f, 0.5f}, {kInf, 1.0f, kInf}, {kInf, -1.0f, 0.0f},
        {2.0f, 128.0f, kInf}, {2.0f, -149.0f, 0x1p-149f}, {0.5f, kInf, 0.0f}, {3.0f, 4.0f, 81.0f},
        {kNan, 1.0f, kNan},   {2.0f, kNan, kNan},
    };
    for (const Special& c : cases) {
        const float got = runPow({c.x}, {c.y})[0];
        EXPECT_TRUE(sameValue(got, c.expected)) << "pow(" << c.x << ", " << c.y << ") = " << got;
    }
}

TEST(Transcendentals, SinCosSpecialValues) {
    const float x[] = {0.0f, -0.0f, kInf, -kInf, kNan};
    const float expectedCos[] = {1.0f, 1.0f, kNan, kNan, kNan};
    const float expectedSin[] = {0.0f, -0.0f, kNan, kNan, kNan};
    const SinCos r = runSinCos({std::begin(x), std::end(x)});
    for (unsigned i = 0; i < std::size(x); ++i) {
        EXPECT_TRUE(sameValue(r.cos[i], expectedCos[i])) << "cos(" << x[i] << ") = " << r.cos[i];
        EXPECT_TRUE(sameValue(r.sin[i], expectedSin[i])) << "sin(" << x[i] << ") = " << r.sin[i];
    }
}

TEST(Transcendentals, LitSpecularClampsThePowerAndNeedsBothDotProductsPositive) {
    struct Case {
        float nDotL, nDotH, power, expected;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 2.0f, 0.25f},  {0.0f, 0.5f, 2.0f, 0.0f},   {1.0f, -0.5f, 2.0f, 0.0f},
        {1.0f, 0.0f, 2.0f, 0.0f},   {1.0f, 0.5f, 0.0f, 1.0f},   {kNan, 0.5f, 2.0f, 0.0f},
        {1.0f, 0.5f, 200.0f, float(std::pow(0.5, double(127.9961f)))},
        {1.0f, 0.5f, -200.0f, float(std::pow(0.5, -double(127.9961f)))},
    };
    std::vector<float> l, h, p;
    for (const Case& c : cases) l.push_back(c.nDotL), h.push_back(c.nDotH), p.push_back(c.power);
    l = padded(l), h = padded(h), p = padded(p);
    std::vector<float> out(l.size());
    tr::litSpecular(l.data(), h.data(), p.data(), out.data(), unsigned(l.size()));
    for (unsigned i = 0; i < std::size(cases); ++i)
        EXPECT_LE(ulpError(out[i], cases[i].expected), kMaxUlp)
            << "lit(" << cases[i].nDotL << ", " << cases[i].nDotH << ", " << cases[i].power << ") = " << out[i];
}

// Every `stride`-th float from `from` to `to` (both positive, bit order), and its negation.
std::vector<float> sweep(float from, float to, uint32_t stride) {
    std::vector<float> v;
    for (uint32_t b = std::bit_cast<uint32_t>(from); b <= std::bit_cast<uint32_t>(to); b += stride) {
        v.push_back(std::bit_cast<float>(b));
        v.push_back(-std::bit_cast<float>(b));
    }
    return v;
}

// The worst error over the inputs, with the input that shows it.
struct Worst {
    double ulp = 0;
    float x = 0, y = 0;
};
void account(Worst& w, double ulp, float x, float y = 0) {
    if (!(ulp <= w.ulp)) w = {ulp, x, y};
}

TEST(Transcendentals, Exp2SweepWithinTheBound) {
    const std::vector<float> x = sweep(0x1p-30f, 160.0f, 97);   // all exponents, both signs
    const std::vector<float> got = run(tr::exp2, x);
    Worst w;
    for (size_t i = 0; i < x.size(); ++i) account(w, ulpError(got[i], std::exp2(double(x[i]))), x[i]);
    EXPECT_LE(w.ulp, kMaxUlp) << w.ulp << " ulp, worst at exp2(" << w.x << ")";
}

TEST(Transcendentals, Log2SweepWithinTheBound) {
    const std::vector<float> x = sweep(0x1p-149f, FLT_MAX, 331);   // every float exponent
    std::vector<float> near1 = sweep(0.75f, 1.5f, 7);   // where the result is smallest
    const std::vector<float> got = run(tr::log2abs, x), got1 = run(tr::log2abs, near1);
    Worst w;
    for (size_t i = 0; i < x.size(); ++i) account(w, ulpError(got[i], std::log2(std::fabs(double(x[i])))), x[i]);
    for (size_t i = 0; i < near1.size(); ++i)
        account(w, ulpError(got1[i], std::log2(std::fabs(double(near1[i])))), near1[i]);
    EXPECT_LE(w.ulp, kMaxUlp) << w.ulp << " ulp, worst at log2(" << w.x << ")";
}

TEST(Transcendentals, SinCosSweepWithinTheBound) {
    const std::vector<float> x = sweep(0x1p-40f, 1e5f, 73);
    const SinCos got = runSinCos(x);
    Worst worstCos, worstSin;
    for (size_t i = 0; i < x.size(); ++i) {
        account(worstCos, ulpError(got.cos[i], std::cos(double(x[i]))), x[i]);
        account(worstSin, ulpError(got.sin[i], std::sin(double(x[i]))), x[i]);
    }
    EXPECT_LE(worstCos.ulp, kMaxUlp) << worstCos.ulp << " ulp, worst at cos(" << worstCos.x << ")";
    EXPECT_LE(worstSin.ulp, kMaxUlp) << worstSin.ulp << " ulp, worst at sin(" << worstSin.x << ")";
}

TEST(Transcendentals, SinCosBeyondTheReductionTakeTheCLibrary) {
    const std::vector<float> x = {1.0001e5f, -3e6f, 1e20f, -FLT_MAX, 123456.7f};
    const SinCos got = runSinCos(x);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_TRUE(sameValue(got.cos[i], std::cos(x[i]))) << "cos(" << x[i] << ")";
        EXPECT_TRUE(sameValue(got.sin[i], std::sin(x[i]))) << "sin(" << x[i] << ")";
    }
}

// Spacing of the floats at |v|.
double spacingAt(float v) { return std::ldexp(1.0, std::max(std::ilogb(std::fabs(v)), -126) - 23); }

// pow rounds log2|x| and y log2|x| to floats before the exponential, as exp(mul(log)) would:
// an error of e in t = y log2|x| is a relative error of e ln 2 in 2^t. So each result may be
// off by 1 ulp plus what half an ulp of the logarithm (times |y|) and of t come to.
TEST(Transcendentals, PowSeededSweepWithinTheRoundedProductsBound) {
    std::mt19937 rng(20270101);
    std::uniform_real_distribution<float> exponentOfX(-40.0f, 40.0f), y(-30.0f, 30.0f), sign(-1.0f, 1.0f);
    std::vector<float> xs, ys;
    for (int i = 0; i < 400000; ++i) {
        xs.push_back(std::copysign(std::exp2(exponentOfX(rng)), sign(rng)));
        ys.push_back(y(rng));
    }
    const std::vector<float> got = runPow(xs, ys);
    Worst w;   // in multiples of the allowed error
    for (size_t i = 0; i < xs.size(); ++i) {
        const double l = std::log2(std::fabs(double(xs[i]))), t = double(ys[i]) * l;
        const double tError = 0.5 * std::fabs(ys[i]) * spacingAt(float(l)) + 0.5 * spacingAt(float(t));
        const double allowed = 1.0 + tError * M_LN2 * 0x1p24;   // an ulp is 2^-24 to 2^-23 of the value
        account(w, ulpError(got[i], std::pow(std::fabs(double(xs[i])), double(ys[i]))) / allowed, xs[i], ys[i]);
    }
    EXPECT_LE(w.ulp, 1.0) << w.ulp << " of the bound, worst at pow(" << w.x << ", " << w.y << ")";
}

// The two builds of every routine (256-bit and portable) and the scalar remainder of a loop
// give the same bits: the same lanes, alone and in a batch, agree.
TEST(Transcendentals, ALaneDoesNotDependOnItsBatch) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-50.0f, 50.0f);
    std::vector<float> x(64);
    for (float& v : x) v = d(rng);
    const std::vector<float> whole = run(tr::exp2, x);
    const SinCos wholeSinCos = runSinCos(x);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_TRUE(sameValue(run(tr::exp2, {x[i]})[0], whole[i]));
        EXPECT_TRUE(sameValue(runSinCos({x[i]}).sin[0], wholeSinCos.sin[i]));
    }
}

}  // namespace
