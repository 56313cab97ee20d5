// The interpreter: one pass over the decoded instructions per batch, every instruction a
// loop over kLanes. Flow control narrows three masks (condition, loop, call); an
// instruction writes only the lanes of their intersection.
#include "vm.h"

#include "arithmetic.h"
#include "code.h"
#include "lanes.h"
#include "log.h"
#include "tokens.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace glow::d3d9::shader {

namespace {

// Shifting a 32-bit value by 32 is undefined, so 32 lanes take the ~0u branch. With 8 lanes the
// other branch gives (1 << 8) - 1 = 0xFF.
constexpr LaneMask kAllLanes = (kLanes >= 32) ? ~0u : ((1u << kLanes) - 1);
constexpr unsigned kMaxCallDepth = 8;
constexpr int kMaxLoopCount = 255;
constexpr size_t kMaxFrames = 512;   // flow nesting per subroutine times call depth, with room

// Each kind of frame is closed by its own instruction: If by endif, Loop by endloop or endrep,
// Call by ret. A ret also discards the If and Loop frames above its Call.
enum class FrameKind : uint8_t { If, Loop, Call };

// What one open block must restore when it closes. Frames are built by positional initialisation
// in Runner::execute, so changing the order of these fields means changing every push_back there.
struct Frame {
    FrameKind kind;
    // The masks as they were before the block narrowed them. Endif restores only the condition,
    // endloop only the loop mask, and ret all three.
    LaneMask savedCond, savedLoop, savedFunc;
    LaneMask taken;      // if: lanes whose condition held
    // count is the number of iterations left, including the current one. step is added to aL after
    // each pass and is 0 for rep. savedAL is the enclosing aL, put back when a loop or call ends.
    int count, step, savedAL;
    uint32_t pc;         // loop: index of the loop instruction; call: return index
};

}  // namespace

// Registers and work space kept by a Machine from batch to batch. Runner::run clears the address
// registers, the predicate and the frames, but not the temporaries. All of it is overwritten
// without locking, so one Machine can run only one batch at a time.
struct MachineState {
    LaneVec temps[32];
    alignas(64) int addr[4][kLanes];
    alignas(64) uint8_t pred[4][kLanes];
    // Shared work slots with fixed roles. Operands and intermediates use 0, 1 and 3, results are
    // mostly built in 2, scalarCondition and the swizzled texel use 4, and 5 is the staging copy
    // inside read. A caller of read must not keep a live value in 5, nor one in 4 across
    // scalarCondition.
    LaneVec scratch[6];
    std::vector<Frame> frames;
};

namespace {

inline bool laneOn(LaneMask m, unsigned l) { return (m >> l) & 1u; }

// Tests component c of every lane, active or not, so callers must combine the result with exec().
// A NaN on either side makes every test false except CmpNe, and an unknown op gives an empty mask.
LaneMask compare(unsigned op, const LaneVec& a, const LaneVec& b, unsigned c) {
    LaneMask m = 0;
    for (unsigned l = 0; l < kLanes; ++l) {
        const float x = a.v[c][l], y = b.v[c][l];
        bool r = false;
        switch (op) {
        case CmpGt: r = x > y; break;
        case CmpEq: r = x == y; break;
        case CmpGe: r = x >= y; break;
        case CmpLt: r = x < y; break;
        case CmpNe: r = x != y; break;
        case CmpLe: r = x <= y; break;
        default: break;
        }
        m |= static_cast<LaneMask>(r) << l;
    }
    return m;
}

// Executes one program over one batch. It is built for a single run and holds references only, so
// the code, constants, batch and state must outlive it. The masks, aL and the failure text are its
// own; the registers live in MachineState.
class Runner {
public:
    Runner(const Code& code, const Constants& k, TextureSampler* sampler, Batch& batch, MachineState& s)
        : code_(code), k_(k), sampler_(sampler), batch_(batch), s_(s) {}

    HRESULT run();

private:
    // A lane is live only when all four masks agree. Keeping them apart is what lets endif restore
    // the condition without reviving lanes that have already left the loop through a break.
    LaneMask exec() const { return base_ & cond_ & loop_ & func_; }
    // Gives the final operand value, swizzled and modified. indexOffset moves to a following
    // register, which matrix uses to step through the rows.
    void read(const Source& src, LaneVec& out, int indexOffset = 0);
    const LaneVec& operand(const Source& src, LaneVec& scratch);
    void readRaw(const Source& src, LaneVec& out, int indexOffset);
    bool uniform(const Source& src, int indexOffset, float (&v)[4]) const;
    std::array<int, 4> integer(const Source& src) const;
    void applyModifier(const Source& src, LaneVec& out);
    float* destComponent(const Destination& d, unsigned c, int lane);
    // Stores the components allowed by both the destination mask and componentMask, in the lanes
    // that componentLanes enables. The second mask is for instructions that define fewer than four
    // components.
    void write(const Instruction& ins, const LaneVec& value, unsigned componentMask = 0xF);
    LaneMask componentLanes(const Instruction& ins, unsigned c) const;
    LaneMask scalarCondition(const Source& src);
    bool execute(const Instruction& ins, uint32_t& pc);
    void arithmetic(const Instruction& ins);
    void matrix(const Instruction& ins, unsigned rows, unsigned columns);
    void texture(const Instruction& ins);
    void derivative(const Instruction& ins, bool alongX);
    void gradients(const LaneVec& coord, LaneVec& ddx, LaneVec& ddy) const;
    void kill(const Instruction& ins);

