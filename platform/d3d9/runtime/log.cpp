#include "d3d9/runtime/log.h"

#include <cstdarg>
#include <cstdio>

namespace glow::d3d9 {
namespace {

void logV(Area area, Reason reason, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    glow::logFailure(area, reason, text);
}

}  // namespace

namespace runtime {

void logReason(Reason reason, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(Area::D3d9Runtime, reason, format, args);
    va_end(args);
}

HRESULT invalidCall(Reason reason, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(Area::D3d9Runtime, reason, format, args);
    va_end(args);
    return D3DERR_INVALIDCALL;
}

}  // namespace runtime

namespace device {

void logReason(Reason reason, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(Area::D3d9Device, reason, format, args);
    va_end(args);
}

HRESULT invalidCall(Reason reason, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(Area::D3d9Device, reason, format, args);
    va_end(args);
    return D3DERR_INVALIDCALL;
}

}  // namespace device
}  // namespace glow::d3d9
