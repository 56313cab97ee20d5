/*
 * Turns a checked syntax tree into a flat list of nodes and computes that list into floats.
 * buildStateExpression has Builder walk the expression depth first, appending operands before the
 * node that uses them, so operand indices point backwards and the root comes last.
 * evaluateStateExpression relies on that order: one forward pass fills a value per node, and the
 * last value is the result. Parameters are kept as indices and their values come through a
 * callback, so a built expression can be evaluated again after they change.
 */
#include "d3dx9/effect/state_expressions.h"

#include "d3dx9/effect/checker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace glow::effect {

namespace {

using Op = StateExpressionNode::Op;

class Builder {
public:
    Builder(const CheckedTree& checked, const char* state, Diagnostics& diags, StateExpression& out)
        : checked_(checked), state_(state), diags_(diags), out_(out) {}

    // The node computing e, or -1 when it cannot be computed (reported).
    int node(const Expr& e, int depth)
    {
        const CheckedExpr* c = checked_.find(e);
        if (!c || !c->type) return -1;  // the checker's error is said by the caller
        // Recursion goes one level deeper per operand, along operator chains too: with the root at
        // depth 0, a sum of 256 left-nested operators still fits, while 257 put the leftmost
        // operand at depth 257, which is refused.
        if (!c->type->isNumeric() || depth > kMaxNesting) return refuse(e);
        StateExpressionNode n;
        n.rows = c->type->rows;
        n.columns = c->type->columns;
        n.vector = c->type->kind == Type::Kind::Vector;
        n.scalar = c->type->scalar;
        switch (e.kind) {
        case Expr::Kind::Literal:
            n.op = Op::Literal;
            n.literal = static_cast<float>(e.number);
            break;
        case Expr::Kind::Name:
            if (c->symbol != Symbol::Global) return refuse(e);
            n.op = Op::Parameter;
            reads(n, c->global);
            break;
        case Expr::Kind::Index: {
            // An element of an array parameter at a literal index: `mats[1]`.
            const Expr& base = *e.operands[0];
            const CheckedExpr* array = checked_.find(base);
            const Expr& at = *e.operands[1];
            // The index must be a bare literal, so mats[i] and mats[1 + 1] are refused; the base
            // must be a global named directly, which rules out arrays inside arrays or structs.
            if (base.kind != Expr::Kind::Name || !array || array->symbol != Symbol::Global || !array->type ||
                array->type->kind != Type::Kind::Array || at.kind != Expr::Kind::Literal)
                return refuse(e);
            if (!(at.number >= 0 && at.number < array->type->elements)) {
                diags_.error(at.where, 3504, "array index out of bounds");
                return -1;
            }
            n.op = Op::Element;
            // Offsets count floats: mats[1] of a float4x4 array starts at 1 * 4 * 4 = 16. A
            // fractional index such as 1.5 is truncated to 1.
            n.offset = static_cast<int>(at.number) * n.rows * n.columns;
            reads(n, array->global);
            out_.nodes.push_back(std::move(n));  // the operands are the array and the literal index
            return static_cast<int>(out_.nodes.size()) - 1;
        }
        case Expr::Kind::Unary:
            if (e.text != "-" && e.text != "+") return refuse(e);
            if (e.text == "+") return node(*e.operands[0], depth + 1);
            n.op = Op::Negate;
            break;
        case Expr::Kind::Binary: {
            static const std::pair<const char*, Op> kOps[] = {
                {"+", Op::Add}, {"-", Op::Subtract}, {"*", Op::Multiply}, {"/", Op::Divide}};
            bool found = false;
            for (const auto& [text, op] : kOps)
                if (e.text == text) n.op = op, found = true;
            if (!found) return refuse(e);
            break;
        }
        case Expr::Kind::Constructor: n.op = Op::Construct; break;
        case Expr::Kind::Cast: n.op = Op::Convert; break;
        case Expr::Kind::Member: {
            const CheckedExpr* base = checked_.find(*e.operands[0]);
            if (!base || !base->type || !base->type->isNumeric()) return refuse(e);
            const bool matrix = base->type->kind == Type::Kind::Matrix;
            if (!swizzleComponents(e.text, matrix ? 0 : base->type->columns, matrix, base->type->columns, n.components))
                return refuse(e);
            n.op = Op::Swizzle;
            break;
        }
        case Expr::Kind::Call:
            if (c->symbol != Symbol::Intrinsic || e.text != "mul" || e.operands.size() != 2) return refuse(e);
            n.op = Op::Product;
            break;
        default: return refuse(e);
        }
        // Operands are appended first, which gives them lower indices than this node. A -1 from
        // below is passed up without a second message.
        for (const ExprPtr& operand : e.operands) {
            int o = node(*operand, depth + 1);
            if (o < 0) return -1;
            n.operands.push_back(o);
        }
        out_.nodes.push_back(std::move(n));
        return static_cast<int>(out_.nodes.size()) - 1;
    }

private:
    void reads(StateExpressionNode& n, int parameter)
    {
        n.parameter = parameter;
        // The set keeps a parameter from being listed twice, and the list keeps the order of first
        // use: a * b + a gives a, b.
        if (parameters_.insert(parameter).second) out_.parameters.push_back(parameter);
    }