    const Code& code_;
    const Constants& k_;
    TextureSampler* sampler_;
    Batch& batch_;
    MachineState& s_;
    // base_ marks the lanes the batch really has and stays fixed after run sets it. The other
    // three start full and are narrowed and restored by flow control.
    LaneMask base_ = 0, cond_ = kAllLanes, loop_ = kAllLanes, func_ = kAllLanes;
    // One value for all lanes is enough, because the start and step of a loop come from integer
    // constants, which do not vary by lane.
    int aL_ = 0;
    // Non-empty means the run has failed. run checks it after each instruction and turns it into
    // an error code.
    std::string failure_;
};

// An integer constant, from its defi or the device, with its swizzle.
std::array<int, 4> Runner::integer(const Source& src) const {
    // A negative entry means the shader has no defi for this register, so the device constant is
    // used, or 0 when the index is past the end of the device array.
    const int def = code_.intDef[src.index];
    std::array<int, 4> raw{};
    for (unsigned c = 0; c < 4; ++c)
        raw[c] = def >= 0 ? code_.intImmediates[def][c] : (src.index < k_.i.size() ? k_.i[src.index][c] : 0);
    return {raw[src.swizzle[0]], raw[src.swizzle[1]], raw[src.swizzle[2]], raw[src.swizzle[3]]};
}

// Values that are the same in every lane: constants, defs, aL.
bool Runner::uniform(const Source& src, int indexOffset, float (&v)[4]) const {
    // The result is unswizzled. False means the value can differ by lane, or the file is not
    // handled here, and the caller must fetch it another way; v is then untouched.
    const int index = src.index + indexOffset;
    auto constant = [&](int r) {
        const float* from = nullptr;
        // An index outside the shader's constant range reads as 0. Inside it, a def in the shader
        // takes precedence over the device value; the def table covers only the first 256
        // registers.
        if (r >= 0 && r < static_cast<int>(code_.constCount)) {
            const int def = r < 256 ? code_.floatDef[r] : -1;
            if (def >= 0) from = code_.immediates[def].data();
            else if (static_cast<size_t>(r) < k_.f.size()) from = k_.f[r];
        }
        if (from) std::memcpy(v, from, sizeof v);
        else std::fill(v, v + 4, 0.0f);
    };
    switch (src.file) {
    case File::Const:
        // An index relative to aL is still uniform, since aL is shared by all lanes. One relative
        // to a0 can differ in each lane and is left to the gather in readRaw.
        if (!src.relative) { constant(index); return true; }
        if (src.relativeFile == File::Loop) { constant(index + aL_); return true; }
        return false;
    case File::Immediate: std::memcpy(v, code_.immediates[src.index].data(), sizeof v); return true;
    case File::ConstInt: {
        const int def = code_.intDef[src.index];
        for (unsigned c = 0; c < 4; ++c)
            v[c] = static_cast<float>(def >= 0 ? code_.intImmediates[def][c]
                                   : (src.index < k_.i.size() ? k_.i[src.index][c] : 0));
        return true;
    }
    // Booleans become 1.0 or 0.0, so scalarCondition can test them for non-zero like any other
    // source.
    case File::ConstBool: {
        const int def = code_.boolDef[src.index];
        const bool b = def >= 0 ? code_.boolImmediates[def] : (src.index < k_.b.size() && k_.b[src.index] != 0);
        std::fill(v, v + 4, b ? 1.0f : 0.0f);
        return true;
    }
    case File::Loop: std::fill(v, v + 4, static_cast<float>(aL_)); return true;
    default: return false;
    }
}

// Fetches a register as stored, without swizzle or modifier. read applies those afterwards, while
// kill uses the raw value directly.
void Runner::readRaw(const Source& src, LaneVec& out, int indexOffset) {
    const int index = src.index + indexOffset;
    float v[4];
    if (uniform(src, indexOffset, v)) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(out.v[c], lanes::splat(v[c]));
        return;
    }
    switch (src.file) {
    case File::Temp: out = s_.temps[std::min<int>(index, 31)]; return;
    case File::Input: {
        // A relative input index uses aL alone. With v2 and aL = 3 the slot is 5; a slot outside
        // the input array reads as 0 instead of touching other memory.
        const int slot = index + (src.relative ? aL_ : 0);
        if (slot < 0 || slot >= static_cast<int>(kMaxInputSlots)) { std::memset(&out, 0, sizeof out); return; }
        out = batch_.inputs[slot];
        return;
    }
    case File::Const:   // relative to a0: a gather, out-of-range lanes read 0
        for (unsigned l = 0; l < kLanes; ++l) {
            const int r = index + s_.addr[src.relativeComponent][l];
            float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (r >= 0 && r < static_cast<int>(code_.constCount)) {
                const int def = r < 256 ? code_.floatDef[r] : -1;
                if (def >= 0) std::memcpy(lane, code_.immediates[def].data(), sizeof lane);
                else if (static_cast<size_t>(r) < k_.f.size()) std::memcpy(lane, k_.f[r], sizeof lane);
            }
            for (unsigned c = 0; c < 4; ++c) out.v[c][l] = lane[c];
        }
        return;
    case File::Predicate:
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = s_.pred[c][l] ? 1.0f : 0.0f;
        return;
    default: std::memset(&out, 0, sizeof out); return;
    }
}

