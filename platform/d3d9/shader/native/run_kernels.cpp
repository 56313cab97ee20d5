// The instructions of a segment, for one chunk of eight lanes: every operation the one the
// interpreter's straight path (or, for sincos, dsx, dsy and texkill, its full path) does, in
// its operand order, so both give the same bits.
#if GLOW_NATIVE_CODE
#include "d3d9/shader/native/run_emitter.h"

#include "d3d9/shader/tokens.h"

namespace glow::d3d9::shader::native {

namespace reg = Xbyak::util;
using Xbyak::Ymm;

namespace {
// vcmpps predicates, as the compiler's vector comparisons use them.
constexpr uint8_t kEqual = 0, kLess = 1, kLessEqual = 2, kNotEqual = 4, kGreaterEqual = 13, kGreater = 14;
// vroundps: toward minus infinity, no inexact exception (what floor compiles to).
constexpr uint8_t kFloor = 9;
constexpr int kExecutingRow = 3, kWantedRow = 2;
constexpr int kChunkBytes = kWidth * sizeof(float);
}  // namespace

// Zero times anything is zero: the product kept where neither factor is 0. When both
// factors are NaN the result is the NaN of the instruction's first operand; the
// interpreter's compiled kernels put the second factor there, except for the matrix
// products (xFirst), and the code does as they do.
void RunEmitter::mul(const Ymm& d, const Operand& x, const Operand& y, bool xFirst) {
    if (x.nonzero == 0 || y.nonzero == 0) {   // a def'd 0: +0 whatever the other factor
        vxorps(d, d, d);
        return;
    }
    // Where neither factor is 0, into t0: compared here for registers, from the slot's
    // mask for a constant set by the device, nothing for a def'd value that is not 0.
    int tested = 0;
    const bool square = !x.memory && !y.memory && x.reg.getIdx() == y.reg.getIdx();
    for (const Operand* f : {&x, &y})
        if (!f->memory && !(square && f == &y)) vcmpps(tested++ ? t1_ : t0_, zero_, f->reg, kNotEqual);
    if (tested == 2) vandps(t0_, t0_, t1_);
    for (const Operand* f : {&x, &y}) {
        if (!f->memory || f->nonzero == 1) continue;
        if (tested++) vandps(t0_, t0_, nonzeroMask(*f));
        else vmovaps(t0_, nonzeroMask(*f));
    }
    const Operand& first = xFirst ? x : y;
    const Operand& second = xFirst ? y : x;
    if (first.memory && first.number && !second.memory) {   // one NaN at most: either order
        vmulps(d, second.reg, first.at);
    } else if (first.memory) {
        const Ymm p = !second.memory && second.reg.getIdx() == d.getIdx() ? values_->scratch() : d;
        vmovaps(p, first.at);
        vmulps(d, p, second.any());
    } else {
        vmulps(d, first.reg, second.any());
    }
    if (tested) vandps(d, d, t0_);
}

// 1 / x, and +infinity for either zero.
void RunEmitter::rcp(const Ymm& d, const Operand& x) {
    vcmpps(t1_, zero_, x.any(), kEqual);
    vmovaps(t0_, fixed(kOne).at);
    vdivps(d, t0_, x.any());
    vblendvps(d, d, fixed(kInfinity).at, t1_);
}

// 1 / sqrt(|x|).
void RunEmitter::rsq(const Ymm& d, const Operand& x) {
    vmovaps(t0_, fixed(kAbsMask).at);
    vandps(t0_, t0_, x.any());
    vsqrtps(t0_, t0_);
    vmovaps(d, fixed(kOne).at);
    vdivps(d, d, t0_);
}

// The sum of products of the first n components of source 0 and source `second`, in a
// result register.
Ymm RunEmitter::dot(const Work& w, unsigned n, unsigned second) {
    const Ymm sum = values_->result();
    mul(sum, source(w, 0, 0), source(w, second, 0));
    for (unsigned c = 1; c < n; ++c) {
        const Ymm product = values_->scratch();
        mul(product, source(w, 0, c), source(w, second, c));
        vaddps(sum, sum, product);
        values_->release();
    }
    values_->release();
    return sum;
}

void RunEmitter::toArg(unsigned slot, const Operand& x) {
    const Xbyak::Address at = yword[frame_ + offsetof(Frame, args) + slot * kChunkBytes];
    if (x.memory) {
        vmovaps(t0_, x.at);
        vmovups(at, t0_);
    } else {
        vmovups(at, x.reg);
    }
}

// A batch library routine on frame.args, in the lanes whose results matter or in every
// lane, its result left in frame.result. Every vector register is lost over the
// call, so the values still needed go to the register file first.
void RunEmitter::laneCall(LaneCall routine, unsigned x, unsigned y, unsigned w, bool everyLane) {
    for (ValueRegisters& chunk : *chunkValues_) chunk.spillAll();
    if (everyLane) {
        mov(reg::r8d, 0xFF);
    } else {
        mov(reg::rax, ptr[frame_ + offsetof(Frame, wanted)]);
        chunkFirstLane(reg::ecx);
        shr(reg::rax, reg::cl);
        movzx(reg::r8d, reg::al);
    }
    lea(reg::rdi, ptr[frame_ + offsetof(Frame, args) + x * kChunkBytes]);
    lea(reg::rsi, ptr[frame_ + offsetof(Frame, args) + y * kChunkBytes]);
    lea(reg::rdx, ptr[frame_ + offsetof(Frame, args) + w * kChunkBytes]);
    lea(reg::rcx, ptr[frame_ + offsetof(Frame, result)]);
    vzeroupper();
    mov(reg::rax, reinterpret_cast<size_t>(routine));
    call(reg::rax);
    vxorps(zero_, zero_, zero_);
}

// texkill: the executing lanes where a component of the mask is below 0 join the batch's
// discarded lanes.
void RunEmitter::kill(const Work& w) {
    const Destination& d = w.ins->dst;
    const Ymm any = values_->result();
    vxorps(any, any, any);
    for (unsigned c = 0; c < 4; ++c) {
        if (!(d.mask >> c & 1)) continue;
        vcmpps(t0_, values_->read({d.file, d.index, uint8_t(c)}), zero_, kLess);
        vorps(any, any, t0_);
        values_->release();
    }
    vandps(any, any, laneRow(kExecutingRow));
    vmovmskps(reg::eax, any);
    chunkFirstLane(reg::ecx);
    shl(reg::rax, reg::cl);
    mov(reg::rdx, ptr[frame_ + offsetof(Frame, killed)]);
    or_(ptr[reg::rdx], reg::rax);
    values_->discard(any);
}

// sincos, dsx, dsy and texkill as the full interpreter computes them.
void RunEmitter::fullInstruction(const Work& w) {
    const Instruction& ins = *w.ins;
    if (ins.opcode == OpTexKill) {
        kill(w);
        return;
    }
    if (ins.dst.file == File::Addr) {
        mova(w);
        return;
    }
    if (ins.opcode == OpSinCos) {   // cos in x, sin in y from one call, every lane computed
        toArg(0, source(w, 0, 0));
        values_->release();
        laneCall(sinCosLanes, 0, 0, 0, true);
        for (unsigned c = 0; c < 2; ++c) {
            if (!(w.mask >> c & 1)) continue;
            const Ymm r = values_->result();
            vmovups(r, yword[frame_ + offsetof(Frame, result) + c * kChunkBytes]);
            put(w, c, r, kExecutingRow);
        }
        return;
    }
    // Within each quad (TL, TR, BL, BR): along x right minus left, along y bottom minus top.
    const bool alongX = ins.opcode == OpDsx;
    for (unsigned c = 0; c < 4; ++c) {
        if (!(w.mask >> c & 1)) continue;
        const Ymm x = inRegister(source(w, 0, c));
        vpermilps(t0_, x, alongX ? 0xF5 : 0xEE);   // lanes 1133 / 2323
        vpermilps(t1_, x, alongX ? 0xA0 : 0x44);   // lanes 0022 / 0101
        const Ymm r = values_->result();
        vsubps(r, t0_, t1_);
        put(w, c, r, kExecutingRow);
        values_->release();
    }
}

void RunEmitter::kernel(const Work& w) {
    auto a = [&](unsigned c) { return source(w, 0, c); };
    auto b = [&](unsigned c) { return source(w, 1, c); };
    auto z = [&](unsigned c) { return source(w, 2, c); };
    // Component by component, each into its own result register.
    auto each = [&](auto op) {
        for (unsigned c = 0; c < 4; ++c) {
            if (!(w.mask >> c & 1)) continue;
            const Ymm r = values_->result();
            op(r, c);
            put(w, c, r);
            values_->release();
        }
    };
    switch (w.kernel) {
    case Kernel::Generic: fullInstruction(w); break;
    case Kernel::Mov: each([&](const Ymm& r, unsigned c) { const Operand x = a(c); x.memory ? vmovaps(r, x.at) : vmovaps(r, x.reg); }); break;
    case Kernel::Add:
        each([&](const Ymm& r, unsigned c) {
            const Operand x = a(c), y = b(c);
            if (x.memory && x.number && !y.memory) vaddps(r, y.reg, x.at);   // one NaN at most: either order
            else vaddps(r, inRegister(x), y.any());
        });
        break;
    case Kernel::Sub: each([&](const Ymm& r, unsigned c) { const Operand x = a(c); vsubps(r, inRegister(x), b(c).any()); }); break;
    case Kernel::Mul: each([&](const Ymm& r, unsigned c) { mul(r, a(c), b(c)); }); break;
    case Kernel::Mad:
        each([&](const Ymm& r, unsigned c) {
            mul(r, a(c), b(c));
            vaddps(r, r, z(c).any());
        });
        break;
    case Kernel::Min:   // x < y ? x : y
        each([&](const Ymm& r, unsigned c) { const Operand x = a(c); vminps(r, inRegister(x), b(c).any()); });
        break;
    case Kernel::Max:   // x >= y ? x : y
        each([&](const Ymm& r, unsigned c) {
            const Operand x = a(c), y = b(c);
            vcmpps(t0_, inRegister(x), y.any(), kGreaterEqual);
            vblendvps(r, inRegister(y), x.any(), t0_);
        });
        break;
    case Kernel::Slt: case Kernel::Sge:
        each([&](const Ymm& r, unsigned c) {
            const Operand x = a(c);
            vcmpps(r, inRegister(x), b(c).any(), w.kernel == Kernel::Slt ? kLess : kGreaterEqual);
            vandps(r, r, fixed(kOne).at);
        });
        break;
    case Kernel::Abs:
        each([&](const Ymm& r, unsigned c) {
            vmovaps(r, fixed(kAbsMask).at);
            vandps(r, r, a(c).any());
        });
        break;
    case Kernel::Sgn:   // (x > 0 ? 1 : 0) - (x < 0 ? 1 : 0)
        each([&](const Ymm& r, unsigned c) {
            const Operand x = a(c);
            vcmpps(t0_, zero_, x.any(), kLess);
            vandps(t0_, t0_, fixed(kOne).at);
            vcmpps(t1_, zero_, x.any(), kGreater);
            vandps(t1_, t1_, fixed(kOne).at);
            vsubps(r, t0_, t1_);
        });
        break;
    case Kernel::Cmp:   // x >= 0 ? y : z
        each([&](const Ymm& r, unsigned c) {
            vcmpps(t0_, zero_, a(c).any(), kLessEqual);
            const Operand y = b(c);
            vblendvps(r, inRegister(z(c)), y.any(), t0_);
        });
        break;
    case Kernel::Cnd:   // x > 0.5 ? y : z
        each([&](const Ymm& r, unsigned c) {
            vmovaps(t0_, fixed(kHalf).at);
            vcmpps(t0_, t0_, a(c).any(), kLess);
            const Operand y = b(c);
            vblendvps(r, inRegister(z(c)), y.any(), t0_);
        });
        break;
    case Kernel::Lrp:   // (y - z) * x + z
        each([&](const Ymm& r, unsigned c) {
            const Operand y = b(c), zc = z(c);
            vsubps(r, inRegister(y), zc.any());
            Operand difference;
            difference.reg = r;
            mul(r, a(c), difference);
            vaddps(r, r, zc.any());
        });
        break;
    case Kernel::Frc:   // x - floor(x) in the lanes whose results matter, 0 in the others
        each([&](const Ymm& r, unsigned c) {
            const Ymm x = inRegister(a(c));
            vroundps(t0_, x, kFloor);
            vsubps(r, x, t0_);
            vandps(r, r, laneRow(kWantedRow));
        });
        break;
    case Kernel::Dp2Add: {
        const Ymm sum = dot(w, 2, 1);
        vaddps(sum, sum, z(0).any());
        values_->release();
        fill(w, sum);
        break;
    }
    case Kernel::Dp3: fill(w, dot(w, 3, 1)); break;
    case Kernel::Dp4: fill(w, dot(w, 4, 1)); break;
    case Kernel::Rcp: case Kernel::Rsq: {
        const Ymm r = values_->result();
        if (w.kernel == Kernel::Rcp) rcp(r, a(0));
        else rsq(r, a(0));
        values_->release();
        fill(w, r);
        break;
    }
    case Kernel::Exp: case Kernel::Log: case Kernel::Pow: {
        toArg(0, a(0));
        if (w.kernel == Kernel::Pow) toArg(1, b(0));
        values_->release();
        if (w.kernel == Kernel::Pow) laneCall(powLanes, 0, 1, 1);
        else laneCall(w.kernel == Kernel::Exp ? exp2Lanes : log2Lanes, 0, 0, 0);
        const Ymm r = values_->result();
        vmovups(r, yword[frame_ + offsetof(Frame, result)]);
        fill(w, r);
        break;
    }
    case Kernel::Nrm: {
        const Ymm length = dot(w, 3, 0);
        Operand factor;
        factor.reg = values_->result();
        rsq(factor.reg, Operand{length});
        values_->discard(length);
        for (unsigned c = 0; c < 4; ++c) {
            if (!(w.mask >> c & 1)) continue;
            const Ymm r = values_->result();
            mul(r, a(c), factor);
            put(w, c, r);
            values_->release();
        }
        values_->discard(factor.reg);
        break;
    }
    case Kernel::Lit: {
        toArg(0, a(0));
        toArg(1, a(1));
        toArg(2, a(3));
        values_->release();
        if (w.mask & 4) laneCall(litSpecularLanes, 0, 1, 2);
        for (unsigned c = 0; c < 4; ++c) {
            if (!(w.mask >> c & 1)) continue;
            const Ymm r = values_->result();
            if (c == 1) {   // keep(n . l, n . l > 0)
                vmovups(r, yword[frame_ + offsetof(Frame, args)]);
                vmaxps(r, r, zero_);
            } else if (c == 2) {
                vmovups(r, yword[frame_ + offsetof(Frame, result)]);
            } else {
                vmovaps(r, fixed(kOne).at);
            }
            put(w, c, r);
        }
        break;
    }
    case Kernel::Matrix: {
        // Rows are consecutive constants, swizzled and modified like any source.
        const Source& m = w.ins->src[1];
        for (unsigned column = 0; column < w.columns; ++column) {
            if (!(w.mask >> column & 1)) continue;
            const unsigned slot = m.relative ? 0 : uniformSlot(File::Const, m.index + column);
            const Ymm sum = values_->result();
            for (unsigned c = 0; c < w.rows; ++c) {
                const Operand element = m.relative ? relativeConstant(m, c, column) : constant(slot, m.swizzle[c], m.modifier);
                if (c == 0) {
                    mul(sum, a(0), element, true);
                } else {
                    const Ymm product = values_->scratch();
                    mul(product, a(c), element, true);
                    vaddps(sum, sum, product);
                }
                values_->release();
            }
            put(w, column, sum);
        }
        break;
    }
    case Kernel::Texture: case Kernel::AddMulAdd: case Kernel::Skip: break;
    }
}

}  // namespace glow::d3d9::shader::native
#endif
