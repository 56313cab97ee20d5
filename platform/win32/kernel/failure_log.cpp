// The platform's failure log: a named reason per failed call, on standard error.
#include "win32/kernel/kernel.h"

#include <cstdio>

namespace glow::kernel {

void logFailure(std::string_view area, std::string_view text)
{
    std::fprintf(stderr, "glow: %.*s: %.*s\n", int(area.size()), area.data(), int(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace glow::kernel