void Runner::read(const Source& src, LaneVec& out, int indexOffset) {
    // Uniform values are swizzled once and broadcast; temporaries and inputs are read in
    // place; everything else is gathered first.
    float v[4];
    if (uniform(src, indexOffset, v)) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(out.v[c], lanes::splat(v[src.swizzle[c]]));
        applyModifier(src, out);
        return;
    }
    // Slot 5 is the default staging area. Directly readable registers replace this pointer, which
    // saves one whole-register copy.
    const LaneVec* raw = &s_.scratch[5];
    if (src.file == File::Temp && src.index + indexOffset < 32) raw = &s_.temps[src.index + indexOffset];
    else if (src.file == File::Input && !src.relative && src.index < kMaxInputSlots) raw = &batch_.inputs[src.index];
    else readRaw(src, s_.scratch[5], indexOffset);
    if (raw == &out) {   // in-place swizzle needs a copy
        s_.scratch[5] = out;
        raw = &s_.scratch[5];
    }
    // Every lane is copied, live or not, because masking happens only in write and the derivatives
    // need the values of neighbouring lanes.
    for (unsigned c = 0; c < 4; ++c) {
        const unsigned from = src.swizzle[c];
        for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = raw->v[from][l];
    }
    applyModifier(src, out);
}

void Runner::applyModifier(const Source& src, LaneVec& out) {
    using lanes::Lanes;
    auto each = [&](auto f) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(out.v[c], f(lanes::load(out.v[c])));
    };
    const Lanes half = lanes::splat(0.5f), one = lanes::splat(1.0f), two = lanes::splat(2.0f), zero{};
    // Modifiers act on the value after the swizzle. For example, ModSign maps 0.75 to 2 * 0.75 - 1
    // = 0.5, and ModNot maps 0 to 1 and anything else to 0.
    switch (src.modifier) {
    case ModNone: break;
    case ModNeg: each([](Lanes x) { return -x; }); break;
    case ModBias: each([&](Lanes x) { return x - half; }); break;
    case ModBiasNeg: each([&](Lanes x) { return half - x; }); break;
    case ModSign: each([&](Lanes x) { return two * x - one; }); break;
    case ModSignNeg: each([&](Lanes x) { return one - two * x; }); break;
    case ModComp: each([&](Lanes x) { return one - x; }); break;
    case ModX2: each([&](Lanes x) { return two * x; }); break;
    case ModX2Neg: each([&](Lanes x) { return -two * x; }); break;
    case ModAbs: each([](Lanes x) { return lanes::abs(x); }); break;
    case ModAbsNeg: each([](Lanes x) { return -lanes::abs(x); }); break;
    case ModNot: each([&](Lanes x) { return lanes::select(x == zero, one, zero); }); break;
    case ModDz: case ModDw: {
        const unsigned by = src.modifier == ModDz ? 2 : 3;
        for (unsigned l = 0; l < kLanes; ++l) {
            // The divisor is copied first because its own component is overwritten in the loop.
            // With ModDz, (4, 6, 2, 1) becomes (2, 3, 1, 0.5); reading z again after its turn
            // would divide w by 1.
            const float d = out.v[by][l];
            for (unsigned c = 0; c < 4; ++c) out.v[c][l] = out.v[c][l] / d;
        }
        break;
    }
    default: break;
    }
}

// The register itself when it needs no swizzle or modifier, else the value in `scratch`.
const LaneVec& Runner::operand(const Source& src, LaneVec& scratch) {
    // A plain source can be returned by reference to the live register. Callers must therefore
    // finish computing in scratch before they write a destination that may be the same register.
    const bool plain = src.modifier == ModNone && src.swizzle[0] == 0 && src.swizzle[1] == 1 &&
                       src.swizzle[2] == 2 && src.swizzle[3] == 3;
    if (plain && src.file == File::Temp) return s_.temps[src.index];
    if (plain && src.file == File::Input && !src.relative) return batch_.inputs[src.index];
    read(src, scratch);
    return scratch;
}

// Lanes that write component c: the execution mask, narrowed by the predicate.
LaneMask Runner::componentLanes(const Instruction& ins, unsigned c) const {
    LaneMask m = exec();
    if (!ins.predicated) return m;
    // The predicate has its own swizzle, so each destination component can be governed by a
    // different predicate component. With swizzle .xxxx, p0.x decides for all four.
    const unsigned pc = ins.predicate.swizzle[c];
    const bool negate = ins.predicate.modifier == ModNot;
    LaneMask p = 0;
    for (unsigned l = 0; l < kLanes; ++l) p |= static_cast<LaneMask>((s_.pred[pc][l] != 0) != negate) << l;
    return m & p;
}

