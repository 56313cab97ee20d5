/*
 * Compiles a shader, has its tokens validated into a program, loads the inputs and constants into
 * one batch and runs the machine over it. Each step needs the one before, so the first failure
 * ends the run with compiled set to false and the cause in diagnostics, whether the compiler, the
 * validator or the machine refused. Outputs are therefore filled only by a complete run.
 */
#include "shader_runner.h"

#include <cstring>

namespace glow::effect::testing {

RunResult runShader(const std::string& source, const std::string& entry, const std::string& profile,
                    const std::vector<std::vector<Float4>>& inputs, const std::vector<Float4>& constants)
{
    RunResult result;
    CompileOptions options;
    options.fileName = "test.fx";
    CompiledShader shader;
    result.compiled = compileSingleShader(source, options, entry, profile, shader, result.diagnostics);
    if (!result.compiled) return result;
    namespace sh = glow::d3d9::shader;
    using sh::Stage; using sh::ProgramInfo; using sh::InputDecl; using sh::Constants; using sh::Batch; using sh::Machine;
    Stage stage = shader.profile->pixel ? Stage::Pixel : Stage::Vertex;
    std::shared_ptr<const sh::Program> program;
    std::string reason;
    // Tokens the compiler accepted can still be refused here; the disassembly then goes into
    // diagnostics, next to the reason.
    if (FAILED(sh::createProgram(std::span<const DWORD>(shader.tokens.data(), shader.tokens.size()), stage, program, reason))) {
        result.compiled = false;
        result.diagnostics = "validation: " + reason + "\n" + sh::disassemble(std::span<const DWORD>(shader.tokens.data(), shader.tokens.size()));
        return result;
    }
    result.disassembly = sh::disassemble(std::span<const DWORD>(shader.tokens.data(), shader.tokens.size()));
    const ProgramInfo& info = program->info();
    // Registers start at zero, so constants the caller leaves out read as 0; those past 256 are
    // ignored.
    std::vector<float[4]> registers(256);
    for (auto& r : registers) std::memset(r, 0, sizeof r);
    for (size_t i = 0; i < constants.size() && i < registers.size(); ++i)
        for (int k = 0; k < 4; ++k) registers[i][k] = constants[i][static_cast<size_t>(k)];
    std::vector<int[4]> ints(16);
    for (auto& r : ints) std::memset(r, 0, sizeof r);
    std::vector<BOOL> bools(16, FALSE);
    Constants c{std::span<const float[4]>(registers.data(), registers.size()),
                std::span<const int[4]>(ints.data(), ints.size()), std::span<const BOOL>(bools.data(), bools.size())};
    auto batch = std::make_unique<Batch>();
    unsigned lanes = static_cast<unsigned>(inputs.size());
    // Lanes are padded to whole groups of four while the mask covers only real ones: 5 inputs give
    // 8 lanes and a live mask of 0b11111.
    batch->laneCount = (lanes + 3) / 4 * 4;
    batch->live = (sh::LaneMask(1) << lanes) - 1;
    for (const InputDecl& d : info.inputs) {
        // Inputs are fed by their texture-coordinate (or colour) index.
        size_t which = d.usage == sh::UsagePosition ? 0 : d.usageIndex;
        for (unsigned lane = 0; lane < batch->laneCount; ++lane) {
            // Padding lanes repeat the last real lane, and an input the caller left out reads as
            // four zeros.
            const Float4& v = inputs[lane < lanes ? lane : lanes - 1].size() > which ? inputs[lane < lanes ? lane : lanes - 1][which] : Float4{};
            for (int k = 0; k < 4; ++k) batch->inputs[d.slot].v[k][lane] = v[static_cast<size_t>(k)];
        }
    }
    Machine machine;
    if (FAILED(machine.run(*program, c, nullptr, *batch))) {
        result.compiled = false;
        result.diagnostics = "the program did not run";
        return result;
    }
    unsigned outSlot = stage == Stage::Pixel ? 0 : sh::kOutPositionSlot;
    // An sm3 vertex shader declares its outputs, so the first declared slot replaces the fixed
    // position slot.
    if (stage == Stage::Vertex && !info.outputs.empty() && shader.profile->sm3) outSlot = info.outputs[0].slot;
    for (unsigned lane = 0; lane < lanes; ++lane) {
        Float4 v;
        for (int k = 0; k < 4; ++k) v[static_cast<size_t>(k)] = batch->outputs[outSlot].v[k][lane];
        result.outputs.push_back(v);
    }
    return result;
}

}  // namespace glow::effect::testing
