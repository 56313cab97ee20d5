// The states a pass or a sampler_state block may assign, by their effect names, with the
// names of their values.
#pragma once

#include "effect_compiler.h"

#include <string>

namespace glow::effect {

enum class ValueForm { Dword, Bool, Float, Color };

struct StateInfo {
    const char* name;
    StateKind kind;
    int number;
    ValueForm form;
    const char* enumSet;  // which value names apply; null = numbers only
};

// Finds a state by its effect name (case and underscores ignored). Null when unknown.
const StateInfo* findState(const std::string& name);
// Finds a sampler state for sampler_state blocks. Null when unknown.
const StateInfo* findSamplerState(const std::string& name);
// Looks a value name up in an enum set; false when it is not one of them.
bool findStateValue(const char* enumSet, const std::string& name, uint32_t& value);

}  // namespace glow::effect