void Runner::write(const Instruction& ins, const LaneVec& value, unsigned componentMask) {
    const Destination& d = ins.dst;
    const unsigned mask = d.mask & componentMask;
    // Components are handled separately, as a predicate can enable different lanes for each of
    // them.
    for (unsigned c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        const LaneMask enabled = componentLanes(ins, c);
        if (!enabled) continue;
        if (d.file == File::Addr) {
            for (unsigned l = 0; l < kLanes; ++l) {
                if (!laneOn(enabled, l)) continue;
                const float x = value.v[c][l];
                // Both forms use floor, which rounds towards minus infinity: with truncateAddress
                // 2.7 gives 2 and -0.5 gives -1. The other form rounds to nearest, with halves
                // going up, so 2.5 gives 3 and -2.5 gives -2. The range test that follows also
                // keeps NaN and huge values away from the cast to int, which is undefined for
                // them.
                const float r = code_.truncateAddress ? std::floor(x) : std::floor(x + 0.5f);
                // Far out of range (or NaN) only has to stay out of range.
                s_.addr[c][l] = r >= -4096.0f && r <= 4096.0f ? static_cast<int>(r) : -4096;
            }
            continue;
        }
        // The predicate is stored as one byte per lane. setp supplies 1.0 or 0.0, so the test for
        // non-zero recovers its comparison result.
        if (d.file == File::Predicate) {
            for (unsigned l = 0; l < kLanes; ++l)
                if (laneOn(enabled, l)) s_.pred[c][l] = value.v[c][l] != 0.0f;
            continue;
        }
        float* target = nullptr;
        switch (d.file) {
        case File::Temp: target = s_.temps[d.index].v[c]; break;
        case File::Output: {
            const int slot = d.index + (d.relative ? aL_ : 0);
            // Major version 3 has 12 output slots and earlier versions 16. The check comes after
            // aL is added, so a relative write cannot leave the array.
            if (slot < 0 || slot >= 12 + (code_.major < 3 ? 4 : 0)) continue;  // out of range: dropped
            target = batch_.outputs[slot].v[c];
            break;
        }
        case File::Depth: target = batch_.depth; break;
        default: continue;
        }
        // Depth holds one float per lane, so only x is stored; letting y, z or w through would
        // overwrite it.
        if (d.file == File::Depth && c != 0) continue;
        lanes::Lanes v = lanes::load(value.v[c]);
        if (d.saturate) v = lanes::saturate(v);
        // The store covers whole lanes, so the old contents are blended back where a lane is
        // disabled. With all lanes enabled that load is skipped.
        if (enabled != kAllLanes) v = lanes::select(lanes::fromMask(enabled), v, lanes::load(target));
        lanes::store(target, v);
    }
}

// Reduces a source to one bit per lane from its first component after swizzle and modifier. NaN
// counts as true, since it differs from 0. The mask includes inactive lanes, so callers intersect
// it with exec().
LaneMask Runner::scalarCondition(const Source& src) {
    LaneVec& v = s_.scratch[4];
    read(src, v);
    LaneMask m = 0;
    for (unsigned l = 0; l < kLanes; ++l) m |= static_cast<LaneMask>(v.v[0][l] != 0.0f) << l;
    return m;
}

// Computes one dot product per result component. Here rows is the number of components summed and
// columns the number of products: m4x3 passes 4 and 3, so x, y and z are four-component products
// with src1, src1+1 and src1+2, and w is not written.
void Runner::matrix(const Instruction& ins, unsigned rows, unsigned columns) {
    const LaneVec& a = operand(ins.src[0], s_.scratch[0]);
    LaneVec& row = s_.scratch[1];
    LaneVec& r = s_.scratch[2];
    for (unsigned i = 0; i < columns; ++i) {
        read(ins.src[1], row, static_cast<int>(i));
        lanes::Lanes sum = lanes::mul(lanes::load(a.v[0]), lanes::load(row.v[0]));
        for (unsigned c = 1; c < rows; ++c) sum += lanes::mul(lanes::load(a.v[c]), lanes::load(row.v[c]));
        lanes::store(r.v[i], sum);
    }
    write(ins, r, (1u << columns) - 1);
}

