/*
 * Turns a checked expression over effect parameters into a flat list of nodes, and later works
 * that list out for given parameter values. Builder appends a node's operands before the node
 * itself, so a single forward pass computes the list and the last node holds the answer. After
 * building, nodes that depend on no parameter are computed once and replaced with constants.
 * Folding and evaluation share compute, which works in one array of floats where each node owns
 * the range that lay gave it. Builder reports its failures to the diagnostics, while evaluation
 * hands them back as text.
 */
#include "d3dx9/effect/parameter_expression.h"

#include "d3dx9/effect/checked_tree.h"
#include "d3dx9/effect/checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace glow::effect {

namespace {

using Op = ParameterExpression::Op;
using Node = ParameterExpression::Node;

// The g format keeps six significant digits and drops trailing zeros, so 0.5 stays 0.5 and 1234567
// becomes 1.23457e+06. The text serves messages and the written form of an expression, never the
// computation.
std::string numberText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Bool counts as an integer here too, since only Float is left out.
bool isInteger(ScalarKind k) { return k != ScalarKind::Float; }

// The numbers of every node while an expression is worked out, each node's at its `first`.
class Scratch {
public:
    // x is held by reference and must outlive the scratch, and lay must already have set its
    // numbers and each node's first. The array never grows afterwards, so spans handed out stay
    // valid while later nodes are computed.
    explicit Scratch(const ParameterExpression& x) : x_(x), numbers_(static_cast<size_t>(x.numbers), 0.0f) {}

    std::span<float> of(const Node& n) { return {numbers_.data() + n.first, static_cast<size_t>(n.size)}; }
    std::span<const float> operand(const Node& n, size_t k) const
    {
        const Node& o = x_.nodes[static_cast<size_t>(n.operands[k])];
        return {numbers_.data() + o.first, static_cast<size_t>(o.size)};
    }
    const Node& operandNode(const Node& n, size_t k) const { return x_.nodes[static_cast<size_t>(n.operands[k])]; }

private:
    const ParameterExpression& x_;
    std::vector<float> numbers_;
};

// The value of an operand at (row, column) of a result of another shape: a scalar spreads, a
// larger value is cut to its top-left part.
float at(const Node& operand, std::span<const float> v, int row, int column)
{
    // A cut finds its row with the operand's own column count: casting a float4x4 to float3x3
    // reads (2, 1) from 2 * 4 + 1 = 9, although the result stores it at 2 * 3 + 1 = 7. A position
    // past the operand's end reads as zero.
    if (v.size() == 1) return v[0];
    const size_t i = static_cast<size_t>(row * operand.columns + column);
    return i < v.size() ? v[i] : 0.0f;
}

float get(std::span<const float> v, size_t i) { return i < v.size() ? v[i] : 0.0f; }

// mul(a, b): a scalar scales the other; a vector is a row on the left, a column on the right.
void product(const Node& an, std::span<const float> a, const Node& bn, std::span<const float> b, std::span<float> out)
{
    // The test is on size, not kind, so a vector or matrix of one number scales the other operand
    // as well.
    if (a.size() == 1 || b.size() == 1) {
        const float k = a.size() == 1 ? a[0] : b[0];
        const std::span<const float> other = a.size() == 1 ? b : a;
        for (size_t i = 0; i < out.size(); ++i) out[i] = get(other, i) * k;
        return;
    }
    // For a float4 times a float4x3, rows is 1, inner is 4 and columns is 3, so out[c] sums a[k] *
    // b[k * 3 + c]. inner comes from a alone; where b has fewer rows than that, get supplies zero
    // for the terms it lacks.
    const bool rowVector = an.kind == Type::Kind::Vector, columnVector = bn.kind == Type::Kind::Vector;
    const int rows = rowVector ? 1 : an.rows, inner = an.columns, columns = columnVector ? 1 : bn.columns;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < inner; ++k)
                sum += get(a, static_cast<size_t>(r * an.columns + k)) *
                       get(b, static_cast<size_t>(columnVector ? k : k * bn.columns + c));
            const size_t i = static_cast<size_t>(r * columns + c);
            if (i < out.size()) out[i] = sum;
        }
}

