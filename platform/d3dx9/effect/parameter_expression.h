// Values the effect works out itself from its parameters, outside any shader, each time a
// pass is applied: the index of "PixelShader = (psArray[indices[which]]);" and state values
// such as "WorldTransform[0] = mul(world, view);" or "AlphaRef = level > 0.5 ? 255 : 0;".
// Built once from the checked expression into nodes over numbers of any shape; parts that
// read no parameter are worked out when built.
#pragma once

#include "d3dx9/effect/syntax_tree.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace glow::effect {

class CheckedTree;
struct Program;

struct ParameterExpression {
    enum class Op {
        Constant,   // numbers known when built
        Parameter,  // a parameter's values
        Element,    // (base, index): an element of an array, a vector's component or a matrix's row
        Negate, Not, Convert,
        Add, Subtract, Multiply, Divide, Remainder,
        Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, And, Or,
        Select,     // c ? a : b, component by component
        Construct,  // float4(a, b): the operands' numbers in order
        Swizzle,    // v.zyx, m._m00_m11
        Product,    // mul(a, b)
    };
    struct Node {
        Op op;
        Type::Kind kind = Type::Kind::Scalar;  // Scalar, Vector, Matrix; Array only as an Element's base
        ScalarKind scalar = ScalarKind::Float;
        int rows = 1, columns = 1;
        int size = 1;                 // the numbers it holds (row by row; arrays element by element)
        int first = 0;                // where they sit among all the nodes' numbers while worked out
        std::vector<int> operands;    // earlier nodes
        std::vector<float> values;    // Constant
        int parameter = -1;           // Parameter
        std::vector<int> components;  // Swizzle: the operand's numbers taken, in order
        SourceLocation where;
    };
    std::vector<Node> nodes;      // in evaluation order; the last gives the value
    std::vector<int> parameters;  // every parameter it reads, once each
    std::string text;             // as written, for listings and refusals
    std::string state;            // the state it gives a value to, as written ("LightDiffuse[1]")
    int numbers = 0;              // all the nodes' numbers together

    bool empty() const { return nodes.empty(); }
    bool isConstant() const { return nodes.size() == 1 && nodes[0].op == Op::Constant; }
    bool reads(int parameter) const;
};

// What an expression is built from.
struct ExpressionSource {
    const CheckedTree& checked;
    // A static global's values (every scalar in declaration order), which the application
    // cannot change, so reads of it fold; empty for a parameter.
    std::function<std::span<const float>(int global)> fixed;
    // The state the value is for, named when something cannot be worked out; empty for the
    // index of a shader array.
    std::string state;
};

// Whether e reads a parameter of the effect (a global that is not static), and so is worked
// out as the pass is applied rather than folded once.
bool readsParameters(const Expr& e, const Program& program, const CheckedTree& checked);

// Builds the computation of e: numbers, parameters and their elements (at any index),
// + - * / % of ints or floats, comparisons, ! && ||, ?:, constructors, casts, swizzles and
// mul. False, with a diagnostic, for anything else, for an error the checker kept for e, or
// for a folded part that cannot be worked out (an index outside its array, an int divided
// by zero).
bool buildParameterExpression(const Expr& e, const ExpressionSource& source, Diagnostics& diags,
                              ParameterExpression& out);

// The parameters' current values: every scalar in declaration order, matrices row by row.
using ParameterValues = std::function<std::span<const float>(int parameter)>;

// Works x out; out is its value row by row. False, with why, when an index falls outside
// its array, vector or matrix, or an int is divided by zero.
bool evaluateParameterExpression(const ParameterExpression& x, const ParameterValues& values, std::vector<float>& out,
                                 std::string& why);

// Works out a scalar x and truncates it to an int. False, with why, as above or when the
// value is too large to be an index.
bool evaluateIndex(const ParameterExpression& x, const ParameterValues& values, int& index, std::string& why);

}  // namespace glow::effect
