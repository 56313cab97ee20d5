// The checker: resolves every name and types every expression of a parsed program once,
// function by function, whether or not an entry point reaches it, and reports the errors of
// the language (undeclared names, conversions, overloads, swizzles, assignments to what is
// not assignable). What depends on the target or on values known only once code is inlined
// and unrolled is left to the lowering.
#pragma once

#include "d3dx9/effect/checked_tree.h"
#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/syntax_tree.h"
#include "d3dx9/effect/types.h"

#include <string>
#include <vector>

namespace glow::effect {

// Checks every function body; errors go to diags. The effect's own expressions (global
// initialisers, annotations, states, compile arguments) are checked too, their errors kept
// in the tree for the passes that evaluate them.
void checkProgram(const Program& program, TypeTable& types, Diagnostics& diags, CheckedTree& tree);

// Resolves the states of every pass and sampler_state block: the state each name means, and
// whether its value names values of the state, a parameter, an object or a shader, or is an
// expression to fold. Unknown states and references go to diags.
void checkStates(const Program& program, Diagnostics& diags, CheckedTree& tree);

// Checks one expression read at global scope that checkProgram did not see, its errors kept
// in the tree like those of the effect's expressions.
void checkDetached(const Program& program, TypeTable& types, CheckedTree& tree, const Expr& e);

// The components a swizzle names: "xyz" or "rgba" among the available ones, or a matrix's
// "_m01_m10" (zero-based) or "_12_21" (one-based) as row * columns + column.
bool swizzleComponents(const std::string& text, int available, bool isMatrix, int columns, std::vector<int>& out);

}  // namespace glow::effect
