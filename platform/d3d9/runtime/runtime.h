// The Direct3D 9 runtime: the object Direct3DCreate9 hands out, built over a device
// profile. Tests make runtimes from profile text without the environment.
#pragma once

#include "d3d9/runtime/profile.h"

#include <d3d9.h>

#include <string>
#include <string_view>

namespace glow::d3d9 {

// A runtime object for a profile (reference count 1).
IDirect3D9* createRuntime(const runtime::Profile& profile);

// A runtime object for profile text read over the built-in machine; null with `error` set
// (and logged) when the text is malformed.
IDirect3D9* createRuntimeFromProfileText(std::string_view text, std::string& error);

}  // namespace glow::d3d9
