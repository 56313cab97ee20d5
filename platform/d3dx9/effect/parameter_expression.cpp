#include "d3dx9/effect/parameter_expression.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace glow::effect {

namespace {

using Op = ParameterExpression::Op;
using Step = ParameterExpression::Step;

int operandCount(Op op)
{
    switch (op) {
    case Op::Literal:
    case Op::Load: return 0;
    case Op::Element:
    case Op::Negate:
    case Op::Not:
    case Op::Truncate: return 1;
    case Op::Select: return 3;
    default: return 2;
    }
}

// One operator over its operands (in the order written). False, with why, for an int
// divided by zero.
bool apply(const Step& s, const double* x, double& out, std::string& why)
{
    switch (s.op) {
    case Op::Negate: out = -x[0]; return true;
    case Op::Not: out = x[0] == 0; return true;
    case Op::Truncate: out = std::trunc(x[0]); return true;
    case Op::Add: out = x[0] + x[1]; return true;
    case Op::Subtract: out = x[0] - x[1]; return true;
    case Op::Multiply: out = x[0] * x[1]; return true;
    case Op::Divide:
    case Op::Remainder:
        if (s.integer && x[1] == 0) {
            why = "an int is divided by zero";
            return false;
        }
        if (s.op == Op::Remainder) out = std::fmod(x[0], x[1]);
        else out = s.integer ? std::trunc(x[0] / x[1]) : x[0] / x[1];
        return true;
    case Op::Less: out = x[0] < x[1]; return true;
    case Op::Greater: out = x[0] > x[1]; return true;
    case Op::LessEqual: out = x[0] <= x[1]; return true;
    case Op::GreaterEqual: out = x[0] >= x[1]; return true;
    case Op::Equal: out = x[0] == x[1]; return true;
    case Op::NotEqual: out = x[0] != x[1]; return true;
    case Op::And: out = x[0] != 0 && x[1] != 0; return true;
    case Op::Or: out = x[0] != 0 || x[1] != 0; return true;
    case Op::Select: out = x[0] != 0 ? x[1] : x[2]; return true;
    default: return false;
    }
}

// An element index: a whole number inside the array.
bool elementIndex(double index, int elements, int& out)
{
    double whole = std::trunc(index);
    if (!(whole >= 0 && whole < elements)) return false;
    out = static_cast<int>(whole);
    return true;
}

std::string numberText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool isIntegerType(const Type* t) { return t->scalar != ScalarKind::Float; }

class Builder {
public:
    Builder(const std::function<ExpressionParameter(const std::string&)>& find, ParameterExpression& out, Diagnostics& diags)
        : find_(find), out_(out), diags_(diags) {}

    // Emits e's steps; integer tells whether its value is an int (or bool).
    bool build(const Expr& e, bool& integer, std::string& text)
    {
        switch (e.kind) {
        case Expr::Kind::Literal:
            if (!e.literalType || !e.literalType->isScalar()) break;
            literal(e.number);
            integer = isIntegerType(e.literalType);
            text = e.literalType->scalar == ScalarKind::Bool ? (e.number != 0 ? "true" : "false") : numberText(e.number);
            return true;
        case Expr::Kind::Name: return name(e, integer, text);
        case Expr::Kind::Index: return element(e, integer, text);
        case Expr::Kind::Unary: return unary(e, integer, text);
        case Expr::Kind::Cast: return cast(e, integer, text);
        case Expr::Kind::Binary: return binary(e, integer, text);
        case Expr::Kind::Conditional: return conditional(e, integer, text);
        default: break;
        }
        return refuse(e);
    }

private:
    bool refuse(const Expr& e)
    {
        diags_.error(e.where, 3000, "an effect state can only work out int, bool and float values of parameters here");
        return false;
    }

    void literal(double v) { out_.steps.push_back({Op::Literal, v}); }

    // Appends an operator, folding it when its operands are literals.
    bool push(Step s, SourceLocation where)
    {
        int n = operandCount(s.op);
        size_t size = out_.steps.size();
        bool known = size >= static_cast<size_t>(n);
        for (int i = 0; known && i < n; ++i) known = out_.steps[size - 1 - static_cast<size_t>(i)].op == Op::Literal;
        if (!known) {
            out_.steps.push_back(s);
            return true;
        }
        double x[3];
        for (int i = 0; i < n; ++i) x[i] = out_.steps[size - static_cast<size_t>(n - i)].value;
        out_.steps.resize(size - static_cast<size_t>(n));
        double v;
        std::string why;
        if (!apply(s, x, v, why)) {
            diags_.error(where, 4008, why);
            return false;
        }
        literal(v);
        return true;
    }

    const ExpressionParameter* parameter(const Expr& e)
    {
        found_ = find_(e.text);
        if (!found_.type) {
            diags_.error(e.where, 3004, "undeclared identifier '" + e.text + "'");
            return nullptr;
        }
        return &found_;
    }

    bool name(const Expr& e, bool& integer, std::string& text)
    {
        const ExpressionParameter* p = parameter(e);
        if (!p) return false;
        if (!p->type->isScalar()) return refuse(e);
        integer = isIntegerType(p->type);
        text = e.text;
        if (p->fixed && !p->values.empty()) literal(p->values[0]);
        else out_.steps.push_back({Op::Load, 0, p->index});
        return true;
    }

