// Saturate folding. saturate(x) is lowered as a saturating move of x; when the move is the
// only reader of x, the instruction that computed x saturates its own result instead and
// writes it where the move did.
#include "d3dx9/effect/ir_passes.h"

#include <map>

namespace glow::effect {

namespace {

bool takesSaturate(int op)
{
    switch (op) {
    case OpMov: case OpAdd: case OpSub: case OpMad: case OpMul: case OpRcp: case OpRsq: case OpDp3: case OpDp4:
    case OpMin: case OpMax: case OpSlt: case OpSge: case OpExp: case OpLog: case OpLrp: case OpFrc: case OpPow:
    case OpAbs: case OpNrm: case OpCmp: case OpDp2Add: return true;
    default: return false;
    }
}

bool plainCopy(const Instruction& mov)
{
    if (mov.op != OpMov || !mov.dst.saturate || mov.dst.file != RegVirtual || mov.dst.index < 0) return false;
    const SrcOperand& s = mov.src[0];
    if (s.file != RegVirtual || s.negate || s.absolute || s.relative) return false;
    for (size_t lane = 0; lane < 4; ++lane)
        if ((mov.dst.mask & (1u << lane)) && s.swizzle[lane] != static_cast<int>(lane)) return false;
    return true;
}

bool touches(const Instruction& in, int virtualIndex)
{
    if (in.dst.file == RegVirtual && in.dst.index == virtualIndex) return true;
    for (const SrcOperand& s : in.src)
        if (s.file == RegVirtual && s.index == virtualIndex) return true;
    return false;
}

}  // namespace

void foldSaturates(std::vector<Instruction>& code)
{
    std::map<int, int> reads, writes;
    std::map<int, size_t> writer;
    for (size_t i = 0; i < code.size(); ++i) {
        for (const SrcOperand& s : code[i].src)
            if (s.file == RegVirtual) ++reads[s.index];
        if (code[i].dst.file == RegVirtual && code[i].dst.index >= 0 && !isFlowControl(code[i].op)) {
            ++writes[code[i].dst.index];
            writer[code[i].dst.index] = i;
        }
    }
    std::vector<bool> removed(code.size(), false);
    for (size_t m = 0; m < code.size(); ++m) {
        const Instruction& mov = code[m];
        if (!plainCopy(mov)) continue;
        const int t = mov.src[0].index, u = mov.dst.index;
        if (reads[t] != 1 || writes[t] != 1 || writer[t] >= m) continue;
        const size_t w = writer[t];
        Instruction& def = code[w];
        if (!takesSaturate(def.op) || (mov.dst.mask & ~def.dst.mask) != 0) continue;
        // The result reaches u earlier than the move put it there: nothing between may see u.
        bool clear = true;
        for (size_t k = w + 1; k < m && clear; ++k) clear = !isFlowControl(code[k].op) && !touches(code[k], u);
        if (!clear) continue;
        def.dst.index = u;
        def.dst.mask = mov.dst.mask;
        def.dst.saturate = true;
        removed[m] = true;
        if (writer[u] == m) writer[u] = w;
    }
    eraseMarked(code, removed);
}

}  // namespace glow::effect