void Runner::arithmetic(const Instruction& ins) {
    // Operands that the instruction lacks are bound to scratch slots, because each() loads all
    // three. Their stale contents are ignored by the operations that take fewer.
    const LaneVec& a = ins.sourceCount > 0 ? operand(ins.src[0], s_.scratch[0]) : s_.scratch[0];
    const LaneVec& b = ins.sourceCount > 1 ? operand(ins.src[1], s_.scratch[1]) : s_.scratch[1];
    const LaneVec& c3 = ins.sourceCount > 2 ? operand(ins.src[2], s_.scratch[3]) : s_.scratch[3];
    // Results are collected here first. In dp3 r0, r0, r1 the operand a is the live r0, and
    // storing x early would change the input of later components.
    LaneVec& r = s_.scratch[2];
    using lanes::Lanes;
    using lanes::load;
    // Component-wise operations on whole batches.
    auto each = [&](auto f) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], f(load(a.v[c]), load(b.v[c]), load(c3.v[c])));
    };
    auto splatAll = [&](Lanes x) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], x);
    };
    // For scalar functions: f runs once per lane and its result goes to all four components,
    // leaving the destination mask to choose which are kept.
    auto replicate = [&](auto f) {
        for (unsigned l = 0; l < kLanes; ++l) r.v[0][l] = f(l);
        splatAll(load(r.v[0]));
    };
    auto dot = [&](unsigned n) {
        Lanes sum = lanes::mul(load(a.v[0]), load(b.v[0]));
        for (unsigned c = 1; c < n; ++c) sum += lanes::mul(load(a.v[c]), load(b.v[c]));
        return sum;
    };
    const Lanes zero{}, one = lanes::splat(1.0f), half = lanes::splat(0.5f);
    switch (ins.opcode) {
    // Needs no result slot, since the operand is either a finished scratch value or a register
    // whose components map onto themselves. write does the rounding when the destination is an
    // address register.
    case OpMov: case OpMova: write(ins, a); return;
    case OpAdd: each([](Lanes x, Lanes y, Lanes) { return x + y; }); break;
    case OpSub: each([](Lanes x, Lanes y, Lanes) { return x - y; }); break;
    case OpMul: each([](Lanes x, Lanes y, Lanes) { return lanes::mul(x, y); }); break;
    case OpMad: each([](Lanes x, Lanes y, Lanes z) { return lanes::mul(x, y) + z; }); break;
    case OpRcp: replicate([&](unsigned l) { return arith::rcp(a.v[0][l]); }); break;
    case OpRsq: replicate([&](unsigned l) { return arith::rsq(a.v[0][l]); }); break;
    case OpExp: replicate([&](unsigned l) { return arith::exp2(a.v[0][l]); }); break;
    case OpLog: replicate([&](unsigned l) { return arith::log2abs(a.v[0][l]); }); break;
    case OpPow: replicate([&](unsigned l) { return arith::pow(a.v[0][l], b.v[0][l]); }); break;
    case OpDp3: splatAll(dot(3)); break;
    case OpDp4: splatAll(dot(4)); break;
    // Only the first component of the third operand is added, after its swizzle, and the sum goes
    // to all components.
    case OpDp2Add: splatAll(dot(2) + load(c3.v[0])); break;
    // Comparisons with NaN are false, so min and max both return the second operand when either
    // one is NaN.
    case OpMin: each([](Lanes x, Lanes y, Lanes) { return lanes::select(x < y, x, y); }); break;
    case OpMax: each([](Lanes x, Lanes y, Lanes) { return lanes::select(x >= y, x, y); }); break;
    case OpSlt: each([&](Lanes x, Lanes y, Lanes) { return lanes::select(x < y, one, zero); }); break;
    case OpSge: each([&](Lanes x, Lanes y, Lanes) { return lanes::select(x >= y, one, zero); }); break;
    case OpAbs: each([](Lanes x, Lanes, Lanes) { return lanes::abs(x); }); break;
    case OpSgn: each([&](Lanes x, Lanes, Lanes) { return lanes::select(x > zero, one, zero) - lanes::select(x < zero, one, zero); }); break;
    // Uses a single multiplication: with x = 0.25, y = 8 and z = 4 the result is 0.25 * (8 - 4) +
    // 4 = 5.
    case OpLrp: each([](Lanes x, Lanes y, Lanes z) { return lanes::mul(x, y - z) + z; }); break;
    // The choice is made per component and zero selects y. cnd below is strict instead, so exactly
    // 0.5 selects z.
    case OpCmp: each([&](Lanes x, Lanes y, Lanes z) { return lanes::select(x >= zero, y, z); }); break;
    case OpCnd: each([&](Lanes x, Lanes y, Lanes z) { return lanes::select(x > half, y, z); }); break;
    case OpFrc:
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = arith::frc(a.v[c][l]);
        break;
    case OpLit:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = 1.0f;
            // Written as a comparison so that NaN also ends up as 0.
            r.v[1][l] = a.v[0][l] > 0.0f ? a.v[0][l] : 0.0f;
            r.v[2][l] = arith::litSpecular(a.v[0][l], a.v[1][l], a.v[3][l]);
            r.v[3][l] = 1.0f;
        }
        break;
    case OpDst:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = 1.0f;
            r.v[1][l] = arith::mul(a.v[1][l], b.v[1][l]);
            r.v[2][l] = a.v[2][l];
            r.v[3][l] = b.v[3][l];
        }
        break;
    case OpCrs:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = a.v[1][l] * b.v[2][l] - a.v[2][l] * b.v[1][l];
            r.v[1][l] = a.v[2][l] * b.v[0][l] - a.v[0][l] * b.v[2][l];
            r.v[2][l] = a.v[0][l] * b.v[1][l] - a.v[1][l] * b.v[0][l];
            r.v[3][l] = 0.0f;
        }
        // Mask 7 keeps w of the destination unchanged, even if the shader's write mask includes
        // it.
        write(ins, r, 7);
        return;
    case OpNrm:
        for (unsigned l = 0; l < kLanes; ++l) {
            // The factor comes from x, y and z only, but the loop below scales w by it as well.
            const float f = arith::rsq(arith::mul(a.v[0][l], a.v[0][l]) + arith::mul(a.v[1][l], a.v[1][l]) +
                                       arith::mul(a.v[2][l], a.v[2][l]));
            for (unsigned c = 0; c < 4; ++c) r.v[c][l] = arith::mul(a.v[c][l], f);
        }
        break;
    case OpSinCos:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = std::cos(a.v[0][l]);
            r.v[1][l] = std::sin(a.v[0][l]);
            r.v[2][l] = r.v[3][l] = 0.0f;
        }
        // Cosine goes to x and sine to y; mask 3 leaves z and w of the destination alone.
        write(ins, r, 3);
        return;
    case OpExpp:
        for (unsigned l = 0; l < kLanes; ++l) {
            const float x = a.v[0][l];
            // Vertex shaders of major version 1 get the split form. For x = 2.5 that is 2^2 = 4,
            // the fraction 0.5, the full 2^2.5 (about 5.66) and 1. Other shaders get the full
            // power in every component.
            if (code_.stage == Stage::Vertex && code_.major == 1) {
                const float whole = std::floor(x);
                r.v[0][l] = std::exp2(whole);
                r.v[1][l] = x - whole;
                r.v[2][l] = std::exp2(x);
                r.v[3][l] = 1.0f;
            } else {
                for (unsigned c = 0; c < 4; ++c) r.v[c][l] = std::exp2(x);
            }
        }
        break;
    case OpLogp:
        for (unsigned l = 0; l < kLanes; ++l) {
            const float x = std::fabs(a.v[0][l]);
            if (code_.stage == Stage::Vertex && code_.major == 1) {
                // Zero has no exponent to extract, so it is given minus infinity for the
                // logarithms and 1 for the mantissa.
                if (x == 0.0f) {
                    r.v[0][l] = r.v[2][l] = -INFINITY;
                    r.v[1][l] = 1.0f;
                } else {
                    int e = 0;
                    const float m = std::frexp(x, &e);   // x = m * 2^e, m in [0.5, 1)
                    // frexp returns a mantissa below 1, so both parts are shifted by one power of
                    // two. For x = 10 it gives m = 0.625 and e = 4, stored as exponent 3 and
                    // mantissa 1.25, and 1.25 * 2^3 = 10.
                    r.v[0][l] = static_cast<float>(e - 1);
                    r.v[1][l] = m * 2.0f;
                    r.v[2][l] = std::log2(x);
                }
                r.v[3][l] = 1.0f;
            } else {
                for (unsigned c = 0; c < 4; ++c) r.v[c][l] = arith::log2abs(x);
            }
        }
        break;
    // Opcodes with no case here write nothing, and execute moves on to the next instruction.
    default: return;
    }
    write(ins, r);
}

