// From the lowered instruction list to bytecode: dead code removal, literal pooling, the
// target's operand rules, register allocation, limit checks and token emission.
#include "d3dx9/effect/constant_table.h"
#include "d3dx9/effect/ir_passes.h"
#include "d3dx9/effect/lowering.h"
#include "d3dx9/effect/shader_compiler.h"
#include "d3dx9/effect/swizzle_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace glow::effect {

namespace {

// Only checkLimits asks this, and only for pixel targets. A texkill counts as a texture
// instruction there although it fetches nothing.
bool isTextureOp(int op) { return op == OpTex || op == OpTexKill || op == OpTexLdl || op == OpTexLdd; }

// Instruction slots each opcode takes.
int slotCost(int op, bool vs11)
{
    // An opcode without a case costs one slot, so an opcode that expands into several needs its
    // own case or checkLimits counts too few. On vs_1_1 a frc, a log and a mov cost 3 + 10 + 1 =
    // 14 slots; on a later target they cost 3.
    switch (op) {
    case OpM4x4: return 4;
    case OpM4x3:
    case OpM3x4:
    case OpM3x3: return 3;
    case OpM3x2:
    case OpCrs:
    case OpDp2Add: return 2;
    case OpLrp: return 2;
    case OpNrm:
    case OpPow: return 3;
    case OpSinCos: return 8;
    case OpExp:
    case OpLog: return vs11 ? 10 : 1;  // vs_1_1 expands them into macros
    case OpFrc: return vs11 ? 3 : 1;
    default: return 1;
    }
}

// Which source lanes an instruction reads, per source.
unsigned readLanes(const Instruction& in, size_t src)
{
    // A lane is a position in the swizzle, not the component found there. A componentwise add with
    // mask 5 reads lanes 0 and 2, that is swizzle[0] and swizzle[2], while a dp3 reads lanes 0 to
    // 2 whatever it writes. The passes that compare, fit or trace operands ignore the other lanes,
    // so a lane left out here could merge two different instructions.
    switch (in.op) {
    case OpDp3:
    case OpNrm:
    case OpCrs: return 7;
    case OpDp4: return 15;
    // The first two sources are two-component vectors; the third is a single scalar taken from
    // lane 0.
    case OpDp2Add: return src < 2 ? 3 : 1;
    case OpTexKill: return 7;
    case OpTex:
    case OpTexLdl:
    case OpTexLdd: return 15;
    case OpRcp:
    case OpRsq:
    case OpExp:
    case OpLog:
    case OpPow: return in.dst.mask;
    case OpSinCos: return src == 0 ? 1 : 15;
    default: return in.dst.mask;
    }
}

bool isScalarSourceOp(int op) { return op == OpRcp || op == OpRsq || op == OpExp || op == OpLog || op == OpPow || op == OpSinCos; }

// Rewrites the lowering's instruction list in place, pass after pass, and writes it out as tokens.
// Up to allocateRegisters temporaries are RegVirtual with unbounded numbers; afterwards they are
// RegTemp with real register numbers. Some passes leave results for emit: poolLiterals fills
// defs_, placeLoopCounts fills loopCounts_ and loopCountBase_, and checkLimits builds
// constantTable_. The lowering, the profile and the diagnostics are held by reference and must
// outlive the object.
class Generator {
public:
    // fixedConstants[k]: L_.constants[k] is bound to its registers by the source.
    Generator(Lowering& low, const Profile& profile, Diagnostics& diags, SourceLocation where, std::vector<bool> fixedConstants)
        : L_(low), p_(profile), diags_(diags), where_(where), fixedConstants_(std::move(fixedConstants)) {}

    // Returns false when allocation or a limit check fails; out then has no tokens from this run,
    // though checkLimits may already have stored the slot and register counts.
    bool run(CompiledShader& out)
    {
        // eliminateCommonSubexpressions needs to know whether there is any flow control, so the
        // flag is set before it. It is computed again after dead code removal, because dropping
        // empty loops and branches can leave straight-line code that the stricter passes below
        // accept.
        for (const Instruction& in : code()) hasFlow_ = hasFlow_ || isFlowControl(in.op);
        eliminateCommonSubexpressions();
        removeDeadCode();
        hasFlow_ = std::any_of(code().begin(), code().end(), [](const Instruction& in) { return isFlowControl(in.op); });
        if (!hasFlow_) {
            shareGathers(code(), L_.ir().literals);
            // Takes every instruction before a move as having run exactly once before it, which
            // holds for straight-line code but not across loops and branches.
            retargetMoves();
        }
        // Runs after dead code removal, so that reads by dropped instructions no longer count, and
        // before the two placements below, which start numbering above the highest register still
        // bound in L_.constants.
        dropUnreadConstants(code(), L_.constants, fixedConstants_);
        placeLoopCounts();
        poolLiterals();
        if (!p_.pixel) readRelativeConstantsInPlace(code());
        if (p_.pixel || p_.sm3) foldSaturates(code());
        fuseMultiplyAdds(code(), {p_.constReadPorts, p_.pixel ? 0 : 1, p_.arbitrarySwizzle});
        // Has to follow poolLiterals, since a pooled literal is a constant register and takes a
        // read port like the others, and the fusing above, since a fused instruction reads three
        // sources.
        limitConstantReads();
        // The moves added here have one source each, so they cannot break the read limits just
        // enforced. Operands that limitReads sent to a temporary kept their swizzle and are fitted
        // here as well.
        if (!p_.arbitrarySwizzle) legalizeSwizzles();
        if (!hasFlow_) shortenLiveRanges(code());
        if (!allocateRegisters()) return false;
        // Comes before checkLimits so that a move that vanishes takes no instruction slot.
        removeSelfMoves();
        if (!checkLimits(out)) return false;
        emit(out);
        return true;
    }

private:
    std::vector<Instruction>& code() { return L_.ir().code; }

    // Drops instructions whose result nothing reads, until none is left: a value read only
    // by dropped instructions is dead too.
    void removeDeadCode()
    {
        do removeUnreachableValues();
        while (removeEmptyFlow());
        // The passes above ignore order and keep every write to a temporary that is read
        // somewhere. This one walks backwards and also drops a write that comes after the last
        // read.
        while (removeDeadCodeOnce()) {}
    }