    int refuse(const Expr& e)
    {
        diags_.error(e.where, 3039, std::string("state '") + state_ +
                                        "': a value computed from parameters may use numbers, parameters, their "
                                        "elements at literal indices, + - * /, constructors, casts, swizzles and mul only");
        return -1;
    }

    const CheckedTree& checked_;
    const char* state_;
    Diagnostics& diags_;
    StateExpression& out_;
    std::set<int> parameters_;
};

// The value of a node at (row, column) of a result of another shape: a scalar spreads, a
// larger value is cut to its top-left part.
float at(const StateExpressionNode& n, const std::vector<float>& v, int row, int column)
{
    // Spreading goes by the number of values, not the declared shape. Otherwise the row is scaled
    // by the operand's own width: cutting a float4x4 to 3x3 reads row 1, column 0 at index 4, not
    // 3. Positions past the end read as 0.
    if (v.size() == 1) return v[0];
    const size_t i = static_cast<size_t>(row * n.columns + column);
    return i < v.size() ? v[i] : 0.0f;
}

std::vector<float> product(const StateExpressionNode& an, const std::vector<float>& a, const StateExpressionNode& bn,
                           const std::vector<float>& b)
{
    if (a.size() == 1 || b.size() == 1) {  // a scalar scales the other
        const float k = a.size() == 1 ? a[0] : b[0];
        std::vector<float> out = a.size() == 1 ? b : a;
        for (float& x : out) x *= k;
        return out;
    }
    // A vector on the left is a row, on the right a column.
    const int rows = an.vector ? 1 : an.rows, inner = an.columns;
    // mul(float4, float4x4) gives rows 1, inner 4 and columns 4, hence 4 values; mul(float4x4,
    // float4) gives 4 by 1; two vectors give 1 by 1, a dot product. inner comes from the left
    // operand alone, so the right one must have that many rows, or components if it is a vector.
    const int columns = bn.vector ? 1 : bn.columns;
    std::vector<float> out(static_cast<size_t>(rows * columns), 0.0f);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int k = 0; k < inner; ++k) {
                const float x = a[static_cast<size_t>(r * an.columns + k)];
                const float y = bn.vector ? b[static_cast<size_t>(k)] : b[static_cast<size_t>(k * bn.columns + c)];
                out[static_cast<size_t>(r * columns + c)] += x * y;
            }
    return out;
}

}  // namespace

bool readsParameters(const Expr& e, const Program& program, const CheckedTree& checked)
{
    bool reads = false;
    visitExpressions(e, [&](const Expr& x) {
        if (x.kind == Expr::Kind::Name)
            if (const CheckedExpr* c = checked.find(x); c && c->symbol == Symbol::Global)
                reads = !(program.globals[static_cast<size_t>(c->global)].modifiers & ModStatic);
        // Stopping at the first hit is required, not just quicker: reads is assigned rather than
        // accumulated, so a static global visited later would set it back to false.
        return !reads;
    });
    return reads;
}