// Quad neighbours: lanes 4k..4k+3 are TL, TR, BL, BR.
void Runner::gradients(const LaneVec& v, LaneVec& ddx, LaneVec& ddy) const {
    // No mask is applied: a live lane needs its quad neighbours even when flow control has
    // switched them off.
    for (unsigned c = 0; c < 4; ++c) {
        const lanes::Lanes x = lanes::load(v.v[c]);
        lanes::store(ddx.v[c], lanes::quadDdx(x));
        lanes::store(ddy.v[c], lanes::quadDdy(x));
    }
}

void Runner::derivative(const Instruction& ins, bool alongX) {
    LaneVec& a = s_.scratch[0];
    LaneVec& dx = s_.scratch[1];
    LaneVec& dy = s_.scratch[2];
    // Swizzle and modifier are applied before the differences are taken, so the derivative is that
    // of the operand as the shader sees it.
    read(ins.src[0], a);
    gradients(a, dx, dy);
    write(ins, alongX ? dx : dy);
}

void Runner::texture(const Instruction& ins) {
    LaneVec& coord = s_.scratch[0];
    LaneVec& ddx = s_.scratch[1];
    LaneVec& ddy = s_.scratch[2];
    LaneVec& texel = s_.scratch[3];
    read(ins.src[0], coord);
    const Source& samplerOperand = ins.src[1];
    SampleRequest request;
    // The predicate is not included, so the sampler may work on lanes that write later leaves
    // unchanged.
    request.mask = exec();
    request.coord = &coord;
    alignas(64) float lod[kLanes];
    // The divide must come before the gradients are taken, so that they describe the projected
    // coordinates. w itself is kept.
    if (ins.opcode == OpTex && ins.control == kTexProject) {
        for (unsigned l = 0; l < kLanes; ++l) {
            const float w = coord.v[3][l];
            for (unsigned c = 0; c < 3; ++c) coord.v[c][l] /= w;
        }
    }
    // The fourth coordinate component is the explicit level or the bias, depending on the mode
    // chosen below. Modes that use neither leave request.lod unset.
    std::memcpy(lod, coord.v[3], sizeof lod);
    // The vertex stage takes this path for every texture opcode, as its lanes are not pixel quads
    // and have no meaningful screen-space gradients.
    if (ins.opcode == OpTexLdl || code_.stage == Stage::Vertex) {
        request.mode = LodMode::Level;
        request.lod = lod;
    } else if (ins.opcode == OpTexLdd) {
        read(ins.src[2], ddx);
        read(ins.src[3], ddy);
        request.mode = LodMode::Gradients;
        request.ddx = &ddx;
        request.ddy = &ddy;
    } else {
        gradients(coord, ddx, ddy);
        request.mode = ins.control == kTexBias ? LodMode::Bias : LodMode::Gradients;
        request.ddx = &ddx;
        request.ddy = &ddy;
        if (ins.control == kTexBias) request.lod = lod;
    }
    // Both stages share one numbering for units, with vertex samplers starting at 16: s2 is unit 2
    // in a pixel shader and 18 in a vertex shader.
    const unsigned unit = samplerOperand.index + (code_.stage == Stage::Vertex ? 16u : 0u);
    if (!request.mask) return;   // nothing to write
    // Tested after the mask, so a missing sampler is an error only when a live lane actually reads
    // a texture.
    if (!sampler_) {
        failure_ = "texture read without a sampler";
        return;
    }
    sampler_->sample(unit, request, texel);
    const uint8_t* swizzle = samplerOperand.swizzle;
    if (swizzle[0] == 0 && swizzle[1] == 1 && swizzle[2] == 2 && swizzle[3] == 3) {
        write(ins, texel);
        return;
    }
    // The sampler operand's swizzle reorders the texel. A separate slot is needed because
    // reordering in place would overwrite components that are still to be read.
    LaneVec& r = s_.scratch[4];
    for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], lanes::load(texel.v[swizzle[c]]));
    write(ins, r);
}

