// Constants a program does not read. The lowering gives a uniform its registers when the
// source names it, also where the value then goes unused (an arm a literal condition never
// takes, a result nothing reads); once dead code is gone, those constants leave the program's
// table, and the float constants the lowering placed close up over the registers they held.
#include "d3dx9/effect/ir_passes.h"

#include <algorithm>
#include <set>

namespace glow::effect {

namespace {

bool holds(const ConstantBinding& c, int index) { return index >= c.registerIndex && index < c.registerIndex + c.registerCount; }

// The float constants some instruction reads: a relative read may reach all of its array.
std::vector<bool> readConstants(const std::vector<Instruction>& code, const std::vector<ConstantBinding>& constants)
{
    std::set<int> registers, relative;
    for (const Instruction& in : code)
        for (const SrcOperand& s : in.src)
            if (s.file == RegConst) (s.relative ? relative : registers).insert(s.index);
    std::vector<bool> read(constants.size(), false);
    for (size_t k = 0; k < constants.size(); ++k) {
        const ConstantBinding& c = constants[k];
        if (c.set != RegisterSetFloat4) {
            read[k] = true;
            continue;
        }
        for (int r : registers) read[k] = read[k] || holds(c, r);
        for (int r : relative) read[k] = read[k] || holds(c, r);
    }
    return read;
}

}  // namespace

void dropUnreadConstants(std::vector<Instruction>& code, std::vector<ConstantBinding>& constants, const std::vector<bool>& fixed)
{
    const std::vector<bool> read = readConstants(code, constants);
    std::vector<ConstantBinding> kept;
    std::vector<bool> keptFixed;
    std::vector<std::pair<int, int>> taken;  // register ranges of the fixed floats kept
    for (size_t k = 0; k < constants.size(); ++k) {
        if (!read[k]) continue;
        kept.push_back(constants[k]);
        keptFixed.push_back(fixed[k]);
        if (fixed[k] && constants[k].set == RegisterSetFloat4)
            taken.emplace_back(constants[k].registerIndex, constants[k].registerIndex + constants[k].registerCount);
    }
    // The placed floats, in the order of their registers, each at the first free run.
    std::vector<size_t> placed;
    for (size_t k = 0; k < kept.size(); ++k)
        if (!keptFixed[k] && kept[k].set == RegisterSetFloat4) placed.push_back(k);
    std::sort(placed.begin(), placed.end(), [&](size_t x, size_t y) { return kept[x].registerIndex < kept[y].registerIndex; });
    std::vector<std::pair<int, int>> moves;  // (old base, new base) per placed constant, by position in `placed`
    for (size_t k : placed) {
        const int count = kept[k].registerCount;
        int base = 0;
        for (bool clash = true; clash;) {
            clash = false;
            for (const auto& [from, to] : taken)
                if (base < to && from < base + count) {
                    base = to;
                    clash = true;
                }
        }
        taken.emplace_back(base, base + count);
        moves.emplace_back(kept[k].registerIndex, base);
    }
    for (Instruction& in : code)
        for (SrcOperand& s : in.src) {
            if (s.file != RegConst) continue;
            for (size_t m = 0; m < placed.size(); ++m)
                if (holds(kept[placed[m]], s.index)) {
                    s.index += moves[m].second - moves[m].first;
                    break;
                }
        }
    for (size_t m = 0; m < placed.size(); ++m) kept[placed[m]].registerIndex = moves[m].second;
    constants = std::move(kept);
}

}  // namespace glow::effect
