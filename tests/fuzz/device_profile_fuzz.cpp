// libFuzzer target: any text as a device profile over the built-in machine.
#include "d3d9/runtime/profile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const glow::d3d9::runtime::Profile base = glow::d3d9::runtime::defaultProfile();
    glow::d3d9::runtime::Profile parsed;
    std::string error;
    (void)glow::d3d9::runtime::parseProfile(std::string_view(reinterpret_cast<const char*>(data), size), base,
                                            parsed, error);
    return 0;
}
