// Flow control inside a run: rep loops with a def'd count and their breaks, and
// if_<comparison> / else / endif. The code counts a loop's passes and keeps the lanes
// executing in frame.active, as the interpreter's frames and masks would; the VM expands
// the lanes' rows again when they change (frame.setLanes). Once a lane is out every write
// merges; while every lane runs the code has a form without merges.
#if GLOW_NATIVE_CODE
#include "d3d9/shader/native/run_emitter.h"

#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/runner.h"   // kMaxLoopCount

#include <algorithm>

namespace glow::d3d9::shader::native {

namespace reg = Xbyak::util;

namespace {
constexpr int kChunkBytes = kWidth * sizeof(float);
constexpr int kRowBytes = kLanes * sizeof(float);

// vcmpps predicates for the comparisons of breakc, as the interpreter's vector compares.
uint8_t predicate(unsigned comparison) {
    switch (comparison) {
    case CmpGt: return 14;   // greater, ordered
    case CmpEq: return 0;    // equal, ordered
    case CmpGe: return 13;   // greater or equal, ordered
    case CmpLt: return 1;    // less, ordered
    case CmpNe: return 4;    // not equal, unordered
    case CmpLe: return 2;    // less or equal, ordered
    default: return 11;      // false
    }
}
}  // namespace

int RunEmitter::storageSlot() {
    Slot s{};
    s.storage = true;
    slots_.push_back(s);
    return int(slots_.size() - 1);
}

// frame.active = active, and the rows that follow from it.
void RunEmitter::setLanes(const Xbyak::Reg64& active) {
    if (active.getIdx() != reg::rsi.getIdx()) mov(reg::rsi, active);
    mov(reg::rdi, ptr[frame_ + offsetof(Frame, runner)]);
    vzeroupper();
    call(ptr[frame_ + offsetof(Frame, setLanes)]);
}

// The executing lanes where src0.x <op> src1.x (after swizzle and modifier), into r10.
void RunEmitter::compareLanes(const Instruction& ins) {
    Xbyak::Label chunks;
    xor_(reg::r10d, reg::r10d);
    xor_(reg::ebp, reg::ebp);
    vxorps(zero_, zero_, zero_);
    L(chunks);
    const Xbyak::Ymm side[2] = {t0_, t1_};
    for (unsigned n = 0; n < 2; ++n) {
        const Source& s = ins.src[n];
        if (s.file == File::Const || s.file == File::Immediate) {
            vmovaps(side[n], constant(uniformSlot(s.file, s.index), s.swizzle[0], s.modifier).at);
            continue;
        }
        vmovups(side[n], home({s.file, s.index, s.swizzle[0]}, 0));
        if (s.modifier == ModAbs || s.modifier == ModAbsNeg) vandps(side[n], side[n], fixed(kAbsMask).at);
        if (s.modifier == ModNeg || s.modifier == ModAbsNeg) vsubps(side[n], zero_, side[n]);   // 0 - x
    }
    vcmpps(t0_, t0_, t1_, predicate(ins.control));
    vmovmskps(reg::eax, t0_);
    mov(reg::ecx, reg::ebp);
    shr(reg::ecx, 2);   // the chunk's first lane
    shl(reg::rax, reg::cl);
    or_(reg::r10, reg::rax);
    add(chunk_, kChunkBytes);
    cmp(chunk_, kRowBytes);
    jne(chunks, T_NEAR);
    and_(reg::r10, ptr[frame_ + offsetof(Frame, active)]);
}

// frame.active = rsi where that changes it.
void RunEmitter::lanesTo() {
    Xbyak::Label same;
    cmp(reg::rsi, ptr[frame_ + offsetof(Frame, active)]);
    je(same, T_NEAR);
    setLanes(reg::rsi);
    L(same);
}

// The if at pc to its endif. Outside a merging form, a side every lane takes runs without
// merges; otherwise each side runs for its lanes, skipped when it has none.
uint32_t RunEmitter::branch(uint32_t pc, uint32_t endif, Xbyak::Label& exit) {
    const Instruction& ins = code_.instructions[pc];
    const uint32_t elseAt = code_.instructions[ins.target].opcode == OpElse ? ins.target : endif;
    const bool outside = masked_;
    const int saved = storageSlot(), taken = storageSlot();
    Xbyak::Label elseSide, restore, done;
    mov(reg::rax, ptr[frame_ + offsetof(Frame, active)]);
    mov(ptr[reg::rsp + saved * 32], reg::rax);
    compareLanes(ins);
    mov(ptr[reg::rsp + taken * 32], reg::r10);
    if (!outside) {   // every lane executing
        Xbyak::Label notAll, partial;
        cmp(reg::r10, -1);
        jne(notAll, T_NEAR);
        body(pc + 1, elseAt, exit);
        jmp(done, T_NEAR);
        L(notAll);
        test(reg::r10, reg::r10);
        jnz(partial, T_NEAR);
        if (elseAt < endif) body(elseAt + 1, endif, exit);
        jmp(done, T_NEAR);
        L(partial);
    }
    masked_ = true;
    test(reg::r10, reg::r10);
    jz(elseSide, T_NEAR);
    mov(reg::rsi, reg::r10);
    lanesTo();
    body(pc + 1, elseAt, exit);
    L(elseSide);
    if (elseAt < endif) {
        mov(reg::rsi, ptr[reg::rsp + taken * 32]);
        not_(reg::rsi);
        and_(reg::rsi, ptr[reg::rsp + saved * 32]);
        jz(restore, T_NEAR);
        lanesTo();
        body(elseAt + 1, endif, exit);
    }
    L(restore);
    mov(reg::rsi, ptr[reg::rsp + saved * 32]);
    lanesTo();
    L(done);
    masked_ = outside;
    return endif;
}

// The loop at pc to its endrep, whose index it returns. Outside a merging form the body
// comes twice: without merges while every lane runs, with them from the first pass (or
// the first break) that leaves a lane out; lanes only come back after the loop.
uint32_t RunEmitter::loop(uint32_t pc, Xbyak::Label& exit) {
    const Instruction& ins = code_.instructions[pc];
    const uint32_t last = ins.target;
    const bool outside = masked_;
    auto owned = std::make_unique<Loop>();
    Loop& loop = *owned;
    loops_.push_back(std::move(owned));
    loop.count = storageSlot();
    loop.savedLanes = storageSlot();
    const int def = code_.intDef[ins.src[0].index];
    const int count = std::clamp(code_.intImmediates[def][ins.src[0].swizzle[0]], 0, kMaxLoopCount);
    mov(reg::rax, ptr[frame_ + offsetof(Frame, active)]);
    mov(ptr[reg::rsp + loop.savedLanes * 32], reg::rax);
    if (count == 0) jmp(loop.exit, T_NEAR);
    mov(qword[reg::rsp + loop.count * 32], count);
    // One pass of the body in either form, and the next pass from `top` while the count lasts.
    auto pass = [&](bool whole, Xbyak::Label& top) {
        loop.whole = whole;
        loop.nextBreak = 0;
        masked_ = !whole;
        body(pc + 1, last, exit);
        dec(qword[reg::rsp + loop.count * 32]);
        jnz(top, T_NEAR);
    };
    if (!outside) {
        L(loop.top);
        cmp(qword[frame_ + offsetof(Frame, active)], -1);   // every lane
        jne(loop.mergingTop, T_NEAR);
        pass(true, loop.top);
        jmp(loop.exit, T_NEAR);
    }
    L(loop.mergingTop);
    pass(false, loop.mergingTop);
    L(loop.exit);   // the lanes it started with
    if (loop.breaks) {
        mov(reg::rsi, ptr[reg::rsp + loop.savedLanes * 32]);
        lanesTo();
    }
    masked_ = outside;
    loops_.pop_back();
    return last;
}

// break takes every lane executing out of the loop; breakc those where its comparison
// holds. When no lane is left the loop ends.
void RunEmitter::loopBreak(const Instruction& ins) {
    Loop& loop = *loops_.back();
    loop.breaks = true;
    if (ins.opcode == OpBreak) {
        jmp(loop.exit, T_NEAR);
        return;
    }
    Xbyak::Label none;
    compareLanes(ins);
    jz(none, T_NEAR);
    mov(reg::rsi, reg::r10);
    not_(reg::rsi);
    and_(reg::rsi, ptr[frame_ + offsetof(Frame, active)]);
    setLanes(reg::rsi);
    cmp(qword[frame_ + offsetof(Frame, active)], 0);
    je(loop.exit, T_NEAR);
    // The form without merges goes on in the other from here.
    const size_t k = loop.nextBreak++;
    if (k == loop.afterBreak.size()) loop.afterBreak.push_back(std::make_unique<Xbyak::Label>());
    if (loop.whole) jmp(*loop.afterBreak[k], T_NEAR);
    L(none);
    if (!loop.whole) L(*loop.afterBreak[k]);
}

}  // namespace glow::d3d9::shader::native
#endif
