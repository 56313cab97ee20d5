// The symbolic names of the result codes the program and the platform produce.
#pragma once

#include <windef.h>

#include <string_view>

namespace glow::dxerr {

// The published name of a code, or an empty view when the table does not know it.
std::string_view errorName(HRESULT code);

}  // namespace glow::dxerr
