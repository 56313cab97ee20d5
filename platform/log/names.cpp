/*
 * Turns the two log enums into the fixed words of a log line. Both functions return views of
 * string literals, which last for the whole run and need no allocation, so logFailure can use them
 * when memory is short.
 */
#include "log/log.h"

namespace glow {

std::string_view areaName(Area area)
{
    // There is no default case, so a compiler that checks switches over enums can warn when a new
    // enumerator has no name here.
    switch (area) {
    case Area::Kernel: return "kernel";
    case Area::Backend: return "backend";
    case Area::Resources: return "resources";
    case Area::Gdi: return "gdi";
    case Area::User: return "user";
    case Area::D3d9Runtime: return "d3d9 runtime";
    case Area::D3d9Device: return "d3d9 device";
    case Area::D3d9Pipeline: return "d3d9 pipeline";
    case Area::D3d9Shader: return "d3d9 shader";
    case Area::D3dxMesh: return "d3dx mesh";
    case Area::D3dxTexture: return "d3dx texture";
    case Area::D3dxEffect: return "d3dx effect";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "?";
}

// With areaName this forms the line's start: D3d9Device and SystemRefused give "glow d3d9 device:
// refused by the system: ".
std::string_view reasonName(Reason reason)
{
    switch (reason) {
    case Reason::InvalidCall: return "invalid call";
    case Reason::InvalidHandle: return "invalid handle";
    case Reason::OutOfMemory: return "out of memory";
    case Reason::Unsupported: return "unsupported";
    case Reason::UnsupportedFormat: return "unsupported format";
    case Reason::MalformedInput: return "malformed input";
    case Reason::LimitExceeded: return "limit exceeded";
    case Reason::NotFound: return "not found";
    case Reason::UnreadableFile: return "unreadable file";
    case Reason::WrongState: return "wrong state";
    case Reason::DeviceLost: return "device lost";
    case Reason::InjectedFailure: return "injected failure";
    case Reason::SystemRefused: return "refused by the system";
    case Reason::Internal: return "internal error";
    }
    return "?";
}

}  // namespace glow
