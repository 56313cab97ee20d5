// The intrinsic functions, each lowered to instructions of the target.
#include "d3dx9/effect/lowering.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace glow::effect {

namespace {

constexpr float kPi = 3.14159265358979f;

using Elementwise1 = std::function<Value(IrBuilder&, const Value&)>;
using Elementwise2 = std::function<Value(IrBuilder&, const Value&, const Value&)>;
using Elementwise3 = std::function<Value(IrBuilder&, const Value&, const Value&, const Value&)>;

// sin(x) for x in [-pi, pi], by its odd series; enough for the vs_1_1 targets without sincos.
Value sinSeries(IrBuilder& L, const Value& x)
{
    Value x2 = L.mul(x, x);
    // Horner form of x - x^3/3! + x^5/5! - ... - x^11/11! + x^13/13!
    static const float coefficients[] = {1.6059044e-10f, -2.5052108e-08f, 2.7557319e-06f, -1.9841270e-04f,
                                         8.3333333e-03f, -1.6666667e-01f, 1.0f};
    // Coefficients run from the highest power down, and each step multiplies by x squared and adds
    // the next one. The last multiplication by x makes the powers odd. At x = pi the first term
    // left out, x^15/15!, is about 0.00002, which is why callers must reduce the angle first.
    Value acc = Value::splat(coefficients[0], x.count);
    for (int i = 1; i < 7; ++i) acc = L.mad(acc, x2, Value::splat(coefficients[i], x.count));
    return L.mul(acc, x);
}

// Reduces x to [-pi, pi) with the same sine and cosine.
Value reduceAngle(IrBuilder& L, const Value& x)
{
    // The angle is turned into whole turns plus a half, and only the fraction is kept. For x =
    // 3pi/2, t is 0.75 + 0.5 = 1.25, the fraction is 0.25, and the result is 0.5pi - pi = -pi/2,
    // which has the same sine and cosine.
    Value t = L.mad(x, Value::splat(1.0f / (2 * kPi), x.count), Value::splat(0.5f, x.count));
    return L.mad(L.fraction(t), Value::splat(2 * kPi, x.count), Value::splat(-kPi, x.count));
}

// cos in .x and sin in .y of each component, through sincos where the target has it.
void sinCos(IrBuilder& L, const Value& x, Value* sinOut, Value* cosOut)
{
    Value r = reduceAngle(L, x);
    if (x.allLiteral()) {
        // Copying x keeps the count and the literal components; only the numbers are then
        // replaced. The host's functions take x itself, not the reduced angle.
        Value s = x, c = x;
        for (int i = 0; i < x.count; ++i) {
            s.c[i].literal = std::sin(x.c[i].literal);
            c.c[i].literal = std::cos(x.c[i].literal);
        }
        if (sinOut) *sinOut = s;
        if (cosOut) *cosOut = c;
        return;
    }
    if (L.profile().major >= 2) {
        Value s, c;
        s.count = c.count = x.count;
        // sincos works on one scalar at a time, so a float3 costs three instructions and three
        // fresh registers.
        for (int i = 0; i < x.count; ++i) {
            int t = L.newVirtual();
            std::vector<SrcOperand> ops{L.operand(IrBuilder::component(r, i), 1)};
            // Before shader model 3, sincos takes two further constant operands with its series
            // coefficients; later models take the angle alone.
            if (!L.profile().sm3) {
                ops.push_back(L.operand(Value::literal({-1.5500992e-006f, -2.1701389e-005f, 0.0026041667f, 0.00026041668f}), 0xF));
                ops.push_back(L.operand(Value::literal({-0.020833334f, -0.12500000f, 1.0f, 0.50000000f}), 0xF));
            }
            // Write mask 3 covers x and y, where the instruction puts the cosine and the sine.
            L.emitTo(RegVirtual, t, 3, OpSinCos, std::move(ops));
            c.c[i] = Component{RegVirtual, t, 0, false, 0};
            s.c[i] = Component{RegVirtual, t, 1, false, 0};
        }
        if (sinOut) *sinOut = s;
        if (cosOut) *cosOut = c;
        return;
    }
    if (sinOut) *sinOut = sinSeries(L, r);
    if (cosOut) {
        // cos(x) = sin(x + pi/2), reduced again.
        Value shifted = reduceAngle(L, L.add(x, Value::splat(kPi / 2, x.count)));
        *cosOut = sinSeries(L, shifted);
    }
}

// acos(x) for x in [0, 1] (Abramowitz and Stegun 4.4.45), mirrored for negative x.
Value acosOf(IrBuilder& L, const Value& x)
{
    int n = x.count;
    Value a = L.absolute(x);
    Value poly = L.mad(Value::splat(-0.0187293f, n), a, Value::splat(0.0742610f, n));
    poly = L.mad(poly, a, Value::splat(-0.2121144f, n));
    poly = L.mad(poly, a, Value::splat(1.5707288f, n));
    // The square root carries the steep end of the curve: at |x| = 1 it is 0 and so is the result,
    // while at 0 the product is 1.5707288, close to pi/2.
    Value r = L.mul(L.sqrtOf(L.sub(Value::splat(1, n), a)), poly);
    // Negative input uses acos(-a) = pi - acos(a), so x = -1 gives pi.
    return L.selectNonNegative(x, r, L.sub(Value::splat(kPi, n), r));
}

// atan(x): a minimax polynomial on [-1, 1], and pi/2 - atan(1/x) outside.
Value atanOf(IrBuilder& L, const Value& x)
{
    int n = x.count;
    Value a = L.absolute(x);
    Value big = L.lessThan(Value::splat(1, n), a);
    // The polynomial only ever sees values from 0 to 1. For x = -2, a is 2 and t is 0.5; atan(0.5)
    // is about 0.464, pi/2 minus that is 1.107, and the sign of x makes it -1.107.
    Value t = L.select(big, L.div(Value::splat(1, n), a), a);
    Value t2 = L.mul(t, t);
    Value poly = L.mad(Value::splat(0.0208351f, n), t2, Value::splat(-0.0851330f, n));
    poly = L.mad(poly, t2, Value::splat(0.1801410f, n));
    poly = L.mad(poly, t2, Value::splat(-0.3302995f, n));
    poly = L.mad(poly, t2, Value::splat(0.9998660f, n));
    Value r = L.mul(poly, t);
    r = L.select(big, L.sub(Value::splat(kPi / 2, n), r), r);
    return L.selectNonNegative(x, r, L.negate(r));
}

}  // namespace

