// Compiles a program's straight runs to x86-64 code. Each run becomes one function: each
// instruction a loop over the batch eight lanes at a time, loading its sources from the
// register file, computing in vector registers and storing the components it writes;
// texture reads go back to the interpreter, which calls the sampler for the whole batch. Every operation is the one the interpreter's straight
// path does for the same value (lane_packs.h), in the same order.
#include "d3d9/shader/native/native.h"

#include "log/log.h"
#include "d3d9/shader/native/lane_calls.h"
#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/vm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#if GLOW_NATIVE_CODE
#include <xbyak/xbyak.h>
#endif

namespace glow::d3d9::shader::native {

struct CompiledProgram::Impl {
#if GLOW_NATIVE_CODE
    std::unique_ptr<Xbyak::CodeGenerator> generator;
#endif
    size_t bytes = 0;
};

CompiledProgram::CompiledProgram(std::unique_ptr<Impl> impl, std::vector<Entry> entries,
                                 std::vector<UniformRead> uniforms)
    : CompiledRuns(std::move(entries), std::move(uniforms)), impl_(std::move(impl)) {}
CompiledProgram::~CompiledProgram() = default;

size_t CompiledProgram::codeBytes() const { return impl_->bytes; }

bool supported() {
#if GLOW_NATIVE_CODE
    return wideVectorsSupported();
#else
    return false;
#endif
}

bool enabled() {
    static const bool on = [] {
        const char* setting = std::getenv("GLOW_NATIVE_SHADERS");
        return supported() && !(setting && std::strcmp(setting, "0") == 0);
    }();
    return on;
}

#if GLOW_NATIVE_CODE
namespace {

using Xbyak::Label;
using Xbyak::Reg64;
using Xbyak::Ymm;
namespace reg = Xbyak::util;

// vcmpps predicates, as the compiler's vector comparisons use them.
constexpr uint8_t kEqual = 0, kLess = 1, kNotEqual = 4, kGreaterEqual = 13, kGreater = 14;
// vroundps: toward minus infinity, no inexact exception (what floor compiles to).
constexpr uint8_t kFloor = 9;

constexpr int kRegisterBytes = sizeof(LaneVec);
constexpr int kRowBytes = kLanes * sizeof(float);
constexpr int kChunkBytes = kWidth * sizeof(float);
static_assert(kRegisterBytes == 4 * kRowBytes);

// Instructions the interpreter runs in full that the code takes too, with plain operands
// and no predicate. They write only the executing lanes, as the interpreter's full writes do.
bool fullInterpreterForm(const Code& code, const Instruction& ins) {
    if (ins.predicated) return false;
    if (ins.opcode == OpTexKill)   // reads its register whole, as it lies
        return !ins.dst.relative && ((ins.dst.file == File::Temp && ins.dst.index < 32) ||
                                     (ins.dst.file == File::Input && ins.dst.index < kMaxInputSlots));
    if (ins.opcode != OpSinCos && ins.opcode != OpDsx && ins.opcode != OpDsy) return false;
    return plainDestination(code, ins.dst) && plainSource(ins.src[0]);
}

bool compilable(const Code& code, uint32_t pc) {
    return code.steps[pc].kernel != Kernel::Generic || fullInterpreterForm(code, code.instructions[pc]);
}

// One instruction as a kernel runs it.
struct Work {
    const Instruction* ins;
    Kernel kernel;
    unsigned mask;
    unsigned sources;
    unsigned needed[3];
    unsigned rows, columns;
};

class RunCompiler : public Xbyak::CodeGenerator {
public:
    RunCompiler(const Code& code, std::vector<UniformRead>& uniforms)
        : CodeGenerator(16 * 1024, Xbyak::AutoGrow), code_(code), uniforms_(uniforms) {}

