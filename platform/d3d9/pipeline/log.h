// One stderr line per refused draw, so tests and users can see why a call failed.
#pragma once

#include <winerror.h>

#include <string_view>

namespace glow::d3d9 {

inline constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x8876086CL);  // D3DERR_INVALIDCALL

void logPipeline(std::string_view reason);

// Logs the reason and returns D3DERR_INVALIDCALL.
HRESULT refuse(std::string_view reason);

}  // namespace glow::d3d9