void Runner::kill(const Instruction& ins) {
    // texkill carries its register in the destination field although it only reads it, so a source
    // is built from that field for readRaw.
    Source operand;
    operand.file = ins.dst.file;
    operand.index = ins.dst.index;
    LaneVec& v = s_.scratch[0];
    readRaw(operand, v, 0);
    LaneMask lanes = componentLanes(ins, 0);
    LaneMask killed = 0;
    for (unsigned c = 0; c < 4; ++c) {
        if (!(ins.dst.mask & (1u << c))) continue;
        // One negative component among those in the mask is enough to kill a lane. Zero, negative
        // zero and NaN do not.
        for (unsigned l = 0; l < kLanes; ++l) killed |= static_cast<LaneMask>(v.v[c][l] < 0.0f) << l;
    }
    // Kills only accumulate in the batch. No execution mask changes, so a killed lane runs on and
    // still supplies values for its neighbours' derivatives.
    batch_.killed |= killed & lanes;
}

// Returns false when the program ends here.
bool Runner::execute(const Instruction& ins, uint32_t& pc) {
    // A case that jumps sets pc and returns true itself. A case that breaks out of the switch
    // falls through to the ++pc at the end.
    auto& frames = s_.frames;
    switch (ins.opcode) {
    case OpNop: break;
    case OpIf: case OpIfc: {
        LaneMask taken;
        if (ins.opcode == OpIfc) {
            read(ins.src[0], s_.scratch[0]);
            read(ins.src[1], s_.scratch[1]);
            taken = compare(ins.control, s_.scratch[0], s_.scratch[1], 0);
        } else {
            taken = scalarCondition(ins.src[0]);
        }
        // The frame is pushed before the jump, because the else or endif at the target still runs
        // and expects to find it.
        frames.push_back({FrameKind::If, cond_, loop_, func_, taken, 0, 0, 0, pc});
        cond_ &= taken;
        if (!exec()) { pc = ins.target; return true; }  // straight to else / endif
        break;
    }
    case OpElse: {
        const Frame& f = frames.back();
        // Starts from the saved mask, not the current one. With saved 1111 and taken 0101, else
        // runs lanes 1010.
        cond_ = f.savedCond & ~f.taken;
        if (!exec()) { pc = ins.target; return true; }
        break;
    }
    case OpEndIf:
        cond_ = frames.back().savedCond;
        frames.pop_back();
        break;
    case OpLoop: case OpRep: {
        // i#.x counts (0-255), i#.y starts aL (0-255), i#.z steps it (-128-127).
        const std::array<int, 4> counts = integer(ins.opcode == OpLoop ? ins.src[1] : ins.src[0]);
        // Negative counts become 0, which skips the body.
        const int count = std::clamp(counts[0], 0, kMaxLoopCount);
        frames.push_back({FrameKind::Loop, cond_, loop_, func_, 0, count,
                          ins.opcode == OpLoop ? std::clamp(counts[2], -128, 127) : 0, aL_, pc});
        if (ins.opcode == OpLoop) aL_ = std::clamp(counts[1], 0, 255);
        // The frame is removed here because the jump passes the closing instruction, which would
        // otherwise pop it.
        if (count == 0 || !exec()) {
            aL_ = frames.back().savedAL;
            frames.pop_back();
            pc = ins.target + 1;
            return true;
        }
        break;
    }
    case OpEndLoop: case OpEndRep: {
        Frame& f = frames.back();
        aL_ += f.step;
        // With a count of 3 the counter goes to 2, 1 and 0, so the body runs three times; starting
        // at 4 with step 2, aL is 4, 6 and 8. The loop ends early once no lane is live.
        if (--f.count > 0 && exec()) { pc = f.pc + 1; return true; }
        // Lanes that left through a break resume here, after the loop.
        loop_ = f.savedLoop;
        aL_ = f.savedAL;
        frames.pop_back();
        break;
    }
    // Removes the live lanes from the loop mask only. Execution goes on with the lanes that
    // remain, and endloop stops the iteration if there are none.
    case OpBreak: loop_ &= ~exec(); break;
    case OpBreakc:
        read(ins.src[0], s_.scratch[0]);
        read(ins.src[1], s_.scratch[1]);
        loop_ &= ~(exec() & compare(ins.control, s_.scratch[0], s_.scratch[1], 0));
        break;
    case OpBreakp: loop_ &= ~(exec() & scalarCondition(ins.src[0])); break;
    case OpCall: case OpCallNz: {
        LaneMask lanes = exec();
        if (ins.opcode == OpCallNz) lanes &= scalarCondition(ins.src[1]);
        if (!lanes) break;
        // Eight calls may be open at once and the ninth fails, which also stops endless recursion.
        // If and Loop frames count only towards the total.
        if (frames.size() >= kMaxFrames || std::count_if(frames.begin(), frames.end(), [](const Frame& f) {
                return f.kind == FrameKind::Call; }) >= static_cast<long>(kMaxCallDepth)) {
            failure_ = "subroutine calls nested too deeply";
            return false;
        }
        frames.push_back({FrameKind::Call, cond_, loop_, func_, 0, 0, 0, aL_, pc + 1});
        // Only the calling lanes run the body. The condition and loop masks stay in force, and ret
        // restores all three.
        func_ = lanes;
        // Skips the label itself, because executing a label ends the program.
        pc = static_cast<uint32_t>(code_.labels[ins.src[0].index]) + 1;
        return true;
    }
    case OpRet: {
        while (!frames.empty() && frames.back().kind != FrameKind::Call) frames.pop_back();
        if (frames.empty()) return false;  // the main program's ret
        // A copy, since pop_back destroys the element before its fields are used.
        const Frame f = frames.back();
        frames.pop_back();
        cond_ = f.savedCond;
        loop_ = f.savedLoop;
        func_ = f.savedFunc;
        aL_ = f.savedAL;
        pc = f.pc;
        return true;
    }
    case OpLabel: return false;  // running into a subroutine body ends the main program
    case OpSetp: {
        read(ins.src[0], s_.scratch[0]);
        read(ins.src[1], s_.scratch[1]);
        LaneVec& r = s_.scratch[2];
        // Compares each component separately, so the four predicate components can differ within a
        // lane.
        for (unsigned c = 0; c < 4; ++c) {
            const LaneMask m = compare(ins.control, s_.scratch[0], s_.scratch[1], c);
            for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = laneOn(m, l) ? 1.0f : 0.0f;
        }
        write(ins, r);
        break;
    }
    case OpTex: case OpTexLdl: case OpTexLdd: texture(ins); break;
    case OpTexKill: kill(ins); break;
    case OpDsx: derivative(ins, true); break;
    case OpDsy: derivative(ins, false); break;
    case OpM4x4: matrix(ins, 4, 4); break;
    case OpM4x3: matrix(ins, 4, 3); break;
    case OpM3x4: matrix(ins, 3, 4); break;
    case OpM3x3: matrix(ins, 3, 3); break;
    case OpM3x2: matrix(ins, 3, 2); break;
    default: arithmetic(ins); break;
    }
    ++pc;
    return true;
}

