// Sharing of gathered temporaries. The lowering builds a constructor or a matrix row from
// components of other registers with one move per run of lanes, anew at every use, so
// float4(p, 1) read by four dot products is gathered four times. In straight-line code
// one gather serves them all; the results it gathered are then read once, which lets move
// retargeting write them into its lanes directly.
#include "d3dx9/effect/ir_passes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace glow::effect {

namespace {

// What one lane of a gather holds: a component of a register, or a literal's bits.
using LaneSource = std::array<int64_t, 5>;

struct Gather {
    bool clean = true;   // written by plain moves only, all before any read
    int firstWrite = -1, lastWrite = -1, firstRead = -1;
    unsigned lanes = 0;
    std::array<LaneSource, 4> source{};
};

bool writesVirtual(const Instruction& in) { return in.dst.file == RegVirtual && in.dst.index >= 0; }

LaneSource laneSource(const SrcOperand& s, int lane, const std::vector<LiteralOperand>& literals)
{
    const int component = s.swizzle[static_cast<size_t>(lane)];
    if (s.file == RegLiteral) {
        int32_t bits = 0;
        const float value = literals[static_cast<size_t>(s.index)].values[static_cast<size_t>(lane)];
        std::memcpy(&bits, &value, 4);
        return {RegLiteral, 0, bits, s.negate, s.absolute};
    }
    return {s.file, s.index, component, s.negate, s.absolute};
}

}  // namespace

void shareGathers(std::vector<Instruction>& code, const std::vector<LiteralOperand>& literals)
{
    for (const Instruction& in : code)
        if (isFlowControl(in.op)) return;
    std::map<int, Gather> gathers;
    std::map<int, int> lastWriteOf;  // every virtual's last write
    for (int i = 0; i < static_cast<int>(code.size()); ++i) {
        const Instruction& in = code[static_cast<size_t>(i)];
        for (const SrcOperand& s : in.src)
            if (s.file == RegVirtual) {
                Gather& g = gathers[s.index];
                if (g.firstRead < 0) g.firstRead = i;
            }
        if (writesVirtual(in)) lastWriteOf[in.dst.index] = i;
    }
    for (int i = 0; i < static_cast<int>(code.size()); ++i) {
        const Instruction& in = code[static_cast<size_t>(i)];
        if (!writesVirtual(in)) continue;
        Gather& g = gathers[in.dst.index];
        if (g.firstWrite < 0) g.firstWrite = i;
        g.lastWrite = i;
        const SrcOperand* s = in.src.empty() ? nullptr : &in.src[0];
        bool plainMove = in.op == OpMov && !in.dst.saturate && s && !s->relative;
        // A source temporary must hold its final value from the gather's first move on.
        if (plainMove && s->file == RegVirtual) plainMove = lastWriteOf[s->index] < g.firstWrite;
        if (!plainMove || (g.firstRead >= 0 && g.firstRead <= i)) {
            g.clean = false;
            continue;
        }
        for (int lane = 0; lane < 4; ++lane)
            if (in.dst.mask & (1u << lane)) g.source[static_cast<size_t>(lane)] = laneSource(*s, lane, literals);
        g.lanes |= in.dst.mask;
    }
    // The first complete gather of each content, by lanes; later equal ones read it instead.
    std::map<std::pair<unsigned, std::array<LaneSource, 4>>, int> first;
    std::map<int, int> replacedBy;
    std::vector<std::pair<int, int>> order;  // (first write, virtual)
    for (const auto& [v, g] : gathers)
        if (g.clean && g.firstWrite >= 0) order.emplace_back(g.firstWrite, v);
    std::sort(order.begin(), order.end());
    for (const auto& [at, v] : order) {
        Gather& g = gathers[v];
        std::array<LaneSource, 4> key{};
        for (int lane = 0; lane < 4; ++lane)
            if (g.lanes & (1u << lane)) key[static_cast<size_t>(lane)] = g.source[static_cast<size_t>(lane)];
        auto [it, inserted] = first.emplace(std::make_pair(g.lanes, key), v);
        if (inserted) continue;
        const Gather& earlier = gathers[it->second];
        if (earlier.lastWrite < g.firstRead || g.firstRead < 0) replacedBy[v] = it->second;
    }
    if (replacedBy.empty()) return;
    std::vector<Instruction> kept;
    for (Instruction& in : code) {
        if (writesVirtual(in) && replacedBy.count(in.dst.index)) continue;
        for (SrcOperand& s : in.src)
            if (s.file == RegVirtual) {
                auto r = replacedBy.find(s.index);
                if (r != replacedBy.end()) s.index = r->second;
            }
        kept.push_back(std::move(in));
    }
    code = std::move(kept);
}

}  // namespace glow::effect
