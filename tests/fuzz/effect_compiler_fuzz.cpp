// libFuzzer target: any text as a whole effect file through the preprocessor, parser, code
// generator and bytecode writer. Includes are served from memory so no input touches disk.
#include "d3dx9/effect/effect_compiler.h"

#include <cstddef>
#include <cstdint>

namespace {

class MemoryIncludes final : public glow::effect::IncludeLoader {
public:
    bool load(bool, const std::string& name, const std::string&, std::string& text, std::string& path) override {
        if (name != "common.fxh") return false;
        text = "#define SCALE 2.0\nfloat4 scaled(float4 v) { return v * SCALE; }\n";
        path = name;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryIncludes includes;
    glow::effect::CompileOptions options;
    options.fileName = "fuzz.fx";
    options.includes = &includes;
    glow::effect::EffectDescription effect;
    std::string diagnostics;
    (void)glow::effect::compileEffect(std::string(reinterpret_cast<const char*>(data), size), options, effect,
                                      diagnostics);
    return 0;
}
