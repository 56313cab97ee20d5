#include "gdi_log.h"

#include <cstdio>
#include <string>

namespace glow::gdi {

void logFailure(std::string_view call, std::string_view reason)
{
    std::string line = "GDI ";
    line.append(call).append(": ").append(reason).append("\n");
    std::fputs(line.c_str(), stderr);
}

}  // namespace glow::gdi
