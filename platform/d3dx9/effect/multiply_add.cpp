// Multiply-add fusion. The lowering emits a*b + c as a mul into a temporary and an add that
// reads it; when the add is the product's only reader, one mad does both. The shader VM's
// mad rounds the product and then the sum, with mul's rule that zero times anything is
// zero, so the fused instruction gives the same bits as the pair. Negating the product
// differs in one case only: where the product is zero by that rule and c is -0, the pair
// gives -0 and mad +0, which no comparison, output conversion or later product tells apart.
#include "d3dx9/effect/ir_passes.h"
#include "d3dx9/effect/swizzle_rules.h"

#include <algorithm>
#include <map>
#include <set>

namespace glow::effect {

namespace {

bool writesTo(const Instruction& in, int file, int index)
{
    return !isFlowControl(in.op) && in.op != OpTexKill && in.dst.file == file && in.dst.index == index;
}

// Whether everything `mul` reads holds the same value at instruction `at`: no flow control
// lies between them and nothing between writes a source (or a0, for a relative one).
bool sourcesUnchanged(const std::vector<Instruction>& code, const std::vector<bool>& removed, size_t mul, size_t at)
{
    for (size_t k = mul + 1; k < at; ++k) {
        const Instruction& in = code[k];
        if (isFlowControl(in.op)) return false;
        if (removed[k]) continue;
        for (const SrcOperand& s : code[mul].src)
            if (writesTo(in, s.file, s.index) || (s.relative && in.dst.file == RegAddress)) return false;
    }
    return true;
}

// The moves the code generator adds before an instruction that writes `lanes` from these
// sources: one per distinct constant (or vertex input) register past the read ports, and on
// targets without arbitrary swizzle one per component a swizzle that does not fit reads.
int operandMoves(const std::vector<SrcOperand>& src, unsigned lanes, const ReadLimits& limits)
{
    auto over = [&](int file, int ports) {
        if (ports <= 0) return 0;
        std::set<int> seen;
        for (const SrcOperand& s : src)
            if (s.file == file && !s.relative) seen.insert(s.index);
        return std::max(0, static_cast<int>(seen.size()) - ports);
    };
    int moves = over(RegConst, limits.constants) + over(RegInput, limits.inputs);
    if (limits.arbitrarySwizzle) return moves;
    for (const SrcOperand& s : src) {
        std::array<int, 4> fitted{};
        if (fitSwizzle(s.swizzle, lanes, fitted)) continue;
        std::set<int> components;
        for (size_t lane = 0; lane < 4; ++lane)
            if (lanes & (1u << lane)) components.insert(s.swizzle[lane]);
        moves += static_cast<int>(components.size());
    }
    return moves;
}

// A source of the product as the add's lanes see it through the add's swizzle.
SrcOperand throughSwizzle(const SrcOperand& s, const std::array<int, 4>& swizzle)
{
    SrcOperand r = s;
    for (size_t lane = 0; lane < 4; ++lane) r.swizzle[lane] = s.swizzle[static_cast<size_t>(swizzle[lane])];
    return r;
}

struct Writer {
    int count = 0;
    size_t at = 0;
};

// The mad that replaces `add` when its source k is the product `mul` computes; false when
// the pair must stay.
bool fusedSources(const Instruction& add, size_t k, const Instruction& mul, const ReadLimits& limits,
                  std::vector<SrcOperand>& out)
{
    const SrcOperand& product = add.src[k];
    if (mul.op != OpMul || mul.dst.saturate || product.absolute) return false;
    for (int lane = 0; lane < 4; ++lane)
        if ((add.dst.mask & (1u << lane)) && !(mul.dst.mask & (1u << product.swizzle[static_cast<size_t>(lane)]))) return false;
    for (const SrcOperand& s : mul.src)
        if (s.file == RegLiteral) return false;  // literal lanes follow the instruction's lanes, not a swizzle
    SrcOperand a = throughSwizzle(mul.src[0], product.swizzle);
    SrcOperand b = throughSwizzle(mul.src[1], product.swizzle);
    SrcOperand c = add.src[1 - k];
    const bool subtracted = add.op == OpSub;
    a.negate = a.negate != (product.negate != (subtracted && k == 1));
    if (subtracted && k == 0) c.negate = !c.negate;
    out = {a, b, c};
    return operandMoves(out, add.dst.mask, limits) <=
           operandMoves(mul.src, mul.dst.mask, limits) + operandMoves(add.src, add.dst.mask, limits);
}

}  // namespace

void fuseMultiplyAdds(std::vector<Instruction>& code, const ReadLimits& limits)
{
    std::map<int, int> reads;
    std::map<int, Writer> writers;
    for (size_t i = 0; i < code.size(); ++i) {
        for (const SrcOperand& s : code[i].src)
            if (s.file == RegVirtual) ++reads[s.index];
        if (code[i].dst.file == RegVirtual && code[i].dst.index >= 0 && !isFlowControl(code[i].op)) {
            Writer& w = writers[code[i].dst.index];
            ++w.count;
            w.at = i;
        }
    }
    std::vector<bool> removed(code.size(), false);
    for (size_t i = 0; i < code.size(); ++i) {
        Instruction& add = code[i];
        if ((add.op != OpAdd && add.op != OpSub) || add.src.size() != 2) continue;
        for (size_t k = 0; k < 2; ++k) {
            const SrcOperand& product = add.src[k];
            if (product.file != RegVirtual || reads[product.index] != 1) continue;
            const Writer& w = writers[product.index];
            std::vector<SrcOperand> src;
            if (w.count != 1 || w.at >= i || !fusedSources(add, k, code[w.at], limits, src)) continue;
            if (!sourcesUnchanged(code, removed, w.at, i)) continue;
            add.op = OpMad;
            add.src = std::move(src);
            removed[w.at] = true;
            break;
        }
    }
    eraseMarked(code, removed);
}

}  // namespace glow::effect
