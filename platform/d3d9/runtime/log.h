// One log line per refused or injected failure, "glow: d3d9: <reason>", that tests match.
#pragma once

#include <d3d9.h>

namespace glow::d3d9 {

[[gnu::format(printf, 1, 2)]] void logReason(const char* format, ...);

// Logs the reason and returns D3DERR_INVALIDCALL, for the common refusal.
[[gnu::format(printf, 1, 2)]] HRESULT invalidCall(const char* format, ...);

}  // namespace glow::d3d9

namespace glow::d3d9::runtime {
using glow::d3d9::invalidCall;
using glow::d3d9::logReason;
}  // namespace glow::d3d9::runtime
