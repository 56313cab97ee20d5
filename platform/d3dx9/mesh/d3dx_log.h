// One stderr line per refused call, "d3dx: <call>: <reason>", for users and tests to read.
#pragma once

#include <string_view>

namespace glow::d3dx9 {

void logFailure(std::string_view call, std::string_view reason);

}  // namespace glow::d3dx9