// What an element is taken from, for a refusal: "an array of 3", "the 4 components of a float4".
std::string container(const Node& base, int elements)
{
    if (base.kind == Type::Kind::Vector) return "the " + std::to_string(elements) + " components of a vector";
    if (base.kind == Type::Kind::Matrix) return "the " + std::to_string(elements) + " rows of a matrix";
    return "an array of " + std::to_string(elements);
}

bool element(const Node& n, Scratch& s, std::span<float> out, std::string& why)
{
    const std::span<const float> base = s.operand(n, 0);
    const float index = s.operand(n, 1)[0];
    // n.size is the size of one element, so arrays, matrices and vectors are all handled alike.
    // Index 2.7 into a float4x4 finds 16 / 4 = 4 elements, becomes 2, and copies numbers 8 to 11.
    const int elements = static_cast<int>(base.size()) / n.size;
    const float whole = std::trunc(index);
    // The range test is negated so that NaN is refused too. Truncation comes first, which lets
    // -0.5 through as element 0.
    if (!(whole >= 0 && whole < static_cast<float>(elements))) {
        why = "index " + numberText(index) + " is outside " + container(s.operandNode(n, 0), elements);
        return false;
    }
    std::copy_n(base.begin() + static_cast<std::ptrdiff_t>(whole) * n.size, n.size, out.begin());
    return true;
}

// + - * / % and the comparisons and logic, component by component.
bool componentwise(const Node& n, Scratch& s, std::span<float> out, std::string& why)
{
    const size_t count = n.operands.size();
    for (int r = 0; r < n.rows; ++r)
        for (int c = 0; c < n.columns; ++c) {
            // Slots without an operand stay zero. Every operand has been worked out by now,
            // including both sides of ?:, && and ||, so an operand that fails ends the evaluation
            // even if its value would not have been chosen.
            float x[3] = {};
            for (size_t k = 0; k < count && k < 3; ++k) x[k] = at(s.operandNode(n, k), s.operand(n, k), r, c);
            const bool integer = isInteger(n.scalar);
            float& v = out[static_cast<size_t>(r * n.columns + c)];
            switch (n.op) {
            case Op::Negate: v = -x[0]; break;
            case Op::Not: v = x[0] == 0.0f; break;
            case Op::Convert: v = x[0]; break;
            case Op::Add: v = x[0] + x[1]; break;
            case Op::Subtract: v = x[0] - x[1]; break;
            case Op::Multiply: v = x[0] * x[1]; break;
            case Op::Divide:
            case Op::Remainder:
                // Only an integer division by zero is refused; a float one carries on with
                // infinity or NaN.
                if (integer && x[1] == 0.0f) {
                    why = "an int is divided by zero";
                    return false;
                }
                // fmod takes the sign of the dividend and the integer quotient is cut toward zero,
                // so the two agree: -7 / 2 gives -3, -7 % 2 gives -1, and -3 * 2 - 1 is -7 again.
                if (n.op == Op::Remainder) v = std::fmod(x[0], x[1]);
                else v = integer ? std::trunc(x[0] / x[1]) : x[0] / x[1];
                break;
            case Op::Less: v = x[0] < x[1]; break;
            case Op::Greater: v = x[0] > x[1]; break;
            case Op::LessEqual: v = x[0] <= x[1]; break;
            case Op::GreaterEqual: v = x[0] >= x[1]; break;
            case Op::Equal: v = x[0] == x[1]; break;
            case Op::NotEqual: v = x[0] != x[1]; break;
            case Op::And: v = x[0] != 0.0f && x[1] != 0.0f; break;
            case Op::Or: v = x[0] != 0.0f || x[1] != 0.0f; break;
            // The condition is fetched through at like the other operands, so a scalar condition
            // decides for the whole result while a vector decides for each component separately.
            case Op::Select: v = x[0] != 0.0f ? x[1] : x[2]; break;
            default: v = 0.0f; break;
            }
        }
    return true;
}