HRESULT Runner::run() {
    // A partial batch uses its lowest lanes: a laneCount of 5 gives 11111 in binary. The remaining
    // lanes are still computed but never written.
    base_ = batch_.laneCount >= kLanes ? kAllLanes : ((1u << batch_.laneCount) - 1);
    batch_.killed = 0;
    s_.frames.clear();
    std::memset(s_.addr, 0, sizeof s_.addr);
    std::memset(s_.pred, 0, sizeof s_.pred);
    const auto& code = code_.instructions;
    uint32_t pc = 0;
    while (pc < code.size()) {
        if (!execute(code[pc], pc)) break;
        // A failed texture read still returns true from execute, so the failure text has to be
        // tested as well. Outputs written before the failure stay in the batch.
        if (!failure_.empty()) break;
    }
    if (!failure_.empty()) {
        logReason(failure_);
        return kInvalidCall;
    }
    return S_OK;
}

}  // namespace

Machine::Machine() : state_(std::make_unique<MachineState>()) {
    // Reserved once and kept, as clear() does not release capacity, so flow control normally
    // allocates nothing during a batch.
    state_->frames.reserve(kMaxFrames);
    std::memset(state_->temps, 0, sizeof state_->temps);
}

// Defined here because unique_ptr needs the complete MachineState type to delete it.
Machine::~Machine() = default;

HRESULT Machine::run(const Program& program, const Constants& constants, TextureSampler* sampler, Batch& batch) {
    // Checked before anything runs: an empty batch has no lanes to execute, and the register
    // arrays hold only kLanes.
    if (batch.laneCount == 0 || batch.laneCount > kLanes) {
        logReason("batch lane count out of range");
        return kInvalidCall;
    }
    // Allocation failures, for example when the frame stack grows past its reserve, are turned
    // into an HRESULT here and do not reach the caller as exceptions.
    try {
        Runner runner(program.code(), constants, sampler, batch, *state_);
        return runner.run();
    } catch (const std::bad_alloc&) {
        logReason("out of memory running a shader");
        return E_OUTOFMEMORY;
    }
}

}  // namespace glow::d3d9::shader
