// The reference evaluator. Values are computed in double; `err` bounds the distance of a
// 32-bit float computation of the same expression from that value, grown by each operation
// from its inputs' bounds and its own rounding or documented precision.
#include "evaluator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace glow::differential {

namespace {

// Runs a program tree once per pixel and reports, for each output lane, a value, a tolerance and
// whether it may be compared. evaluate loops over the target and calls pixel, which sets up a
// Frame holding uv, lets run and exec carry out the statements, then evaluates the result
// expression in that same Frame. eval turns expressions into Values through the arithmetic
// helpers. A lane that cannot be pinned down turns unsure and spreads that through later
// arithmetic unless an exact zero cancels it, while an undecidable branch test marks the whole
// pixel ambiguous instead.
constexpr double kUlp = 1.0 / (1 << 23);  // relative rounding of one float operation, generously
constexpr double kHuge = 1e7;             // past this a value is left out: overflow is not the point
constexpr double kLoose = 1e-3;           // a bound looser than this (relative) proves nothing

// Infinities are kept only exact (err 0): rcp(0), rsq(0) and log(0) make them, and zero
// times one is zero.
struct Value {
    double v = 0;
    double err = 0;
    bool unsure = false;  // too close to a discontinuity, or unset: not compared
    // Needs err 0 as well: x - x of an inexact x has v 0 but a nonzero bound, and must not cancel
    // an unsure or infinite factor.
    bool exactZero() const { return !unsure && v == 0 && err == 0; }
    bool infinite() const { return !unsure && std::isinf(v); }
};
using Vec = std::vector<Value>;

// The 0 is only a filler, so test the flag before using v.
Value unsure() { return Value{0, 0, true}; }

// `ops` counts the float roundings of the operation. A product of 8 from exact inputs gets 8 *
// 2^-23, about 9.5e-7, on top of the inherited bound.
Value rounded(double v, double err, double ops = 1)
{
    Value r{v, err + ops * kUlp * std::fabs(v), false};
    // The limit is relative with a floor: 0.001 around zero, 0.1 at v = 99. An infinite v ends up
    // unsure here, so wanted infinities are made by infinity() and never passed through rounded.
    if (!std::isfinite(v) || std::fabs(v) > kHuge || r.err > kLoose * (1 + std::fabs(v))) r.unsure = true;
    return r;
}

bool anyUnsure(std::initializer_list<Value> values)
{
    for (const Value& x : values)
        if (x.unsure) return true;
    return false;
}

Value infinity(double sign) { return Value{sign < 0 ? -INFINITY : INFINITY, 0, false}; }

Value add(Value a, Value b)
{
    if (anyUnsure({a, b})) return unsure();
    // Handled before rounded, which would turn any infinite sum unsure.
    if (a.infinite() || b.infinite()) {
        const double s = a.v + b.v;  // NaN for inf - inf
        return std::isnan(s) ? unsure() : infinity(s);
    }
    return rounded(a.v + b.v, a.err + b.err);
}

// Nonzero beyond its bound: its sign times infinity is decided.
bool clearlyNonzero(Value a) { return !a.unsure && std::fabs(a.v) > 2 * a.err; }
Value neg(Value a) { return Value{-a.v, a.err, a.unsure}; }
Value sub(Value a, Value b) { return add(a, neg(b)); }

// Zero times anything is zero, even an unsure or infinite factor.
Value mul(Value a, Value b)
{
    // Has to come before the unsure test, or an exact zero could no longer cancel an unsure
    // factor.
    if (a.exactZero() || b.exactZero()) return Value{};
    if (anyUnsure({a, b})) return unsure();
    // The sign of the product is only known when neither factor can cross zero within its bound.
    if (a.infinite() || b.infinite()) return clearlyNonzero(a) && clearlyNonzero(b) ? infinity(a.v * b.v) : unsure();
    // Product rule plus the second-order term: 2 (bound 1e-4) times 3 (bound 2e-4) gives 4e-4 +
    // 3e-4 + 2e-8, and rounded adds the one rounding.
    return rounded(a.v * b.v, std::fabs(a.v) * b.err + std::fabs(b.v) * a.err + a.err * b.err);
}

// a / b runs as a * rcp(b); a denominator near zero is left out.
Value div(Value a, Value b)
{
    if (a.exactZero() && !b.unsure) return Value{};  // 0 * rcp(b) = 0, even 0 * rcp(0)
    // The reciprocal of zero is positive, so the sign comes from the numerator alone: -3 / 0 is
    // -infinity.
    if (b.exactZero()) return clearlyNonzero(a) ? infinity(a.v) : unsure();  // rcp(0) = +infinity
    if (b.infinite() && !a.infinite() && !a.unsure) return Value{};
    if (a.infinite() && !b.infinite() && clearlyNonzero(b)) return infinity(a.v * b.v);
    // Infinity over infinity passes this test, but its quotient is NaN and rounded makes that
    // unsure. The 1% limit on the denominator's bound is what lets the factor 1.02 below cover the
    // curvature of 1 / b.
    if (anyUnsure({a, b}) || std::fabs(b.v) < 1e-3 || b.err > 0.01 * std::fabs(b.v)) return unsure();
    const double q = a.v / b.v;
    // For 6 / 3 with a bound of 3e-4 on the 3, the second term is 2 * 3e-4 / 3 * 1.02 = 2.04e-4.
    // Two roundings: the reciprocal and the product.
    return rounded(q, a.err / std::fabs(b.v) + std::fabs(q) * b.err / std::fabs(b.v) * 1.02, 2);
}

// Whether a > b, a >= b, ... can be decided: the two must be further apart than their bounds.
bool decidable(Value a, Value b)
{
    if (anyUnsure({a, b})) return false;
    if (a.err == 0 && b.err == 0) return true;  // both exact: the float compare sees the same values
    // The margin below would be infinite with an infinite operand, and no distance exceeds that,
    // so the values are compared directly.
    if (a.infinite() || b.infinite()) return a.v != b.v;
    // For 1 and 1.00001, each with bound 1e-7, the margin is 4e-7 + 9.5e-7 + 1e-6, about 2.4e-6.
    // The gap of 1e-5 exceeds it, so the comparison is decided.
    const double margin = 2 * (a.err + b.err) + 4 * kUlp * (std::fabs(a.v) + std::fabs(b.v)) + 1e-6;
    return std::fabs(a.v - b.v) > margin;
}

bool holds(Compare c, double a, double b)
{
    switch (c) {
    case Compare::Less: return a < b;
    case Compare::LessEqual: return a <= b;
    case Compare::Greater: return a > b;
    case Compare::GreaterEqual: return a >= b;
    case Compare::Equal: return a == b;
    case Compare::NotEqual: return a != b;
    }
    return false;
}

// A step function of x at `edge`: exact on either side, unknown at the edge.
Value stepAt(Value edge, Value x)
{
    // Two exact equal values are decidable, so step(0.5, 0.5) gives 1 through the >= below.
    if (!decidable(edge, x)) return unsure();
    return Value{x.v >= edge.v ? 1.0 : 0.0, 0, false};
}

// Distance of x from the nearest integer, against its bound: floor, ceil and frac jump there.
bool nearInteger(Value x) { return std::fabs(x.v - std::round(x.v)) <= 2 * x.err + 4 * kUlp * std::fabs(x.v) + 1e-6; }

// The special cases: rsq(0) = +inf, log(0) = -inf, exp(-inf) = 0, sqrt(0) = 0.
Value special(const std::string& f, Value x)
{
    // unary comes here only with an infinite x, or with an exact zero for rsqrt, log and log2, so
    // saturate and sign need to look at nothing but the sign.
    if (f == "abs") return Value{std::fabs(x.v), 0, false};
    if (f == "saturate") return Value{x.v > 0 ? 1.0 : 0.0, 0, false};
    if (f == "sign") return Value{x.v > 0 ? 1.0 : -1.0, 0, false};
    if (f == "rcp") return div(Value{1, 0, false}, x);
    if (x.exactZero()) {
        if (f == "rsqrt") return infinity(1);
        if (f == "log" || f == "log2") return infinity(-1);
    }
    if (x.infinite()) {
        if (f == "exp" || f == "exp2") return x.v < 0 ? Value{} : infinity(1);
        if (f == "log" || f == "log2") return x.v > 0 ? infinity(1) : unsure();
        if (f == "rsqrt") return Value{};
    }
    // Functions without a rule above, such as frac, sin or sqrt of infinity, end as unsure.
    return unsure();
}

Value unary(const std::string& f, Value x)
{
    if (x.unsure) return unsure();
    // Sent off before the domain checks further down, which would reject zero as too small and
    // lose its defined infinite result.
    if (x.infinite() || (x.exactZero() && (f == "rsqrt" || f == "log" || f == "log2"))) return special(f, x);
    const double a = std::fabs(x.v);
    if (f == "abs") return Value{a, x.err, false};
    // Clamping never moves two values further apart, so the input's bound still holds. It is kept
    // even when the value is cut: 5 with bound 0.01 becomes 1 with bound 0.01.
    if (f == "saturate") return Value{std::clamp(x.v, 0.0, 1.0), x.err, false};
    // Away from an integer the floor is the same over the whole bound, so frac only shifts x and
    // keeps its bound.
    if (f == "frac") return nearInteger(x) ? unsure() : rounded(x.v - std::floor(x.v), x.err, 2);
    if (f == "floor") return nearInteger(x) ? unsure() : Value{std::floor(x.v), 0, false};
    if (f == "ceil") return nearInteger(x) ? unsure() : Value{std::ceil(x.v), 0, false};
    // Zero gives 0 only when exact; an inexact value within the margin of zero could have either
    // sign and is unsure.
    if (f == "sign") return stepAt(Value{}, x).unsure || x.v == 0 ? (x.exactZero() ? Value{} : unsure())
                                                                   : Value{x.v > 0 ? 1.0 : -1.0, 0, false};
    // Square roots and logarithms only well inside their domain.
    if (f == "sqrt") {
        if (x.exactZero()) return Value{};
        if (x.v < 1e-4 || x.err > 0.1 * x.v) return unsure();
        const double r = std::sqrt(x.v);
        // The slope of sqrt is 1 / (2r). It steepens towards zero, and 1.1 covers that over the
        // 10% bound allowed above. At x = 4 with bound 0.001 this passes on 2.75e-4.
        return rounded(r, x.err / (2 * r) * 1.1, 3);
    }
    if (f == "rsqrt") {
        if (x.v < 1e-3 || x.err > 0.1 * x.v) return unsure();
        const double r = 1 / std::sqrt(x.v);
        // The slope is r / (2x). At 0.9x it is about 1.17 times as steep, which the factor 1.2
        // covers.
        return rounded(r, 0.5 * r / x.v * x.err * 1.2, 3);
    }
    if (f == "rcp") return div(Value{1, 0, false}, x);
    if (f == "exp" || f == "exp2") {
        // exp runs as exp2(x * log2(e)); the relative error of the result is that of the
        // exponent times ln 2.
        const bool natural = f == "exp";
        const double r = natural ? std::exp(x.v) : std::exp2(x.v);
        // This is a relative error; multiplying by r makes it absolute. exp2(3) with bound 1e-5
        // gives 0.693 * 1.04e-5 * 8, about 5.7e-5, before the four roundings.
        const double exponentErr = natural ? x.err + 2 * kUlp * a : std::log(2.0) * (x.err + kUlp * a);
        return rounded(r, r * exponentErr, 4);
    }
    if (f == "log" || f == "log2") {
        if (x.v < 1e-3 || x.err > 0.1 * x.v) return unsure();
        const double scale = f == "log" ? 1.0 : 1 / std::log(2.0);
        const double r = f == "log" ? std::log(x.v) : std::log2(x.v);
        // The flat 4 * kUlp matters near x = 1, where the logarithm is close to 0 and a bound
        // relative to the result would vanish.
        return rounded(r, scale * x.err / x.v * 1.1 + 4 * kUlp, 2);
    }
    if (f == "sin" || f == "cos") {
        // Reduced to one period with frac first: the reduction's rounding grows with |x|.
        const double r = f == "sin" ? std::sin(x.v) : std::cos(x.v);
        // Sine and cosine never have a slope above 1, so x.err carries over unscaled; ops is 0
        // because the rounding is already in the sum. At |x| = 100 it adds about 1e-4, and past
        // roughly 2100 even a result of 1 is too loose to keep.
        return rounded(r, x.err + 8 * kUlp * (a + 4) + 1e-6, 0);
    }
    return unsure();
}

Value powOf(Value x, Value y)
{
    if (anyUnsure({x, y})) return unsure();
    // pow(|x|, y) = exp2(y * log2|x|), so pow(0, 0) = 1 and pow(0, y > 0) = 0.
    if (x.exactZero()) {
        if (y.exactZero()) return Value{1, 0, false};
        // Zero to a negative power, or to an exponent whose sign is within its margin, is left
        // out.
        return y.v > 0 && decidable(y, Value{}) ? Value{} : unsure();
    }
    // The value is used as it stands, without taking |x|, so a negative base is unsure.
    if (x.v < 1e-3 || x.err > 0.1 * x.v) return unsure();
    const double l = std::log2(x.v);
    const double r = std::exp2(y.v * l);
    const double logErr = x.err / (x.v * std::log(2.0)) + 2 * kUlp * std::fabs(l) + 1e-7;
    // Product rule for y * log2(x). For 4 to the power 2, both exact, logErr is about 5.8e-7 and
    // this comes to 2.1e-6; times ln 2 and the result 16 that gives about 2.4e-5.
    const double exponentErr = std::fabs(y.v) * logErr + std::fabs(l) * y.err + 2 * kUlp * std::fabs(y.v * l);
    return rounded(r, r * std::log(2.0) * exponentErr * 1.01, 4);
}

Value minOf(Value a, Value b)
{
    if (anyUnsure({a, b})) return unsure();
    // The smaller of two shifted values moves no further than the larger shift, even if the other
    // operand wins, so no decidable test is needed. An infinite operand can drop out here, leaving
    // a finite value.
    return Value{std::min(a.v, b.v), std::max(a.err, b.err), false};
}
Value maxOf(Value a, Value b) { return neg(minOf(neg(a), neg(b))); }

// With t an exact 0 the product vanishes, so the result is a even if b is unsure.
Value lerpOf(Value a, Value b, Value t) { return add(a, mul(t, sub(b, a))); }

Value smoothstepOf(Value lo, Value hi, Value x)
{
    // t = saturate((x - lo) / (hi - lo)); t * t * (3 - 2t): flat at both ends, so no jump.
    Value t = div(sub(x, lo), sub(hi, lo));
    if (t.unsure) return unsure();
    t = unary("saturate", t);
    return mul(mul(t, t), sub(Value{3, 0, false}, mul(Value{2, 0, false}, t)));
}

Value dotOf(const Vec& a, const Vec& b)
{
    // Both vectors must be nonempty, and b at least as long as a.
    Value s = mul(a[0], b[0]);
    for (size_t i = 1; i < a.size(); ++i) s = add(s, mul(a[i], b[i]));
    return s;
}

// The variables of one running body. Slots are keyed by the text that key builds, so each array
// element and struct member is a slot of its own, while declared holds bare names.
struct Frame {
    std::set<std::string> declared;
    std::map<std::string, Vec> slots;
    std::map<std::string, int> counters;
};

class Evaluator {
public:
    Evaluator(const Program& p, const Texture& t) : p_(p), t_(t) {}

