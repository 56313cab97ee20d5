#include "win32/gdi/gdi_log.h"

#include <cstdio>

namespace glow::gdi {

// Writes without allocating, so it also serves when memory has run out.
void logFailure(std::string_view call, std::string_view reason) noexcept
{
    flockfile(stderr);
    std::fputs("GDI ", stderr);
    std::fwrite(call.data(), 1, call.size(), stderr);
    std::fputs(": ", stderr);
    std::fwrite(reason.data(), 1, reason.size(), stderr);
    std::fputc('\n', stderr);
    funlockfile(stderr);
}

}  // namespace glow::gdi
