#include "d3d9/shader/bytecode/final_move.h"

#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/step.h"

namespace glow::d3d9::shader {
namespace {

bool isTemp(File file, uint16_t index, uint16_t temp) { return file == File::Temp && index == temp; }

// mov oC#, r# (or mov_sat) of the whole register, as it lies.
bool wholeMove(const Instruction& ins) {
    const Source& s = ins.src[0];
    return ins.opcode == OpMov && !ins.predicated && ins.dst.file == File::Output && ins.dst.index < 4 &&
           ins.dst.mask == 0xF && !ins.dst.relative && s.file == File::Temp && !s.relative &&
           s.modifier == ModNone && identitySwizzle(s);
}

bool readsTemp(const Instruction& ins, uint16_t temp) {
    for (unsigned n = 0; n < ins.sourceCount && n < 4; ++n)
        if (isTemp(ins.src[n].file, ins.src[n].index, temp)) return true;
    return false;
}

// For a saturating move: the one instruction that writes the whole temporary, when nothing
// else writes it and nothing before the move reads it (the move's saturation then moves onto
// that write); else none.
const Instruction* soleWriter(const Code& code, size_t last, uint16_t temp) {
    const Instruction* writer = nullptr;
    for (size_t i = 0; i < last; ++i) {
        const Instruction& ins = code.instructions[i];
        if (readsTemp(ins, temp)) return nullptr;
        if (!isTemp(ins.dst.file, ins.dst.index, temp)) continue;
        if (writer || ins.dst.mask != 0xF) return nullptr;
        writer = &ins;
    }
    return writer;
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
    const bool saturate = move.dst.saturate;
    if (!renamable(code, last, temp, output) || (saturate && !soleWriter(code, last, temp))) return;
    for (size_t i = 0; i < last; ++i) {
        Instruction& ins = code.instructions[i];
        if (isTemp(ins.dst.file, ins.dst.index, temp)) {
            ins.dst.file = File::Output;
            ins.dst.index = output;
            ins.dst.saturate |= saturate;
        }
        for (Source& s : ins.src)
            if (isTemp(s.file, s.index, temp)) s.file = File::Output, s.index = output;
    }
    code.instructions.pop_back();
    code.steps.pop_back();
}

}  // namespace glow::d3d9::shader