    PixelReference pixel(int x, int y, Evaluation& e)
    {
        Frame frame;
        frame.declared.insert("uv");
        frame.slots["uv"] = {Value{pixelU(x), 2 * kUlp, false}, Value{pixelU(y), 2 * kUlp, false}};
        // Reset per pixel, because one Evaluator serves them all.
        ambiguous_ = false;
        problem_.clear();
        run(p_.body, frame);
        Vec out = eval(p_.result, frame);
        PixelReference r;
        r.ambiguous = ambiguous_;
        if (!problem_.empty()) {
            e.wellFormed = false;
            // Within a pixel fail keeps the first message, but across pixels the last failing one
            // overwrites this.
            e.problem = problem_;
        }
        for (int c = 0; c < 4 && c < static_cast<int>(out.size()); ++c) {
            r.value[c] = out[c].v;
            r.comparable[c] = !out[c].unsure;
            // A lane of 0.5 with bound 1e-6 gets 4e-6 + 4.8e-7 + 2e-6, about 6.5e-6.
            r.tolerance[c] = 4 * out[c].err + 8 * kUlp * std::fabs(out[c].v) + 2e-6;
        }
        return r;
    }

private:
    enum class Flow { Normal, Break, Continue };

    std::string key(const Place& pl, Frame& f)
    {
        // A base starting with U names a constant and needs no declaration, so a local variable
        // must not start with that letter.
        if (!f.declared.count(pl.base) && pl.base[0] != 'U') fail("use of undeclared " + pl.base);
        std::string k = pl.base;
        if (!pl.indexCounter.empty()) {
            auto it = f.counters.find(pl.indexCounter);
            if (it == f.counters.end()) fail("counter " + pl.indexCounter + " not in scope");
            // A missing counter is reported above and then read as 0, so the walk can go on. Keys
            // look like a3[1] or s0.m2.
            k += "[" + std::to_string(it == f.counters.end() ? 0 : it->second) + "]";
        } else if (pl.index >= 0) {
            k += "[" + std::to_string(pl.index) + "]";
        }
        if (!pl.member.empty()) k += "." + pl.member;
        return k;
    }