// Works out node n from its operands' numbers. False, with why, for an index outside its
// container or an int divided by zero.
bool compute(const Node& n, Scratch& s, const ParameterValues& values, std::string& why)
{
    const std::span<float> out = s.of(n);
    // Some cases write fewer numbers than the node holds, such as a parameter with a short value
    // or a constructor with too few components. Clearing first makes the remainder zero.
    std::fill(out.begin(), out.end(), 0.0f);
    switch (n.op) {
    case Op::Constant: std::copy_n(n.values.begin(), std::min(n.values.size(), out.size()), out.begin()); break;
    case Op::Parameter: {
        // This is the one place that calls values. fold passes a null function, which works
        // because it computes no node that depends on a parameter.
        const std::span<const float> v = values(n.parameter);
        std::copy_n(v.begin(), std::min(v.size(), out.size()), out.begin());
        break;
    }
    case Op::Element:
        if (!element(n, s, out, why)) return false;
        break;
    case Op::Construct: {
        // Operands are flattened in order, so float4(v.xy, 0, 1) gives v.x, v.y, 0, 1. Numbers
        // beyond the result's size are dropped.
        size_t i = 0;
        for (size_t k = 0; k < n.operands.size(); ++k)
            for (float v : s.operand(n, k))
                if (i < out.size()) out[i++] = v;
        // A single number fills the whole result: float3(2) gives 2, 2, 2.
        if (i == 1) std::fill(out.begin(), out.end(), out[0]);
        break;
    }
    case Op::Swizzle: {
        // components are positions among the base's numbers. One that is too large takes the first
        // number instead of reading beyond the operand.
        const std::span<const float> v = s.operand(n, 0);
        for (size_t i = 0; i < n.components.size() && i < out.size(); ++i)
            out[i] = static_cast<size_t>(n.components[i]) < v.size() ? v[static_cast<size_t>(n.components[i])] : v[0];
        break;
    }
    case Op::Product: product(s.operandNode(n, 0), s.operand(n, 0), s.operandNode(n, 1), s.operand(n, 1), out); break;
    case Op::Convert:
        // A cast between shapes of as many numbers keeps them in order (float4 to float2x2).
        if (s.operand(n, 0).size() == out.size()) {
            std::copy_n(s.operand(n, 0).begin(), out.size(), out.begin());
            break;
        }
        [[fallthrough]];
    // A cast that changes the number of components arrives here as well, and componentwise spreads
    // a scalar or cuts a larger value through at.
    default:
        if (!componentwise(n, s, out, why)) return false;
    }
    // Int and bool results hold int and bool values.
    if (n.scalar == ScalarKind::Int || n.scalar == ScalarKind::Uint)
        for (float& v : out) v = std::trunc(v);
    else if (n.scalar == ScalarKind::Bool)
        for (float& v : out) v = v != 0.0f ? 1.0f : 0.0f;
    return true;
}

// Builds the node list by recursion over the expression tree, then folds it. A negative node
// number means that the reason has already been reported, so callers pass it up without a second
// message. Each successful build leaves the node it returns at the end of the list, and fold
// relies on this to find the root.
class Builder {
public:
    Builder(const ExpressionSource& source, Diagnostics& diags, ParameterExpression& out)
        : source_(source), diags_(diags), out_(out) {}

    // The node computing e, or -1 when it cannot be computed (said). text is e as written.
    // wholeArray: e is the base of an index, so an array parameter may stand whole.
    int build(const Expr& e, std::string& text, int depth, bool wholeArray = false)
    {
        const CheckedExpr* c = source_.checked.find(e);
        // The depth limit makes very deep nesting end in a refusal instead of exhausting the
        // stack.
        if (!c || !c->type || depth > kMaxNesting) return refuse(e);
        // A whole array stands only as the base of an index: a parameter, or an element of one.
        const bool array = wholeArray && isNumberArray(c->type) &&
                           (e.kind == Expr::Kind::Name || e.kind == Expr::Kind::Index);
        if (!c->type->isNumeric() && !array) return refuse(e);
        switch (e.kind) {
        case Expr::Kind::Literal:
            text = e.literalType->scalar == ScalarKind::Bool ? (e.number != 0 ? "true" : "false") : numberText(e.number);
            return constant(e, *c->type, {static_cast<float>(e.number)});
        case Expr::Kind::Name: return name(e, *c, text);
        case Expr::Kind::Index: return index(e, *c->type, text, depth);
        case Expr::Kind::Unary: return unary(e, *c->type, text, depth);
        case Expr::Kind::Cast: {
            std::string operand;
            const int o = build(*e.operands[0], operand, depth + 1);
            text = "(" + e.literalType->spelling() + ")" + bracketed(*e.operands[0], operand);
            return o < 0 ? -1 : push(e, *c->type, Op::Convert, {o});
        }
        case Expr::Kind::Binary: return binary(e, text, depth);
        case Expr::Kind::Conditional: return conditional(e, *c->type, text, depth);
        case Expr::Kind::Constructor: return constructor(e, *c->type, text, depth);
        case Expr::Kind::Member: return swizzle(e, *c->type, text, depth);
        case Expr::Kind::Call:
            if (c->symbol != Symbol::Intrinsic || e.text != "mul" || e.operands.size() != 2) return refuse(e);
            return call(e, *c->type, Op::Product, text, depth);
        default: return refuse(e);
        }
    }

