// Compiles a program's straight runs to x86-64 code. Each run becomes one function; texture
// reads go back to the interpreter, which calls the sampler for the whole batch, and cut the
// run into segments. A segment is one loop over the batch's chunks with all its instructions
// inside, values kept in vector registers between them (run_emitter.h). Every operation is
// the one the interpreter's straight path does for the same value (lane_packs.h), in the
// same order.
#include "d3d9/shader/native/native.h"

#include "log/log.h"
#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/vm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#if GLOW_NATIVE_CODE
#include "d3d9/shader/native/run_emitter.h"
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

namespace reg = Xbyak::util;

// Instructions per segment at most (measured: longer ones wait on their own results).
constexpr size_t kSegmentLength = 6;

// Instructions the interpreter runs in full that the code takes too, with plain operands
// and no predicate. They write only the executing lanes, as the interpreter's full writes do.
bool fullInterpreterForm(const Code& code, const Instruction& ins) {
    if (movaForm(ins)) return true;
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

// Whether instruction q of a rep's body can be compiled with the loop, given what is
// compiled already (inner loops included).
bool fitsInLoop(const Code& code, const std::vector<bool>& ok, uint32_t q) {
    const Instruction& ins = code.instructions[q];
    if (code.steps[q].kernel == Kernel::Texture) return false;   // the sampler runs over the whole batch
    if (ok[q]) return true;
    if (ins.predicated) return false;
    if (ins.opcode == OpBreak) return true;
    return ins.opcode == OpBreakc && plainSource(ins.src[0]) && plainSource(ins.src[1]);
}

// The endif of if_<comparison> at pc with plain sources, or 0.
uint32_t endIf(const Code& code, uint32_t pc) {
    const Instruction& ins = code.instructions[pc];
    const uint32_t count = static_cast<uint32_t>(code.instructions.size());
    if (ins.opcode != OpIfc || ins.predicated || !plainSource(ins.src[0]) || !plainSource(ins.src[1])) return 0;
    uint32_t end = ins.target;
    if (end <= pc || end >= count) return 0;
    if (code.instructions[end].opcode == OpElse) {
        const uint32_t elseAt = end;
        end = code.instructions[elseAt].target;
        if (end <= elseAt || end >= count) return 0;
    }
    return code.instructions[end].opcode == OpEndIf ? end : 0;
}

// The instructions compiled: straight ones, if_<comparison> blocks whose branches are all
// compiled, and rep loops with a def'd count whose body is all compiled (with break and
// breakc directly inside), innermost first.
std::vector<bool> compiledInstructions(const Code& code) {
    const uint32_t count = static_cast<uint32_t>(code.steps.size());
    std::vector<bool> ok(count);
    for (uint32_t pc = 0; pc < count; ++pc) ok[pc] = compilable(code, pc);
    for (uint32_t pc = count; pc-- > 0;) {
        if (const uint32_t end = endIf(code, pc)) {
            bool fits = true;
            for (uint32_t q = pc + 1; q < end && fits; ++q)
                fits = ok[q] || q == code.instructions[pc].target;   // the else
            if (fits)
                for (uint32_t q = pc; q <= end; ++q) ok[q] = true;
            continue;
        }
        const Instruction& rep = code.instructions[pc];
        if (rep.opcode != OpRep || rep.predicated || rep.src[0].file != File::ConstInt || rep.src[0].index >= 16 ||
            code.intDef[rep.src[0].index] < 0)
            continue;
        const uint32_t end = rep.target;
        if (end >= count || end <= pc || code.instructions[end].opcode != OpEndRep) continue;
        bool fits = true;
        for (uint32_t q = pc + 1; q < end && fits; ++q) fits = fitsInLoop(code, ok, q);
        if (!fits) continue;
        for (uint32_t q = pc; q <= end; ++q) ok[q] = true;
    }
    return ok;
}

}  // namespace

size_t RunEmitter::run(uint32_t pc, uint32_t end) {
    const size_t start = getSize();
    slots_.assign(kFixedSlots, Slot{});
    Xbyak::Label masked, exit, prologue, ready;
    for (const Xbyak::Reg64& r : {reg::rbx, reg::rbp, reg::r12, reg::r13, reg::r14, reg::r15}) push(r);
    mov(frame_, reg::rdi);
    mov(temps_, ptr[frame_ + offsetof(Frame, temps)]);
    mov(inputs_, ptr[frame_ + offsetof(Frame, inputs)]);
    mov(outputs_, ptr[frame_ + offsetof(Frame, outputs)]);
    // The broadcast constants live below a 32-byte aligned stack (which calls need aligned too).
    mov(stack_, reg::rsp);
    and_(reg::rsp, -32);
    jmp(prologue, T_NEAR);   // emitted last, once the run's constants are known
    L(ready);
    test(reg::esi, reg::esi);
    jnz(masked, T_NEAR);
    masked_ = false;
    body(pc, end, exit);
    mov(reg::eax, end);
    jmp(exit, T_NEAR);
    L(masked);
    masked_ = true;
    body(pc, end, exit);
    mov(reg::eax, end);
    L(exit);
    vzeroupper();
    mov(reg::rsp, stack_);
    for (const Xbyak::Reg64& r : {reg::r15, reg::r14, reg::r13, reg::r12, reg::rbp, reg::rbx}) pop(r);
    ret();
    L(prologue);
    constantsPrologue();
    jmp(ready, T_NEAR);
    return start;
}

