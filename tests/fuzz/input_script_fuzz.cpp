// libFuzzer target: any text as a headless input script.
#include "win32/backend/script.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)glow::backend::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
