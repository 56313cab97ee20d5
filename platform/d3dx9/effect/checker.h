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

// How far an argument is from a parameter: 0 exact, 1 a promotion (another scalar kind, or a
// scalar spread), 2 a truncation; -1 when it does not convert.
int conversionRank(const Type* from, const Type* to);
bool sameParameters(const Function& a, const Function& b);
// The user functions a call of this name and argument count may mean, prototypes included.
std::vector<const Function*> callCandidates(const Program& program, const Expr& call);
// Whether the candidates differ in their parameters, so that the arguments choose.
bool isOverloaded(const std::vector<const Function*>& candidates);
// The function the call means when there is no choice to make: a definition before a prototype.
const Function* onlyCandidate(const std::vector<const Function*>& candidates);
// Picks among candidates by the arguments' types: the least total conversion, exact before
// promotion before truncation. Null, reported, when none fits or two fit equally.
const Function* chooseOverload(const Expr& call, const std::vector<const Function*>& candidates,
                               const std::vector<const Type*>& argTypes, Diagnostics& diags);

}  // namespace glow::effect