    // Works out every node that reads no parameter, then keeps only what the last needs.
    bool fold()
    {
        // The nodes move to a list of their own because keep appends the survivors to out_ again.
        // lay has to come before Scratch, which takes its size from the total that lay computes.
        ParameterExpression built;
        built.nodes = std::move(out_.nodes);
        out_.nodes.clear();
        lay(built);
        Scratch scratch(built);
        std::vector<bool> known(built.nodes.size());
        for (size_t i = 0; i < built.nodes.size(); ++i) {
            const Node& n = built.nodes[i];
            // A node is known when it is no parameter and all its operands are known. Operands
            // come earlier in the list, so their flags are already settled.
            bool all = n.op != Op::Parameter;
            for (int o : n.operands) all = all && known[static_cast<size_t>(o)];
            // The index alone decides this, so it is checked even when the base is a parameter
            // whose numbers are not available yet. An index that depends on a parameter is left
            // for element to check at evaluation.
            if (n.op == Op::Element && known[static_cast<size_t>(n.operands[1])] && !inBounds(n, scratch)) return false;
            known[i] = all;
            std::string why;
            if (all && !compute(n, scratch, nullptr, why)) {
                diags_.error(n.where, 4008, why);
                return false;
            }
        }
        keep(built.nodes, known, scratch);
        // Dropped nodes leave gaps and the copied ones still carry ranges from the old list, so
        // the ranges are assigned afresh.
        lay(out_);
        return true;
    }

private:
    static bool isNumberArray(const Type* t)
    {
        while (t->kind == Type::Kind::Array) t = t->element;
        return t->isNumeric();
    }

    // Returns -1 in every case, so that a caller can report and give up in one statement. The
    // message names the effect state if there is one.
    int refuse(const Expr& e)
    {
        if (source_.state.empty())
            diags_.error(e.where, 3000, "an effect state can only work out int, bool and float values of parameters here");
        else
            diags_.error(e.where, 3039,
                         "state '" + source_.state +
                             "': a value computed from parameters may use numbers, parameters and their elements, "
                             "+ - * / %, comparisons, ! && ||, ?:, constructors, casts, swizzles and mul only");
        return -1;
    }

    // Keeps the written form faithful to the tree: the operand of -(a + b) gets its brackets back,
    // while that of -a gets none.
    static std::string bracketed(const Expr& operand, const std::string& text)
    {
        const bool compound = operand.kind == Expr::Kind::Binary || operand.kind == Expr::Kind::Conditional;
        return compound ? "(" + text + ")" : text;
    }

    Node shaped(const Expr& e, const Type& t, Op op)
    {
        Node n;
        n.op = op;
        n.kind = t.kind;
        // A whole array is marked Float so that compute leaves its numbers as they are. The
        // element taken from it has its own scalar kind and is converted then.
        n.scalar = t.kind == Type::Kind::Array ? ScalarKind::Float : t.scalar;
        n.rows = t.rows;
        n.columns = t.columns;
        n.size = scalarCount(&t);
        n.where = e.where;
        return n;
    }

    int add(Node n)
    {
        out_.nodes.push_back(std::move(n));
        return static_cast<int>(out_.nodes.size()) - 1;
    }

