// One stderr line per refused call, "GDI <call>: <reason>", so tests can match the reason.
#pragma once

#include <string_view>

namespace glow::gdi {

void logFailure(std::string_view call, std::string_view reason);

}  // namespace glow::gdi
