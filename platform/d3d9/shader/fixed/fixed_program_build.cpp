// Generated listings go through the assembler and the decoder like any other program.
#include "d3d9/shader/fixed/fixed_program_build.h"

#include "d3d9/shader/bytecode/decoder.h"
#include "log/log.h"

namespace glow::d3d9::shader {

// Turns a generated fixed-function listing into a shared Program: assemble() makes the tokens,
// decodeProgram() fills the info and code from them, and both then move into the result. If either
// step fails, its error text is logged and null comes back, which FixedProgramCache does not
// store, so the next request builds again.
std::shared_ptr<const Program> buildFixedProgram(const std::string& text, Stage stage, bool pretransformed) {
    std::vector<DWORD> tokens;
    std::string errors;
    if (FAILED(assemble(text, tokens, errors))) {
        logFailure(Area::D3d9Shader, Reason::Internal, "fixed-function program did not assemble: " + errors);
        return nullptr;
    }
    ProgramInfo info;
    auto code = std::make_unique<Code>();
    std::string reason;
    if (!decodeProgram(tokens, stage, info, *code, reason)) {
        logFailure(Area::D3d9Shader, Reason::Internal, "fixed-function program was refused: " + reason);
        return nullptr;
    }
    info.pretransformed = pretransformed;
    return std::make_shared<const Program>(std::move(info), std::move(code));
}

}  // namespace glow::d3d9::shader
