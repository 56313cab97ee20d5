// The pipeline's refusals on the platform's failure log ("glow d3d9 pipeline: ...").
#pragma once

#include "log/log.h"

#include <winerror.h>

#include <string_view>

namespace glow::d3d9 {

inline constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x8876086CL);  // D3DERR_INVALIDCALL

// Logs the refusal and returns D3DERR_INVALIDCALL.
HRESULT refuse(Reason reason, std::string_view detail);

}  // namespace glow::d3d9
