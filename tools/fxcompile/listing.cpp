#include "listing.h"

#include "d3d9/shader/shader.h"

#include <cstdio>

namespace glow::fxcompile {

std::string shaderListing(const glow::effect::CompiledShader& shader)
{
    std::string out = glow::d3d9::shader::disassemble(
        std::span<const DWORD>(shader.tokens.data(), shader.tokens.size()));
    char line[160];
    if (shader.profile && shader.profile->textureSlots > 0)
        std::snprintf(line, sizeof line, "// %d arithmetic and %d texture instruction slots, %d temporaries\n",
                      shader.arithmeticSlots, shader.textureSlots, shader.temps);
    else
        std::snprintf(line, sizeof line, "// %d instruction slots, %d temporaries\n",
                      shader.arithmeticSlots + shader.textureSlots, shader.temps);
    return out + line;
}

std::string effectListing(const glow::effect::EffectDescription& effect)
{
    std::string out;
    for (const auto& p : effect.parameters)
        if (!p.isStatic) out += "parameter " + p.type->spelling() + " " + p.name + "\n";
    for (const auto& t : effect.techniques) {
        out += "technique " + (t.name.empty() ? std::string("<unnamed>") : t.name) + "\n";
        for (size_t i = 0; i < t.passes.size(); ++i) {
            const auto& pass = t.passes[i];
            out += "  pass " + std::to_string(i) + (pass.name.empty() ? "" : " " + pass.name) + "\n";
            for (const auto& s : pass.states) {
                char line[128];
                static const char* kinds[] = {"render",    "sampler", "stage",       "texture",  "vertexshader",
                                              "pixelshader", "transform", "light", "lightenable", "material",
                                              "vsconstant", "psconstant"};
                bool shader = s.kind == glow::effect::StateKind::VertexShader || s.kind == glow::effect::StateKind::PixelShader;
                if (glow::effect::isFixedFunction(s.kind)) {
                    // Numbers as written, or the parameter the state follows.
                    std::string value;
                    for (float n : s.numbers) {
                        std::snprintf(line, sizeof line, " %g", n);
                        value += line;
                    }
                    if (s.parameter >= 0) value = " (" + effect.parameters[static_cast<size_t>(s.parameter)].name + ")";
                    out += "    " + std::string(kinds[static_cast<int>(s.kind)]) + "[" + std::to_string(s.index) + "] " +
                           std::to_string(s.state) + " =" + value + "\n";
                    continue;
                }
                if (shader) {
                    std::snprintf(line, sizeof line, "    %s = %s\n", kinds[static_cast<int>(s.kind)],
                                  s.shader < 0 ? "NULL" : ("shader " + std::to_string(s.shader)).c_str());
                    out += line;
                    continue;
                }
                std::snprintf(line, sizeof line, "    %s[%d] %d = 0x%08x%s\n", kinds[static_cast<int>(s.kind)], s.index,
                              s.state, s.value,
                              s.parameter >= 0 ? (" (" + effect.parameters[static_cast<size_t>(s.parameter)].name + ")").c_str() : "");
                out += line;
            }
            for (int shader : {pass.vertexShader, pass.pixelShader}) {
                if (shader < 0) continue;
                out += shaderListing(effect.shaders[static_cast<size_t>(shader)]);
            }
        }
    }
    return out;
}

}  // namespace glow::fxcompile