    int push(const Expr& e, const Type& t, Op op, std::vector<int> operands)
    {
        Node n = shaped(e, t, op);
        n.operands = std::move(operands);
        return add(std::move(n));
    }

    int constant(const Expr& e, const Type& t, std::vector<float> values)
    {
        Node n = shaped(e, t, Op::Constant);
        n.values = std::move(values);
        return add(std::move(n));
    }

    int name(const Expr& e, const CheckedExpr& c, std::string& text)
    {
        if (c.symbol != Symbol::Global) return refuse(e);
        text = e.text;
        // A global with a fixed value becomes a constant, so it can be folded and is not listed as
        // a parameter, though text still shows its name. A value whose count does not match the
        // type is ignored, and the global is then read as a parameter.
        const std::span<const float> fixed = source_.fixed ? source_.fixed(c.global) : std::span<const float>{};
        if (!fixed.empty() && fixed.size() == static_cast<size_t>(scalarCount(c.type)))
            return constant(e, *c.type, std::vector<float>(fixed.begin(), fixed.end()));
        Node n = shaped(e, *c.type, Op::Parameter);
        n.parameter = c.global;
        // p + p makes two nodes but lists p once.
        if (std::find(out_.parameters.begin(), out_.parameters.end(), c.global) == out_.parameters.end())
            out_.parameters.push_back(c.global);
        return add(std::move(n));
    }

    int index(const Expr& e, const Type& t, std::string& text, int depth)
    {
        // element looks only at the first number of the index, so an index that is not a scalar is
        // refused before anything is built.
        const CheckedExpr* at = source_.checked.find(*e.operands[1]);
        if (!at || !at->type || !at->type->isScalar()) return refuse(*e.operands[1]);
        std::string base, index;
        // Passing true lets the base stand as a whole array. In a[1][2] the inner a[1] is an array
        // too, and it is accepted the same way.
        const int b = build(*e.operands[0], base, depth + 1, true);
        if (b < 0) return -1;
        const int i = build(*e.operands[1], index, depth + 1);
        if (i < 0) return -1;
        text = base + "[" + index + "]";
        const int n = push(e, t, Op::Element, {b, i});
        out_.nodes.back().where = e.operands[1]->where;  // an index out of bounds is said there
        return n;
    }

    int unary(const Expr& e, const Type& t, std::string& text, int depth)
    {
        if (e.text != "-" && e.text != "+" && e.text != "!") return refuse(e);
        std::string operand;
        const int o = build(*e.operands[0], operand, depth + 1);
        text = e.text + bracketed(*e.operands[0], operand);
        // Unary plus needs no node and hands on its operand's, while text keeps the sign.
        if (o < 0 || e.text == "+") return o;
        return push(e, t, e.text == "-" ? Op::Negate : Op::Not, {o});
    }

    static bool binaryOp(const std::string& text, Op& op)
    {
        static const std::pair<const char*, Op> kOps[] = {
            {"+", Op::Add}, {"-", Op::Subtract}, {"*", Op::Multiply}, {"/", Op::Divide}, {"%", Op::Remainder},
            {"<", Op::Less}, {">", Op::Greater}, {"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
            {"==", Op::Equal}, {"!=", Op::NotEqual}, {"&&", Op::And}, {"||", Op::Or}};
        for (const auto& [name, o] : kOps)
            if (text == name) return op = o, true;
        return false;
    }

    // A chain of binary operators down the left edge is followed in a loop, not by recursion.
    int binary(const Expr& e, std::string& text, int depth)
    {
        // The chain ends with the innermost operator, so walking it in reverse follows the order
        // of evaluation. In a + b + c + d the leftmost a is built one level down, not three, so
        // long sums stay clear of the nesting limit.
        const std::vector<const Expr*> chain = binaryChain(e);
        int left = build(*chain.back()->operands[0], text, depth + 1);
        if (left < 0) return -1;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Expr& b = **it;
            const CheckedExpr* c = source_.checked.find(b);
            Op op;
            // build has checked only the outermost operator of the chain, so the inner ones have
            // to be looked up and checked here.
            if (!c || !c->type || !c->type->isNumeric() || !binaryOp(b.text, op)) return refuse(b);
            std::string right;
            const int r = build(*b.operands[1], right, depth + 1);
            if (r < 0) return -1;
            // Written left to right, "a - b - c" needs no brackets; "(a + b) * c" and "a - (b - c)" do.
            const bool bracketLeft = it != chain.rbegin() && (*std::prev(it))->text != b.text;
            // Brackets on the left follow a change of operator, not precedence, so a * b + c is
            // written out as (a * b) + c.
            text = (bracketLeft ? "(" + text + ")" : text) + " " + b.text + " " + bracketed(*b.operands[1], right);
            left = push(b, *c->type, op, {left, r});
        }
        return left;
    }

