// One stderr line per refusal, so tests and users can see why a call failed.
#pragma once

#include <string_view>

namespace glow::d3d9::shader {

void logReason(std::string_view reason);

}  // namespace glow::d3d9::shader