    // A loop with nothing but flow control inside, or a branch with nothing inside, does
    // nothing; its tests then feed nothing either.
    bool removeEmptyFlow()
    {
        // One construct goes per call, and the search starts again from the top. An if whose arm
        // holds just an empty loop is kept on the first call, which removes the loop, and goes on
        // the second.
        bool removed = false;
        while (removeOneEmptyConstruct()) removed = true;
        return removed;
    }

    bool removeOneEmptyConstruct()
    {
        std::vector<Instruction>& c = code();
        for (size_t i = 0; i < c.size(); ++i) {
            size_t end = i + 1;
            if (c[i].op == OpRep) {
                int depth = 1;
                // Walks to the matching endrep and stops at the first instruction that is not flow
                // control. For rep, if, endif, endrep the depth goes 1, 1, 1, 0 and all four are
                // erased; with an add inside, the walk ends at depth 1 and the loop stays.
                for (; end < c.size() && isFlowControl(c[end].op); ++end) {
                    depth += c[end].op == OpRep ? 1 : c[end].op == OpEndRep ? -1 : 0;
                    if (depth == 0) break;
                }
                if (end == c.size() || depth != 0) continue;
            } else if (c[i].op == OpIfC) {
                // Accepts an if followed directly by its endif, or with a lone else between them.
                // An empty if nested inside goes first, in an earlier call.
                if (end < c.size() && c[end].op == OpElse) ++end;
                if (end == c.size() || c[end].op != OpEndIf) continue;
            } else {
                continue;
            }
            // Erases both ends of the construct. The positions after it shift, so the method
            // returns at once and lets removeEmptyFlow call it again.
            c.erase(c.begin() + static_cast<std::ptrdiff_t>(i), c.begin() + static_cast<std::ptrdiff_t>(end + 1));
            return true;
        }
        return false;
    }

