// Shorter live ranges in straight-line code. The lowering emits a matrix expression one
// whole matrix at a time, so skinning's weighted bones are all computed before any is added
// to the sum, each row waiting in its own register. An instruction whose sources end there
// moves up to just after the last write of its sources: the sources' registers come free
// earlier, and where two or more end at once, fewer registers are live in between.
#include "d3dx9/effect/ir_passes.h"

#include <map>
#include <set>

namespace glow::effect {

namespace {

bool movable(const Instruction& in)
{
    if (in.dst.file != RegVirtual || in.dst.index < 0) return false;
    if (in.op == OpTex || in.op == OpTexKill || in.op == OpTexLdl || in.op == OpTexLdd || in.op == OpMova ||
        in.op == OpDsx || in.op == OpDsy || isFlowControl(in.op))
        return false;
    for (const SrcOperand& s : in.src)
        if (s.relative) return false;  // reads a0 as it is at its place
    return true;
}

bool writes(const Instruction& in, int file, int index) { return in.dst.file == file && in.dst.index == index; }

bool reads(const Instruction& in, int virtualIndex)
{
    for (const SrcOperand& s : in.src)
        if (s.file == RegVirtual && s.index == virtualIndex) return true;
    return false;
}

// Where instruction i could go at the earliest: after the last write of any register it
// reads or writes, and after the last texkill, which stays where the source put it.
size_t earliestPlace(const std::vector<Instruction>& code, size_t i)
{
    const Instruction& in = code[i];
    for (size_t j = i; j-- > 0;) {
        const Instruction& before = code[j];
        if (before.op == OpTexKill) return j + 1;
        if (writes(before, in.dst.file, in.dst.index) || reads(before, in.dst.index)) return j + 1;
        for (const SrcOperand& s : in.src)
            if (s.file != RegLiteral && writes(before, s.file, s.index)) return j + 1;
    }
    return 0;
}

// Of the temporaries read last at instruction i, those that nothing in [from, i) reads.
size_t stillEnding(const std::vector<Instruction>& code, size_t i, size_t from, std::set<int> ending)
{
    for (size_t j = from; j < i && !ending.empty(); ++j)
        for (auto it = ending.begin(); it != ending.end();)
            it = reads(code[j], *it) ? ending.erase(it) : std::next(it);
    return ending.size();
}

// Each temporary's last reading instruction.
std::map<int, size_t> lastReads(const std::vector<Instruction>& code)
{
    std::map<int, size_t> last;
    for (size_t i = 0; i < code.size(); ++i)
        for (const SrcOperand& s : code[i].src)
            if (s.file == RegVirtual) last[s.index] = i;
    return last;
}

}  // namespace

void shortenLiveRanges(std::vector<Instruction>& code)
{
    for (const Instruction& in : code)
        if (isFlowControl(in.op)) return;
    std::map<int, size_t> last = lastReads(code);
    for (size_t i = 0; i < code.size(); ++i) {
        if (!movable(code[i])) continue;
        std::set<int> ending;
        for (const SrcOperand& s : code[i].src)
            if (s.file == RegVirtual && last[s.index] == i) ending.insert(s.index);
        if (ending.size() < 2) continue;
        const size_t place = earliestPlace(code, i);
        if (place >= i || stillEnding(code, i, place, ending) < 2) continue;
        Instruction moved = std::move(code[i]);
        code.erase(code.begin() + static_cast<std::ptrdiff_t>(i));
        code.insert(code.begin() + static_cast<std::ptrdiff_t>(place), std::move(moved));
        last = lastReads(code);
    }
}

}  // namespace glow::effect
