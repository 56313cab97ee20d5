// Sources and results of the instructions in a segment: register components through the
// segment's vector registers, constants from the run's broadcast slots.
#if GLOW_NATIVE_CODE
#include "d3d9/shader/native/run_emitter.h"

#include "d3d9/shader/tokens.h"

#include <cmath>

namespace glow::d3d9::shader::native {

namespace reg = Xbyak::util;

namespace {
constexpr int kRegisterBytes = sizeof(LaneVec);
constexpr int kRowBytes = kLanes * sizeof(float);
constexpr int kChunkBytes = kWidth * sizeof(float);
static_assert(kRegisterBytes == 4 * kRowBytes);
}  // namespace

const Xbyak::Reg64& RunEmitter::fileBase(File file) const {
    return file == File::Temp ? temps_ : file == File::Input ? inputs_ : outputs_;
}

// The current chunk of a register component in the register file.
Xbyak::Address RunEmitter::home(const ValueName& v, unsigned half) {
    return yword[fileBase(v.file) + chunk_ + half * kChunkBytes + v.index * kRegisterBytes + v.component * kRowBytes];
}

// The current chunk of a row of frame.lanes.
Xbyak::Address RunEmitter::laneRow(int row) {
    return yword[frame_ + chunk_ + half_ * kChunkBytes + offsetof(Frame, lanes) + row * kRowBytes];
}

// r = the current chunk's first lane.
void RunEmitter::chunkFirstLane(const Xbyak::Reg32& r) {
    lea(r, ptr[chunk_ + half_ * kChunkBytes]);
    shr(r, 2);   // byte offset of the chunk / 4
}

unsigned RunEmitter::uniformSlot(File file, unsigned index) {
    for (size_t i = 0; i < uniforms_.size(); ++i)
        if (uniforms_[i].file == file && uniforms_[i].index == index) return unsigned(i);
    uniforms_.push_back({file, uint16_t(index)});
    return unsigned(uniforms_.size() - 1);
}

Operand RunEmitter::fixed(int slot) {
    Operand o;
    o.memory = true;
    o.at = yword[reg::rsp + slot * 32];
    o.slot = slot;
    return o;
}

Operand RunEmitter::constant(unsigned uniform, unsigned component, uint8_t modifier) {
    size_t k = kFixedSlots;
    while (k < slots_.size() && !(slots_[k].maskOf < 0 && !slots_[k].storage && slots_[k].uniform == uniform &&
                                  slots_[k].component == component && slots_[k].modifier == modifier))
        ++k;
    if (k == slots_.size()) slots_.push_back({uniform, component, modifier});
    Operand o = fixed(int(k));
    // A def'd value is the one the device reads (a def overrides what is set); a modifier
    // does not change whether it is 0.
    const UniformRead u = uniforms_[uniform];
    const int def = u.file == File::Immediate ? int(u.index) : u.index < code_.floatDef.size() ? code_.floatDef[u.index] : -1;
    if (def >= 0 && size_t(def) < code_.immediates.size()) {
        const float value = code_.immediates[def][component];
        o.nonzero = value != 0.0f;
        o.number = !std::isnan(value);
    }
    return o;
}

Xbyak::Address RunEmitter::nonzeroMask(const Operand& constant) {
    size_t k = kFixedSlots;
    while (k < slots_.size() && slots_[k].maskOf != constant.slot) ++k;
    if (k == slots_.size()) slots_.push_back({0, 0, 0, constant.slot});
    return fixed(int(k)).at;
}

// Source n's component c after its swizzle, with its modifier applied.
Operand RunEmitter::source(const Work& w, unsigned n, unsigned c) {
    const Source& s = w.ins->src[n];
    if (s.relative) return relativeConstant(s, c, 0);
    if (s.file == File::Const || s.file == File::Immediate)
        return constant(uniformSlot(s.file, s.index), s.swizzle[c], s.modifier);
    Operand o;
    const Xbyak::Ymm x = values_->read({s.file, s.index, s.swizzle[c]});
    if (s.modifier == ModNone) {
        o.reg = x;
        return o;
    }
    o.reg = values_->scratch();
    if (s.modifier == ModAbs || s.modifier == ModAbsNeg) vandps(o.reg, x, fixed(kAbsMask).at);
    if (s.modifier == ModNeg) vsubps(o.reg, zero_, x);   // 0 - x, as the interpreter negates
    if (s.modifier == ModAbsNeg) vsubps(o.reg, zero_, o.reg);
    return o;
}

Xbyak::Ymm RunEmitter::inRegister(const Operand& x) {
    if (!x.memory) return x.reg;
    const Xbyak::Ymm r = values_->scratch();
    vmovaps(r, x.at);
    return r;
}

// r (a result register of the instruction) becomes component c of the destination when the
// instruction ends: saturated when asked, merged with the lanes the register keeps in the
// masked form (those outside row `row` of frame.lanes, by default the row of the
// destination's file).
void RunEmitter::put(const Work& w, unsigned c, const Xbyak::Ymm& r, int row) {
    const Destination& d = w.ins->dst;
    if (d.saturate) {   // keep(x, x > 0), then the smaller of that and 1
        vmaxps(r, r, zero_);
        vminps(r, r, fixed(kOne).at);
    }
    if (masked_) {
        if (row < 0) row = d.file == File::Temp ? 0 : 1;
        const Xbyak::Ymm old = values_->read({d.file, d.index, uint8_t(c)});
        vmovups(t0_, laneRow(row));
        vblendvps(r, old, r, t0_);
    }
    if (deferred_) pending_.push_back({{d.file, d.index, uint8_t(c)}, r});
    else values_->bind({d.file, d.index, uint8_t(c)}, r);
}

// One result for every component written: each its own copy.
void RunEmitter::fill(const Work& w, const Xbyak::Ymm& r) {
    Xbyak::Ymm copies[4] = {r, r, r, r};
    int last = 3;
    while (!(w.mask >> last & 1)) --last;
    for (int c = 0; c < last; ++c)
        if (w.mask >> c & 1) {
            copies[c] = values_->result();
            vmovaps(copies[c], r);
        }
    for (int c = 0; c <= last; ++c)
        if (w.mask >> c & 1) put(w, unsigned(c), copies[c]);
}

void RunEmitter::finishInstruction() {
    values_->release();
    for (const Pending& p : pending_) values_->bind(p.value, p.reg);
    pending_.clear();
    values_->endInstruction();
}

}  // namespace glow::d3d9::shader::native
#endif
