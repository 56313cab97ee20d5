// The arithmetic of the vector IR: instructions on values, with literal folding that follows
// the shader rules (0 times anything is 0), and the selects that replace branches.
#include "d3dx9/effect/ir_builder.h"

#include <cmath>

namespace glow::effect {

// Turns arithmetic on Values into vector instructions, doing as much as it can without emitting
// any. The named operations settle widths and simple identities, then go through emit(), or
// through emitScalar() for reciprocals and reciprocal square roots. Those fold literal inputs, or
// turn each source into an operand and append an instruction through emitTo(). Building an operand
// may itself append gathering movs to code and entries to literals, so operands must be complete
// before the instruction that reads them is appended. Results come back as components of a fresh
// virtual temporary, or as a mere regrouping of the inputs.
IrBuilder::IrBuilder(const Profile& profile, Diagnostics& diags) : profile_(profile), diags_(diags) {}

namespace {

// Shader multiplication: 0 × inf = 0, as shader-model-2/3 programs expect.
float shaderMul(float a, float b) { return (a == 0.0f || b == 0.0f) ? 0.0f : a * b; }

// Evaluates op lane by lane on literals, n lanes wide. A false return means op has no folding rule
// here; emit() then drops out and emits the instruction instead.
bool foldComponentwise(int op, const std::vector<Value>& s, int n, Value& out)
{
    out = Value();
    out.count = n;
    for (int i = 0; i < n; ++i) {
        // A one-component source is read in every lane, so scalars need no broadcast before
        // folding.
        auto v = [&](int k) { return s[k].c[s[k].count == 1 ? 0 : i].literal; };
        float r;
        switch (op) {
        case OpMov: r = v(0); break;
        case OpAdd: r = v(0) + v(1); break;
        case OpMul: r = shaderMul(v(0), v(1)); break;
        case OpMad: r = shaderMul(v(0), v(1)) + v(2); break;
        case OpMin: r = v(0) < v(1) ? v(0) : v(1); break;
        case OpMax: r = v(0) >= v(1) ? v(0) : v(1); break;
        case OpSlt: r = v(0) < v(1) ? 1.0f : 0.0f; break;
        case OpSge: r = v(0) >= v(1) ? 1.0f : 0.0f; break;
        case OpFrc: r = v(0) - std::floor(v(0)); break;
        case OpAbs: r = std::fabs(v(0)); break;
        case OpCmp: r = v(0) >= 0.0f ? v(1) : v(2); break;
        case OpLrp: r = shaderMul(v(0), v(1) - v(2)) + v(2); break;
        // Infinity for zero is what makes the folded square root of 0 work: rsq gives infinity,
        // and rcp of that is 1/inf = 0.
        case OpRcp: r = v(0) == 1.0f ? 1.0f : v(0) == 0.0f ? INFINITY : 1.0f / v(0); break;
        case OpRsq: r = v(0) == 1.0f ? 1.0f : v(0) == 0.0f ? INFINITY : 1.0f / std::sqrt(std::fabs(v(0))); break;
        case OpExp: r = std::exp2(v(0)); break;
        case OpLog: r = v(0) == 0.0f ? -INFINITY : std::log2(std::fabs(v(0))); break;
        case OpPow: r = std::pow(std::fabs(v(0)), v(1)); break;
        default: return false;
        }
        out.c[i].literal = r;
    }
    return true;
}

// The lane count comes from the opcode, not from the sources, so callers widen both vectors first,
// as dot() does. The result is one component wide: (1,2,3)·(4,5,6) folds to the scalar 32.
bool foldDot(int op, const std::vector<Value>& s, Value& out)
{
    int n = op == OpDp3 ? 3 : 4;
    float sum = 0;
    for (int i = 0; i < n; ++i) sum += shaderMul(s[0].c[i].literal, s[1].c[i].literal);
    out = Value::splat(sum, 1);
    return true;
}

}  // namespace

// Fits v to n lanes without an instruction. A scalar is replicated, a longer value loses its tail,
// and a shorter vector repeats its last component: (x,y) at n = 4 becomes (x,y,y,y). An empty
// value comes back empty, so the result's count is not n in that case.
Value IrBuilder::broadcast(const Value& v, int n)
{
    if (v.count == n || v.count == 0) return v;
    Value r;
    r.count = n;
    for (int i = 0; i < n; ++i) r.c[i] = v.c[v.count == 1 ? 0 : (i < v.count ? i : v.count - 1)];
    return r;
}

// The result always sits in lane 0, whatever lane it came from; i must be a valid index below 4.
Value IrBuilder::component(const Value& v, int i)
{
    Value r;
    r.count = 1;
    r.c[0] = v.c[i];
    return r;
}

// Stops at four components and drops the rest: three joined with two keeps only the first of b.
Value IrBuilder::concat(const Value& a, const Value& b)
{
    Value r = a;
    for (int i = 0; i < b.count && r.count < 4; ++i) r.c[r.count++] = b.c[i];
    return r;
}

// Costs no instruction. A register component flips its sign flag, which operand() later puts on
// the source. A literal changes its value instead, because operand() reads only the number of a
// literal and would lose a flag.
Value IrBuilder::negate(Value a)
{
    for (int i = 0; i < a.count; ++i) {
        if (a.c[i].isLiteral()) a.c[i].literal = -a.c[i].literal;
        else a.c[i].negate = !a.c[i].negate;
    }
    return a;
}

// The operand reading v in the given lanes. Mixed values are first gathered into a temporary.
SrcOperand IrBuilder::operand(const Value& v, unsigned lanes)
{
    SrcOperand s;
    if (v.allLiteral()) {
        LiteralOperand lit;
        for (int k = 0; k < 4; ++k) {
            if (!(lanes & (1u << k))) continue;
            lit.values[k] = v.c[v.count == 1 ? 0 : (k < v.count ? k : v.count - 1)].literal;
            lit.lanes |= 1u << k;
        }
        // The index points into literals, not at a constant register; registers are assigned at
        // emission. The recorded lanes tell which of the four values matter, and the swizzle stays
        // at its default.
        s.file = RegLiteral;
        s.index = static_cast<int>(literals.size());
        literals.push_back(lit);
        return s;
    }
    // An operand has room for one register and one sign, so (r1.x, -r1.y) or a mix of registers
    // and literals cannot be read directly.
    Value d = v.isDirect() ? v : materialize(v);
    s.file = d.c[0].file;
    s.index = d.c[0].index;
    s.negate = d.c[0].negate;
    // Lanes past the end repeat the last component, as in broadcast(): a two-component xy value
    // gets the swizzle xyyy.
    for (int k = 0; k < 4; ++k) s.swizzle[k] = d.c[d.count == 1 ? 0 : (k < d.count ? k : d.count - 1)].comp;
    return s;
}

// Copies v into one new temporary, with one mov per distinct source. For (r1.x, 2.0, r1.z) the
// first pass writes lanes x and z from r1, the second writes y from a literal. Afterwards all
// components share one register and sign, so the result is usable as a single operand.
Value IrBuilder::materialize(const Value& v)
{
    int t = newVirtual();
    unsigned done = 0;
    for (int i = 0; i < v.count; ++i) {
        if (done & (1u << i)) continue;
        // Gather every lane that reads the same register with the same sign (or any literal).
        Value group;
        group.count = v.count;
        unsigned mask = 0;
        for (int k = i; k < v.count; ++k) {
            bool same = v.c[i].isLiteral() ? v.c[k].isLiteral()
                                           : (v.c[k].file == v.c[i].file && v.c[k].index == v.c[i].index &&
                                              v.c[k].negate == v.c[i].negate);
            if (!same || (done & (1u << k))) continue;
            mask |= 1u << k;
            done |= 1u << k;
        }
        // Lanes outside the mask are filled with the group's first component. That keeps a literal
        // group wholly literal, so the operand() call below takes its literal path and does not
        // come back into materialize().
        for (int k = 0; k < v.count; ++k) group.c[k] = (mask & (1u << k)) ? v.c[k] : v.c[i];
        SrcOperand s;
        if (v.c[i].isLiteral()) {
            s = operand(Value{group}, mask);
        } else {
            s.file = v.c[i].file;
            s.index = v.c[i].index;
            s.negate = v.c[i].negate;
            // Unwritten lanes repeat the first component read, so the swizzle names only
            // components that v uses: for lanes x and z of the example it is xxzx.
            for (int k = 0; k < 4; ++k) s.swizzle[k] = (mask & (1u << k)) ? v.c[k].comp : v.c[i].comp;
        }
        emitTo(RegVirtual, t, mask, OpMov, {s});
    }
    Value r;
    r.count = v.count;
    for (int i = 0; i < v.count; ++i) r.c[i] = Component{RegVirtual, t, i, false, 0};
    return r;
}

// The single place where instructions join code, stamped with the current source location. The
// sources are checked before they are moved into the instruction.
void IrBuilder::emitTo(int file, int index, unsigned mask, int op, std::vector<SrcOperand> src, bool sat, int control)
{
    for (const SrcOperand& s : src)
        if (s.file == RegNoInput && !reportedNoInput_) {
            // One report per builder, however many instructions read the missing input. The
            // instruction is still appended, so lowering carries on.
            reportedNoInput_ = true;
            diags_.error(where, 4502, "a pixel shader cannot read POSITION; read the pixel's position through VPOS (ps_3_0)");
        }
    Instruction in;
    in.op = op;
    in.control = control;
    in.dst.file = file;
    in.dst.index = index;
    in.dst.mask = mask;
    in.dst.saturate = sat;
    in.src = std::move(src);
    in.where = where;
    code.push_back(std::move(in));
}

// Central path for operations that work on whole vectors. count is the number of lanes written,
// except that dot products write one. Sources may be scalars or count wide; dot sources must
// already have their full three or four components.
Value IrBuilder::emit(int op, int count, std::vector<Value> src, bool sat)
{
    bool literal = true;
    for (const Value& s : src) literal = literal && s.allLiteral();
    Value folded;
    if (literal) {
        bool did = (op == OpDp3 || op == OpDp4) ? foldDot(op, src, folded) : foldComponentwise(op, src, count, folded);
        if (did) {
            // The clamp is applied here because no instruction remains to carry the modifier: 1.5
            // becomes 1. With fmax, a NaN becomes 0.
            if (sat)
                for (int i = 0; i < folded.count; ++i)
                    folded.c[i].literal = std::fmin(1.0f, std::fmax(0.0f, folded.c[i].literal));
            return folded;
        }
    }
    // A saturating mov cannot take this shortcut, since the clamp is a modifier on an
    // instruction's destination.
    if (op == OpMov && !sat && src[0].count >= count) {
        Value r = src[0];
        r.count = count;
        return r;  // a plain copy is just the gather
    }
    unsigned lanes = (1u << count) - 1;
    // A dot product reads more lanes than it writes: with count 1, the plain lane mask would
    // record only x of a literal source.
    unsigned readLanes = op == OpDp3 ? 7u : op == OpDp4 ? 15u : lanes;
    std::vector<SrcOperand> ops;
    bool isDot = op == OpDp3 || op == OpDp4;
    // Dot sources skip the broadcast because count is 1 for them, and broadcasting would cut the
    // vector down to its x component.
    for (const Value& s : src) ops.push_back(operand(isDot || s.count == 1 ? s : broadcast(s, count), readLanes));
    int t = newVirtual();
    int width = (op == OpDp3 || op == OpDp4) ? 1 : count;
    emitTo(RegVirtual, t, (1u << width) - 1, op, std::move(ops), sat);
    Value r;
    r.count = width;
    for (int i = 0; i < width; ++i) r.c[i] = Component{RegVirtual, t, i, false, 0};
    return r;
}

// For opcodes that compute one scalar at a time, such as rcp and rsq: one instruction per distinct
// component, each writing its own lane of a shared temporary. An input of (r1.x, r1.x, r1.y) takes
// two instructions, writing lanes x and z, and returns (t.x, t.x, t.z).
Value IrBuilder::emitScalar(int op, const Value& a, const Value* b)
{
    if (a.allLiteral() && (!b || b->allLiteral())) {
        Value r;
        std::vector<Value> s{a};
        if (b) s.push_back(broadcast(*b, a.count));
        foldComponentwise(op, s, a.count, r);
        return r;
    }
    int t = newVirtual();
    Value r;
    r.count = a.count;
    for (int i = 0; i < a.count; ++i) {
        // Equal components need one instruction.
        int same = -1;
        for (int k = 0; k < i; ++k)
            if (a.c[k] == a.c[i] && (!b || b->c[b->count == 1 ? 0 : k] == b->c[b->count == 1 ? 0 : i])) same = k;
        if (same >= 0) {
            r.c[i] = r.c[same];
            continue;
        }
        std::vector<SrcOperand> ops{operand(component(a, i), 1u << i)};
        if (b) ops.push_back(operand(component(*b, b->count == 1 ? 0 : i), 1u << i));
        emitTo(RegVirtual, t, 1u << i, op, std::move(ops));
        r.c[i] = Component{RegVirtual, t, i, false, 0};
    }
    return r;
}

static int widthOf(const Value& a, const Value& b) { return a.count > b.count ? a.count : b.count; }

// Negative zero passes too, since it compares equal to 0. sub() relies on this: subtracting a
// literal 0 adds -0 and still returns a unchanged.
static bool isZeroLiteral(const Value& v)
{
    if (!v.allLiteral()) return false;
    for (int i = 0; i < v.count; ++i)
        if (v.c[i].literal != 0.0f) return false;
    return true;
}

Value IrBuilder::add(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    if (isZeroLiteral(a) && b.count == n) return b;
    if (b.allLiteral() && broadcast(b, n).count == n) {
        bool zero = true;
        for (int i = 0; i < b.count; ++i) zero = zero && b.c[i].literal == 0.0f;
        // The width must match, or a scalar plus a zero vector would come back as a scalar.
        if (zero && a.count == n) return a;
    }
    return emit(OpAdd, n, {broadcast(a, n), broadcast(b, n)});
}

// The sign travels on the operand, so subtraction shares the folding and zero shortcuts of add().
Value IrBuilder::sub(const Value& a, const Value& b) { return add(a, negate(b)); }

Value IrBuilder::mul(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    auto isOne = [](const Value& v) {
        if (!v.allLiteral()) return false;
        for (int i = 0; i < v.count; ++i)
            if (v.c[i].literal != 1.0f) return false;
        return true;
    };
    if (isOne(b) && a.count == n) return a;
    if (isOne(a) && b.count == n) return b;
    // Shader arithmetic: 0 times anything, infinity included, is 0.
    if (isZeroLiteral(a) || isZeroLiteral(b)) return Value::splat(0, n);
    return emit(OpMul, n, {broadcast(a, n), broadcast(b, n)});
}

Value IrBuilder::mad(const Value& a, const Value& b, const Value& c)
{
    int n = widthOf(widthOf(a, b) == a.count ? a : b, c);
    // With a literal product, the separate steps can fold or vanish: 2 * 3 + c becomes a single
    // add of 6, and a zero product leaves just c when c has the full width.
    if (a.allLiteral() && b.allLiteral()) return add(mul(a, b), c);
    return emit(OpMad, n, {broadcast(a, n), broadcast(b, n), broadcast(c, n)});
}

Value IrBuilder::div(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    Value bb = broadcast(b, n);
    if (a.allLiteral() && bb.allLiteral()) {
        Value r;
        r.count = n;
        Value aa = broadcast(a, n);
        for (int i = 0; i < n; ++i) r.c[i].literal = aa.c[i].literal / bb.c[i].literal;
        return r;
    }
    // A scalar divisor needs one rcp, which mul() then spreads over all lanes. Broadcasting is
    // left to the vector case.
    Value reciprocal = emitScalar(OpRcp, b.count == 1 ? b : bb);
    return mul(a, reciprocal);
}

Value IrBuilder::minimum(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    return emit(OpMin, n, {broadcast(a, n), broadcast(b, n)});
}

Value IrBuilder::maximum(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    return emit(OpMax, n, {broadcast(a, n), broadcast(b, n)});
}

Value IrBuilder::dot(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    Value x = broadcast(a, n), y = broadcast(b, n);
    if (n == 1) return mul(x, y);
    if (n == 2) {
        // Other two-component cases use mul and mad below, where literal components can fold or
        // drop out.
        if (profile_.pixel && !x.allLiteral() && !y.allLiteral()) {
            // dp2add: x.x*y.x + x.y*y.y + 0
            Value zero = Value::splat(0, 1);
            std::vector<SrcOperand> ops{operand(x, 3), operand(y, 3), operand(zero, 1)};
            int t = newVirtual();
            emitTo(RegVirtual, t, 1, OpDp2Add, std::move(ops));
            Value r;
            r.count = 1;
            r.c[0] = Component{RegVirtual, t, 0, false, 0};
            return r;
        }
        return mad(component(x, 1), component(y, 1), mul(component(x, 0), component(y, 0)));
    }
    return emit(n == 3 ? OpDp3 : OpDp4, 1, {x, y});
}

Value IrBuilder::fraction(const Value& a)
{
    if (profile_.major >= 2 || profile_.pixel || a.allLiteral()) return emit(OpFrc, a.count, {a});
    // vs_1_1 frc writes only x and y: one instruction per pair of components.
    Value r;
    r.count = a.count;
    for (int i = 0; i < a.count; i += 2) {
        // Each pair is moved into lanes 0 and 1 so that the write mask is x or xy, then its
        // results return to their original positions. Three components take two instructions, the
        // second for z alone.
        Value pair = component(a, i);
        if (i + 1 < a.count) pair = concat(pair, component(a, i + 1));
        Value f = emit(OpFrc, pair.count, {pair});
        r.c[i] = f.c[0];
        if (i + 1 < a.count) r.c[i + 1] = f.c[1];
    }
    return r;
}

Value IrBuilder::floorOf(const Value& a) { return sub(a, fraction(a)); }

Value IrBuilder::absolute(const Value& a)
{
    if (profile_.major >= 2) return emit(OpAbs, a.count, {a});
    return maximum(a, negate(a));
}

Value IrBuilder::saturate(const Value& a) { return emit(OpMov, a.count, {a}, true); }

Value IrBuilder::sqrtOf(const Value& a)
{
    // rcp(rsq(x)) keeps sqrt(0) = 0: rsq(0) = inf, rcp(inf) = 0.
    return emitScalar(OpRcp, emitScalar(OpRsq, a));
}

// Per lane, a where x >= 0 and b elsewhere. Pixel targets do it in one cmp; vertex targets first
// make a 0 or 1 mask with sge and hand it to select().
Value IrBuilder::selectNonNegative(const Value& x, const Value& a, const Value& b)
{
    int n = widthOf(widthOf(x, a) == x.count ? x : a, b);
    if (profile_.pixel) return emit(OpCmp, n, {broadcast(x, n), broadcast(a, n), broadcast(b, n)});
    Value s = emit(OpSge, n, {broadcast(x, n), Value::splat(0, n)});
    return select(s, a, b);
}

// Picks a where cond is 1 and b where it is 0. Conditions built at run time must be exactly 0 or
// 1, because the vertex forms interpolate: 0.5 would blend the two.
Value IrBuilder::select(const Value& cond, const Value& a, const Value& b)
{
    int n = widthOf(widthOf(cond, a) == cond.count ? cond : a, b);
    Value c = broadcast(cond, n), x = broadcast(a, n), y = broadcast(b, n);
    if (c.allLiteral()) {
        Value r;
        r.count = n;
        // A literal condition chooses per lane with no instruction, so the result may mix
        // registers and literals; operand() gathers it if needed.
        for (int i = 0; i < n; ++i) r.c[i] = c.c[i].literal != 0.0f ? x.c[i] : y.c[i];
        return r;
    }
    bool same = true;
    for (int i = 0; i < n; ++i) same = same && x.c[i] == y.c[i];
    if (same) return x;
    // cmp tests for >= 0, so the condition is negated and the choices swapped: 1 becomes -1 and
    // picks x, while 0 stays zero and picks y.
    if (profile_.pixel) return emit(OpCmp, n, {negate(c), y, x});
    if (profile_.major >= 2) return emit(OpLrp, n, {c, x, y});
    return mad(c, sub(x, y), y);
}

// Yields 1 or 0 per lane. Pixel targets test the sign of a - b: for 2 < 5 the difference is -3,
// which is not >= 0, so the result is 1. Equal inputs give 0.
Value IrBuilder::lessThan(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    if (!profile_.pixel) return emit(OpSlt, n, {broadcast(a, n), broadcast(b, n)});
    return selectNonNegative(sub(broadcast(a, n), broadcast(b, n)), Value::splat(0, n), Value::splat(1, n));
}

Value IrBuilder::greaterEqual(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    if (!profile_.pixel) return emit(OpSge, n, {broadcast(a, n), broadcast(b, n)});
    return selectNonNegative(sub(broadcast(a, n), broadcast(b, n)), Value::splat(1, n), Value::splat(0, n));
}

// Vertex targets multiply two sge results, which are both 1 only when neither side is greater.
Value IrBuilder::equal(const Value& a, const Value& b)
{
    int n = widthOf(a, b);
    Value x = broadcast(a, n), y = broadcast(b, n);
    if (profile_.pixel) {
        // -(a-b)^2 >= 0 only when a == b.
        Value d = sub(x, y);
        return selectNonNegative(negate(mul(d, d)), Value::splat(1, n), Value::splat(0, n));
    }
    return mul(greaterEqual(x, y), greaterEqual(y, x));
}

// Logic on 0 and 1 as plain arithmetic: 1 - a for not, product for and, maximum for or. Inputs
// must already be 0 or 1; toBool() brings other numbers into that form.
Value IrBuilder::logicalNot(const Value& a) { return sub(Value::splat(1, a.count), a); }
Value IrBuilder::logicalAnd(const Value& a, const Value& b) { return mul(a, b); }
Value IrBuilder::logicalOr(const Value& a, const Value& b) { return maximum(a, b); }

// Anything nonzero becomes 1: 0.25 is not equal to 0, so 1 - 0 = 1.
Value IrBuilder::toBool(const Value& a) { return logicalNot(equal(a, Value::splat(0, a.count))); }

Value IrBuilder::truncate(const Value& a)
{
    // Toward zero: floor for x >= 0, -floor(-x) below.
    if (a.allLiteral()) {
        Value r = a;
        for (int i = 0; i < a.count; ++i) r.c[i].literal = std::trunc(a.c[i].literal);
        return r;
    }
    // For -1.5 the second choice is -floor(1.5) = -1.
    if (profile_.pixel) return selectNonNegative(a, floorOf(a), negate(floorOf(negate(a))));
    // Vertex targets have slt but no cmp: the floor, plus one where x is below zero and has a
    // fraction. One frc instead of two, and no select.
    const Value f = fraction(a);
    // For -1.5, f is 0.5 and the floor is -2; both tests give 1, so the result is -1. For -2, f is
    // 0, the second test gives 0 and -2 stays. For 1.5 the first test gives 0, leaving the floor,
    // 1.
    return mad(lessThan(a, negate(a)), lessThan(negate(f), f), sub(a, f));
}

}  // namespace glow::effect