bool buildStateExpression(const Expr& e, const CheckedTree& checked, const char* state,
                          Diagnostics& diags, StateExpression& out)
{
    if (!checked.reportDeferred(e, diags)) return false;
    // Builder appends to out and takes indices from its size, so it must start empty. If node then
    // fails, out may hold part of the expression, and only the return value tells.
    out = StateExpression{};
    return Builder(checked, state, diags, out).node(e, 0) >= 0;
}

std::vector<float> evaluateStateExpression(const StateExpression& x,
                                           const std::function<const std::vector<float>&(int)>& parameter)
{
    std::vector<std::vector<float>> values(x.nodes.size());
    for (size_t i = 0; i < x.nodes.size(); ++i) {
        const StateExpressionNode& n = x.nodes[i];
        const size_t count = static_cast<size_t>(n.rows * n.columns);
        auto operand = [&](size_t k) -> const std::vector<float>& { return values[static_cast<size_t>(n.operands[k])]; };
        auto node = [&](size_t k) -> const StateExpressionNode& { return x.nodes[static_cast<size_t>(n.operands[k])]; };
        std::vector<float>& out = values[i];
        switch (n.op) {
        case Op::Literal: out.assign(count, n.literal); break;
        case Op::Parameter: out = parameter(n.parameter); break;
        case Op::Element: {
            const std::vector<float>& all = parameter(n.parameter);
            // Start and length are both clamped to the values delivered: with offset 16, count 16
            // and only 20 floats, 4 are copied and the other 12 become 0.
            const auto first = all.begin() + std::min<std::ptrdiff_t>(n.offset, static_cast<std::ptrdiff_t>(all.size()));
            out.assign(first, first + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count), all.end() - first));
            out.resize(count, 0.0f);
            break;
        }
        case Op::Construct:
            for (size_t k = 0; k < n.operands.size(); ++k) out.insert(out.end(), operand(k).begin(), operand(k).end());
            // A lone scalar fills the whole shape, so float3(2) is 2, 2, 2; otherwise the
            // operands' values are joined, then cut or zero-padded to count.
            if (out.size() == 1) out.assign(count, out[0]);
            out.resize(count, 0.0f);
            break;
        case Op::Swizzle:
            // An index past the operand's values falls back to its first one, so a single float
            // spreads; the operand must not be empty.
            for (int c : n.components)
                out.push_back(static_cast<size_t>(c) < operand(0).size() ? operand(0)[static_cast<size_t>(c)] : operand(0)[0]);
            break;
        case Op::Product: out = product(node(0), operand(0), node(1), operand(1)); break;
        default:
            // Componentwise: negate, convert, + - * /.
            for (int r = 0; r < n.rows; ++r)
                for (int c = 0; c < n.columns; ++c) {
                    // at fits both operands to the shape of the result, so float3 * float reuses
                    // the scalar for all three components; b is a dummy 0 for one-operand nodes.
                    const float a = at(node(0), operand(0), r, c);
                    const float b = n.operands.size() > 1 ? at(node(1), operand(1), r, c) : 0.0f;
                    switch (n.op) {
                    case Op::Negate: out.push_back(-a); break;
                    case Op::Add: out.push_back(a + b); break;
                    case Op::Subtract: out.push_back(a - b); break;
                    case Op::Multiply: out.push_back(a * b); break;
                    // Division is done in floats even for integers. With an int result, the
                    // truncation after the switch turns 7 / 2 = 3.5 into 3, and since it runs per
                    // node, (7 / 2) * 2 is 6, not 7.
                    case Op::Divide: out.push_back(a / b); break;
                    default: out.push_back(a); break;
                    }
                }
            break;
        }
        // Integer and bool results keep integer and bool values.
        if (n.scalar == ScalarKind::Int || n.scalar == ScalarKind::Uint)
            for (float& v : out) v = std::trunc(v);
        else if (n.scalar == ScalarKind::Bool)
            for (float& v : out) v = v != 0.0f ? 1.0f : 0.0f;
    }
    return values.empty() ? std::vector<float>{} : values.back();
}

}  // namespace glow::effect