    // Emits the run [pc, end) as one function; returns its offset in the code.
    size_t run(uint32_t pc, uint32_t end) {
        const size_t start = getSize();
        Label masked, exit;
        for (const Reg64& r : {reg::rbx, reg::rbp, reg::r12, reg::r13, reg::r14, reg::r15}) push(r);
        sub(reg::rsp, 8);   // calls need a 16-byte aligned stack
        mov(frame_, reg::rdi);
        mov(temps_, ptr[frame_ + offsetof(Frame, temps)]);
        mov(inputs_, ptr[frame_ + offsetof(Frame, inputs)]);
        mov(outputs_, ptr[frame_ + offsetof(Frame, outputs)]);
        mov(uniformBase_, ptr[frame_ + offsetof(Frame, uniforms)]);
        test(reg::esi, reg::esi);
        jnz(masked, T_NEAR);
        body(pc, end, false, exit);
        mov(reg::eax, end);
        jmp(exit, T_NEAR);
        L(masked);
        body(pc, end, true, exit);
        mov(reg::eax, end);
        L(exit);
        vzeroupper();
        add(reg::rsp, 8);
        for (const Reg64& r : {reg::r15, reg::r14, reg::r13, reg::r12, reg::rbp, reg::rbx}) pop(r);
        ret();
        return start;
    }

private:
    const Reg64 frame_ = reg::rbx, chunk_ = reg::rbp, temps_ = reg::r12, inputs_ = reg::r13, outputs_ = reg::r14,
                uniformBase_ = reg::r15;
    // Sources live in ymm0-11 (source n, component c in 4n + c); ymm12 holds a result and
    // ymm13-15 are scratch for the operations and the stores.
    static Ymm sourceRegister(unsigned n, unsigned c) { return Ymm(int(4 * n + c)); }
    const Ymm result_ = reg::ymm12, t0_ = reg::ymm13, t1_ = reg::ymm14, t2_ = reg::ymm15;

    const Step& step(uint32_t pc) const { return code_.steps[pc]; }

    // Instruction by instruction, each a loop over the batch's chunks: the chunks of one
    // instruction do not depend on each other, so the processor overlaps them, where a
    // loop over all instructions per chunk would wait on every result it just stored.
    void body(uint32_t pc, uint32_t end, bool masked, Label& exit) {
        for (; pc < end; ++pc) {
            const Step& st = step(pc);
            const Instruction* ins = &code_.instructions[pc];
            switch (st.kernel) {
            case Kernel::Skip: break;
            case Kernel::Generic: fullInstruction(*ins, masked); break;
            case Kernel::Texture: interpreterStep(pc, exit); break;
            case Kernel::AddMulAdd: {
                // The three instructions it stands for, each as its own kernel: the same bits.
                const unsigned m = st.mask;
                for (unsigned k = 0; k < 3; ++k)
                    overChunks({&ins[k], k == 1 ? Kernel::Mul : Kernel::Add, m, 2, {m, m, 0}, 0, 0}, masked);
                break;
            }
            default:
                overChunks({ins, st.kernel, st.mask, st.sources, {st.needed[0], st.needed[1], st.needed[2]}, st.rows,
                            st.columns},
                           masked);
            }
        }
    }

    void overChunks(const Work& w, bool masked) {
        // Constants are the same in every chunk: loaded once, unless a library call inside
        // the loop takes the registers.
        hoisted_ = !callsLibrary(w.kernel);
        if (hoisted_)
            for (unsigned n = 0; n < sourcesLoaded(w); ++n)
                if (uniform(w.ins->src[n])) load(n, w.ins->src[n], w.needed[n]);
        Label top;
        xor_(reg::ebp, reg::ebp);
        L(top);
        kernel(w, masked);
        add(chunk_, kChunkBytes);
        cmp(chunk_, kRowBytes);
        jne(top, T_NEAR);
    }

    // texkill: the executing lanes where a component of the mask is below 0 join the
    // batch's discarded lanes.
    void kill(const Destination& d) {
        Label top;
        xor_(reg::ebp, reg::ebp);
        L(top);
        vxorps(t2_, t2_, t2_);
        vxorps(result_, result_, result_);
        for (unsigned c = 0; c < 4; ++c) {
            if (!(d.mask >> c & 1)) continue;
            vmovups(t0_, ptr[fileBase(d.file) + chunk_ + d.index * kRegisterBytes + c * kRowBytes]);
            vcmpps(t0_, t0_, t2_, kLess);
            vorps(result_, result_, t0_);
        }
        vandps(result_, result_, ptr[frame_ + chunk_ + offsetof(Frame, lanes) + kExecutingRow * kRowBytes]);
        vmovmskps(reg::eax, result_);
        mov(reg::ecx, reg::ebp);
        shr(reg::ecx, 2);   // the chunk's first lane
        shl(reg::rax, reg::cl);
        mov(reg::rdx, ptr[frame_ + offsetof(Frame, killed)]);
        or_(ptr[reg::rdx], reg::rax);
        add(chunk_, kChunkBytes);
        cmp(chunk_, kRowBytes);
        jne(top, T_NEAR);
    }