    void fail(const std::string& why)
    {
        // Only records the message; evaluation carries on with unsure values, and later failures
        // do not replace the first.
        if (problem_.empty()) problem_ = why;
    }

    Vec read(const Place& pl, Frame& f)
    {
        const std::string k = key(pl, f);
        auto it = f.slots.find(k);
        if (it != f.slots.end()) return it->second;
        if (pl.base == "UA") {
            // A negative index becomes a huge size_t and fails the range check below.
            const size_t i = static_cast<size_t>(pl.indexCounter.empty() ? pl.index : f.counters[pl.indexCounter]);
            if (i < p_.uniformArray.size()) {
                Vec v;
                for (float c : p_.uniformArray[i]) v.push_back(Value{c, 0, false});
                return v;
            }
        } else if (k.size() > 1 && k[0] == 'U') {
            // UA is handled before this because stoul needs digits after the U, as in U2.
            const size_t i = std::stoul(k.substr(1));
            if (i < p_.uniforms.size()) {
                Vec v;
                for (float c : p_.uniforms[i]) v.push_back(Value{c, 0, false});
                return v;
            }
        }
        fail("read of " + k + " before any write");
        return Vec(static_cast<size_t>(pl.size), unsure());
    }

    void write(const Place& pl, const std::vector<int>& mask, const Vec& v, Frame& f)
    {
        Vec& slot = f.slots[key(pl, f)];
        // After a masked first write the other lanes are unsure: writing only x of three lanes
        // leaves y and z out.
        if (slot.empty()) slot.assign(static_cast<size_t>(pl.size), unsure());
        if (mask.empty()) {
            slot = v;
            // A longer value is truncated to the target's width here, which is how implicit
            // truncation works.
            slot.resize(static_cast<size_t>(pl.size), unsure());
            return;
        }
        // Lane mask[i] takes v[i], so mask {2, 0} puts the first component in z and the second in
        // x.
        for (size_t i = 0; i < mask.size() && i < v.size(); ++i) slot[static_cast<size_t>(mask[i])] = v[i];
    }