    int conditional(const Expr& e, const Type& t, std::string& text, int depth)
    {
        std::string part[3];
        std::vector<int> operands;
        for (int k = 0; k < 3; ++k) {
            const int o = build(*e.operands[static_cast<size_t>(k)], part[k], depth + 1);
            if (o < 0) return -1;
            operands.push_back(o);
        }
        text = part[0] + " ? " + part[1] + " : " + part[2];
        return push(e, t, Op::Select, std::move(operands));
    }

    // The operands of a constructor or a call, their texts joined as written.
    bool arguments(const Expr& e, std::vector<int>& operands, std::string& text, int depth)
    {
        for (size_t k = 0; k < e.operands.size(); ++k) {
            std::string part;
            const int o = build(*e.operands[k], part, depth + 1);
            if (o < 0) return false;
            operands.push_back(o);
            text += (k ? ", " : "") + part;
        }
        return true;
    }

    int constructor(const Expr& e, const Type& t, std::string& text, int depth)
    {
        std::vector<int> operands;
        std::string list;
        if (!arguments(e, operands, list, depth)) return -1;
        text = e.literalType->spelling() + "(" + list + ")";
        return push(e, t, Op::Construct, std::move(operands));
    }

    int call(const Expr& e, const Type& t, Op op, std::string& text, int depth)
    {
        std::vector<int> operands;
        std::string list;
        if (!arguments(e, operands, list, depth)) return -1;
        text = e.text + "(" + list + ")";
        return push(e, t, op, std::move(operands));
    }

    int swizzle(const Expr& e, const Type& t, std::string& text, int depth)
    {
        const CheckedExpr* base = source_.checked.find(*e.operands[0]);
        if (!base || !base->type || !base->type->isNumeric()) return refuse(e);
        const bool matrix = base->type->kind == Type::Kind::Matrix;
        std::vector<int> components;
        // The component names are resolved before the base is built, so a bad one is refused at
        // the member expression itself.
        if (!swizzleComponents(e.text, matrix ? 0 : base->type->columns, matrix, base->type->columns, components))
            return refuse(e);
        std::string operand;
        const int o = build(*e.operands[0], operand, depth + 1);
        if (o < 0) return -1;
        text = bracketed(*e.operands[0], operand) + "." + e.text;
        Node n = shaped(e, t, Op::Swizzle);
        n.operands = {o};
        n.components = std::move(components);
        return add(std::move(n));
    }

    // A known index must name an element: said when the expression is built.
    bool inBounds(const Node& n, const Scratch& scratch)
    {
        // The index is a known node earlier in the list, so its number is already in the scratch.
        // It is truncated just as element does it, which keeps both checks in agreement.
        const float index = std::trunc(scratch.operand(n, 1)[0]);
        const int elements = scratch.operandNode(n, 0).size / n.size;
        if (index >= 0 && index < static_cast<float>(elements)) return true;
        diags_.error(n.where, 3504, "array index out of bounds");
        return false;
    }

