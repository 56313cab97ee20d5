// The CTAB comment every shader carries: names, register sets, indices, counts and types of
// the constants, laid out as the published constant-table structures.
#pragma once

#include "d3dx9/effect/shader_compiler.h"

#include <cstdint>
#include <vector>

namespace glow::effect {

// The comment block (comment token included), ready to follow the version token.
std::vector<uint32_t> buildConstantTable(const std::vector<ConstantBinding>& constants, const Profile& profile);

// Parameter class and type codes shared with the effect's parameter descriptions.
int parameterClass(const Type* t, bool columnMajor);
int parameterType(const Type* t);

}  // namespace glow::effect
