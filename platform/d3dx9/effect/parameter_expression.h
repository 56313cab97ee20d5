// An int or float expression of the effect's parameters that the effect works out itself,
// outside any shader: the index of "PixelShader = (psArray[indices[which]]);", evaluated
// each time the pass begins. Kept as postfix steps over a small stack of numbers.
#pragma once

#include "d3dx9/effect/syntax_tree.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace glow::effect {

struct ParameterExpression {
    enum class Op {
        Literal, Load, Element,          // a number; a scalar parameter; an element of a scalar array
        Negate, Not, Truncate,           // one operand
        Add, Subtract, Multiply, Divide, Remainder,
        Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, And, Or,
        Select,                          // c ? a : b
    };
    struct Step {
        Op op;
        double value = 0;      // Literal
        int parameter = -1;    // Load, Element
        int elements = 0;      // Element: the array's length
        bool integer = false;  // Divide, Remainder: on ints, truncating
    };
    std::vector<Step> steps;
    std::string text;  // as written, for listings and refusals

    bool empty() const { return steps.empty(); }
    bool isLiteral() const { return steps.size() == 1 && steps[0].op == Op::Literal; }
    // Whether working it out reads the parameter.
    bool reads(int parameter) const;
};

// A parameter as an expression sees it: its index and type, and for a static global (which
// the application cannot set) the values it is fixed to, so reads of it fold when compiled.
struct ExpressionParameter {
    int index = -1;
    const Type* type = nullptr;
    bool fixed = false;
    std::span<const float> values;  // fixed ones: every scalar in declaration order
};

// Builds the expression from what was written; names are looked up through find (null type:
// no such parameter). Parts whose operands are all known fold, so an expression of literals
// and static globals becomes one Literal step. False with a diagnostic for anything but int,
// bool and float scalars, scalar array elements, arithmetic, comparisons, logic, casts and ?:.
bool buildParameterExpression(const Expr& e, const std::function<ExpressionParameter(const std::string&)>& find,
                              ParameterExpression& out, Diagnostics& diags);

// Works the expression out over the parameters' current values (every scalar in declaration
// order) and truncates the result to an int. False, with why, when an element index falls
// outside its array or an int is divided by zero.
bool evaluateParameterExpression(const ParameterExpression& e, const std::function<std::span<const float>(int)>& values,
                                 int& result, std::string& why);

}  // namespace glow::effect
