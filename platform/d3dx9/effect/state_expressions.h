// State values that are expressions of parameters (`AlphaRef = level * 255;`,
// `WorldTransform[0] = mul(world, view);`): built once from the checked expression, computed
// from the parameters' current values whenever the pass is applied.
#pragma once

#include "d3dx9/effect/checked_tree.h"
#include "d3dx9/effect/effect_compiler.h"

#include <functional>
#include <vector>

namespace glow::effect {

// Whether e reads a parameter of the effect (a global that is not static), and so cannot be
// folded to literals.
bool readsParameters(const Expr& e, const Program& program, const CheckedTree& checked);

// Builds the computation of e: numbers, parameters and their elements at literal indices,
// unary -, + - * /, constructors, casts, swizzles and mul. False, with a diagnostic naming the state, when e uses anything else.
bool buildStateExpression(const Expr& e, const CheckedTree& checked, const char* state, Diagnostics& diags,
                          StateExpression& out);

// The value of x, row by row, from the parameters' values (declaration order, row by row).
std::vector<float> evaluateStateExpression(const StateExpression& x,
                                           const std::function<const std::vector<float>&(int)>& parameter);

}  // namespace glow::effect
