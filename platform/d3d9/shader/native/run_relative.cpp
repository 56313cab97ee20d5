// Relative addressing in compiled runs: mova writes a0 lane by lane where the interpreter
// keeps it (frame.addr), and a constant read c[a0.x + n] gathers each lane's register from
// the run's copy of the constant file, 0 where the register is out of range, as the
// interpreter reads it.
#if GLOW_NATIVE_CODE
#include "d3d9/shader/native/run_emitter.h"

#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/step.h"

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace glow::d3d9::shader::native {

namespace reg = Xbyak::util;
using Xbyak::Ymm;

namespace {
constexpr int kRowBytes = kLanes * sizeof(int32_t);
constexpr int kChunkBytes = kWidth * sizeof(int32_t);
constexpr int kExecutingRow = 3;
constexpr uint8_t kLessEqual = 2, kGreaterEqual = 13, kFloor = 9;
// What the interpreter stores for an address far out of range, or NaN: out of range still.
constexpr int32_t kFarAddress = -4096;
}  // namespace

Code withRelativeReads(const Code& code) {
    Code out = code;
    for (size_t pc = 0; pc < out.steps.size(); ++pc)
        if (out.steps[pc].kernel == Kernel::Generic && code.constCount > 0)
            out.steps[pc] = planWithRelativeConstants(code, code.instructions[pc]);
    return out;
}

bool movaForm(const Instruction& ins) {
    return (ins.opcode == OpMova || ins.opcode == OpMov) && !ins.predicated && ins.dst.file == File::Addr && ins.dst.index == 0 &&
           !ins.dst.relative && !ins.dst.saturate && plainSource(ins.src[0]);
}

// Every lane of y holds the 32 bits of v.
void RunEmitter::broadcastBits(const Ymm& y, uint32_t v) {
    mov(reg::eax, v);
    vmovd(Xbyak::Xmm(y.getIdx()), reg::eax);
    vpbroadcastd(y, Xbyak::Xmm(y.getIdx()));
}

// The current chunk of a0's component c.
Xbyak::Address RunEmitter::addressRow(unsigned c) {
    mov(reg::rax, ptr[frame_ + offsetof(Frame, addr)]);
    return yword[reg::rax + chunk_ + half_ * kChunkBytes + c * kRowBytes];
}

// Component `component` (after swizzle, with modifier) of c[a0 + s.index + offset].
Operand RunEmitter::relativeConstant(const Source& s, unsigned component, unsigned offset) {
    const Ymm x = values_->scratch(), index = values_->scratch(), inRange = values_->scratch();
    vmovdqu(index, addressRow(s.relativeComponent));
    broadcastBits(inRange, s.index + offset);
    vpaddd(index, index, inRange);
    // 0 <= r < constCount, as one unsigned comparison: min(r, count - 1) == r.
    broadcastBits(inRange, code_.constCount - 1);
    vpminud(inRange, inRange, index);
    vpcmpeqd(inRange, inRange, index);
    vpslld(index, index, 2);   // r * 4 floats
    vxorps(x, x, x);           // lanes out of range keep 0
    mov(reg::rax, ptr[frame_ + offsetof(Frame, constants)]);
    vgatherdps(x, ptr[reg::rax + index * 4 + s.swizzle[component] * 4], inRange);
    values_->discard(index);
    values_->discard(inRange);
    if (s.modifier == ModAbs || s.modifier == ModAbsNeg) vandps(x, x, fixed(kAbsMask).at);
    if (s.modifier == ModNeg || s.modifier == ModAbsNeg) vsubps(x, zero_, x);   // 0 - x, as the interpreter negates
    Operand o;
    o.reg = x;
    return o;
}

// mova (mov to a0 in vs_1_1): each component rounded to the nearest integer (halves up) or, for vs_1_1, floored;
// anything outside [-4096, 4096] or NaN becomes -4096. Written in the executing lanes.
void RunEmitter::mova(const Work& w) {
    for (unsigned c = 0; c < 4; ++c) {
        if (!(w.mask >> c & 1)) continue;
        const Ymm x = inRegister(source(w, 0, c));
        const Ymm r = values_->scratch();
        if (code_.truncateAddress) {
            vroundps(r, x, kFloor);
        } else {
            vaddps(r, x, fixed(kHalf).at);
            vroundps(r, r, kFloor);
        }
        broadcastBits(t0_, std::bit_cast<uint32_t>(float(kFarAddress)));
        vcmpps(t0_, r, t0_, kGreaterEqual);
        broadcastBits(t1_, std::bit_cast<uint32_t>(-float(kFarAddress)));
        vcmpps(t1_, r, t1_, kLessEqual);
        vandps(t0_, t0_, t1_);
        vcvttps2dq(r, r);
        broadcastBits(t1_, uint32_t(kFarAddress));
        vblendvps(r, t1_, r, t0_);
        if (masked_) {
            vmovups(t0_, laneRow(kExecutingRow));
            vmaskmovps(addressRow(c), t0_, r);
        } else {
            vmovups(addressRow(c), r);
        }
        values_->release();
    }
}

}  // namespace glow::d3d9::shader::native
#endif
