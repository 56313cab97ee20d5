// The platform's failure log: one line on standard error per refused or failed call,
//   glow <area>: <reason>: <detail>
// where the area is the part of the platform that refused, the reason the kind of failure
// and the detail says, in words, which call and why. Tests match the area and the reason
// through FailureRecorder (failure_recorder.h) rather than the words.
#pragma once

#include <string_view>

namespace glow {

enum class Area {
    Kernel,       // clock, files, registry, strings, debug output
    Backend,      // the display: SDL windows or the headless display and its input script
    Resources,    // the compiled resource table and its templates
    Gdi,
    User,
    D3d9Runtime,  // Direct3DCreate9, adapters, modes, formats, profiles
    D3d9Device,
    D3d9Pipeline,
    D3d9Shader,
    D3dxMesh,
    D3dxTexture,
    D3dxEffect,
};

enum class Reason {
    InvalidCall,        // an argument or a combination of them the call does not take
    InvalidHandle,      // a handle or pointer that names no live object of its kind
    OutOfMemory,
    Unsupported,        // a well-formed request this platform does not carry out
    UnsupportedFormat,  // a pixel, vertex, index or file format it does not carry out
    MalformedInput,     // bytes or text that do not parse: files, templates, tokens, settings
    LimitExceeded,      // more than a stated limit: counts, sizes, registers, nesting
    NotFound,           // a named thing that does not exist: resource, class, parameter, mode
    UnreadableFile,     // a file that is missing, is not a regular file or cannot be read
    WrongState,         // the object's state does not allow the call now
    DeviceLost,
    InjectedFailure,    // a device profile asked for this failure
    SystemRefused,      // the display or the system underneath refused
    Internal,           // a fault of the platform itself
};

std::string_view areaName(Area area);
std::string_view reasonName(Reason reason);

// Writes the line (and records it for a FailureRecorder). Does not allocate unless a
// recorder is listening, so it also serves when memory has run out.
void logFailure(Area area, Reason reason, std::string_view detail) noexcept;
// The same with the detail "<call>: <text>".
void logFailure(Area area, Reason reason, std::string_view call, std::string_view text) noexcept;

}  // namespace glow