    // sincos, dsx, dsy as the full interpreter computes them.
    void fullInstruction(const Instruction& ins, bool masked) {
        if (ins.opcode == OpTexKill) {
            kill(ins.dst);
            return;
        }
        const bool sinCos = ins.opcode == OpSinCos;
        const unsigned mask = ins.dst.mask & (sinCos ? 0x3u : 0xFu);
        Label top;
        xor_(reg::ebp, reg::ebp);
        L(top);
        load(0, ins.src[0], sinCos ? 0x1u : mask);
        if (sinCos) {   // cos in x, sin in y from one call, every lane computed
            toArg(0, sourceRegister(0, 0));
            laneCall(sinCosLanes, 0, 0, 0, true);
            for (unsigned c = 0; c < 2; ++c) {
                if (!(mask >> c & 1)) continue;
                vmovups(result_, ptr[frame_ + offsetof(Frame, result) + c * kChunkBytes]);
                put(ins.dst, c, result_, masked, kExecutingRow);
            }
        } else {
            // Within each quad (TL, TR, BL, BR): along x right minus left, along y bottom
            // minus top.
            const bool alongX = ins.opcode == OpDsx;
            for (unsigned c = 0; c < 4; ++c) {
                if (!(mask >> c & 1)) continue;
                vpermilps(t0_, sourceRegister(0, c), alongX ? 0xF5 : 0xEE);   // lanes 1133 / 2323
                vpermilps(t1_, sourceRegister(0, c), alongX ? 0xA0 : 0x44);   // lanes 0022 / 0101
                vsubps(result_, t0_, t1_);
                put(ins.dst, c, result_, masked, kExecutingRow);
            }
        }
        add(chunk_, kChunkBytes);
        cmp(chunk_, kRowBytes);
        jne(top, T_NEAR);
    }

    // The interpreter runs instruction pc (a texture read) over the whole batch.
    void interpreterStep(uint32_t pc, Label& exit) {
        Label ok;
        vzeroupper();
        mov(reg::rdi, ptr[frame_ + offsetof(Frame, runner)]);
        mov(reg::esi, pc);
        call(ptr[frame_ + offsetof(Frame, interpreterStep)]);
        test(reg::al, reg::al);
        jz(ok, T_NEAR);
        mov(reg::eax, pc + 1);
        jmp(exit, T_NEAR);
        L(ok);
    }

    // --- operands ---

    static bool callsLibrary(Kernel k) {
        return k == Kernel::Exp || k == Kernel::Log || k == Kernel::Pow || k == Kernel::Lit;
    }
    static bool uniform(const Source& s) { return s.file == File::Const || s.file == File::Immediate; }
    // The sources kernel() loads (a matrix's rows are read element by element).
    static unsigned sourcesLoaded(const Work& w) { return w.kernel == Kernel::Matrix ? 1 : w.sources; }

    unsigned uniformSlot(File file, unsigned index) {
        for (size_t i = 0; i < uniforms_.size(); ++i)
            if (uniforms_[i].file == file && uniforms_[i].index == index) return unsigned(i);
        uniforms_.push_back({file, uint16_t(index)});
        return unsigned(uniforms_.size() - 1);
    }

    Xbyak::Address frameField(size_t offset) { return ptr[frame_ + offset]; }

    void broadcast(const Ymm& y, size_t frameOffset) { vbroadcastss(y, dword[frame_ + frameOffset]); }

    void modify(const Ymm& y, uint8_t modifier) {
        if (modifier == ModAbs || modifier == ModAbsNeg) {
            broadcast(t2_, offsetof(Frame, absMask));
            vandps(y, y, t2_);
        }
        if (modifier == ModNeg || modifier == ModAbsNeg) {   // 0 - x, as the interpreter negates
            vxorps(t2_, t2_, t2_);
            vsubps(y, t2_, y);
        }
    }

    const Reg64& fileBase(File file) const {
        return file == File::Temp ? temps_ : file == File::Input ? inputs_ : outputs_;
    }

    void load(unsigned n, const Source& s, unsigned needed) {
        for (unsigned c = 0; c < 4; ++c) {
            if (!(needed >> c & 1)) continue;
            const Ymm y = sourceRegister(n, c);
            if (s.file == File::Temp || s.file == File::Input || s.file == File::Output)
                vmovups(y, ptr[fileBase(s.file) + chunk_ + s.index * kRegisterBytes + s.swizzle[c] * kRowBytes]);
            else
                vbroadcastss(y, dword[uniformBase_ + uniformSlot(s.file, s.index) * 16 + s.swizzle[c] * 4]);
            modify(y, s.modifier);
        }
    }

