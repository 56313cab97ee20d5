// libFuzzer target: any text as the registry file, then a lookup through the public call.
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)glow::kernel::loadRegistryText(std::string_view(reinterpret_cast<const char*>(data), size));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Glow", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[64];
        DWORD bytes = sizeof value;
        DWORD type = 0;
        (void)RegQueryValueExA(key, "Value", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
        RegCloseKey(key);
    }
    return 0;
}
