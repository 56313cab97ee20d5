// The parser: preprocessed tokens to a syntax tree. One function per grammar rule; a syntax
// error is reported once and parsing resumes after the next ';' or '}'.
#pragma once

#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/lexer.h"
#include "d3dx9/effect/syntax_tree.h"
#include "d3dx9/effect/types.h"

#include <vector>

namespace glow::effect {

Program parse(const std::vector<Token>& tokens, TypeTable& types, Diagnostics& diags);

}  // namespace glow::effect
