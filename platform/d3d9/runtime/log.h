// The runtime's and the device's lines on the platform's failure log, with printf-style
// details: "glow d3d9 runtime: <reason>: <detail>" and "glow d3d9 device: <reason>: <detail>".
#pragma once

#include "log/log.h"

#include <d3d9.h>

namespace glow::d3d9::runtime {

[[gnu::format(printf, 2, 3)]] void logReason(Reason reason, const char* format, ...);
// Logs the reason and returns D3DERR_INVALIDCALL, for the common refusal.
[[gnu::format(printf, 2, 3)]] HRESULT invalidCall(Reason reason, const char* format, ...);

}  // namespace glow::d3d9::runtime

namespace glow::d3d9::device {

[[gnu::format(printf, 2, 3)]] void logReason(Reason reason, const char* format, ...);
[[gnu::format(printf, 2, 3)]] HRESULT invalidCall(Reason reason, const char* format, ...);

}  // namespace glow::d3d9::device
