// The text fxcompile prints for a compiled effect or shader; tests compare it with files.
#pragma once

#include "d3dx9/effect/effect_compiler.h"

#include <string>

namespace glow::fxcompile {

std::string shaderListing(const glow::effect::CompiledShader& shader);
std::string effectListing(const glow::effect::EffectDescription& effect);

}  // namespace glow::fxcompile
