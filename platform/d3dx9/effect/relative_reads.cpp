// Relative constant reads in place. The lowering copies an element of a uniform array read at
// a run-time index (c[a0.x + n]) into a temporary before using it; a vertex instruction can
// read c[a0.x + n] itself, so when the copy's only reader comes before a0 changes and reads
// no other constant, it reads the element directly and the move goes.
#include "d3dx9/effect/ir_passes.h"

#include <map>

namespace glow::effect {

namespace {

bool wholeCopy(const Instruction& mov)
{
    if (mov.op != OpMov || mov.dst.saturate || mov.dst.file != RegVirtual || mov.dst.index < 0 || mov.dst.mask != 0xF)
        return false;
    const SrcOperand& s = mov.src[0];
    return s.file == RegConst && s.relative && !s.negate && !s.absolute;
}

bool readsConstant(const Instruction& in)
{
    for (const SrcOperand& s : in.src)
        if (s.file == RegConst) return true;
    return false;
}

}  // namespace

void readRelativeConstantsInPlace(std::vector<Instruction>& code)
{
    std::map<int, int> reads, writes;
    for (const Instruction& in : code) {
        for (const SrcOperand& s : in.src)
            if (s.file == RegVirtual) ++reads[s.index];
        if (in.dst.file == RegVirtual && in.dst.index >= 0 && !isFlowControl(in.op)) ++writes[in.dst.index];
    }
    std::vector<bool> removed(code.size(), false);
    for (size_t m = 0; m < code.size(); ++m) {
        const Instruction& mov = code[m];
        if (!wholeCopy(mov) || reads[mov.dst.index] != 1 || writes[mov.dst.index] != 1) continue;
        for (size_t u = m + 1; u < code.size(); ++u) {
            Instruction& user = code[u];
            if (isFlowControl(user.op) || user.dst.file == RegAddress) break;
            size_t k = 0;
            while (k < user.src.size() && !(user.src[k].file == RegVirtual && user.src[k].index == mov.dst.index)) ++k;
            if (k == user.src.size()) continue;
            if (readsConstant(user) || user.op == OpMova || user.op == OpTex || user.op == OpTexLdl || user.op == OpTexLdd) break;
            SrcOperand direct = mov.src[0];
            for (size_t lane = 0; lane < 4; ++lane)
                direct.swizzle[lane] = mov.src[0].swizzle[static_cast<size_t>(user.src[k].swizzle[lane])];
            direct.negate = user.src[k].negate;
            direct.absolute = user.src[k].absolute;
            user.src[k] = direct;
            removed[m] = true;
            break;
        }
    }
    eraseMarked(code, removed);
}

}  // namespace glow::effect