// Every constant component the run reads, broadcast and modified as the interpreter would.
void RunEmitter::constantsPrologue() {
    sub(reg::rsp, int(slots_.size() * 32));
    mov(reg::rax, ptr[frame_ + offsetof(Frame, uniforms)]);
    const size_t fixedFields[kFixedSlots] = {offsetof(Frame, one), offsetof(Frame, half), offsetof(Frame, infinity),
                                             offsetof(Frame, absMask)};
    for (size_t k = 0; k < slots_.size(); ++k) {
        if (slots_[k].storage) continue;
        if (k < kFixedSlots) {
            vbroadcastss(t0_, dword[frame_ + fixedFields[k]]);
        } else if (slots_[k].maskOf >= 0) {
            vxorps(t1_, t1_, t1_);
            vcmpps(t0_, t1_, yword[reg::rsp + slots_[k].maskOf * 32], 4);   // not equal
        } else {
            const Slot& s = slots_[k];
            vbroadcastss(t0_, dword[reg::rax + s.uniform * 16 + s.component * 4]);
            if (s.modifier == ModAbs || s.modifier == ModAbsNeg) vandps(t0_, t0_, yword[reg::rsp + kAbsMask * 32]);
            if (s.modifier == ModNeg || s.modifier == ModAbsNeg) {   // 0 - x, as the interpreter negates
                vxorps(t1_, t1_, t1_);
                vsubps(t0_, t1_, t0_);
            }
        }
        vmovaps(yword[reg::rsp + k * 32], t0_);
    }
}

// Instructions that call a library routine per chunk: they get a segment of their own, so
// the calls of the batch follow each other and no other value waits in memory over them.
static bool callsLibrary(const Instruction& ins, const Step& st) {
    switch (st.kernel) {
    case Kernel::Exp: case Kernel::Log: case Kernel::Pow: return true;
    case Kernel::Lit: return (st.mask & 4) != 0;
    case Kernel::Generic: return ins.opcode == OpSinCos;
    default: return false;
    }
}

// The run's instructions in segments: cut at the texture reads and around library calls,
// and after a few instructions, where a value's chain of dependent operations over one
// chunk would otherwise be longer than what the processor overlaps with the next chunk's.
void RunEmitter::body(uint32_t pc, uint32_t end, Xbyak::Label& exit) {
    std::vector<Work> works;
    for (; pc < end; ++pc) {
        const Step& st = code_.steps[pc];
        const Instruction* ins = &code_.instructions[pc];
        if (st.kernel == Kernel::Generic &&
            (ins->opcode == OpRep || ins->opcode == OpIfc || ins->opcode == OpBreak || ins->opcode == OpBreakc)) {
            segment(works, pc);
            works.clear();
            if (ins->opcode == OpRep) pc = loop(pc, exit);   // to its endrep
            else if (ins->opcode == OpIfc) pc = branch(pc, endIf(code_, pc), exit);   // to its endif
            else loopBreak(*ins);
            continue;
        }
        const bool call = callsLibrary(*ins, st);
        if (st.kernel != Kernel::Skip && (works.size() >= kSegmentLength || call || st.kernel == Kernel::Texture)) {
            segment(works, pc);
            works.clear();
        }
        switch (st.kernel) {
        case Kernel::Skip: break;
        case Kernel::Texture:
            interpreterStep(pc, exit);
            break;
        case Kernel::AddMulAdd: {
            // The three instructions it stands for, each as its own kernel: the same bits.
            const unsigned m = st.mask;
            for (unsigned k = 0; k < 3; ++k)
                works.push_back({&ins[k], k == 1 ? Kernel::Mul : Kernel::Add, m, 2, {m, m, 0}, 0, 0});
            break;
        }
        case Kernel::Generic: {
            Work w{ins, Kernel::Generic, 0, 0, {}, 0, 0};
            if (ins->opcode == OpSinCos) w = {ins, Kernel::Generic, ins->dst.mask & 0x3u, 1, {0x1, 0, 0}, 0, 0};
            else if (ins->opcode != OpTexKill) w = {ins, Kernel::Generic, ins->dst.mask & 0xFu, 1, {ins->dst.mask & 0xFu, 0, 0}, 0, 0};
            works.push_back(w);
            break;
        }
        default:
            works.push_back({ins, st.kernel, st.mask, st.kernel == Kernel::Matrix ? 1u : st.sources,
                             {st.needed[0], st.needed[1], st.needed[2]}, st.rows, st.columns});
        }
        if (call) {
            segment(works, pc + 1);
            works.clear();
        }
    }
    segment(works, end);
}

