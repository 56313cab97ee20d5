// The entry point and the factories behind it.
#include "d3d9/runtime/direct3d9.h"
#include "d3d9/runtime/log.h"
#include "d3d9/runtime/runtime.h"

namespace glow::d3d9 {

// Both ways of building a runtime end here. The constructor takes its profile by value, so that
// copy is also made inside the try, and running out of memory becomes a logged null instead of an
// exception leaving the C entry point. The new object already holds one reference, which belongs
// to the caller.
IDirect3D9* createRuntime(const runtime::Profile& profile)
{
    try {
        return new runtime::Direct3D9(profile);
    } catch (const std::bad_alloc&) {
        runtime::logReason(Reason::OutOfMemory, "Direct3DCreate9: out of memory");
        return nullptr;
    }
}

IDirect3D9* createRuntimeFromProfileText(std::string_view text, std::string& error)
{
    runtime::Profile profile;
    // A parse failure leaves its reason in `error` as well as in the log, whereas createRuntime
    // returns null on lack of memory without touching `error`.
    if (!runtime::parseProfile(text, runtime::defaultProfile(), profile, error)) {
        runtime::logReason(Reason::MalformedInput, "%s", error.c_str());
        return nullptr;
    }
    return createRuntime(profile);
}

}  // namespace glow::d3d9

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion)
{
    using namespace glow;
    using namespace glow::d3d9;
    if (sdkVersion != D3D_SDK_VERSION) {
        runtime::logReason(Reason::InvalidCall, "Direct3DCreate9: version %u is not %d", sdkVersion, D3D_SDK_VERSION);
        return nullptr;
    }
    std::string error;
    std::optional<runtime::Profile> profile = runtime::processProfile(error);
    if (!profile) {
        runtime::logReason(Reason::MalformedInput, "%s", error.c_str());
        return nullptr;
    }
    return createRuntime(*profile);
}