// Lowers one call by its name: small helpers first bring the arguments to a shape, then a chain of
// name tests emits the code, with texture functions looked up last. args is converted in place, so
// after a helper has run the original types are gone. found turns false only for a name that is
// neither in the chain nor in the sampler table. A reported error also returns early but leaves
// found true, so callers can tell the two apart.
Object Lowering::intrinsic(const Expr& call, std::vector<Object>& args, bool& found)
{
    found = true;
    const std::string& n = call.text;
    SourceLocation at = call.where;
    TypeTable& T = types_;
    // The argument counts and types are the checker's: here they only take their shapes.
    // The common float shape of several arguments; scalars adopt the others' shape.
    auto commonShape = [&](size_t count) {
        // Non-scalar arguments meet at the smallest row and column counts, so a float4 with a
        // float2 works as float2. When all are scalars the shape stays 1 by 1.
        int rows = 1, cols = 1;
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            const Type* t = args[i].type;
            if (t->isScalar()) continue;
            if (!any) rows = t->rows, cols = t->columns, any = true;
            else rows = std::min(rows, t->rows), cols = std::min(cols, t->columns);
        }
        const Type* shape = T.numeric(ScalarKind::Float, rows, cols);
        for (size_t i = 0; i < count; ++i)
            args[i] = convert(args[i], shape, at, !args[i].type->isScalar() && args[i].type != shape ? false : true);
        return shape;
    };
    // The function runs once per leaf, and a matrix has one leaf per row, so these intrinsics work
    // on matrices without extra code.
    auto map1 = [&](const Elementwise1& f) -> Object {
        const Type* s = commonShape(1);
        std::vector<Value> out;
        for (const Value& v : args[0].leaves) out.push_back(f(ir_, v));
        return makeObject(s, out);
    };
    // Indexing both leaf lists together relies on commonShape having given the arguments the same
    // number of rows.
    auto map2 = [&](const Elementwise2& f) -> Object {
        const Type* s = commonShape(2);
        std::vector<Value> out;
        for (size_t i = 0; i < args[0].leaves.size(); ++i) out.push_back(f(ir_, args[0].leaves[i], args[1].leaves[i]));
        return makeObject(s, out);
    };
    auto map3 = [&](const Elementwise3& f) -> Object {
        const Type* s = commonShape(3);
        std::vector<Value> out;
        for (size_t i = 0; i < args[0].leaves.size(); ++i)
            out.push_back(f(ir_, args[0].leaves[i], args[1].leaves[i], args[2].leaves[i]));
        return makeObject(s, out);
    };
    // Each argument becomes a float vector of its own width; unlike commonShape, this does not
    // make the lengths agree.
    auto floatVectors = [&](std::initializer_list<size_t> which) {
        for (size_t i : which) args[i] = convert(args[i], T.vector(ScalarKind::Float, args[i].type->columns), at, true);
    };
    auto scalarResult = [&](const Value& v) { return makeObject(T.scalar(ScalarKind::Float), {v}); };
    // Two vectors of different lengths meet at the shorter one; a scalar goes to every lane.
    auto sameLength = [&](Value& a, Value& b) {
        if (a.count == b.count || a.count == 1 || b.count == 1) return;
        diags_.warningOnce(at, 3206, "implicit truncation of vector type");
        // Lowering the count is enough to cut a vector, because components past it are not read.
        a.count = b.count = std::min(a.count, b.count);
    };
    auto floatVector = [&](int count) { return T.vector(ScalarKind::Float, count); };
    auto splat = [](float f, int count) { return Value::splat(f, count); };

    if (n == "abs") return map1([](IrBuilder& L, const Value& v) { return L.absolute(v); });
    if (n == "saturate") return map1([](IrBuilder& L, const Value& v) { return L.saturate(v); });
    if (n == "frac") return map1([](IrBuilder& L, const Value& v) { return L.fraction(v); });
    if (n == "floor") return map1([](IrBuilder& L, const Value& v) { return L.floorOf(v); });
    // Built from floor: for 1.2, floor(-1.2) is -2, and negating gives 2.
    if (n == "ceil") return map1([](IrBuilder& L, const Value& v) { return L.negate(L.floorOf(L.negate(v))); });
    if (n == "trunc") return map1([](IrBuilder& L, const Value& v) { return L.truncate(v); });
    // Halves go upwards, not away from zero: 2.5 gives 3, while -2.5 gives floor(-2) = -2.
    if (n == "round")
        return map1([](IrBuilder& L, const Value& v) { return L.floorOf(L.add(v, Value::splat(0.5f, v.count))); });
    if (n == "sqrt") return map1([](IrBuilder& L, const Value& v) { return L.sqrtOf(v); });
    if (n == "rsqrt") return map1([](IrBuilder& L, const Value& v) { return L.emitScalar(OpRsq, v); });
    if (n == "rcp") return map1([](IrBuilder& L, const Value& v) { return L.emitScalar(OpRcp, v); });
    if (n == "exp2") return map1([](IrBuilder& L, const Value& v) { return L.emitScalar(OpExp, v); });
    if (n == "log2") return map1([](IrBuilder& L, const Value& v) { return L.emitScalar(OpLog, v); });
    // The target raises only 2 to a power, so the argument is first scaled by log2(e), about
    // 1.4427.
    if (n == "exp")
        return map1([](IrBuilder& L, const Value& v) { return L.emitScalar(OpExp, L.mul(v, Value::splat(1.44269504f, v.count))); });
    // The hardware logarithm is base 2; multiplying by ln(2) changes the base, and log10 below
    // does the same with log10(2).
    if (n == "log")
        return map1([](IrBuilder& L, const Value& v) { return L.mul(L.emitScalar(OpLog, v), Value::splat(0.693147181f, v.count)); });
    if (n == "log10")
        return map1([](IrBuilder& L, const Value& v) { return L.mul(L.emitScalar(OpLog, v), Value::splat(0.301029996f, v.count)); });
    // Each comparison yields 1 or 0. For -3 the difference is 0 - 1 = -1, and for 0 both are 0.
    if (n == "sign")
        return map1([](IrBuilder& L, const Value& v) {
            Value zero = Value::splat(0, v.count);
            return L.sub(L.lessThan(zero, v), L.lessThan(v, zero));
        });
    if (n == "degrees") return map1([](IrBuilder& L, const Value& v) { return L.mul(v, Value::splat(57.2957795f, v.count)); });
    if (n == "radians") return map1([](IrBuilder& L, const Value& v) { return L.mul(v, Value::splat(0.0174532925f, v.count)); });
    if (n == "sin" || n == "cos")
        return map1([&n](IrBuilder& L, const Value& v) {
            // sinCos produces both values together, and the one that was not asked for is dropped.
            Value s, c;
            sinCos(L, v, &s, &c);
            return n == "sin" ? s : c;
        });
    if (n == "tan")
        return map1([](IrBuilder& L, const Value& v) {
            Value s, c;
            sinCos(L, v, &s, &c);
            return L.div(s, c);
        });
    if (n == "sinh" || n == "cosh" || n == "tanh")
        return map1([&n](IrBuilder& L, const Value& v) {
            // These are e^v and e^-v, each as a power of 2. All three hyperbolic functions follow
            // from their sum and difference; at 0 both are 1, so sinh and tanh give 0 and cosh
            // gives 1.
            Value ep = L.emitScalar(OpExp, L.mul(v, Value::splat(1.44269504f, v.count)));
            Value em = L.emitScalar(OpExp, L.mul(v, Value::splat(-1.44269504f, v.count)));
            Value half = Value::splat(0.5f, v.count);
            if (n == "sinh") return L.mul(L.sub(ep, em), half);
            if (n == "cosh") return L.mul(L.add(ep, em), half);
            return L.div(L.sub(ep, em), L.add(ep, em));
        });
    if (n == "acos") return map1([](IrBuilder& L, const Value& v) { return acosOf(L, v); });
    // Uses asin(x) = pi/2 - acos(x), so the mirroring for negative x comes along: for -1 it is
    // pi/2 - pi = -pi/2.
    if (n == "asin")
        return map1([](IrBuilder& L, const Value& v) { return L.sub(Value::splat(kPi / 2, v.count), acosOf(L, v)); });
    if (n == "atan") return map1([](IrBuilder& L, const Value& v) { return atanOf(L, v); });
    if (n == "atan2")
        return map2([](IrBuilder& L, const Value& y, const Value& x) {
            int c = x.count;
            // The quotient loses which of the two signs was negative, and the adjustment brings it
            // back. For y = 1 and x = -1, atan(-1) is -pi/4 and adding pi gives 3pi/4; for y = -1
            // and x = -1, pi/4 - pi gives -3pi/4.
            Value base = atanOf(L, L.div(y, x));
            // x < 0: add pi with the sign of y.
            Value adjust = L.selectNonNegative(y, Value::splat(kPi, c), Value::splat(-kPi, c));
            return L.selectNonNegative(x, base, L.add(base, adjust));
        });
    if (n == "isnan" || n == "isinf" || n == "isfinite") {
        // Shader-model-2/3 arithmetic has no NaN tests, but its comparisons are false on NaN:
        // finite is |x| <= FLT_MAX, infinite is |x| - FLT_MAX >= 1 (only infinity gets past
        // FLT_MAX), and NaN is neither.
        const Type* s = commonShape(1);
        constexpr float kMax = std::numeric_limits<float>::max();
        std::vector<Value> out;
        for (const Value& v : args[0].leaves) {
            Value r = v;
            // Known values are classified on the host, component by component, with no
            // instructions emitted.
            if (v.allLiteral()) {
                for (int i = 0; i < v.count; ++i) {
                    float x = v.c[i].literal;
                    r.c[i].literal = n == "isnan" ? std::isnan(x) : n == "isinf" ? std::isinf(x) : std::isfinite(x);
                }
                out.push_back(r);
                continue;
            }
            Value magnitude = ir_.absolute(v);
            Value finite = ir_.greaterEqual(Value::splat(kMax, v.count), magnitude);
            Value infinite = ir_.greaterEqual(ir_.sub(magnitude, Value::splat(kMax, v.count)), Value::splat(1, v.count));
            // NaN is what remains after the other two tests: a finite value gives 1 - 1 - 0 = 0,
            // an infinite one 1 - 0 - 1 = 0, and NaN 1 - 0 - 0 = 1.
            if (n == "isfinite") r = finite;
            else if (n == "isinf") r = infinite;
            else r = ir_.sub(ir_.sub(Value::splat(1, v.count), finite), infinite);
            out.push_back(r);
        }
        return makeObject(T.numeric(ScalarKind::Bool, s->rows, s->columns), out);
    }
    if (n == "min") return map2([](IrBuilder& L, const Value& a, const Value& b) { return L.minimum(a, b); });
    if (n == "max") return map2([](IrBuilder& L, const Value& a, const Value& b) { return L.maximum(a, b); });
    // The edge comes first in the call, and a value equal to it counts as reached, giving 1.
    if (n == "step") return map2([](IrBuilder& L, const Value& e, const Value& x) { return L.greaterEqual(x, e); });
    if (n == "pow")
        return map2([](IrBuilder& L, const Value& a, const Value& b) {
            // Targets below version 2 have no pow, so it becomes 2^(b * log2(a)): for 2 cubed,
            // log2(2) is 1, times 3 is 3, and 2^3 is 8.
            if (L.profile().major >= 2) return L.emitScalar(OpPow, a, &b);
            return L.emitScalar(OpExp, L.mul(b, L.emitScalar(OpLog, a)));
        });
    if (n == "fmod")
        return map2([](IrBuilder& L, const Value& x, const Value& y) {
            Value q = L.div(x, y);
            // The fraction is taken of |q| and the quotient's sign put back, so the result follows
            // the sign of x. For -7 and 3, q is -2.333, f becomes -0.333, and times 3 that is -1;
            // for 7 and -3 it is 1.
            Value f = L.fraction(L.absolute(q));
            return L.mul(L.selectNonNegative(q, f, L.negate(f)), y);
        });
    if (n == "ldexp")
        return map2([](IrBuilder& L, const Value& x, const Value& e) { return L.mul(x, L.emitScalar(OpExp, e)); });
    // The lower bound is applied first, so b wins when the bounds are crossed.
    if (n == "clamp")
        return map3([](IrBuilder& L, const Value& x, const Value& a, const Value& b) { return L.minimum(L.maximum(x, a), b); });
    if (n == "lerp")
        return map3([](IrBuilder& L, const Value& a, const Value& b, const Value& t) {
            // Vertex targets below version 2 have no lrp and use the mad form. lrp takes the
            // weight first, then the value for weight 1, then the one for weight 0, hence t, b, a.
            if (L.profile().pixel || L.profile().major >= 2) {
                if (a.allLiteral() && b.allLiteral() && t.allLiteral()) return L.mad(t, L.sub(b, a), a);
                return L.emit(OpLrp, std::max({a.count, b.count, t.count}), {t, b, a});
            }
            return L.mad(t, L.sub(b, a), a);
        });
    if (n == "mad") return map3([](IrBuilder& L, const Value& a, const Value& b, const Value& c) { return L.mad(a, b, c); });
    if (n == "smoothstep")
        return map3([](IrBuilder& L, const Value& a, const Value& b, const Value& x) {
            int c = x.count;
            // t is clamped to 0 to 1 before the cubic t*t*(3 - 2t). With edges 0 and 10, x = 2.5
            // gives t = 0.25 and 0.0625 * 2.5 = 0.15625.
            Value t = L.saturate(L.div(L.sub(x, a), L.sub(b, a)));
            return L.mul(L.mul(t, t), L.mad(Value::splat(-2, c), t, Value::splat(3, c)));
        });
    if (n == "dot") {
        floatVectors({0, 1});
        Value a = args[0].leaves[0], b = args[1].leaves[0];
        sameLength(a, b);
        return scalarResult(ir_.dot(a, b));
    }
    if (n == "length") {
        floatVectors({0});
        const Value& v = args[0].leaves[0];
        // For a single component the length is its absolute value, which saves the dot product and
        // the root.
        return scalarResult(v.count == 1 ? ir_.absolute(v) : ir_.sqrtOf(ir_.dot(v, v)));
    }
    if (n == "distance") {
        floatVectors({0, 1});
        Value a = args[0].leaves[0], b = args[1].leaves[0];
        sameLength(a, b);
        Value d = ir_.sub(a, b);
        return scalarResult(ir_.sqrtOf(ir_.dot(d, d)));
    }
    if (n == "normalize") {
        floatVectors({0});
        const Value& v = args[0].leaves[0];
        // nrm handles three components, so other widths, literals and targets without it multiply
        // by the reciprocal square root of v.v instead.
        if (v.count == 3 && profile_.hasNrmPowLrp && !v.allLiteral()) return makeObject(args[0].type, {ir_.emit(OpNrm, 3, {v})});
        return makeObject(args[0].type, {ir_.mul(v, ir_.emitScalar(OpRsq, ir_.dot(v, v)))});
    }
    if (n == "reflect") {
        floatVectors({0, 1});
        const Value& i = args[0].leaves[0];
        const Value& nn = args[1].leaves[0];
        Value d = ir_.dot(i, nn);
        // Computes i - 2*dot(i, n)*n. For i = (1, -1) and n = (0, 1) the dot is -1, the part
        // subtracted is (0, -2), and the result is (1, 1). n is used as given, so it has to be of
        // unit length.
        return makeObject(args[0].type, {ir_.sub(i, ir_.mul(nn, ir_.mul(d, splat(2, 1))))});
    }
    if (n == "refract") {
        floatVectors({0, 1});
        const Value& i = args[0].leaves[0];
        const Value& nn = args[1].leaves[0];
        Value eta = ir_.component(args[2].leaves[0], 0);
        Value cosi = ir_.dot(ir_.negate(i), nn);
        // A negative k means total internal reflection. With eta 1.5 and cosi 0.5, k is 1 - 2.25 *
        // 0.75 = -0.6875, and the result is the zero vector.
        Value k = ir_.sub(splat(1, 1), ir_.mul(ir_.mul(eta, eta), ir_.sub(splat(1, 1), ir_.mul(cosi, cosi))));
        // The refracted vector is computed whichever way the select below goes, so the root is
        // given at least 0 to keep negative k out of it.
        Value t = ir_.add(ir_.mul(eta, i), ir_.mul(nn, ir_.sub(ir_.mul(eta, cosi), ir_.sqrtOf(ir_.maximum(k, splat(0, 1))))));
        return makeObject(args[0].type, {ir_.select(ir_.lessThan(k, splat(0, 1)), splat(0, i.count), t)});
    }
    if (n == "faceforward") {
        floatVectors({0, 1, 2});
        Value d = ir_.dot(args[1].leaves[0], args[2].leaves[0]);
        // The first argument is negated when the dot is zero or positive, and returned unchanged
        // only when it is negative.
        return makeObject(args[0].type, {ir_.selectNonNegative(d, ir_.negate(args[0].leaves[0]), args[0].leaves[0])});
    }
    if (n == "cross") {
        floatVectors({0, 1});
        Value a = ir_.broadcast(args[0].leaves[0], 3), b = ir_.broadcast(args[1].leaves[0], 3);
        auto sw = [](const Value& v, int x, int y, int z) {
            Value r;
            r.count = 3;
            r.c[0] = v.c[x], r.c[1] = v.c[y], r.c[2] = v.c[z];
            return r;
        };
        // Computes a.yzx * b.zxy - a.zxy * b.yzx with one mul and one mad. For the x axis crossed
        // with the y axis the first product is (0, 0, 1) and the second is zero, which gives the z
        // axis.
        Value r = ir_.mad(sw(a, 1, 2, 0), sw(b, 2, 0, 1), ir_.negate(ir_.mul(sw(a, 2, 0, 1), sw(b, 1, 2, 0))));
        return makeObject(floatVector(3), {r});
    }
    if (n == "all" || n == "any") {
        Object b = convert(args[0], T.numeric(ScalarKind::Bool, args[0].type->rows, args[0].type->columns), at, true);
        // The start value must be neutral: 1 leaves a chain of ands unchanged and 0 a chain of
        // ors. Every component of every row is then folded in, so matrices work too.
        Value acc = splat(n == "all" ? 1.0f : 0.0f, 1);
        for (const Value& l : b.leaves)
            for (int i = 0; i < l.count; ++i) acc = n == "all" ? ir_.logicalAnd(acc, ir_.component(l, i)) : ir_.logicalOr(acc, ir_.component(l, i));
        return makeObject(T.scalar(ScalarKind::Bool), {acc});
    }
    if (n == "clip") {
        if (!profile_.pixel) return fail(at, 3077, "clip is only valid in pixel shaders");
        for (const Value& l : args[0].leaves) {
            // A float4 takes two rounds: x, y and z in the first, w alone in the second.
            for (int i = 0; i < l.count; i += 3) {
                // texkill tests x, y and z; each group of three components is tested once.
                Value part = ir_.component(l, i);
                for (int k = i + 1; k < i + 3 && k < l.count; ++k) part = ir_.concat(part, ir_.component(l, k));
                // texkill discards only on values below zero, so substituting 0 where predicate_
                // is false keeps the pixel alive there.
                Value guarded = ir_.select(predicate_, part, splat(0, part.count));
                // Short groups are spread so that each tested lane holds a defined value, and the
                // result is put in a register for texkill to read.
                Value tested = ir_.materialize(ir_.broadcast(guarded, 4));
                ir_.emitTo(RegVirtual, -1, 0xF, OpTexKill, {ir_.operand(tested, 0xF)});
            }
        }
        return makeObject(T.voidType(), {});
    }
    if (n == "sincos") {
        const Type* s = commonShape(1);
        std::vector<Value> sins, coss;
        for (const Value& v : args[0].leaves) {
            Value sv, cv;
            sinCos(ir_, v, &sv, &cv);
            sins.push_back(sv);
            coss.push_back(cv);
        }
        // The outputs are resolved from the call's own operands, since args holds values and not
        // places to store to. Both are resolved, and both results computed, before either store,
        // so a bad second target leaves the first unwritten.
        LValue sl = lvalue(*call.operands[1]), cl = lvalue(*call.operands[2]);
        if (sl.slot < 0 || cl.slot < 0) return Object{};
        store(sl, convert(makeObject(s, sins), sl.type, at, false), at);
        store(cl, convert(makeObject(s, coss), cl.type, at, false), at);
        return makeObject(T.voidType(), {});
    }
    if (n == "modf" || n == "frexp") {
        const Type* s = commonShape(1);
        std::vector<Value> result, other;
        for (const Value& v : args[0].leaves) {
            if (n == "modf") {
                // Truncation goes towards zero, so both parts keep the sign: -2.75 splits into -2
                // and -0.75.
                Value whole = ir_.truncate(v);
                result.push_back(ir_.sub(v, whole));
                other.push_back(whole);
            } else {
                // x = m * 2^e with 0.5 <= |m| < 1.
                Value e = ir_.add(ir_.floorOf(ir_.emitScalar(OpLog, ir_.absolute(v))), splat(1, v.count));
                result.push_back(ir_.mul(v, ir_.emitScalar(OpExp, ir_.negate(e))));
                other.push_back(e);
            }
        }
        LValue target = lvalue(*call.operands[1]);
        if (target.slot < 0) return Object{};
        store(target, convert(makeObject(s, other), target.type, at, false), at);
        return makeObject(s, result);
    }
    if (n == "lit") {
        Value nl = ir_.component(args[0].leaves[0], 0), nh = ir_.component(args[1].leaves[0], 0), m = ir_.component(args[2].leaves[0], 0);
        Value diffuse = ir_.maximum(nl, splat(0, 1));
        // With pow the exponent m is passed as a second operand; without it the product m *
        // log2(nh) goes through exp.
        Value specularPower = ir_.emitScalar(profile_.major >= 2 ? OpPow : OpExp,
                                   profile_.major >= 2 ? nh : ir_.mul(m, ir_.emitScalar(OpLog, nh)), profile_.major >= 2 ? &m : nullptr);
        // A negative nl or nh forces the specular term to 0, whatever the power gave. For nl =
        // 0.5, nh = 0.5 and m = 2 the result is (1, 0.5, 0.25, 1).
        Value specular = ir_.select(ir_.logicalOr(ir_.lessThan(nl, splat(0, 1)), ir_.lessThan(nh, splat(0, 1))), splat(0, 1), specularPower);
        Value r = ir_.concat(ir_.concat(splat(1, 1), diffuse), ir_.concat(specular, splat(1, 1)));
        return makeObject(floatVector(4), {r});
    }
    if (n == "D3DCOLORtoUBYTE4") {
        floatVectors({0});
        Value v = ir_.broadcast(args[0].leaves[0], 4);
        Value swapped = v;
        // The first and third components change places, turning red-green-blue order into
        // blue-green-red.
        swapped.c[0] = v.c[2], swapped.c[2] = v.c[0];
        // The scale lies just above 255, so a product that rounds slightly low still truncates to
        // the intended integer; 0.5 gives 127.500977 and then 127.
        Value scaled = ir_.mul(swapped, splat(255.001953f, 4));
        return makeObject(T.vector(ScalarKind::Int, 4), {ir_.truncate(scaled)});
    }
    if (n == "transpose") {
        const Type* t = args[0].type;
        if (t->kind != Type::Kind::Matrix) return args[0];
        std::vector<Value> rows;
        // New row c collects component c of every old row, so a float2x3 becomes three rows of
        // two. Only component references are rearranged; no instruction is emitted here.
        for (int c = 0; c < t->columns; ++c) {
            Value v;
            v.count = t->rows;
            for (int r = 0; r < t->rows; ++r) v.c[r] = args[0].leaves[static_cast<size_t>(r)].c[c];
            rows.push_back(v);
        }
        return makeObject(T.numeric(t->scalar, t->columns, t->rows), rows);
    }
    if (n == "determinant") {
        const Type* t = args[0].type;
        // Expands along the first remaining row; rs and cs list the rows and columns not yet
        // struck out. It is a std::function because it has to call itself.
        std::function<Value(std::vector<int>, std::vector<int>)> det = [&](std::vector<int> rs, std::vector<int> cs) -> Value {
            auto el = [&](int r, int c) { return ir_.component(args[0].leaves[static_cast<size_t>(r)], c); };
            if (rs.size() == 1) return el(rs[0], cs[0]);
            Value acc = splat(0, 1);
            for (size_t k = 0; k < cs.size(); ++k) {
                std::vector<int> subCols = cs;
                subCols.erase(subCols.begin() + static_cast<long>(k));
                Value term = ir_.mul(el(rs[0], cs[k]), det(std::vector<int>(rs.begin() + 1, rs.end()), subCols));
                // The sign follows the position k within the remaining columns, not the column's
                // own number. For a 2x2 matrix this gives 0 + m00*m11 - m01*m10.
                acc = (k % 2) ? ir_.sub(acc, term) : ir_.add(acc, term);
            }
            return acc;
        };
        std::vector<int> idx;
        for (int i = 0; i < t->rows; ++i) idx.push_back(i);
        return scalarResult(det(idx, idx));
    }
    if (n == "ddx" || n == "ddy") {
        // Checked before any code is emitted, so an unsupported target gets only the diagnostic.
        if (!profile_.hasDerivatives) return fail(at, 3533, "'" + n + "' needs a target with derivatives (ps_2_a or ps_3_0)");
        return map1([&n](IrBuilder& L, const Value& v) { return L.emit(n == "ddx" ? OpDsx : OpDsy, v.count, {v}); });
    }
    if (n == "mul") {
        const Type* a = args[0].type;
        const Type* b = args[1].type;
        // With a scalar on either side this is plain componentwise multiplication, and none of the
        // shape rules below apply.
        if (a->isScalar() || b->isScalar()) return binaryValues("*", args[0], args[1], at);
        // Treat vectors as 1×N on the left and N×1 on the right.
        int aRows = a->kind == Type::Kind::Vector ? 1 : a->rows, aCols = a->columns;
        int bRows = b->kind == Type::Kind::Vector ? b->columns : b->rows, bCols = b->kind == Type::Kind::Vector ? 1 : b->columns;
        // Unequal inner sizes meet at the smaller: a float3 times a float4x4 uses three components
        // and the first three rows of b, with a warning.
        int inner = std::min(aCols, bRows);
        if (aCols != bRows) diags_.warningOnce(at, 3206, "implicit truncation of vector type");
        auto aRow = [&](int r) {
            Value v = args[0].leaves[static_cast<size_t>(r)];
            v.count = inner;
            return v;
        };
        auto bColumn = [&](int c) {
            // Matrices are stored by rows, so a column has to be assembled from component c of
            // each row.
            Value v;
            v.count = inner;
            for (int k = 0; k < inner; ++k)
                v.c[k] = b->kind == Type::Kind::Vector ? args[1].leaves[0].c[k] : args[1].leaves[static_cast<size_t>(k)].c[c];
            return v;
        };
        auto bRow = [&](int k) {
            Value v = b->kind == Type::Kind::Vector ? ir_.component(args[1].leaves[0], k) : args[1].leaves[static_cast<size_t>(k)];
            v.count = b->kind == Type::Kind::Vector ? 1 : bCols;
            return v;
        };
        std::vector<Value> rows;
        for (int r = 0; r < aRows; ++r) {
            Value row;
            bool columnsDirect = true;
            // The choice between the two forms depends on the columns of b: dot products are used
            // when all of them pass isDirect, or when there is only one column.
            for (int c = 0; c < bCols; ++c) columnsDirect = columnsDirect && bColumn(c).isDirect();
            if (columnsDirect || bCols == 1) {
                // One dot product per output component.
                row.count = bCols;
                for (int c = 0; c < bCols; ++c) row.c[c] = ir_.dot(aRow(r), bColumn(c)).c[0];
            } else {
                // A sum of rows of b scaled by the components of a's row.
                Value ar = aRow(r);
                // One mul starts the sum and each further row adds a mad. For a float4 v and a
                // float4x4 that is v.x * row0 + v.y * row1 + v.z * row2 + v.w * row3, so four
                // instructions and no assembled columns.
                row = ir_.mul(ir_.broadcast(ir_.component(ar, 0), bCols), bRow(0));
                for (int k = 1; k < inner; ++k) row = ir_.mad(ir_.broadcast(ir_.component(ar, k), bCols), bRow(k), row);
            }
            rows.push_back(row);
        }
        // Two vectors were treated as 1 by N and N by 1, so the single component left over is
        // returned as a scalar.
        if (a->kind == Type::Kind::Vector && b->kind == Type::Kind::Vector) return scalarResult(ir_.component(rows[0], 0));
        if (a->kind == Type::Kind::Vector) return makeObject(floatVector(bCols), rows);
        if (b->kind == Type::Kind::Vector) {
            // Matrix times vector leaves one component in each row; they are gathered here into
            // one vector as long as a has rows.
            Value v;
            v.count = aRows;
            for (int r = 0; r < aRows; ++r) v.c[r] = rows[static_cast<size_t>(r)].c[0];
            return makeObject(floatVector(aRows), {v});
        }
        return makeObject(T.matrix(ScalarKind::Float, aRows, bCols), rows);
    }
    // Texture sampling.
    static const std::map<std::string, std::pair<int, int>> samplers = {
        {"tex1D", {1, TexPlain}}, {"tex2D", {2, TexPlain}}, {"tex3D", {3, TexPlain}}, {"texCUBE", {3, TexPlain}},
        {"tex1Dproj", {4, TexProject}}, {"tex2Dproj", {4, TexProject}}, {"tex3Dproj", {4, TexProject}},
        {"texCUBEproj", {4, TexProject}}, {"tex1Dbias", {4, TexBias}}, {"tex2Dbias", {4, TexBias}},
        {"tex3Dbias", {4, TexBias}}, {"texCUBEbias", {4, TexBias}}, {"tex1Dlod", {4, 10}}, {"tex2Dlod", {4, 10}},
        {"tex3Dlod", {4, 10}}, {"texCUBElod", {4, 10}}, {"tex1Dgrad", {1, 11}}, {"tex2Dgrad", {2, 11}},
        {"tex3Dgrad", {3, 11}}, {"texCUBEgrad", {3, 11}}};
    auto sampling = samplers.find(n);
    if (sampling == samplers.end()) {
        // This is the one place that reports the name as unknown, with no diagnostic of its own.
        found = false;
        return Object{};
    }
    // Each entry gives the coordinate components needed and a variant: 10 leads to texldl, 11 to
    // texldd, and the others to tex.
    int coordCount = sampling->second.first, variant = sampling->second.second;
    // A sampler the checker passed that no global stands behind (one picked by a condition).
    if (args[0].global < 0) return fail(at, 3013, "'" + n + "': the first argument must be a sampler");
    // The target is checked before allocateSampler, so a rejected call allocates no sampler.
    if (variant == 10 && !profile_.hasTexLod) return fail(at, 3013, "'" + n + "' needs vs_3_0 or ps_3_0");
    if (variant == 11 && !profile_.hasTexGrad) return fail(at, 3013, "'" + n + "' needs ps_2_a or ps_3_0");
    if (!profile_.pixel && variant != 10) return fail(at, 3013, "'" + n + "': vertex shaders sample only with the lod variants");
    int sampler = allocateSampler(args[0].global, at);
    // A shorter coordinate is broadcast to the needed width, while a wider one keeps its own:
    // tex2D with a float4 stays at four components.
    Value coord = ir_.broadcast(args[1].leaves[0], args[1].type->columns < coordCount ? coordCount : args[1].type->columns);
    if (coord.count < coordCount) return fail(at, 3017, "'" + n + "': too few texture coordinate components");
    // The texture coordinate is read whole; a register read in order needs no copy.
    bool inOrder = coord.isDirect() && !coord.c[0].negate &&
                   (coord.c[0].file == RegAddrOrTexture || coord.c[0].file == RegVirtual || profile_.sm3);
    // The operand built below carries just a register file and index. A swizzled coordinate such
    // as uv.yx would be read in the wrong order, so each component must sit in its own lane or the
    // value is copied first.
    for (int i = 0; i < coord.count && inOrder; ++i) inOrder = coord.c[i].comp == i;
    Value c4 = inOrder ? coord : ir_.materialize(coord);
    SrcOperand coordOp;
    coordOp.file = c4.c[0].file;
    coordOp.index = c4.c[0].index;
    SrcOperand samplerOp;
    samplerOp.file = RegSampler;
    samplerOp.index = sampler;
    std::vector<SrcOperand> ops{coordOp, samplerOp};
    int op = OpTex;
    if (variant == 10) op = OpTexLdl;
    if (variant == 11) {
        op = OpTexLdd;
        // Operand order matters: the x gradient comes before the y gradient, both after the
        // coordinate and the sampler.
        ops.push_back(ir_.operand(ir_.materialize(args[2].leaves[0]), 0xF));
        ops.push_back(ir_.operand(ir_.materialize(args[3].leaves[0]), 0xF));
    }
    int t = ir_.newVirtual();
    // Projection and bias are flags on the same tex opcode and are passed as the last argument;
    // the lod and gradient forms have opcodes of their own and pass 0.
    ir_.emitTo(RegVirtual, t, 0xF, op, std::move(ops), false, variant == TexProject || variant == TexBias ? variant : 0);
    Value r;
    r.count = 4;
    // All four lanes of the fresh register are returned, whatever the dimension of the texture.
    for (int i = 0; i < 4; ++i) r.c[i] = Component{RegVirtual, t, i, false, 0};
    return makeObject(floatVector(4), {r});
}

}  // namespace glow::effect