    // Stores v as component c of the destination: saturated when asked, merged with the
    // lanes the register keeps in the masked form (those outside row `row` of frame.lanes,
    // by default the row of the destination's file). v is not one of the scratch registers.
    static constexpr int kExecutingRow = 3;
    void put(const Destination& d, unsigned c, const Ymm& v, bool masked, int row = -1) {
        const Xbyak::Address at = ptr[fileBase(d.file) + chunk_ + d.index * kRegisterBytes + c * kRowBytes];
        Ymm out = v;
        if (d.saturate) {   // keep(x, x > 0), then the smaller of that and 1
            vxorps(t2_, t2_, t2_);
            vcmpps(t1_, v, t2_, kGreater);
            vandps(t0_, v, t1_);
            broadcast(t2_, offsetof(Frame, one));
            vcmpps(t1_, t0_, t2_, kLess);
            vblendvps(t0_, t2_, t0_, t1_);
            out = t0_;
        }
        if (masked) {
            if (row < 0) row = d.file == File::Temp ? 0 : 1;
            vmovups(t1_, ptr[frame_ + chunk_ + offsetof(Frame, lanes) + row * kRowBytes]);
            vmovups(t2_, at);
            vblendvps(t0_, t2_, out, t1_);
            out = t0_;
        }
        vmovups(at, out);
    }

    // --- operations ---

    // Zero times anything is zero: the product kept where neither factor is 0. When both
    // factors are NaN the result is the NaN of the instruction's first operand; the
    // interpreter's compiled kernels put the second factor there, except for the matrix
    // products (xFirst), and the code does as they do.
    void mul(const Ymm& d, const Ymm& x, const Ymm& y, bool xFirst = false) {
        vxorps(t2_, t2_, t2_);
        vcmpps(t0_, x, t2_, kNotEqual);
        vcmpps(t1_, y, t2_, kNotEqual);
        vandps(t0_, t0_, t1_);
        if (xFirst) vmulps(d, x, y);
        else vmulps(d, y, x);
        vandps(d, d, t0_);
    }

    // 1 / sqrt(|x|).
    void rsq(const Ymm& d, const Ymm& x) {
        broadcast(t2_, offsetof(Frame, absMask));
        vandps(t0_, x, t2_);
        vsqrtps(t0_, t0_);
        broadcast(t1_, offsetof(Frame, one));
        vdivps(d, t1_, t0_);
    }

    // 1 / x, and +infinity for either zero.
    void rcp(const Ymm& d, const Ymm& x) {
        broadcast(t0_, offsetof(Frame, one));
        vdivps(d, t0_, x);
        vxorps(t2_, t2_, t2_);
        vcmpps(t1_, x, t2_, kEqual);
        broadcast(t0_, offsetof(Frame, infinity));
        vblendvps(d, d, t0_, t1_);
    }

    // The sum of products of the first n components of sources 0 and 1, into result_
    // (ymm11 holds each later product: no dot kernel reads a fourth component of source 2).
    void dot(unsigned n, unsigned second) {
        mul(result_, sourceRegister(0, 0), sourceRegister(second, 0));
        for (unsigned c = 1; c < n; ++c) {
            mul(reg::ymm11, sourceRegister(0, c), sourceRegister(second, c));
            vaddps(result_, result_, reg::ymm11);
        }
    }