    Vec eval(const Expr& e, Frame& f)
    {
        switch (e.kind) {
        case ExprKind::Literal: {
            Vec v;
            for (float c : e.values) v.push_back(Value{c, 0, false});
            return v;
        }
        case ExprKind::Read: return read(e.place, f);
        case ExprKind::Counter: return {Value{static_cast<double>(f.counters[e.name]), 0, false}};
        case ExprKind::Swizzle: {
            Vec a = eval(e.args[0], f), v;
            for (int c : e.swizzle) v.push_back(c < static_cast<int>(a.size()) ? a[static_cast<size_t>(c)] : unsure());
            return v;
        }
        case ExprKind::Negate: {
            Vec a = eval(e.args[0], f);
            for (Value& x : a) x = neg(x);
            return a;
        }
        case ExprKind::Binary: {
            Vec a = eval(e.args[0], f), b = eval(e.args[1], f), v;
            for (size_t i = 0; i < static_cast<size_t>(e.size); ++i) {
                // An operand with a single lane serves every lane of the result.
                const Value x = a[a.size() == 1 ? 0 : i], y = b[b.size() == 1 ? 0 : i];
                v.push_back(e.name == "+" ? add(x, y) : e.name == "-" ? sub(x, y) : e.name == "*" ? mul(x, y) : div(x, y));
            }
            return v;
        }
        case ExprKind::Select: {
            // Both arms are evaluated for each lane. An unsure lane in the arm not taken does no
            // harm, but a read that fails there is still reported.
            Vec a = eval(e.args[0], f), b = eval(e.args[1], f), x = eval(e.args[2], f), y = eval(e.args[3], f), v;
            for (size_t i = 0; i < static_cast<size_t>(e.size); ++i) {
                const Value l = a[a.size() == 1 ? 0 : i], r = b[b.size() == 1 ? 0 : i];
                if (!decidable(l, r)) v.push_back(unsure());
                else v.push_back(holds(e.compare, l.v, r.v) ? x[x.size() == 1 ? 0 : i] : y[y.size() == 1 ? 0 : i]);
            }
            return v;
        }
        case ExprKind::Intrinsic: return intrinsic(e, f);
        case ExprKind::Construct: {
            Vec v;
            for (const Expr& a : e.args)
                for (const Value& x : eval(a, f)) v.push_back(x);
            return v;
        }
        case ExprKind::MulMatrix: {
            // Element [r][c] of the uniform matrix, or of the rows built in place.
            std::vector<Vec> m;
            if (e.matrix >= 0) {
                const Matrix& u = p_.matrices[static_cast<size_t>(e.matrix)];
                for (int r = 0; r < u.rows; ++r) {
                    m.emplace_back();
                    for (int c = 0; c < u.columns; ++c) m.back().push_back(Value{u.m[r][c], 0, false});
                }
            } else {
                for (size_t r = 1; r < e.args.size(); ++r) m.push_back(eval(e.args[r], f));
            }
            Vec a = eval(e.args[0], f), v;
            // With a 2 x 3 matrix, vector first takes 2 lanes and returns 3, one per column;
            // matrix first takes 3 lanes and returns 2, one per row.
            if (e.vectorFirst) {
                for (size_t c = 0; c < m[0].size(); ++c) {
                    Vec column;
                    for (const Vec& row : m) column.push_back(row[c]);
                    v.push_back(dotOf(a, column));
                }
            } else {
                for (const Vec& row : m) v.push_back(dotOf(row, a));
            }
            return v;
        }
        case ExprKind::Tex: return sample(eval(e.args[0], f), 0);
        case ExprKind::TexLod: return sample(eval(e.args[0], f), e.lod);
        }
        return {};
    }

