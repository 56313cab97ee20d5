// libFuzzer target: any text as a resource script; quoted includes read a small fixed header
// from memory, every other file is missing.
#include "rc_compiler.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glow::rc::Options options;
    options.fileName = "fuzz.rc";
    options.readFile = [](const std::string& path) -> std::optional<std::string> {
        if (path.ends_with("resource.h")) return std::string("#define IDR_MENU 141\n#define IDM_EXIT 40001\n");
        return std::nullopt;
    };
    const auto result = glow::rc::compileScript(std::string_view(reinterpret_cast<const char*>(data), size), options);
    if (result.ok()) (void)glow::rc::emitTable(result.resources, "fuzz.rc");
    return 0;
}