    // Copies the last built node, and what it needs, into the expression; known nodes become
    // constants. Operands come before the nodes that read them, so one pass down marks what
    // is needed and one pass up copies it.
    void keep(const std::vector<Node>& built, const std::vector<bool>& known, Scratch& scratch)
    {
        // For p * (2 + 3) the built nodes are p, 2, 3, the sum and the product. The product marks
        // p and the sum, but the sum is known, so 2 and 3 stay unmarked. What gets copied is p at
        // 0, the constant 5 at 1, and the product at 2 with operands 0 and 1.
        std::vector<bool> needed(built.size());
        needed.back() = true;
        for (size_t k = built.size(); k-- > 0;)
            if (needed[k] && !known[k])
                for (int o : built[k].operands) needed[static_cast<size_t>(o)] = true;
        std::vector<int> renumbered(built.size(), -1);
        for (size_t k = 0; k < built.size(); ++k) {
            if (!needed[k]) continue;
            Node n = built[k];
            if (known[k]) {
                const std::span<float> v = scratch.of(built[k]);
                n.op = Op::Constant;
                n.operands.clear();
                n.values.assign(v.begin(), v.end());
            }
            // Operands were copied earlier in this same pass, so their new positions are already
            // filled in.
            for (int& o : n.operands) o = renumbered[static_cast<size_t>(o)];
            renumbered[k] = add(std::move(n));
        }
    }

    // Gives each node its place among the numbers.
    static void lay(ParameterExpression& x)
    {
        // Nodes of sizes 4, 1 and 4 start at 0, 4 and 5, for a total of 9. Ranges never overlap,
        // so a node can be written while its operands are being read.
        x.numbers = 0;
        for (Node& n : x.nodes) {
            n.first = x.numbers;
            x.numbers += n.size;
        }
    }

    const ExpressionSource& source_;
    Diagnostics& diags_;
    ParameterExpression& out_;
};

}  // namespace

// The list covers what the kept nodes read, so a global that was replaced with its fixed value
// does not count.
bool ParameterExpression::reads(int parameter) const
{
    return std::find(parameters.begin(), parameters.end(), parameter) != parameters.end();
}

bool readsParameters(const Expr& e, const Program& program, const CheckedTree& checked)
{
    bool reads = false;
    visitExpressions(e, [&](const Expr& x) {
        // Static globals are not counted as parameters, and neither are names that stand for
        // anything other than a global.
        if (x.kind == Expr::Kind::Name)
            if (const CheckedExpr* c = checked.find(x); c && c->symbol == Symbol::Global)
                reads = !(program.globals[static_cast<size_t>(c->global)].modifiers & ModStatic);
        return !reads;
    });
    return reads;
}

bool buildParameterExpression(const Expr& e, const ExpressionSource& source, Diagnostics& diags,
                              ParameterExpression& out)
{
    // Builder appends to nodes and parameters, so both must start empty. After a failure out may
    // hold part of an expression and must not be evaluated.
    out = ParameterExpression{};
    if (!source.checked.reportDeferred(e, diags)) return false;
    Builder builder(source, diags, out);
    // fold runs only after a successful build, because it needs at least one node and takes the
    // last one as the root.
    if (builder.build(e, out.text, 0) < 0 || !builder.fold()) return false;
    // What is left reads parameters only through the nodes kept.
    std::vector<int> read;
    for (const Node& n : out.nodes)
        if (n.op == Op::Parameter && std::find(read.begin(), read.end(), n.parameter) == read.end())
            read.push_back(n.parameter);
    out.parameters = std::move(read);
    return true;
}

bool evaluateParameterExpression(const ParameterExpression& x, const ParameterValues& values, std::vector<float>& out,
                                 std::string& why)
{
    out.clear();
    // An expression without nodes succeeds with no numbers, which evaluateIndex then takes as
    // index 0.
    if (x.nodes.empty()) return true;
    Scratch scratch(x);
    for (const Node& n : x.nodes)
        if (!compute(n, scratch, values, why)) return false;
    // out is filled only once every node has been computed, so a failure leaves it empty.
    const std::span<float> last = scratch.of(x.nodes.back());
    out.assign(last.begin(), last.end());
    return true;
}

bool evaluateIndex(const ParameterExpression& x, const ParameterValues& values, int& index, std::string& why)
{
    std::vector<float> v;
    if (!evaluateParameterExpression(x, values, v, why)) return false;
    const float first = v.empty() ? 0.0f : v[0];
    // The negated comparison refuses NaN and the infinities along with values too large for the
    // conversion to int below, whose result would be undefined. On refusal index keeps its old
    // value.
    if (!(std::fabs(first) < 2147483648.0f)) {
        why = "its value " + numberText(first) + " is not an index";
        return false;
    }
    index = static_cast<int>(std::trunc(first));
    return true;
}

}  // namespace glow::effect
