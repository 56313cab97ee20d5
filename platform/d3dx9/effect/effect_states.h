// The states a pass or a sampler_state block may assign, by their effect names, with the
// names of their values.
#pragma once

#include "d3dx9/effect/effect_compiler.h"

#include <string>

namespace glow::effect {

// Dword, Bool, Float and Color are one DWORD on the device. The fixed-function forms name
// the value type a state takes: float4x4, float4, float3, or registers of shader constants.
enum class ValueForm { Dword, Bool, Float, Color, Matrix, Vector4, Vector3, Registers };

struct StateInfo {
    const char* name;
    StateKind kind;
    int number;
    ValueForm form;
    const char* enumSet;  // which value names apply; null = numbers only
    int indices = 0;      // transforms written with [n]: how many there are; 0 = unchecked
    int registers = 0;    // shader constants of a fixed size: the registers the value fills
};

// Finds a state by its effect name (case and underscores ignored). Null when unknown.
const StateInfo* findState(const std::string& name);
// Finds a sampler state for sampler_state blocks. Null when unknown.
const StateInfo* findSamplerState(const std::string& name);
// Looks a value name up in an enum set; false when it is not one of them.
bool findStateValue(const char* enumSet, const std::string& name, uint32_t& value);

}  // namespace glow::effect
