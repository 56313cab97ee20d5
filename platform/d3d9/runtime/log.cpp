#include "d3d9/runtime/log.h"

#include "win32/kernel/kernel.h"

#include <cstdarg>
#include <cstdio>

namespace glow::d3d9 {
namespace {

void logV(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    kernel::logFailure("d3d9", text);
}

}  // namespace

void logReason(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(format, args);
    va_end(args);
}

HRESULT invalidCall(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(format, args);
    va_end(args);
    return D3DERR_INVALIDCALL;
}

}  // namespace glow::d3d9
