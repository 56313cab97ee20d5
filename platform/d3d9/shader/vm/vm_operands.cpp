// Reading operands (swizzles, modifiers, relative addressing) and writing results
// (write masks, predication, saturation) for whole batches.
#include "d3d9/shader/vm/runner.h"

#include "d3d9/shader/vm/arithmetic.h"
#include "d3d9/shader/vm/lanes.h"
#include "d3d9/shader/vm/result_sink.h"

#include <algorithm>
#include <cstring>

namespace glow::d3d9::shader {

namespace {

// The lanes where f(x, y) holds, the choice of comparison made once per batch; four lanes
// a comparison, their sign bits gathered at once where the processor has the instruction.
template <typename F>
LaneMask lanesWhere(const float* x, const float* y, F f) {
    LaneMask m = 0;
    for (unsigned q = 0; q < kLanes; q += 4) {
        // Each lane of the result is all ones where the comparison holds and zero elsewhere, so
        // one bit per lane is enough to keep.
        const lanes::I4 r = f(lanes::quarter::load(x + q), lanes::quarter::load(y + q));
#if defined(__x86_64__) && defined(__GNUC__)
        const LaneMask bits = static_cast<unsigned>(__builtin_ia32_movmskps(lanes::fromBits(r)));
#else
        // Lane n contributes bit n of its all-ones word, so lanes 0 and 2 holding gives 1 | 4 = 5.
        const LaneMask bits = (r[0] & 1) | (r[1] & 2) | (r[2] & 4) | (r[3] & 8);
#endif
        // Moves the four bits to their place in the batch: 5 at q = 8 sets lanes 8 and 10. The
        // bits must already be 64 wide here, since q reaches 60.
        m |= bits << q;
    }
    return m;
}

}  // namespace

// Compares one component of two operands and returns the lanes where the test holds. With a NaN on
// either side only CmpNe holds. An unknown comparison selects no lane.
LaneMask compare(unsigned op, const LaneVec& a, const LaneVec& b, unsigned c) {
    const float* x = a.v[c];
    const float* y = b.v[c];
    switch (op) {
    case CmpGt: return lanesWhere(x, y, [](lanes::F4 p, lanes::F4 q) { return p > q; });
    case CmpEq: return lanesWhere(x, y, [](lanes::F4 p, lanes::F4 q) { return p == q; });
    case CmpGe: return lanesWhere(x, y, [](lanes::F4 p, lanes::F4 q) { return p >= q; });
    case CmpLt: return lanesWhere(x, y, [](lanes::F4 p, lanes::F4 q) { return p < q; });
    case CmpNe: return lanesWhere(x, y, [](lanes::F4 p, lanes::F4 q) { return p != q; });
    case CmpLe: return lanesWhere(x, y, [](lanes::F4 p, lanes::F4 q) { return p <= q; });
    default: return 0;
    }
}

// Looks a float register up in order: the program's own def, then the device's value, then zeros.
// A register outside 0..constCount-1 reads zeros even if the device holds a value there. The
// gather in readRaw() follows the same rule lane by lane and must stay in step with it.
void constantRegister(const Code& code, const Constants& k, int r, float (&v)[4]) {
    const float* from = nullptr;
    if (r >= 0 && r < static_cast<int>(code.constCount)) {
        // floatDef maps a register to its entry in the immediates, negative when it has none. It
        // is consulted only below register 256; higher registers go straight to the device's
        // values.
        const int def = r < 256 ? code.floatDef[r] : -1;
        if (def >= 0) from = code.immediates[def].data();
        else if (static_cast<size_t>(r) < k.f.size()) from = k.f[r];
    }
    if (from) std::memcpy(v, from, sizeof v);
    else std::fill(v, v + 4, 0.0f);
}

// A defi replaces all four components of the device's register, and a register the device's span
// does not reach reads 0. The swizzle is applied last, to whichever was chosen.
std::array<int, 4> Runner::integer(const Source& src) const {
    const int def = code_.intDef[src.index];
    std::array<int, 4> raw{};
    for (unsigned c = 0; c < 4; ++c)
        raw[c] = def >= 0 ? code_.intImmediates[def][c] : (src.index < k_.i.size() ? k_.i[src.index][c] : 0);
    return {raw[src.swizzle[0]], raw[src.swizzle[1]], raw[src.swizzle[2]], raw[src.swizzle[3]]};
}

// Values that are the same in every lane: constants, defs, aL.
bool Runner::uniform(const Source& src, int indexOffset, float (&v)[4]) const {
    // Returns true with the raw value in `v`, leaving swizzle and modifier to the caller. On false
    // `v` is not filled, and the caller must read the register per lane.
    const int index = src.index + indexOffset;
    auto constant = [&](int r) { constantRegister(code_, k_, r, v); };
    switch (src.file) {
    case File::Const:
        if (!src.relative) { constant(index); return true; }
        // aL has one value for the whole batch, so a read relative to it is still uniform. One
        // relative to the address register can differ per lane and returns false below.
        if (src.relativeFile == File::Loop) { constant(index + aL_); return true; }
        return false;
    case File::Immediate:
        // Matrix rows past the first are the registers after the def'd one, def'd or not.
        if (indexOffset != 0)
            for (unsigned r = 0; r < code_.floatDef.size(); ++r)
                if (code_.floatDef[r] == static_cast<int16_t>(src.index)) {
                    // An immediate operand carries its index in the immediates, not its register
                    // number, so the search through floatDef recovers the register. If
                    // floatDef[10] is 2, operand 2 with offset 1 reads c11, which may have its own
                    // def or come from the device.
                    constant(static_cast<int>(r) + indexOffset);
                    return true;
                }
        std::memcpy(v, code_.immediates[src.index].data(), sizeof v);
        return true;
    case File::ConstInt: {
        const int def = code_.intDef[src.index];
        for (unsigned c = 0; c < 4; ++c)
            v[c] = static_cast<float>(def >= 0 ? code_.intImmediates[def][c]
                                   : (src.index < k_.i.size() ? k_.i[src.index][c] : 0));
        return true;
    }
    case File::ConstBool: {
        const int def = code_.boolDef[src.index];
        // A def wins over the device's value. Any nonzero BOOL counts as true and reads as 1.0.
        const bool b = def >= 0 ? code_.boolImmediates[def] : (src.index < k_.b.size() && k_.b[src.index] != 0);
        std::fill(v, v + 4, b ? 1.0f : 0.0f);
        return true;
    }
    case File::Loop: std::fill(v, v + 4, static_cast<float>(aL_)); return true;
    default: return false;
    }
}

// Fills `out` with the register as it stands, before swizzle and modifier, which read() applies
// afterwards.
void Runner::readRaw(const Source& src, LaneVec& out, int indexOffset) {
    const int index = src.index + indexOffset;
    float v[4];
    if (uniform(src, indexOffset, v)) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(out.v[c], lanes::splat(v[c]));
        return;
    }
    switch (src.file) {
    // An index past the last temporary, as a matrix row offset can produce, is held at 31.
    case File::Temp: out = s_.temps[std::min<int>(index, 31)]; return;
    case File::Input: {
        // aL can carry the slot outside the input array in either direction, so both ends are
        // checked and such a read gives zeros.
        const int slot = index + (src.relative ? aL_ : 0);
        if (slot < 0 || slot >= static_cast<int>(kMaxInputSlots)) { std::memset(&out, 0, sizeof out); return; }
        out = batch_.inputs[slot];
        return;
    }
    case File::Const:   // relative to a0: a gather, out-of-range lanes read 0
        for (unsigned l = 0; l < kLanes; ++l) {
            // Each lane has its own address value and may land on a different register, so the
            // lookup cannot be shared across the batch.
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
        // Predicate bits become 1.0 or 0.0, so swizzles and modifiers work on them as on other
        // values.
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
    const LaneVec* raw = &s_.scratch[5];
    // Temporaries past 31 and relative inputs take the readRaw() path, which does the clamping and
    // range checks that a direct pointer would skip.
    if (src.file == File::Temp && src.index + indexOffset < 32) raw = &s_.temps[src.index + indexOffset];
    else if (src.file == File::Input && !src.relative && src.index < kMaxInputSlots) raw = &batch_.inputs[src.index];
    else readRaw(src, s_.scratch[5], indexOffset);
    if (raw == &out) {   // in-place swizzle needs a copy
        // The loop below overwrites `out` one component at a time. Without the copy, a .yxzw
        // swizzle would store y into x and then read that new x back for y.
        s_.scratch[5] = out;
        raw = &s_.scratch[5];
    }
    for (unsigned c = 0; c < 4; ++c) {
        const unsigned from = src.swizzle[c];
        for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = raw->v[from][l];
    }
    applyModifier(src, out);
}

// Works in place on rows that are already swizzled, so a modifier sees the components the
// instruction names, not the register's.
void Runner::applyModifier(const Source& src, LaneVec& out) {
    using lanes::Lanes;
    auto each = [&](auto f) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(out.v[c], f(lanes::load(out.v[c])));
    };
    const Lanes half = lanes::splat(0.5f), one = lanes::splat(1.0f), two = lanes::splat(2.0f), zero{};
    switch (src.modifier) {
    case ModNone: break;
    case ModNeg: each([](Lanes x) { return -x; }); break;
    // The negated forms are folded into one subtraction. At x = 0.5, half - x gives +0, where
    // negating the result of ModBias would give -0.
    case ModBias: each([&](Lanes x) { return x - half; }); break;
    case ModBiasNeg: each([&](Lanes x) { return half - x; }); break;
    // Maps 0..1 onto -1..1, so 0.75 becomes 0.5.
    case ModSign: each([&](Lanes x) { return two * x - one; }); break;
    case ModSignNeg: each([&](Lanes x) { return one - two * x; }); break;
    case ModComp: each([&](Lanes x) { return one - x; }); break;
    case ModX2: each([&](Lanes x) { return two * x; }); break;
    case ModX2Neg: each([&](Lanes x) { return -two * x; }); break;
    case ModAbs: each([](Lanes x) { return lanes::abs(x); }); break;
    case ModAbsNeg: each([](Lanes x) { return -lanes::abs(x); }); break;
    // This is a logical not on floats: 0 gives 1, and everything else, NaN included, gives 0.
    case ModNot: each([&](Lanes x) { return lanes::select(x == zero, one, zero); }); break;
    case ModDz: case ModDw: {
        const unsigned by = src.modifier == ModDz ? 2 : 3;
        for (unsigned l = 0; l < kLanes; ++l) {
            // The divisor is copied first because the loop also divides its own component. With
            // ModDz, (2, 4, 8, 16) becomes (0.25, 0.5, 1, 2); reading z afresh would divide w by
            // the 1 just stored.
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
    const bool plain = src.modifier == ModNone && identitySwizzle(src);
    // This reference is to the live register, so a caller must finish reading it before writing a
    // destination that may be the same one.
    if (plain && src.file == File::Temp) return s_.temps[src.index];
    if (plain && src.file == File::Input && !src.relative) return batch_.inputs[src.index];
    read(src, scratch);
    return scratch;
}

// Lanes that write component c: the execution mask, narrowed by the predicate.
LaneMask Runner::componentLanes(const Instruction& ins, unsigned c) const {
    LaneMask m = exec();
    if (!ins.predicated) return m;
    // The predicate has its own swizzle, so each written component can be governed by a different
    // predicate component.
    const unsigned pc = ins.predicate.swizzle[c];
    const bool negate = ins.predicate.modifier == ModNot;
    LaneMask p = 0;
    // The second != flips the test when the predicate is negated: a lane whose predicate is 0 then
    // yields true and is written.
    for (unsigned l = 0; l < kLanes; ++l) p |= static_cast<LaneMask>((s_.pred[pc][l] != 0) != negate) << l;
    return m & p;
}

// Stores a batch of results. `componentMask` narrows the destination's mask for operations that
// define fewer components, such as 7 for a cross product.
void Runner::write(const Instruction& ins, const LaneVec& value, unsigned componentMask) {
    const Destination& d = ins.dst;
    const unsigned mask = d.mask & componentMask;
    // The common case, an unpredicated write of registers: each component straight in.
    const bool plain = !ins.predicated && !d.relative &&
                       (d.file == File::Temp || (d.file == File::Output && d.index < 12 + (code_.major < 3 ? 4 : 0)));
    if (plain) {
        // Without a predicate the same lanes write every component, so the mask is fetched once.
        // Nothing is stored when no lane is executing.
        const LaneMask enabled = exec();
        if (!enabled) return;
        LaneVec& target = destination(d);
        // With every lane enabled and no clamp, no old value has to survive, so whole rows are
        // copied.
        if (!d.saturate && enabled == kAllLanes) {
            for (unsigned c = 0; c < 4; ++c)
                if (mask >> c & 1) std::memcpy(target.v[c], value.v[c], sizeof target.v[c]);
            return;
        }
        Sink<lanes::F4> out(target, d.saturate, enabled);
        for (unsigned c = 0; c < 4; ++c)
            if (mask >> c & 1) out.putRow(c, value.v[c]);
        return;
    }
    writeMasked(ins, value, mask);
}

// Writes with a predicate, to the address, predicate or depth registers, or o[aL].
void Runner::writeMasked(const Instruction& ins, const LaneVec& value, unsigned mask) {
    const Destination& d = ins.dst;
    for (unsigned c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        // The mask is computed afresh for each component because the predicate's swizzle can
        // choose a different set of lanes for it.
        const LaneMask enabled = componentLanes(ins, c);
        if (!enabled) continue;
        if (d.file == File::Addr) {
            for (unsigned l = 0; l < kLanes; ++l) {
                if (!laneOn(enabled, l)) continue;
                const float x = value.v[c][l];
                // truncateAddress rounds down, not toward zero; otherwise halves round up. So 1.5
                // gives 1 or 2, and -1.25 gives -2 or -1. The range test that follows comes before
                // the cast because converting a NaN or an oversized float to int is undefined.
                const float r = code_.truncateAddress ? std::floor(x) : std::floor(x + 0.5f);
                // Far out of range (or NaN) only has to stay out of range.
                s_.addr[c][l] = r >= -4096.0f && r <= 4096.0f ? static_cast<int>(r) : -4096;
            }
            continue;
        }
        if (d.file == File::Predicate) {
            // Any nonzero value sets the predicate, NaN included. Lanes that are not enabled keep
            // their earlier predicate.
            for (unsigned l = 0; l < kLanes; ++l)
                if (laneOn(enabled, l)) s_.pred[c][l] = value.v[c][l] != 0.0f;
            continue;
        }
        float* target = nullptr;
        switch (d.file) {
        case File::Temp: target = s_.temps[d.index].v[c]; break;
        case File::Output: {
            const int slot = d.index + (d.relative ? aL_ : 0);
            if (slot < 0 || slot >= 12 + (code_.major < 3 ? 4 : 0)) continue;  // out of range: dropped
            target = batch_.outputs[slot].v[c];
            break;
        }
        case File::Depth: target = batch_.depth; break;
        default: continue;
        }
        // Depth is a single row shared by all components. Without this test a wider mask would let
        // y, z or w overwrite the depth taken from x.
        if (d.file == File::Depth && c != 0) continue;
        lanes::Lanes v = lanes::load(value.v[c]);
        if (d.saturate) v = lanes::saturate(v);
        // The store covers the whole row, so lanes that are not enabled are given back the
        // target's old values first. Saturation comes before this and so leaves those old values
        // alone.
        if (enabled != kAllLanes) v = lanes::select(lanes::fromMask(enabled), v, lanes::load(target));
        lanes::store(target, v);
    }
}

// Turns the first component of a source, after swizzle and modifier, into a lane mask: nonzero
// sets the lane's bit. Lanes that are not executing are tested too, so the result is not narrowed
// by the execution mask. It uses scratch[4], apart from the arithmetic's 0 to 3 and the 5 that
// read() takes.
LaneMask Runner::scalarCondition(const Source& src) {
    LaneVec& v = s_.scratch[4];
    read(src, v);
    LaneMask m = 0;
    for (unsigned l = 0; l < kLanes; ++l) m |= static_cast<LaneMask>(v.v[0][l] != 0.0f) << l;
    return m;
}


}  // namespace glow::d3d9::shader
