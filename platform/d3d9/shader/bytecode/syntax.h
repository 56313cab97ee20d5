// The listing syntax shared by the printer and the assembler: register names, usage names,
// modifiers and comparison suffixes.
#pragma once

#include "d3d9/shader/shader.h"

#include <string>
#include <string_view>

namespace glow::d3d9::shader::syntax {

// "r3", "oPos", "vFace", "o2"... for a register type and number in the given program kind.
std::string registerName(unsigned type, unsigned number, Stage stage, unsigned major);

// The inverse: parses a register name (without index brackets) into type and number.
bool parseRegister(std::string_view text, Stage stage, unsigned major, unsigned& type, unsigned& number);

std::string_view usageName(unsigned usage);   // "position", "texcoord"...; empty when unknown
int usageByName(std::string_view name);       // -1 when unknown

std::string_view comparisonName(unsigned comparison);   // "gt", "eq"...
int comparisonByName(std::string_view name);

std::string_view samplerTypeName(unsigned type);   // "2d", "cube", "volume"
int samplerTypeByName(std::string_view name);

}  // namespace glow::d3d9::shader::syntax