    // Point sampling with clamped addressing; a coordinate near a texel edge is left out.
    Vec sample(const Vec& coord, int level)
    {
        const int size = level == 0 ? Texture::kSize : Texture::kSize / 2;
        const std::vector<float>& texels = level == 0 ? t_.level0 : t_.level1;
        int index[2];
        for (int i = 0; i < 2; ++i) {
            const Value c = coord[static_cast<size_t>(i)];
            if (c.unsure || !std::isfinite(c.v)) return Vec(4, unsure());
            const double s = c.v * size;
            const double edge = std::round(s);
            // Edges beyond 0 and size are ignored, as clamping picks the same border texel on both
            // sides of them.
            if (edge >= 0 && edge <= size && std::fabs(s - edge) <= (2 * c.err + 4 * kUlp * std::fabs(c.v)) * size + 1e-4)
                return Vec(4, unsure());
            index[i] = std::clamp(static_cast<int>(std::floor(s)), 0, size - 1);
        }
        Vec v;
        for (int c = 0; c < 4; ++c) v.push_back(Value{texels[static_cast<size_t>((index[1] * size + index[0]) * 4 + c)], 0, false});
        return v;
    }

    Vec intrinsic(const Expr& e, Frame& f)
    {
        std::vector<Vec> a;
        for (const Expr& x : e.args) a.push_back(eval(x, f));
        const std::string& n = e.name;
        auto at = [](const Vec& v, size_t i) { return v[v.size() == 1 ? 0 : i]; };
        Vec v;
        if (n == "dot") return {dotOf(a[0], a[1])};
        if (n == "length") {
            Value s = dotOf(a[0], a[0]);
            return {unary("sqrt", s)};
        }
        if (n == "normalize") {
            Value s = dotOf(a[0], a[0]);
            if (s.exactZero()) return Vec(a[0].size(), Value{});  // 0 * rsq(0) = 0 * infinity = 0
            // Same lower limit as rsqrt in unary; an exactly zero vector has already returned
            // above.
            if (s.unsure || s.v < 1e-3) return Vec(a[0].size(), unsure());
            Value inv = unary("rsqrt", s);
            for (const Value& x : a[0]) v.push_back(mul(x, inv));
            return v;
        }
        if (n == "cross") {
            const Vec& x = a[0];
            const Vec& y = a[1];
            for (int i = 0; i < 3; ++i) {
                // For i = 0 this gives lanes 1 and 2, so x[1] * y[2] - x[2] * y[1].
                const size_t j = static_cast<size_t>((i + 1) % 3), k = static_cast<size_t>((i + 2) % 3);
                v.push_back(sub(mul(x[j], y[k]), mul(x[k], y[j])));
            }
            return v;
        }
        for (size_t i = 0; i < static_cast<size_t>(e.size); ++i) {
            if (n == "min") v.push_back(minOf(at(a[0], i), at(a[1], i)));
            else if (n == "max") v.push_back(maxOf(at(a[0], i), at(a[1], i)));
            else if (n == "clamp") v.push_back(minOf(maxOf(at(a[0], i), at(a[1], i)), at(a[2], i)));
            else if (n == "lerp") v.push_back(lerpOf(at(a[0], i), at(a[1], i), at(a[2], i)));
            else if (n == "step") v.push_back(stepAt(at(a[0], i), at(a[1], i)));
            else if (n == "smoothstep") v.push_back(smoothstepOf(at(a[0], i), at(a[1], i), at(a[2], i)));
            else if (n == "pow") v.push_back(powOf(at(a[0], i), at(a[1], i)));
            else v.push_back(unary(n, at(a[0], i)));
        }
        return v;
    }