    bool element(const Expr& e, bool& integer, std::string& text)
    {
        const Expr& base = *e.operands[0];
        if (base.kind != Expr::Kind::Name) return refuse(e);
        const ExpressionParameter* found = parameter(base);
        if (!found) return false;
        ExpressionParameter p = *found;
        if (p.type->kind != Type::Kind::Array || !p.type->element->isScalar()) return refuse(e);
        bool indexInteger;
        std::string indexText;
        if (!build(*e.operands[1], indexInteger, indexText)) return false;
        integer = isIntegerType(p.type->element);
        text = base.text + "[" + indexText + "]";
        if (p.fixed && out_.steps.back().op == Op::Literal && p.values.size() == static_cast<size_t>(p.type->elements)) {
            int k;
            if (!elementIndex(out_.steps.back().value, p.type->elements, k)) {
                diags_.error(e.operands[1]->where, 3504, "array index out of bounds");
                return false;
            }
            out_.steps.back().value = p.values[static_cast<size_t>(k)];
            return true;
        }
        out_.steps.push_back({Op::Element, 0, p.index, p.type->elements});
        return true;
    }

    bool unary(const Expr& e, bool& integer, std::string& text)
    {
        if (e.text != "-" && e.text != "+" && e.text != "!") return refuse(e);
        if (!build(*e.operands[0], integer, text)) return false;
        text = e.text + text;
        if (e.text == "+") return true;
        if (e.text == "!") integer = true;
        return push({e.text == "-" ? Op::Negate : Op::Not}, e.where);
    }

    bool cast(const Expr& e, bool& integer, std::string& text)
    {
        const Type* to = e.literalType;
        if (!to || !to->isScalar()) return refuse(e);
        if (!build(*e.operands[0], integer, text)) return false;
        text = "(" + to->spelling() + ")" + text;
        integer = isIntegerType(to);
        if (to->scalar == ScalarKind::Float) return true;
        if (to->scalar != ScalarKind::Bool) return push({Op::Truncate}, e.where);
        literal(0);
        return push({Op::NotEqual}, e.where);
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
    bool binary(const Expr& e, bool& integer, std::string& text)
    {
        std::vector<const Expr*> chain = binaryChain(e);
        if (!build(*chain.back()->operands[0], integer, text)) return false;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Expr& b = **it;
            Op op;
            if (!binaryOp(b.text, op)) return refuse(b);
            bool rightInteger;
            std::string right;
            if (!build(*b.operands[1], rightInteger, right)) return false;
            bool both = integer && rightInteger;
            bool logical = op >= Op::Less && op <= Op::Or;
            integer = logical || both;
            // Written left to right, "a - b - c" needs no brackets; "(a + b) * c" and "a - (b - c)" do.
            bool bracketLeft = it != chain.rbegin() && (*std::prev(it))->text != b.text;
            bool bracketRight = b.operands[1]->kind == Expr::Kind::Binary || b.operands[1]->kind == Expr::Kind::Conditional;
            text = (bracketLeft ? "(" + text + ")" : text) + " " + b.text + " " + (bracketRight ? "(" + right + ")" : right);
            Step s{op};
            s.integer = both;
            if (!push(s, b.where)) return false;
        }
        return true;
    }

    bool conditional(const Expr& e, bool& integer, std::string& text)
    {
        bool ignored, second;
        std::string c, a, b;
        if (!build(*e.operands[0], ignored, c) || !build(*e.operands[1], integer, a) || !build(*e.operands[2], second, b))
            return false;
        integer = integer && second;
        text = c + " ? " + a + " : " + b;
        return push({Op::Select}, e.where);
    }

    const std::function<ExpressionParameter(const std::string&)>& find_;
    ParameterExpression& out_;
    Diagnostics& diags_;
    ExpressionParameter found_;
};

}  // namespace

bool ParameterExpression::reads(int parameter) const
{
    for (const Step& s : steps)
        if ((s.op == Op::Load || s.op == Op::Element) && s.parameter == parameter) return true;
    return false;
}

bool buildParameterExpression(const Expr& e, const std::function<ExpressionParameter(const std::string&)>& find,
                              ParameterExpression& out, Diagnostics& diags)
{
    out = ParameterExpression{};
    Builder builder(find, out, diags);
    bool integer;
    return builder.build(e, integer, out.text);
}

bool evaluateParameterExpression(const ParameterExpression& e, const std::function<std::span<const float>(int)>& values,
                                 int& result, std::string& why)
{
    std::vector<double> stack;
    for (const Step& s : e.steps) {
        if (s.op == Op::Literal) {
            stack.push_back(s.value);
            continue;
        }
        if (s.op == Op::Load) {
            std::span<const float> v = values(s.parameter);
            stack.push_back(v.empty() ? 0.0 : v[0]);
            continue;
        }
        int n = operandCount(s.op);
        if (stack.size() < static_cast<size_t>(n)) {
            why = "the expression is malformed";
            return false;
        }
        double* x = stack.data() + stack.size() - n;
        double v;
        if (s.op == Op::Element) {
            std::span<const float> array = values(s.parameter);
            int k;
            if (!elementIndex(x[0], s.elements, k) || static_cast<size_t>(k) >= array.size()) {
                why = "index " + numberText(x[0]) + " is outside an array of " + std::to_string(s.elements);
                return false;
            }
            v = array[static_cast<size_t>(k)];
        } else if (!apply(s, x, v, why)) {
            return false;
        }
        stack.resize(stack.size() - static_cast<size_t>(n));
        stack.push_back(v);
    }
    if (stack.size() != 1 || !(std::fabs(stack[0]) < 2147483648.0)) {
        why = stack.size() != 1 ? "the expression is malformed" : "its value " + numberText(stack.empty() ? 0 : stack[0]) + " is not an index";
        return false;
    }
    result = static_cast<int>(std::trunc(stack[0]));
    return true;
}

}  // namespace glow::effect
