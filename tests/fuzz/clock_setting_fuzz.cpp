// libFuzzer target: any text as a GLOW_CLOCK setting. An accepted virtual step then drives the
// clock through many frames and the longest Sleep: the counter must never run backwards
// (an overflow would, and the sanitizer would name it).
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool isVirtual = false;
    double step = 0.0;
    if (!glow::kernel::parseClockSetting(std::string_view(reinterpret_cast<const char*>(data), size), isVirtual, step) ||
        !isVirtual)
        return 0;
    glow::kernel::useVirtualClock(step);
    const int64_t before = glow::kernel::counterTicks();
    for (int frame = 0; frame < 1000; ++frame)
        glow::kernel::advanceVirtualFrame();
    Sleep(0xFFFFFFFF);
    if (glow::kernel::counterTicks() < before)
        __builtin_trap();
    return 0;
}