// One loop over the chunks with the segment's instructions inside.
void RunEmitter::segment(const std::vector<Work>& works, uint32_t end) {
    if (works.empty()) return;
    SegmentUses uses(tempsReadAfter(code_, end), masked_);
    for (int i = 0; i < int(works.size()); ++i) {
        const Work& w = works[i];
        const Instruction& ins = *w.ins;
        if (w.kernel == Kernel::Generic && ins.opcode == OpTexKill)
            for (unsigned c = 0; c < 4; ++c)
                if (ins.dst.mask >> c & 1) uses.read(i, {ins.dst.file, ins.dst.index, uint8_t(c)});
        for (unsigned n = 0; n < w.sources; ++n) {
            const Source& s = ins.src[n];
            if (s.file != File::Temp && s.file != File::Input && s.file != File::Output) continue;
            for (unsigned c = 0; c < 4; ++c)
                if (w.needed[n] >> c & 1) uses.read(i, {s.file, s.index, s.swizzle[c]});
        }
        for (unsigned c = 0; c < 4; ++c)   // a0 lives in the frame, not in vector registers
            if (w.mask >> c & 1 && ins.dst.file != File::Addr) uses.write(i, {ins.dst.file, ins.dst.index, uint8_t(c)});
    }
    // ymm0-12 shared between the interleaved chunks.
    std::vector<ValueRegisters> chunks;
    const int share = 13 / int(interleave_);
    for (unsigned h = 0; h < interleave_; ++h)
        chunks.emplace_back(*this, uses, [this, h](const ValueName& v) { return home(v, h); }, int(h) * share,
                            h + 1 == interleave_ ? 13 - int(h) * share : share);
    chunkValues_ = &chunks;
    Xbyak::Label top;
    xor_(reg::ebp, reg::ebp);
    vxorps(zero_, zero_, zero_);
    L(top);
    for (int i = 0; i < int(works.size()); ++i) {
        const Work& w = works[i];
        deferred_ = false;
        for (unsigned n = 0; n < w.sources; ++n)
            deferred_ |= w.ins->src[n].file == w.ins->dst.file && w.ins->src[n].index == w.ins->dst.index;
        for (half_ = 0; half_ < interleave_; ++half_) {
            values_ = &chunks[half_];
            values_->at(i);
            kernel(w);
            finishInstruction();
        }
    }
    for (half_ = 0; half_ < interleave_; ++half_) chunks[half_].endSegment();
    half_ = 0;
    add(chunk_, interleave_ * kWidth * sizeof(float));
    cmp(chunk_, kLanes * sizeof(float));
    jne(top, T_NEAR);
    values_ = nullptr;
    chunkValues_ = nullptr;
}

// The interpreter runs instruction pc (a texture read) over the whole batch.
void RunEmitter::interpreterStep(uint32_t pc, Xbyak::Label& exit) {
    Xbyak::Label ok;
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

namespace {

std::unique_ptr<CompiledProgram> compileRuns(const Code& code, unsigned interleave) {
    auto impl = std::make_unique<CompiledProgram::Impl>();
    std::vector<UniformRead> uniforms;
    auto generator = std::make_unique<RunEmitter>(code, uniforms, interleave);
    std::vector<std::pair<uint32_t, size_t>> starts;
    const uint32_t count = static_cast<uint32_t>(code.steps.size());
    const std::vector<bool> ok = compiledInstructions(code);
    for (uint32_t pc = 0; pc < count;) {
        // A run never starts or ends inside a block it compiles.
        const unsigned op = code.instructions[pc].opcode;
        if (!ok[pc] || op == OpEndRep || op == OpBreak || op == OpBreakc || op == OpElse || op == OpEndIf) {
            ++pc;
            continue;
        }
        uint32_t end = pc;
        while (end < count && ok[end]) {
            if (code.instructions[end].opcode == OpRep) end = code.instructions[end].target;
            else if (code.instructions[end].opcode == OpIfc) end = endIf(code, end);
            ++end;
        }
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
        // The emitters see this copy only while they emit.
        const Code planned = withRelativeReads(code);
        // Two chunks at once where every instruction fits in half the registers.
        try {
            return compileRuns(planned, 2);
        } catch (const RegisterPressure&) {
            return compileRuns(planned, 1);
        }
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