    // A batch library routine on frame.args, in the lanes whose results matter or in
    // every lane; the result in result_. Every vector register is lost over the call.
    void laneCall(LaneCall routine, unsigned x, unsigned y, unsigned w, bool everyLane = false) {
        if (everyLane) {
            mov(reg::r8d, 0xFF);
        } else {
            mov(reg::rax, ptr[frame_ + offsetof(Frame, wanted)]);
            mov(reg::ecx, reg::ebp);
            shr(reg::ecx, 2);   // byte offset of the chunk / 4 = its first lane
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
        vmovups(result_, ptr[frame_ + offsetof(Frame, result)]);
    }

    void toArg(unsigned slot, const Ymm& y) { vmovups(ptr[frame_ + offsetof(Frame, args) + slot * kChunkBytes], y); }

    void kernel(const Work& w, bool masked) {
        const Instruction& ins = *w.ins;
        const Destination& d = ins.dst;
        for (unsigned n = 0; n < sourcesLoaded(w); ++n)
            if (!(hoisted_ && uniform(ins.src[n]))) load(n, ins.src[n], w.needed[n]);
        auto a = [](unsigned c) { return sourceRegister(0, c); };
        auto b = [](unsigned c) { return sourceRegister(1, c); };
        auto z = [](unsigned c) { return sourceRegister(2, c); };
        // Component by component into result_, each stored as computed.
        auto each = [&](auto op) {
            for (unsigned c = 0; c < 4; ++c) {
                if (!(w.mask >> c & 1)) continue;
                op(c);
                put(d, c, result_, masked);
            }
        };
        auto fill = [&] {
            for (unsigned c = 0; c < 4; ++c)
                if (w.mask >> c & 1) put(d, c, result_, masked);
        };
        switch (w.kernel) {
        case Kernel::Mov:
            for (unsigned c = 0; c < 4; ++c)
                if (w.mask >> c & 1) put(d, c, a(c), masked);
            break;
        case Kernel::Add: each([&](unsigned c) { vaddps(result_, a(c), b(c)); }); break;
        case Kernel::Sub: each([&](unsigned c) { vsubps(result_, a(c), b(c)); }); break;
        case Kernel::Mul: each([&](unsigned c) { mul(result_, a(c), b(c)); }); break;
        case Kernel::Mad:
            each([&](unsigned c) {
                mul(result_, a(c), b(c));
                vaddps(result_, result_, z(c));
            });
            break;
        case Kernel::Min: case Kernel::Max:
            each([&](unsigned c) {
                vcmpps(t0_, a(c), b(c), w.kernel == Kernel::Min ? kLess : kGreaterEqual);
                vblendvps(result_, b(c), a(c), t0_);
            });
            break;
        case Kernel::Slt: case Kernel::Sge:
            each([&](unsigned c) {
                vcmpps(t0_, a(c), b(c), w.kernel == Kernel::Slt ? kLess : kGreaterEqual);
                broadcast(t1_, offsetof(Frame, one));
                vandps(result_, t0_, t1_);
            });
            break;
        case Kernel::Abs:
            each([&](unsigned c) {
                broadcast(t2_, offsetof(Frame, absMask));
                vandps(result_, a(c), t2_);
            });
            break;
        case Kernel::Sgn:
            each([&](unsigned c) {
                vxorps(t2_, t2_, t2_);
                broadcast(t1_, offsetof(Frame, one));
                vcmpps(t0_, a(c), t2_, kGreater);
                vandps(t0_, t0_, t1_);
                vcmpps(result_, a(c), t2_, kLess);
                vandps(result_, result_, t1_);
                vsubps(result_, t0_, result_);
            });
            break;
        case Kernel::Cmp:
            each([&](unsigned c) {
                vxorps(t2_, t2_, t2_);
                vcmpps(t0_, a(c), t2_, kGreaterEqual);
                vblendvps(result_, z(c), b(c), t0_);
            });
            break;
        case Kernel::Cnd:
            each([&](unsigned c) {
                broadcast(t2_, offsetof(Frame, half));
                vcmpps(t0_, a(c), t2_, kGreater);
                vblendvps(result_, z(c), b(c), t0_);
            });
            break;
        case Kernel::Lrp:
            each([&](unsigned c) {
                vsubps(result_, b(c), z(c));
                mul(result_, a(c), result_);
                vaddps(result_, result_, z(c));
            });
            break;
        case Kernel::Frc:   // x - floor(x) in the lanes whose results matter, 0 in the others
            each([&](unsigned c) {
                vroundps(t0_, a(c), kFloor);
                vsubps(result_, a(c), t0_);
                vandps(result_, result_, ptr[frame_ + chunk_ + offsetof(Frame, lanes) + 2 * kRowBytes]);
            });
            break;
        case Kernel::Dp2Add:
            dot(2, 1);
            vaddps(result_, result_, z(0));
            fill();
            break;
        case Kernel::Dp3: dot(3, 1); fill(); break;
        case Kernel::Dp4: dot(4, 1); fill(); break;
        case Kernel::Rcp: rcp(result_, a(0)); fill(); break;
        case Kernel::Rsq: rsq(result_, a(0)); fill(); break;
        case Kernel::Exp: case Kernel::Log:
            toArg(0, a(0));
            laneCall(w.kernel == Kernel::Exp ? exp2Lanes : log2Lanes, 0, 0, 0);
            fill();
            break;
        case Kernel::Pow:
            toArg(0, a(0));
            toArg(1, b(0));
            laneCall(powLanes, 0, 1, 1);
            fill();
            break;
        case Kernel::Nrm: {
            dot(3, 0);
            const Ymm factor = reg::ymm10;   // source 2's place: nrm has one source
            rsq(factor, result_);
            for (unsigned c = 0; c < 4; ++c) {
                if (!(w.mask >> c & 1)) continue;
                mul(result_, a(c), factor);
                put(d, c, result_, masked);
            }
            break;
        }
        case Kernel::Lit:
            toArg(0, a(0));
            toArg(1, a(1));
            toArg(2, a(3));
            if (w.mask & 4) laneCall(litSpecularLanes, 0, 1, 2);
            for (unsigned c = 0; c < 4; ++c) {
                if (!(w.mask >> c & 1)) continue;
                if (c == 1) {   // keep(n . l, n . l > 0)
                    vmovups(reg::ymm11, ptr[frame_ + offsetof(Frame, args)]);
                    vxorps(t2_, t2_, t2_);
                    vcmpps(t1_, reg::ymm11, t2_, kGreater);
                    vandps(reg::ymm11, reg::ymm11, t1_);
                    put(d, c, reg::ymm11, masked);
                } else if (c == 2) {
                    vmovups(reg::ymm11, ptr[frame_ + offsetof(Frame, result)]);
                    put(d, c, reg::ymm11, masked);
                } else {
                    broadcast(reg::ymm11, offsetof(Frame, one));
                    put(d, c, reg::ymm11, masked);
                }
            }
            break;
        case Kernel::Matrix: {
            // Rows are consecutive constants, swizzled and modified like any source.
            const Source& m = ins.src[1];
            const Ymm element = reg::ymm4, product = reg::ymm5;
            for (unsigned column = 0; column < w.columns; ++column) {
                if (!(w.mask >> column & 1)) continue;
                const unsigned slot = uniformSlot(File::Const, m.index + column);
                for (unsigned c = 0; c < w.rows; ++c) {
                    vbroadcastss(element, dword[uniformBase_ + slot * 16 + m.swizzle[c] * 4]);
                    modify(element, m.modifier);
                    if (c == 0) {
                        mul(result_, a(0), element, true);
                    } else {
                        mul(product, a(c), element, true);
                        vaddps(result_, result_, product);
                    }
                }
                put(d, column, result_, masked);
            }
            break;
        }
        case Kernel::Generic: case Kernel::Texture: case Kernel::AddMulAdd: case Kernel::Skip: break;
        }
    }

    const Code& code_;
    std::vector<UniformRead>& uniforms_;
    bool hoisted_ = false;   // the current loop's constant sources are loaded before it
};

std::unique_ptr<CompiledProgram> compileRuns(const Code& code) {
    auto impl = std::make_unique<CompiledProgram::Impl>();
    std::vector<UniformRead> uniforms;
    auto generator = std::make_unique<RunCompiler>(code, uniforms);
    std::vector<std::pair<uint32_t, size_t>> starts;
    const uint32_t count = static_cast<uint32_t>(code.steps.size());
    for (uint32_t pc = 0; pc < count;) {
        if (!compilable(code, pc)) {
            ++pc;
            continue;
        }
        uint32_t end = pc;
        while (end < count && compilable(code, end)) ++end;
        starts.emplace_back(pc, generator->run(pc, end));
        pc = end;
    }
    if (starts.empty()) return nullptr;
    generator->ready(Xbyak::CodeArray::PROTECT_RE);
    std::vector<Entry> entries(count, nullptr);
    // Entries are the addresses of the runs in the now read-and-execute code; nothing
    // writes through them, so they go from the code's address to a function pointer.
    const auto base = reinterpret_cast<std::uintptr_t>(generator->getCode());
    for (const auto& [pc, offset] : starts) entries[pc] = reinterpret_cast<Entry>(base + offset);
    impl->bytes = generator->getSize();
    impl->generator = std::move(generator);
    return std::make_unique<CompiledProgram>(std::move(impl), std::move(entries), std::move(uniforms));
}

}  // namespace

std::unique_ptr<CompiledProgram> compile(const Code& code) {
    if (!supported()) return nullptr;
    try {
        return compileRuns(code);
    } catch (const std::exception& e) {
        logFailure(Area::D3d9Shader, Reason::Unsupported,
                   std::string("native code for a shader refused, the interpreter runs it: ") + e.what());
        return nullptr;
    }
}

#else

std::unique_ptr<CompiledProgram> compile(const Code&) { return nullptr; }

#endif

}  // namespace glow::d3d9::shader::native