    Flow run(const std::vector<Stmt>& body, Frame& f)
    {
        for (const Stmt& s : body) {
            const Flow flow = exec(s, f);
            // A break or continue inside an if passes up through each enclosing run until the For
            // case handles it.
            if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
    }

    bool decide(const Condition& c, Frame& f)
    {
        const Value l = eval(c.left, f)[0], r = eval(c.right, f)[0];
        // The guess below is still followed so that the walk can finish; the flag tells the caller
        // to skip the pixel.
        if (!decidable(l, r)) ambiguous_ = true;
        // Negation applies to this test alone, not to the joined pair.
        const bool here = holds(c.compare, l.v, r.v) != c.negate;
        if (!c.join) return here;
        // Evaluated even when the first test settles the outcome, so an undecidable second test
        // still makes the pixel ambiguous.
        const bool there = decide(c.other[0], f);
        return c.join == '&' ? here && there : here || there;
    }

    Flow exec(const Stmt& s, Frame& f)
    {
        switch (s.kind) {
        case StmtKind::Declare: f.declared.insert(s.name); return Flow::Normal;
        case StmtKind::Assign: {
            Vec v = eval(s.value, f);
            if (s.op != '=') {
                Vec old = read(s.target, f), cur;
                if (!s.mask.empty()) {
                    Vec picked;
                    // Reduces the old value to the masked lanes so that they line up with the
                    // lanes of v below.
                    for (int c : s.mask) picked.push_back(old[static_cast<size_t>(c)]);
                    old = picked;
                }
                for (size_t i = 0; i < old.size(); ++i) {
                    const Value y = v[v.size() == 1 ? 0 : i];
                    cur.push_back(s.op == '+' ? add(old[i], y) : s.op == '-' ? sub(old[i], y) : mul(old[i], y));
                }
                v = cur;
            } else if (v.size() == 1 && (s.mask.size() > 1 || (s.mask.empty() && s.target.size > 1))) {
                // Spreads a scalar over the target; without this, write would fill the remaining
                // lanes with unsure.
                v.assign(s.mask.empty() ? static_cast<size_t>(s.target.size) : s.mask.size(), v[0]);
            }
            write(s.target, s.mask, v, f);
            return Flow::Normal;
        }
        case StmtKind::If: return decide(s.condition, f) ? run(s.body, f) : run(s.orElse, f);
        case StmtKind::For:
            for (int i = 0; i < s.trips; ++i) {
                f.counters[s.counter] = i;
                // Continue needs no case: it has already cut the body short, and the next trip
                // follows.
                if (run(s.body, f) == Flow::Break) break;
            }
            // Makes a use of the counter after its loop fail in key.
            f.counters.erase(s.counter);
            return Flow::Normal;
        case StmtKind::Break: return decide(s.condition, f) ? Flow::Break : Flow::Normal;
        case StmtKind::Continue: return decide(s.condition, f) ? Flow::Continue : Flow::Normal;
        case StmtKind::Call: return call(s, f);
        }
        return Flow::Normal;
    }

    // Arguments are copied in, out and inout parameters copied back after the body, then the
    // result is stored.
    Flow call(const Stmt& s, Frame& f)
    {
        const Function& fn = p_.functions[static_cast<size_t>(s.function)];
        // A fresh Frame, so the body sees its parameters but neither uv nor the caller's variables
        // and counters.
        Frame inner;
        size_t in = 0, out = 0;
        for (const Param& param : fn.params) {
            inner.declared.insert(param.name);
            if (param.kind == ParamKind::In) inner.slots[param.name] = eval(s.inArgs[in++], f);
            else if (param.kind == ParamKind::InOut) inner.slots[param.name] = readLanes(s.outArgs[out++], f);
            else ++out;
        }
        run(fn.body, inner);
        Vec result = eval(fn.result, inner);
        out = 0;
        for (const Param& param : fn.params) {
            if (param.kind == ParamKind::In) continue;
            auto it = inner.slots.find(param.name);
            write(s.outArgs[out], s.outArgs[out].lanes, it == inner.slots.end() ? Vec(static_cast<size_t>(param.size), unsure()) : it->second, f);
            ++out;
        }
        // Stored last, so it wins if the target overlaps an out argument.
        write(s.target, {}, result, f);
        return Flow::Normal;
    }

    // An argument place through its write mask, if it has one.
    Vec readLanes(const Place& pl, Frame& f)
    {
        Vec whole = read(pl, f);
        if (pl.lanes.empty()) return whole;
        Vec v;
        for (int c : pl.lanes) v.push_back(whole[static_cast<size_t>(c)]);
        return v;
    }

    // Both are held by reference and must outlive the Evaluator.
    const Program& p_;
    const Texture& t_;
    bool ambiguous_ = false;
    std::string problem_;
};

}  // namespace

Evaluation evaluate(const Program& p, const Texture& t)
{
    Evaluation e;
    Evaluator ev(p, t);
    // Rows outside, columns inside: pixel (x, y) ends up at index y * kTarget + x.
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x) e.pixels.push_back(ev.pixel(x, y, e));
    return e;
}

}  // namespace glow::differential
