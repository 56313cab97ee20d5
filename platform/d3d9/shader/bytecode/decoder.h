// The decoder behind createProgram, for callers in this folder that adjust the metadata of
// programs they generate themselves.
#pragma once

#include "d3d9/shader/vm/code.h"

namespace glow::d3d9::shader {

// Validates and decodes; on failure returns false with the reason (not logged).
bool decodeProgram(std::span<const DWORD> tokens, Stage stage, ProgramInfo& info, Code& code, std::string& reason);

}  // namespace glow::d3d9::shader