    // Keeps only values that reach an output, a flow test or a texkill, however they are
    // ordered: a loop variable that feeds nothing but its own update goes as a whole.
    void removeUnreachableValues()
    {
        // Instructions that write another register file, or have a negative destination index
        // because they write nothing, are the roots: their sources count as reached in the first
        // round.
        auto writesValue = [](const Instruction& in) { return in.dst.file == RegVirtual && in.dst.index >= 0; };
        std::set<int> reached;
        // Repeats until a round adds nothing. With v1 = c0, v2 = v1, output = v2, the first round
        // reaches v2, the second v1, and the third finds nothing new and ends the loop. A
        // temporary whose only reader is its own update never enters the set.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Instruction& in : code()) {
                if (writesValue(in) && !reached.count(in.dst.index)) continue;
                // The insert stands left of the || so that it still runs once grew is true; the
                // other way round, later sources would be skipped in that round.
                for (const SrcOperand& s : in.src)
                    if (s.file == RegVirtual) grew = reached.insert(s.index).second || grew;
            }
        }
        std::erase_if(code(), [&](const Instruction& in) { return writesValue(in) && !reached.count(in.dst.index); });
    }

    bool removeDeadCodeOnce()
    {
        std::set<int> live;
        // Values read inside a loop may come from the previous iteration: keep their writers.
        int depth = 0;
        for (const Instruction& in : code()) {
            if (in.op == OpRep) ++depth;
            if (in.op == OpEndRep) --depth;
            if (depth > 0)
                for (const SrcOperand& s : in.src)
                    if (s.file == RegVirtual) live.insert(s.index);
        }
        std::vector<Instruction> kept;
        // Going backwards, the readers of a value are seen before its writer. A write does not
        // take its temporary out of live, since it may fill only some lanes and an earlier write
        // may supply the others.
        for (auto it = code().rbegin(); it != code().rend(); ++it) {
            bool needed = it->dst.file != RegVirtual || it->dst.index < 0 || live.count(it->dst.index);
            if (!needed) continue;
            for (const SrcOperand& s : it->src)
                if (s.file == RegVirtual) live.insert(s.index);
            kept.push_back(*it);
        }
        std::reverse(kept.begin(), kept.end());
        const bool removed = kept.size() != code().size();
        code() = std::move(kept);
        return removed;
    }

    // Local value numbering: an instruction that repeats an earlier one on the same sources
    // reuses its result. Temporaries are written once (or filled whole before any read), so
    // equal sources mean equal values.
    void eliminateCommonSubexpressions()
    {
        // Writes per temporary over the whole list. Only a temporary with a single write may be
        // replaced by another one; a value built up lane by lane has several writes and is kept.
        std::map<int, int> writes;
        for (const Instruction& in : code())
            if (in.dst.file == RegVirtual && in.dst.index >= 0) ++writes[in.dst.index];
        // Maps the temporary of each dropped instruction to the one that holds the same value.
        // Sources are renamed before their key is built, so a match carries on to the instructions
        // that depend on it, and one lookup is enough because the target belongs to a kept
        // instruction.
        std::map<int, int> renamed;
        std::map<std::vector<int64_t>, int> seen;
        std::vector<std::map<std::vector<int64_t>, int>> beforeBranch;
        std::vector<Instruction> kept;
        for (Instruction& in : code()) {
            // A value computed in a loop may not exist after it (no iteration ran); values of
            // the loop's own temporaries change each iteration. An arm of a branch sees only
            // what was computed before the branch, and so does the code after it.
            if (in.op == OpRep || in.op == OpEndRep) {
                seen.clear();
                // The snapshots are emptied as well, or the next else or endif would restore
                // entries from before the loop boundary.
                for (auto& b : beforeBranch) b.clear();
            }
            if (in.op == OpIfC) beforeBranch.push_back(seen);
            // An else restores the snapshot and leaves it on the stack; the endif restores it once
            // more and then pops it. Nested branches each have their own entry.
            if ((in.op == OpElse || in.op == OpEndIf) && !beforeBranch.empty()) seen = beforeBranch.back();
            if (in.op == OpEndIf && !beforeBranch.empty()) beforeBranch.pop_back();
            for (SrcOperand& s : in.src)
                if (s.file == RegVirtual) {
                    auto r = renamed.find(s.index);
                    if (r != renamed.end()) s.index = r->second;
                }
            // With flow control, a source written more than once may hold another value by the
            // second use, so its reader is not a candidate. In straight-line code it is full
            // before the first read and stays the same.
            bool readsChanging = false;
            for (const SrcOperand& s : in.src) readsChanging = readsChanging || (s.file == RegVirtual && writes[s.index] > 1);
            // A relative operand depends on the address register's content at that moment, which
            // the key does not record, so these instructions are kept apart.
            bool relative = false;
            for (const SrcOperand& s : in.src) relative = relative || s.relative;
            bool candidate = in.dst.file == RegVirtual && in.dst.index >= 0 && writes[in.dst.index] == 1 &&
                             in.op != OpTexKill && !relative && !(hasFlow_ && readsChanging);
            if (!candidate) {
                kept.push_back(std::move(in));
                continue;
            }
            // The key holds all that decides the result: opcode, control bits, written lanes,
            // saturation and, per source, file, modifiers and what the read lanes fetch. Lanes not
            // read enter as -1: two adds with mask 1 and source swizzles 0,1,2,3 and 0,0,0,0 both
            // give 0,-1,-1,-1 and match.
            std::vector<int64_t> key{in.op, in.control, static_cast<int64_t>(in.dst.mask), in.dst.saturate};
            for (size_t k = 0; k < in.src.size(); ++k) {
                const SrcOperand& s = in.src[k];
                unsigned lanes = readLanes(in, k);
                key.push_back(s.file);
                key.push_back(s.negate * 2 + s.absolute);
                if (s.file == RegLiteral) {
                    // Literal operands are compared by the values they give the lanes.
                    const LiteralOperand& lit = L_.ir().literals[static_cast<size_t>(s.index)];
                    // The literal's index stays out of the key, so two entries with the same
                    // numbers match. Values are compared as bit patterns, and a lane that is not
                    // read or not set counts as 0.
                    for (int lane = 0; lane < 4; ++lane) {
                        int32_t bits = 0;
                        if (lanes & lit.lanes & (1u << lane)) std::memcpy(&bits, &lit.values[static_cast<size_t>(lane)], 4);
                        key.push_back(bits);
                    }
                    continue;
                }
                key.push_back(s.index);
                for (int lane = 0; lane < 4; ++lane) key.push_back((lanes & (1u << lane)) ? s.swizzle[static_cast<size_t>(lane)] : -1);
            }
            auto found = seen.find(key);
            if (found != seen.end()) {
                // The mask is part of the key, so the earlier temporary holds the same lanes and
                // the swizzles of later readers stay valid.
                renamed[in.dst.index] = found->second;
                continue;
            }
            seen[key] = in.dst.index;
            kept.push_back(std::move(in));
        }
        code() = std::move(kept);
    }

    // Rep counts get integer registers above those the shader binds, one defi per count.
    void placeLoopCounts()
    {
        // Until this pass the operand's index is the iteration count itself; afterwards it is a
        // register number. With i0 bound by the shader and loops of 4, 8 and 4 iterations,
        // firstFree is 1, loopCounts_ becomes 4, 8 and the loops read i1, i2 and i1.
        int firstFree = 0;
        for (const ConstantBinding& c : L_.constants)
            if (c.set == RegisterSetInt4) firstFree = std::max(firstFree, c.registerIndex + c.registerCount);
        for (Instruction& in : code()) {
            if (in.op != OpRep || in.src[0].file != RegLoopCount) continue;
            auto found = std::find(loopCounts_.begin(), loopCounts_.end(), in.src[0].index);
            // Taken before the push_back, which may invalidate found. For a new count the distance
            // equals the current size, which is the position it is about to get.
            int at = static_cast<int>(found - loopCounts_.begin());
            if (found == loopCounts_.end()) loopCounts_.push_back(in.src[0].index);
            in.src[0].file = RegConstInt;
            in.src[0].index = firstFree + at;
        }
        loopCountBase_ = firstFree;
    }

    // Literal operands become def'd constants above every constant the shader binds.
    void poolLiterals()
    {
        // One past the highest float register bound, or 0 when nothing is bound. It has to stay
        // the same for the whole pass, because placeLiteral numbers a new register as firstFree
        // plus the defs made so far.
        int firstFree = 0;
        for (const ConstantBinding& c : L_.constants)
            if (c.set == RegisterSetFloat4) firstFree = std::max(firstFree, c.registerIndex + c.registerCount);
        for (Instruction& in : code()) {
            for (SrcOperand& s : in.src) {
                if (s.file != RegLiteral) continue;
                const LiteralOperand& lit = L_.ir().literals[static_cast<size_t>(s.index)];
                placeLiteral(lit, firstFree, s);
            }
        }
    }

    // Points the operand at a register holding the literal's values, reusing an earlier one where
    // it can. It changes the operand's file, index and swizzle and leaves negate and absolute as
    // they are.
    void placeLiteral(const LiteralOperand& lit, int firstFree, SrcOperand& s)
    {
        std::vector<float> distinct;
        for (int k = 0; k < 4; ++k)
            if ((lit.lanes & (1u << k)) && std::find(distinct.begin(), distinct.end(), lit.values[k]) == distinct.end())
                distinct.push_back(lit.values[k]);
        // A literal with no lane set still needs a value to point at, and the code below reads
        // distinct[0].
        if (distinct.empty()) distinct.push_back(0.0f);
        s.file = RegConst;
        bool replicate = distinct.size() == 1;
        if (replicate || p_.arbitrarySwizzle) {
            // Any component anywhere serves; reuse values before adding them.
            for (Def& d : defs_) {
                std::array<int, 4> where{};
                bool all = true;
                for (size_t v = 0; v < distinct.size() && all; ++v) {
                    int at = d.find(distinct[v]);
                    if (at < 0 && d.used < 4) {
                        at = d.used;
                        d.values[static_cast<size_t>(d.used++)] = distinct[v];
                    }
                    if (at < 0) all = false;
                    else where[v] = at;
                }
                if (!all) continue;
                s.index = d.index;
                for (int k = 0; k < 4; ++k) {
                    float want = (lit.lanes & (1u << k)) ? lit.values[k] : distinct[0];
                    s.swizzle[k] = where[static_cast<size_t>(std::find(distinct.begin(), distinct.end(), want) - distinct.begin())];
                }
                return;
            }
        } else {
            // Without free swizzles a literal of several values must find each value in its own
            // lane. A register holding 1, 2, 0, 0 serves a literal 1, 2 but not 2, 1. A component
            // beyond used does not match, since a later literal may still fill it.
            for (Def& d : defs_) {
                bool fits = true;
                for (int k = 0; k < 4 && fits; ++k)
                    if (lit.lanes & (1u << k)) fits = k < d.used ? d.values[static_cast<size_t>(k)] == lit.values[k] : false;
                if (fits) {
                    s.index = d.index;
                    s.swizzle = {0, 1, 2, 3};
                    return;
                }
            }
        }
        Def d;
        d.index = firstFree + static_cast<int>(defs_.size());
        for (int k = 0; k < 4; ++k) d.values[static_cast<size_t>(k)] = (lit.lanes & (1u << k)) ? lit.values[k] : 0.0f;
        if (replicate) {
            d.values[0] = distinct[0];
            // The other three components stay open for single values that later literals add.
            d.used = 1;
            s.swizzle = {0, 0, 0, 0};
        } else {
            // All four components count as used, so nothing is added to this register later. Lanes
            // the literal does not set hold 0 and can serve a later literal that needs a zero.
            d.used = 4;
            s.swizzle = {0, 1, 2, 3};
        }
        s.index = d.index;
        defs_.push_back(d);
    }

    // Each instruction may read a limited number of distinct constant registers, and a
    // vertex instruction one input register.
    void limitConstantReads()
    {
        limitReads(RegConst, p_.constReadPorts);
        if (!p_.pixel) limitReads(RegInput, 1);
    }

    // The first registers, up to ports, stay where they are; each further one is copied to a new
    // temporary by a move placed just before the instruction. With one port, a mad of c0, c1, c0
    // becomes a move of c1 to t and a mad of c0, t, c0. Relative operands are neither counted nor
    // moved.
    void limitReads(int file, int ports)
    {
        std::vector<Instruction> out;
        for (Instruction& in : code()) {
            std::vector<int> seen;
            for (SrcOperand& s : in.src) {
                if (s.file != file || s.relative) continue;
                if (std::find(seen.begin(), seen.end(), s.index) != seen.end()) continue;
                if (static_cast<int>(seen.size()) < ports) {
                    seen.push_back(s.index);
                    continue;
                }
                int t = L_.ir().newVirtual();
                Instruction mov;
                mov.op = OpMov;
                mov.dst.index = t;
                mov.dst.mask = 0xF;
                // Copies the register without the operand's swizzle or modifiers. These stay on
                // the reading operands, so one move serves all of them even if they swizzle or
                // negate differently.
                SrcOperand whole;
                whole.file = file;
                whole.index = s.index;
                mov.src = {whole};
                mov.where = in.where;
                out.push_back(mov);
                // The loop below also changes s itself, so its index has to be saved before the
                // comparison.
                int oldIndex = s.index;
                for (SrcOperand& other : in.src)
                    if (other.file == file && other.index == oldIndex && !other.relative) {
                        other.file = RegVirtual;
                        other.index = t;
                    }
            }
            out.push_back(in);
        }
        code() = std::move(out);
    }

    // Replaces each swizzle the target cannot encode. fitSwizzle is given just the lanes that are
    // read, so the others may be chosen freely to make it fit; where that fails, moves put the
    // components in order first.
    void legalizeSwizzles()
    {
        std::vector<Instruction> out;
        for (Instruction& in : code()) {
            for (size_t i = 0; i < in.src.size(); ++i) {
                SrcOperand& s = in.src[i];
                if (s.file == RegSampler) continue;
                unsigned lanes = readLanes(in, i);
                if (isScalarSourceOp(in.op) && i == 0) continue;  // replicated already
                std::array<int, 4> fitted;
                if (fitSwizzle(s.swizzle, lanes, fitted)) {
                    s.swizzle = fitted;
                    continue;
                }
                // Gather the lanes into a temporary, one replicate move per distinct component;
                // a plain move gathers straight into its own destination.
                bool direct = in.op == OpMov && !in.dst.saturate && !s.negate && in.dst.file != RegColorOut;
                int t = direct ? in.dst.index : L_.ir().newVirtual();
                std::map<int, unsigned> byComponent;
                for (int k = 0; k < 4; ++k)
                    if (lanes & (1u << k)) byComponent[s.swizzle[k]] |= 1u << k;
                // A source read in lanes 0 to 2 with swizzle 1,0,2 gives three moves: component 0
                // with mask 2, component 1 with mask 1 and component 2 with mask 4. The temporary
                // then holds the lanes in order and is read with the plain swizzle 0,1,2,3.
                for (auto& [comp, mask] : byComponent) {
                    Instruction mov;
                    mov.op = OpMov;
                    mov.dst = in.dst;
                    mov.dst.index = t;
                    if (!direct) mov.dst.file = RegVirtual, mov.dst.saturate = false;
                    mov.dst.mask = mask;
                    SrcOperand r = s;
                    // The sign is applied once, by the operand that reads the temporary, which
                    // keeps its own negate. Absolute may stay on both, since taking it twice
                    // changes nothing.
                    r.negate = false;
                    r.swizzle = {comp, comp, comp, comp};
                    mov.src = {r};
                    mov.where = in.where;
                    out.push_back(mov);
                }
                if (direct) {
                    // The gathering moves have done the work of this one. The mark keeps it out of
                    // the new list below, and the loop ends because a move has no further source.
                    in.op = OpNop;
                    break;
                }
                s.file = RegVirtual;
                s.index = t;
                s.swizzle = {0, 1, 2, 3};
            }
            if (in.op != OpNop) out.push_back(in);
        }
        code() = std::move(out);
    }

    // After allocation a move may copy a register onto itself.
    void removeSelfMoves()
    {
        std::vector<Instruction> kept;
        for (Instruction& in : code()) {
            // An instruction without sources is compared as if it had an empty operand, so
            // in.src[0] is not read out of range.
            const SrcOperand& s = in.src.empty() ? SrcOperand{} : in.src[0];
            bool self = in.op == OpMov && !in.dst.saturate && !s.negate && !s.absolute && s.file == in.dst.file &&
                        s.index == in.dst.index && in.dst.file == RegTemp;
            // Only written lanes matter: with mask 3 a swizzle starting 0,1 copies the register
            // onto itself and the move goes, while 1,0 swaps two components and the move stays.
            for (int k = 0; k < 4 && self; ++k)
                if (in.dst.mask & (1u << k)) self = s.swizzle[static_cast<size_t>(k)] == k;
            if (!self) kept.push_back(std::move(in));
        }
        code() = std::move(kept);
    }

    // Assigns registers in one forward walk, using the first and last use of each temporary
    // computed beforehand. Sources are handled before the destination, so a register whose value
    // ends here can take this instruction's result.
    bool allocateRegisters()
    {
        // A temporary holds its register from its first write to its last read or write:
        // a later write into a register given back would land in someone else's value.
        std::map<int, int> first, last;
        for (int i = 0; i < static_cast<int>(code().size()); ++i) {
            const Instruction& in = code()[static_cast<size_t>(i)];
            for (const SrcOperand& s : in.src)
                if (s.file == RegVirtual) last[s.index] = i;
            if (in.dst.file == RegVirtual && in.dst.index >= 0) {
                if (!first.count(in.dst.index)) first[in.dst.index] = i;
                last[in.dst.index] = i;
            }
        }
        // A value from before a loop that the loop reads lives until the loop ends.
        std::vector<std::pair<int, int>> loops;
        // A stack of open loops, so each endrep closes the innermost one. Inner loops are thus
        // recorded before the loops around them, and the max below extends a value to the
        // outermost loop that needs it.
        std::vector<int> open;
        for (int i = 0; i < static_cast<int>(code().size()); ++i) {
            if (code()[static_cast<size_t>(i)].op == OpRep) open.push_back(i);
            if (code()[static_cast<size_t>(i)].op == OpEndRep && !open.empty()) {
                loops.emplace_back(open.back(), i);
                open.pop_back();
            }
        }
        // A value written at 2 and last read at 6 inside a loop from 5 to 9 gets 9 as its last
        // use. Otherwise its register could be given away at 7, and the second iteration would
        // read someone else's value at 6.
        for (const auto& [start, end] : loops)
            for (int i = start; i <= end; ++i)
                for (const SrcOperand& s : code()[static_cast<size_t>(i)].src)
                    if (s.file == RegVirtual && first.count(s.index) && first[s.index] < start) last[s.index] = std::max(last[s.index], end);
        std::map<int, int> physical;
        std::vector<int> owner;  // physical register → virtual, -1 free
        for (int i = 0; i < static_cast<int>(code().size()); ++i) {
            Instruction& in = code()[static_cast<size_t>(i)];
            // For these opcodes a new destination must not take a register that one of the
            // instruction's own sources gives back here. Registers that were free before remain
            // available to them.
            bool mayShareSources = in.op != OpCrs && in.op != OpSinCos && in.op != OpNrm && in.op != OpLrp &&
                                   in.op != OpTexLdd && in.op != OpM4x4;
            std::vector<int> releasedHere;
            for (SrcOperand& s : in.src) {
                if (s.file != RegVirtual) continue;
                auto ph = physical.find(s.index);
                if (ph == physical.end()) {
                    diags_.error(in.where, 4000, "internal error: a temporary is read before it is written");
                    return false;
                }
                // Saved because the next lines overwrite the operand's index with the physical
                // register, while last and owner are still asked by virtual number.
                int v = s.index;
                s.file = RegTemp;
                s.index = ph->second;
                // When an instruction names the same temporary twice, the first operand gives the
                // register back and the second finds the owner gone, so it is released once. The
                // entry in physical stays, so the second operand still resolves.
                if (last[v] == i && owner[static_cast<size_t>(ph->second)] == v) {
                    owner[static_cast<size_t>(ph->second)] = -1;
                    releasedHere.push_back(ph->second);
                }
            }
            if (in.dst.file == RegVirtual && in.dst.index >= 0) {
                int v = in.dst.index;
                auto ph = physical.find(v);
                // A temporary filled by several writes gets its register at the first and keeps it
                // for the rest.
                if (ph == physical.end()) {
                    int chosen = -1;
                    // Takes the lowest free register, and a new one only when none will do, which
                    // keeps the number of temporaries down.
                    for (int r = 0; r < static_cast<int>(owner.size()) && chosen < 0; ++r) {
                        bool freed = std::find(releasedHere.begin(), releasedHere.end(), r) != releasedHere.end();
                        if (owner[static_cast<size_t>(r)] == -1 && (mayShareSources || !freed)) chosen = r;
                    }
                    if (chosen < 0) {
                        chosen = static_cast<int>(owner.size());
                        owner.push_back(-1);
                    }
                    owner[static_cast<size_t>(chosen)] = v;
                    ph = physical.emplace(v, chosen).first;
                }
                // The last write of a value nothing reads afterwards gives the register back.
                if (last[v] == i && owner[static_cast<size_t>(ph->second)] == v) owner[static_cast<size_t>(ph->second)] = -1;
                in.dst.file = RegTemp;
                in.dst.index = ph->second;
            } else if (in.dst.file == RegVirtual) {
                in.dst.file = RegTemp;  // texkill: no destination
                in.dst.index = 0;
            }
        }
        // owner grows but does not shrink, so its size is the number of registers the shader
        // needs, not the number in use at the end.
        temps_ = static_cast<int>(owner.size());
        return true;
    }

    // Goes on after a failed check, so one compile reports every limit that is exceeded. It also
    // builds constantTable_, so it has to run before emit.
    bool checkLimits(CompiledShader& out)
    {
        int arithmetic = 0, texture = 0;
        for (const Instruction& in : code()) {
            // On a vertex target texture reads fall to slotCost and count with the rest.
            if (p_.pixel && isTextureOp(in.op)) texture += 1;
            else arithmetic += slotCost(in.op, !p_.pixel && p_.major < 2);
        }
        out.arithmeticSlots = arithmetic;
        out.textureSlots = texture;
        out.temps = temps_;
        bool ok = true;
        const std::string target = std::string("(") + p_.name + ")";
        // A target with texture slots has two separate budgets: with limits of 64 and 32, 60
        // arithmetic and 10 texture instructions pass although they sum to 70. Other targets have
        // one budget for the sum.
        if (p_.textureSlots > 0) {
            if (arithmetic > p_.instructionSlots) {
                diags_.error(where_, 5608, "Compiled shader code uses too many arithmetic instruction slots (" +
                                               std::to_string(arithmetic) + "). Max. allowed by the target " + target + " is " +
                                               std::to_string(p_.instructionSlots) + ".");
                ok = false;
            }
            if (texture > p_.textureSlots) {
                diags_.error(where_, 5609, "Compiled shader code uses too many texture instruction slots (" +
                                               std::to_string(texture) + "). Max. allowed by the target " + target + " is " +
                                               std::to_string(p_.textureSlots) + ".");
                ok = false;
            }
        } else if (arithmetic + texture > p_.instructionSlots) {
            diags_.error(where_, 5607, "Compiled shader code uses too many instruction slots (" +
                                           std::to_string(arithmetic + texture) + "). Max. allowed by the target " + target +
                                           " is " + std::to_string(p_.instructionSlots) + ".");
            ok = false;
        }
        if (temps_ > p_.temps) {
            diags_.error(where_, 5610, "Compiled shader code uses too many temporary registers (" + std::to_string(temps_) +
                                           "). Max. allowed by the target " + target + " is " + std::to_string(p_.temps) + ".");
            ok = false;
        }
        // A count, one past the highest register used: with c0 to c9 bound and a literal in c10 it
        // is 11. Literals are placed without regard to the limit, so running out of registers
        // shows up here.
        int highestConstant = 0;
        for (const Def& d : defs_) highestConstant = std::max(highestConstant, d.index + 1);
        for (const ConstantBinding& c : L_.constants)
            if (c.set == RegisterSetFloat4) highestConstant = std::max(highestConstant, c.registerIndex + c.registerCount);
        if (highestConstant > p_.floatConstants) {
            diags_.error(where_, 4550, "maximum " + std::string(p_.name) + " constant register index (" +
                                           std::to_string(p_.floatConstants) + ") exceeded - uses " +
                                           std::to_string(highestConstant) + "; try reducing number of constants referenced");
            ok = false;
        }
        // The call stands left of the && so that it runs, and reports, even when an earlier limit
        // has already failed. A depth of 0 in the profile turns the check off.
        if (p_.maxDependentReadDepth > 0) ok = checkDependentReads() && ok;
        // The table travels in one comment, whose length field holds at most 32767 tokens.
        constantTable_ = buildConstantTable(L_.constants, p_);
        // The first token is the comment's own header, which its length field does not count.
        if (constantTable_.size() - 1 > kMaxCommentTokens) {
            diags_.error(where_, 5611, "Compiled shader code has a constant table of " + std::to_string(constantTable_.size() - 1) +
                                           " tokens; one comment holds at most " + std::to_string(kMaxCommentTokens) +
                                           " (shorten the names of the constants)");
            ok = false;
        }
        return ok;
    }

    // ps_2_0: a texture read whose coordinate comes from another read is dependent; the
    // chain may be at most four reads long.
    bool checkDependentReads()
    {
        std::map<int, std::array<int, 4>> depth;  // physical temp → read depth per lane
        for (size_t i = 0; i < code().size(); ++i) {
            const Instruction& in = code()[i];
            int d = 0;
            for (size_t k = 0; k < in.src.size(); ++k) {
                const SrcOperand& s = in.src[k];
                auto it = depth.find(s.index);
                if (s.file != RegTemp || it == depth.end()) continue;
                unsigned lanes = readLanes(in, k);
                // A plain read uses only the coordinate components its sampler needs, so values of
                // greater depth left in the others do not count. With control bits set all four
                // lanes are taken.
                if (in.op == OpTex && k == 0 && in.control == 0) lanes = coordinateLanes(in.src[1].index);
                for (int lane = 0; lane < 4; ++lane)
                    if (lanes & (1u << lane)) d = std::max(d, it->second[static_cast<size_t>(s.swizzle[lane])]);
            }
            if (in.op == OpTex) {
                d += 1;
                if (d > p_.maxDependentReadDepth) {
                    diags_.error(in.where, 4516, "too many dependent texture reads (" + std::to_string(d) +
                                                     "); the target (" + p_.name + ") allows " + std::to_string(p_.maxDependentReadDepth));
                    return false;
                }
            }
            if (in.dst.file == RegTemp && in.op != OpTexKill) {
                auto& lanes = depth[in.dst.index];
                // Each written lane gets the greatest depth among the lanes read; lanes outside
                // the mask keep the depth of their earlier write.
                for (int lane = 0; lane < 4; ++lane)
                    if (in.dst.mask & (1u << lane)) lanes[static_cast<size_t>(lane)] = d;
            }
        }
        return true;
    }

    // The coordinate components a plain texld reads for the sampler's texture type.
    unsigned coordinateLanes(int sampler) const
    {
        for (const SamplerDecl& d : L_.samplers)
            if (d.index == sampler) return d.textureType == 2 ? 3u : 7u;
        return 15u;
    }

    // Instructions whose result lanes can move: each lane reads the same lane of its sources,
    // or the result is one replicated scalar.
    static bool lanesMovable(int op, bool vs11)
    {
        // An opcode without a case keeps its lanes: a crs, for one, computes each lane from other
        // lanes of its sources, so moving a result lane would change the value.
        switch (op) {
        case OpMov: case OpAdd: case OpMul: case OpMad: case OpMin: case OpMax: case OpSlt: case OpSge:
        case OpAbs: case OpCmp: case OpLrp: case OpDp3: case OpDp4: case OpDp2Add: case OpRcp: case OpRsq:
        case OpExp: case OpLog: case OpPow: return true;
        case OpFrc: return !vs11;
        default: return false;
        }
    }
    static bool replicatesResult(int op)
    {
        // For these retargetMoves changes the mask alone. A dp3 reads lanes 0 to 2 whichever lane
        // it writes, so its source swizzles must not move along.
        return op == OpDp3 || op == OpDp4 || op == OpDp2Add || op == OpRcp || op == OpRsq || op == OpExp ||
               op == OpLog || op == OpPow;
    }

    // A move of a temporary into its final place lets the instructions that computed the
    // temporary write that place directly.
    void retargetMoves()
    {
        std::map<int, int> reads;
        for (const Instruction& in : code())
            for (const SrcOperand& s : in.src)
                if (s.file == RegVirtual) ++reads[s.index];
        std::vector<bool> removed(code().size(), false);
        for (size_t m = 0; m < code().size(); ++m) {
            Instruction& mov = code()[m];
            if (mov.op != OpMov || mov.dst.saturate || mov.src[0].file != RegVirtual || mov.src[0].negate) continue;
            // Colour and depth outputs keep their move: ps_2_0 lets no other instruction write
            // them.
            if (mov.dst.file == RegColorOut || mov.dst.file == RegDepthOut || mov.dst.index < 0) continue;
            if (!p_.pixel && mov.dst.file == RegAddress) continue;  // a0 is written only by mov or mova
            int v = mov.src[0].index;
            // With a second reader the temporary would still be needed, and its writers can have
            // only one destination.
            if (reads[v] != 1) continue;
            // Each component of v must land in exactly one lane.
            std::array<int, 4> laneOf{-1, -1, -1, -1};
            bool ok = true;
            for (int lane = 0; lane < 4 && ok; ++lane) {
                if (!(mov.dst.mask & (1u << lane))) continue;
                int c = mov.src[0].swizzle[lane];
                // A component copied to two lanes rules the move out, because one written lane
                // cannot land in two places.
                if (laneOf[static_cast<size_t>(c)] >= 0) ok = false;
                laneOf[static_cast<size_t>(c)] = lane;
            }
            std::vector<size_t> defs;
            for (size_t d = 0; d < m && ok; ++d) {
                const Instruction& def = code()[d];
                if (removed[d] || def.dst.file != RegVirtual || def.dst.index != v) continue;
                if (!lanesMovable(def.op, !p_.pixel && p_.major < 2) || def.dst.saturate != false) ok = false;
                // A writer that also fills a component the move does not take is refused, as that
                // component has no lane to go to.
                for (int c = 0; c < 4 && ok; ++c)
                    if ((def.dst.mask & (1u << c)) && laneOf[static_cast<size_t>(c)] < 0) ok = false;
                defs.push_back(d);
            }
            if (!ok || defs.empty()) continue;
            for (size_t d : defs) {
                Instruction& def = code()[d];
                unsigned mask = 0;
                // A copy, so that def.src still has the old swizzles while the new ones are
                // written. When two lanes change places, editing in place would read a lane
                // already overwritten.
                std::vector<SrcOperand> src = def.src;
                for (int c = 0; c < 4; ++c) {
                    if (!(def.dst.mask & (1u << c))) continue;
                    int lane = laneOf[static_cast<size_t>(c)];
                    mask |= 1u << lane;
                    if (!replicatesResult(def.op))
                        for (size_t k = 0; k < src.size(); ++k) src[k].swizzle[static_cast<size_t>(lane)] = def.src[k].swizzle[static_cast<size_t>(c)];
                }
                // Literal operands carry a value per lane, so the values have to move instead of
                // the swizzle. The call needs the old mask and comes before the mask is replaced
                // below.
                if (!replicatesResult(def.op))
                    for (SrcOperand& s : src)
                        if (s.file == RegLiteral) s.index = movedLiteral(s.index, def.dst.mask, laneOf);
                def.src = std::move(src);
                def.dst.file = mov.dst.file;
                def.dst.index = mov.dst.index;
                def.dst.mask = mask;
            }
            removed[m] = true;
        }
        std::vector<Instruction> kept;
        for (size_t i = 0; i < code().size(); ++i)
            if (!removed[i]) kept.push_back(std::move(code()[i]));
        code() = std::move(kept);
    }

    // A literal operand keeps its values per lane: when its instruction's result lanes move,
    // each value moves with its lane. Returns the new literal's index.
    int movedLiteral(int index, unsigned resultLanes, const std::array<int, 4>& laneOf)
    {
        const LiteralOperand old = L_.ir().literals[static_cast<size_t>(index)];
        LiteralOperand moved;
        for (int c = 0; c < 4; ++c) {
            if (!(resultLanes & old.lanes & (1u << c))) continue;
            const int lane = laneOf[static_cast<size_t>(c)];
            moved.values[static_cast<size_t>(lane)] = old.values[static_cast<size_t>(c)];
            moved.lanes |= 1u << lane;
        }
        // Added as a new entry instead of changing the old one, since another operand may name the
        // same index and expect the old lanes. With laneOf 1, 2, -1, -1 a literal 0.5, 2 in lanes
        // 0 and 1 becomes 0.5 in lane 1 and 2 in lane 2.
        L_.ir().literals.push_back(moved);
        return static_cast<int>(L_.ir().literals.size()) - 1;
    }

    // --- tokens ---

    static uint32_t regBits(int file, int index)
    {
        // The five bits of the register file are split: the low three go to bits 28 to 30, the
        // high two to bits 11 and 12, above the eleven bits of the index. File 10 with index 3
        // gives 0x20000000 + 0x800 + 3 = 0x20000803.
        return (static_cast<uint32_t>(index) & 0x7FF) | ((static_cast<uint32_t>(file) & 7) << 28) |
               ((static_cast<uint32_t>(file) & 0x18) << 8);
    }
    static uint32_t dstToken(const DstOperand& d)
    {
        // Bit 31 marks a parameter token. The write mask sits in bits 16 to 19 and saturation in
        // bit 20.
        return 0x80000000u | regBits(d.file, d.index) | (d.mask << 16) | (d.saturate ? (1u << 20) : 0);
    }
    static uint32_t srcToken(const SrcOperand& s)
    {
        uint32_t swz = 0;
        // Two bits per lane from bit 16 up: the plain swizzle 0,1,2,3 gives 0 + 4 + 32 + 192 =
        // 0xE4 in that byte.
        for (int k = 0; k < 4; ++k) swz |= static_cast<uint32_t>(s.swizzle[k] & 3) << (16 + 2 * k);
        uint32_t mod = s.negate ? 1u : 0u;
        // The modifier is one field, not separate flags, so negate and absolute together need a
        // code of their own.
        if (s.absolute) mod = s.negate ? 12u : 11u;
        return 0x80000000u | regBits(s.file, s.index) | swz | (mod << 24) | (s.relative ? (1u << 13) : 0);
    }
    // The a0.x that follows a relative source from shader model 2 on.
    static uint32_t addressToken() { return 0x80000000u | regBits(RegAddress, 0); }
    uint32_t opToken(int op, int paramCount, int control) const
    {
        uint32_t t = static_cast<uint32_t>(op) | (static_cast<uint32_t>(control) << 16);
        // From shader model 2 on the opcode token also holds the number of tokens that follow it.
        // A count that does not match what emit then pushes would put a reader of the stream out
        // of step.
        if (p_.major >= 2) t |= static_cast<uint32_t>(paramCount) << 24;
        return t;
    }

    // Appends in the order the format asks for: version, constant table comment, declarations,
    // constant definitions, instructions, end token. Expects allocated registers and the table
    // built by checkLimits.
    void emit(CompiledShader& out)
    {
        std::vector<uint32_t>& t = out.tokens;
        t.push_back(p_.versionToken);
        t.insert(t.end(), constantTable_.begin(), constantTable_.end());
        for (const RegisterDecl& d : L_.inputs) {
            t.push_back(opToken(OpDcl, 2, 0));
            // Vertex inputs and shader model 3 pixel inputs are matched by usage, so the token
            // carries it. Earlier pixel inputs are known by their register alone, and RegMisc
            // registers have no usage to state; both get an empty token.
            bool usageInToken = (!p_.pixel || p_.sm3) && d.file != RegMisc;
            t.push_back(0x80000000u | (usageInToken ? (static_cast<uint32_t>(d.usage) | (static_cast<uint32_t>(d.usageIndex) << 16)) : 0));
            DstOperand dst;
            dst.file = d.file;
            dst.index = d.index;
            dst.mask = d.mask;
            t.push_back(dstToken(dst));
        }
        for (const RegisterDecl& d : L_.outputs) {
            t.push_back(opToken(OpDcl, 2, 0));
            t.push_back(0x80000000u | static_cast<uint32_t>(d.usage) | (static_cast<uint32_t>(d.usageIndex) << 16));
            DstOperand dst;
            dst.file = d.file;
            dst.index = d.index;
            dst.mask = d.mask;
            t.push_back(dstToken(dst));
        }
        // Sorted as a copy, so the lowering's own list keeps its order.
        std::vector<SamplerDecl> samplers = L_.samplers;
        std::sort(samplers.begin(), samplers.end(), [](const SamplerDecl& a, const SamplerDecl& b) { return a.index < b.index; });
        for (const SamplerDecl& s : samplers) {
            t.push_back(opToken(OpDcl, 2, 0));
            t.push_back(0x80000000u | (static_cast<uint32_t>(s.textureType) << 27));
            DstOperand dst;
            dst.file = RegSampler;
            dst.index = s.index;
            t.push_back(dstToken(dst));
        }
        for (size_t k = 0; k < loopCounts_.size(); ++k) {
            t.push_back(opToken(OpDefI, 5, 0));
            DstOperand count;
            count.file = RegConstInt;
            // Repeats the numbering of placeLoopCounts: the position in loopCounts_ plus the base.
            // The two must change together.
            count.index = loopCountBase_ + static_cast<int>(k);
            t.push_back(dstToken(count));
            for (uint32_t v : {static_cast<uint32_t>(loopCounts_[k]), 0u, 1u, 0u}) t.push_back(v);
        }
        for (const Def& d : defs_) {
            t.push_back(opToken(OpDef, 5, 0));
            DstOperand dst;
            dst.file = RegConst;
            dst.index = d.index;
            t.push_back(dstToken(dst));
            // All four components are written, including those no literal claimed, which hold 0.
            for (float f : d.values) {
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                t.push_back(bits);
            }
        }
        for (const Instruction& in : code()) {
            if (in.op == OpTexKill) {
                // texkill names its register as a destination token.
                DstOperand tested;
                tested.file = in.src[0].file;
                tested.index = in.src[0].index;
                tested.mask = 0xF;
                t.push_back(opToken(in.op, 1, 0));
                t.push_back(dstToken(tested));
                continue;
            }
            // Flow control has no destination, so the count covers the sources alone and no
            // destination token is written.
            if (isFlowControl(in.op)) {
                t.push_back(opToken(in.op, static_cast<int>(in.src.size()), in.control));
                for (const SrcOperand& s : in.src) t.push_back(srcToken(s));
                continue;
            }
            // One destination, the sources, and an extra address token for each relative source.
            // An add with one relative source takes 1 + 2 + 1 = 4 tokens from shader model 2 on;
            // before that the flag in the source token is enough and it takes 3.
            int params = static_cast<int>(in.src.size()) + 1;
            bool addressTokens = p_.major >= 2;
            for (const SrcOperand& s : in.src) params += (s.relative && addressTokens) ? 1 : 0;
            t.push_back(opToken(in.op, params, in.control));
            t.push_back(dstToken(in.dst));
            for (const SrcOperand& s : in.src) {
                t.push_back(srcToken(s));
                if (s.relative && addressTokens) t.push_back(addressToken());
            }
        }
        t.push_back(0x0000FFFFu);
        out.constants = L_.constants;
        // Points at the caller's profile, which therefore has to outlive the compiled shader.
        out.profile = &p_;
    }

    // A constant register the generator defines itself. Components are filled from the front, and
    // used says how many are taken; placeLiteral may add values while it is below 4.
    struct Def {
        int index = 0;
        std::array<float, 4> values{};
        int used = 0;
        int find(float v) const
        {
            // Looks at the claimed components alone. A free one also holds 0, but matching it
            // would go wrong as soon as a later literal wrote its value there.
            for (int k = 0; k < used; ++k)
                if (values[static_cast<size_t>(k)] == v) return k;
            return -1;
        }
    };

    Lowering& L_;
    const Profile& p_;
    Diagnostics& diags_;
    SourceLocation where_;
    static constexpr size_t kMaxCommentTokens = 0x7FFF;

    // Runs parallel to L_.constants as it stood when the generator was built, and is used once, by
    // the call to dropUnreadConstants.
    std::vector<bool> fixedConstants_;
    std::vector<Def> defs_;
    std::vector<uint32_t> constantTable_;  // the CTAB comment, its token first
    int temps_ = 0;
    bool hasFlow_ = false;
    std::vector<int> loopCounts_;  // the rep counts, in the order of their i# registers
    int loopCountBase_ = 0;
};

}  // namespace

bool compileShader(const Program& program, CheckedTree& checked, TypeTable& types, const Function& entry,
                   const std::vector<const Expr*>& uniformArgs, const Profile& profile, unsigned flags,
                   SourceLocation where, Diagnostics& diags, CompiledShader& out)
{
    // The generator works on this object's instruction list by reference, so it has to live until
    // run returns.
    Lowering lowering(program, checked, types, profile, flags, diags);
    if (!lowering.lowerEntry(entry, uniformArgs, where)) return false;
    std::vector<bool> fixed;
    for (const ConstantBinding& c : lowering.constants) {
        const std::string& bound = lowering.binding(program.globals[static_cast<size_t>(c.global)]);
        // A constant counts as fixed when its binding starts with c or C and has something after
        // it: "c12" does, "s0" and a bare "c" do not. The cast is needed because tolower is
        // undefined for negative character values.
        fixed.push_back(bound.size() >= 2 && std::tolower(static_cast<unsigned char>(bound[0])) == 'c');
    }
    // Limit errors are reported at the entry function, while lowerEntry is given the place that
    // asked for the compile.
    Generator generator(lowering, profile, diags, entry.where, std::move(fixed));
    return generator.run(out);
}

}  // namespace glow::effect
