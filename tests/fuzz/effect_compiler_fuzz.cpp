// libFuzzer target: any text as a whole effect file through the preprocessor, parser, code
// generator and bytecode writer. Includes are served from memory so no input touches disk.
// Every program that compiles must be one the device takes: its length walk, over an
// exact-size copy as the device gets it, ends at the last token, and the decoder accepts it.
#include "d3d9/shader/shader.h"
#include "d3dx9/effect/effect_compiler.h"
#include "d3dx9/effect/profiles.h"
#include "d3dx9/effect/shader_compiler.h"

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
    if (!glow::effect::compileEffect(std::string(reinterpret_cast<const char*>(data), size), options, effect,
                                     diagnostics))
        return 0;
    namespace shader = glow::d3d9::shader;
    for (const glow::effect::CompiledShader& compiled : effect.shaders) {
        if (compiled.tokens.empty()) continue;
        const std::vector<DWORD> tokens(compiled.tokens.begin(), compiled.tokens.end());
        std::string reason;
        if (shader::programLength(tokens.data(), shader::kMaxProgramTokens, reason) != tokens.size()) __builtin_trap();
        const shader::Stage stage = compiled.profile && compiled.profile->pixel ? shader::Stage::Pixel : shader::Stage::Vertex;
        std::shared_ptr<const shader::Program> program;
        if (FAILED(shader::createProgram(tokens, stage, program, reason))) __builtin_trap();
    }
    return 0;
}
