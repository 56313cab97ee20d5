#include "final_move.h"

#include "step.h"
#include "tokens.h"

namespace glow::d3d9::shader {
namespace {

bool identity(const Source& s) {
    return s.swizzle[0] == 0 && s.swizzle[1] == 1 && s.swizzle[2] == 2 && s.swizzle[3] == 3;
}

bool isTemp(File file, uint16_t index, uint16_t temp) { return file == File::Temp && index == temp; }

// mov oC#, r# of the whole register, as it lies.
bool wholeMove(const Instruction& ins) {
    const Source& s = ins.src[0];
    return ins.opcode == OpMov && !ins.predicated && ins.dst.file == File::Output && ins.dst.index < 4 &&
           ins.dst.mask == 0xF && !ins.dst.saturate && !ins.dst.relative && s.file == File::Temp && !s.relative &&
           s.modifier == ModNone && identity(s);
}

// The renaming is safe when nothing jumps, every reader of the temporary runs on the straight
// path (which reads outputs like temporaries), and the output is named nowhere else.
bool renamable(const Code& code, size_t last, uint16_t temp, uint16_t output) {
    for (size_t i = 0; i < last; ++i) {
        const Instruction& ins = code.instructions[i];
        const Kernel kernel = code.steps[i].kernel;
        const bool generic = kernel == Kernel::Generic || kernel == Kernel::Texture;   // they read no outputs
        if (ins.predicated || (kernel == Kernel::Generic && ins.opcode != OpNop)) return false;
        if (ins.dst.file == File::Output && ins.dst.index == output) return false;
        for (unsigned n = 0; n < ins.sourceCount && n < 4; ++n) {
            const Source& s = ins.src[n];
            if (s.file == File::Output && s.index == output) return false;
            if (isTemp(s.file, s.index, temp) && (generic || s.relative)) return false;
        }
    }
    return true;
}

}  // namespace

void foldFinalMove(Code& code) {
    if (code.stage != Stage::Pixel || code.instructions.empty()) return;
    const size_t last = code.instructions.size() - 1;
    const Instruction& move = code.instructions[last];
    if (!wholeMove(move)) return;
    const uint16_t temp = move.src[0].index, output = move.dst.index;
    if (!renamable(code, last, temp, output)) return;
    for (size_t i = 0; i < last; ++i) {
        Instruction& ins = code.instructions[i];
        if (isTemp(ins.dst.file, ins.dst.index, temp)) ins.dst.file = File::Output, ins.dst.index = output;
        for (Source& s : ins.src)
            if (isTemp(s.file, s.index, temp)) s.file = File::Output, s.index = output;
    }
    code.instructions.pop_back();
    code.steps.pop_back();
}

}  // namespace glow::d3d9::shader
