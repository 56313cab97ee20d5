// Which components of each input register a decoded program can read, so the pixel stage
// interpolates only those.
#pragma once

#include "d3d9/shader/vm/code.h"

namespace glow::d3d9::shader {

// Fills InputDecl::readMask of every declared input of a decoded program.
void markInputReads(const Code& code, ProgramInfo& info);

}  // namespace glow::d3d9::shader
