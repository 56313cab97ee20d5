/*
 * Turns compiled shaders and effects into readable text. effectListing walks an effect from its
 * parameters through techniques and passes to the state assignments, and closes each pass with the
 * code of the programs it can set. Passes and states refer to parameters and shaders by index into
 * the arrays of the same EffectDescription, with a negative index for none, so the parts of a
 * description have to stay together. No state is kept between calls; the text grows in a string
 * that is returned.
 */
#include "listing.h"

#include "d3d9/shader/shader.h"

#include <algorithm>
#include <cstdio>

namespace glow::fxcompile {

// The counts follow the disassembly as a comment line. A profile with texture slots of its own
// gets two figures, say 5 arithmetic and 2 texture; otherwise, or with no profile, they are added
// up and shown as 7 instruction slots.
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

namespace {

// "shader 2", "NULL", or for a pass that picks as it begins "psArray[i] of shaders 3, 4, NULL".
std::string shaderChoice(const glow::effect::EffectDescription& effect, const glow::effect::StateAssignmentValue& s)
{
    auto name = [](int shader) { return shader < 0 ? std::string("NULL") : "shader " + std::to_string(shader); };
    // A fixed choice needs only the shader's index. For one made as the pass begins, s.parameter
    // must be a valid index, because it names the array whose candidates are listed.
    if (!s.chosenAtBegin()) return name(s.shader);
    const auto& array = effect.parameters[static_cast<size_t>(s.parameter)];
    std::string out = array.name + "[" + s.shaderIndex.text + "] of shaders ";
    for (size_t i = 0; i < array.shaders.size(); ++i)
        out += (i ? ", " : "") + (array.shaders[i] < 0 ? std::string("NULL") : std::to_string(array.shaders[i]));
    return out;
}

// The programs a pass sets, each once: its vertex shaders, then its pixel shaders.
std::vector<int> passShaders(const glow::effect::EffectDescription& effect, const glow::effect::EffectPass& pass)
{
    std::vector<int> out;
    // When choice is not negative it is the position of a state in the pass, and the shader array
    // of that state's parameter replaces the fixed shader. NULL entries and repeats are dropped: a
    // vertex shader 2 with pixel candidates 3, NULL, 3 gives 2, 3.
    auto add = [&](int fixed, int choice) {
        std::vector<int> candidates{fixed};
        if (choice >= 0) candidates = effect.parameters[static_cast<size_t>(pass.states[static_cast<size_t>(choice)].parameter)].shaders;
        for (int s : candidates)
            if (s >= 0 && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    add(pass.vertexShader, pass.vertexChoice);
    add(pass.pixelShader, pass.pixelChoice);
    return out;
}

}  // namespace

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
                // Indexed by the numeric value of the state's kind, so the names must stay in the
                // order of StateKind.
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
                    // Assigned, not appended: a parameter replaces the written numbers, and an
                    // expression replaces both.
                    if (s.parameter >= 0) value = " (" + effect.parameters[static_cast<size_t>(s.parameter)].name + ")";
                    if (s.expression >= 0) value = " (expression " + std::to_string(s.expression) + ")";
                    out += "    " + std::string(kinds[static_cast<int>(s.kind)]) + "[" + std::to_string(s.index) + "] " +
                           std::to_string(s.state) + " =" + value + "\n";
                    continue;
                }
                if (shader) {
                    out += std::string("    ") + kinds[static_cast<int>(s.kind)] + " = " + shaderChoice(effect, s) + "\n";
                    continue;
                }
                const std::string from =
                    s.parameter >= 0    ? " (" + effect.parameters[static_cast<size_t>(s.parameter)].name + ")"
                    : s.expression >= 0 ? " (expression " + std::to_string(s.expression) + ")"
                                        : "";
                std::snprintf(line, sizeof line, "    %s[%d] %d = 0x%08x%s\n", kinds[static_cast<int>(s.kind)], s.index,
                              s.state, s.value, from.c_str());
                out += line;
            }
            // Repeats are removed within one pass only, so a shader used by two passes is printed
            // under each of them.
            for (int shader : passShaders(effect, pass)) out += shaderListing(effect.shaders[static_cast<size_t>(shader)]);
        }
    }
    return out;
}

}  // namespace glow::fxcompile
