// Componentwise matrix arithmetic by columns. A matrix read from constants stored by columns
// (the default for uniforms) has rows gathered from several registers but columns that each
// read one; worked a column at a time, +, - and * need no gathering, and the result's columns
// are again single registers, which the dot products of mul() then read directly.
#pragma once

#include "d3dx9/effect/ir_builder.h"

#include <string>
#include <vector>

namespace glow::effect {

// op ("+", "-" or "*") of two matrices of one shape, given as rows; the result's rows. Empty
// when a column of either operand is neither one register nor literals: the caller then
// works by rows.
std::vector<Value> columnwise(IrBuilder& ir, const std::string& op, const std::vector<Value>& a, const std::vector<Value>& b);

}  // namespace glow::effect
