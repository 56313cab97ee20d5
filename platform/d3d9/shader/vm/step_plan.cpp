// Decides once per program which instructions the straight path runs (see step.h). Anything
// it does not recognise stays Generic, so the full interpreter remains the reference.
#include "d3d9/shader/vm/step.h"

#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/code.h"

namespace glow::d3d9::shader {
namespace {

struct Shape {
    Kernel kernel = Kernel::Generic;
    uint8_t sources = 0;
    uint8_t rows = 0, columns = 0;
};

Shape shapeOf(unsigned opcode) {
    switch (opcode) {
    case OpMov: return {Kernel::Mov, 1};
    case OpAbs: return {Kernel::Abs, 1};
    case OpSgn: return {Kernel::Sgn, 1};
    case OpFrc: return {Kernel::Frc, 1};
    case OpRcp: return {Kernel::Rcp, 1};
    case OpRsq: return {Kernel::Rsq, 1};
    case OpExp: return {Kernel::Exp, 1};
    case OpLog: return {Kernel::Log, 1};
    case OpNrm: return {Kernel::Nrm, 1};
    case OpLit: return {Kernel::Lit, 1};
    case OpAdd: return {Kernel::Add, 2};
    case OpSub: return {Kernel::Sub, 2};
    case OpMul: return {Kernel::Mul, 2};
    case OpMin: return {Kernel::Min, 2};
    case OpMax: return {Kernel::Max, 2};
    case OpSlt: return {Kernel::Slt, 2};
    case OpSge: return {Kernel::Sge, 2};
    case OpDp3: return {Kernel::Dp3, 2};
    case OpDp4: return {Kernel::Dp4, 2};
    case OpPow: return {Kernel::Pow, 2};
    case OpMad: return {Kernel::Mad, 3};
    case OpLrp: return {Kernel::Lrp, 3};
    case OpCmp: return {Kernel::Cmp, 3};
    case OpCnd: return {Kernel::Cnd, 3};
    case OpDp2Add: return {Kernel::Dp2Add, 3};
    case OpM4x4: return {Kernel::Matrix, 2, 4, 4};
    case OpM4x3: return {Kernel::Matrix, 2, 4, 3};
    case OpM3x4: return {Kernel::Matrix, 2, 3, 4};
    case OpM3x3: return {Kernel::Matrix, 2, 3, 3};
    case OpM3x2: return {Kernel::Matrix, 2, 3, 2};
    default: return {};
    }
}

}  // namespace

bool plainSource(const Source& s) {
    if (s.relative) return false;
    if (s.modifier != ModNone && s.modifier != ModNeg && s.modifier != ModAbs && s.modifier != ModAbsNeg)
        return false;
    switch (s.file) {
    case File::Temp: return s.index < 32;
    case File::Input: return s.index < kMaxInputSlots;
    case File::Output: return s.index < kMaxOutputSlots;   // a renamed temporary (final_move.h)
    case File::Const: case File::Immediate: return true;
    default: return false;
    }
}

bool plainDestination(const Code& code, const Destination& d) {
    if (d.relative) return false;
    if (d.file == File::Temp) return d.index < 32;
    if (d.file == File::Output) return d.index < 12u + (code.major < 3 ? 4u : 0u);
    return false;
}

namespace {

// Kernels that read every source component before writing any result component.
bool readsAllFirst(Kernel k) {
    switch (k) {
    case Kernel::Dp2Add: case Kernel::Dp3: case Kernel::Dp4: case Kernel::Rcp: case Kernel::Rsq:
    case Kernel::Exp: case Kernel::Log: case Kernel::Pow: case Kernel::Lit:
        return true;
    default: return false;
    }
}

// Whether writing one destination component could change what a later component of the
// source reads: the source is the destination register, read across written components.
bool disturbedByWrite(const Source& s, const Destination& d, unsigned mask, Kernel k) {
    if (s.file != d.file || s.index != d.index || readsAllFirst(k)) return false;
    if (k == Kernel::Matrix) return true;
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned later = 0; later < 4; ++later)
            if (later != c && (mask >> c & 1) && (mask >> later & 1) && s.swizzle[later] == c) return true;
    return false;
}

// Components of source n (after its swizzle) the kernel reads.
unsigned neededComponents(const Shape& shape, unsigned n, unsigned mask) {
    switch (shape.kernel) {
    case Kernel::Dp3: return 0x7;
    case Kernel::Dp4: return 0xF;
    case Kernel::Dp2Add: return n < 2 ? 0x3 : 0x1;
    case Kernel::Rcp: case Kernel::Rsq: case Kernel::Exp: case Kernel::Log: case Kernel::Pow: return 0x1;
    case Kernel::Nrm: return 0x7 | mask;
    case Kernel::Lit: return 0xB;   // n . l, n . h, power
    case Kernel::Matrix: return n == 0 ? (1u << shape.rows) - 1 : 0xF;
    default: return mask;
    }
}

// A constant read relative to a0, with a modifier the plain loops take.
bool relativeConstant(const Source& s) {
    return s.relative && s.relativeFile == File::Addr && s.file == File::Const &&
           (s.modifier == ModNone || s.modifier == ModNeg || s.modifier == ModAbs || s.modifier == ModAbsNeg);
}

Step plan(const Code& code, const Instruction& ins, bool relativeConstants = false) {
    const Shape shape = shapeOf(ins.opcode);
    Step step;
    if (ins.opcode == OpTex || ins.opcode == OpTexLdl || ins.opcode == OpTexLdd) {
        step.kernel = Kernel::Texture;
        return step;
    }
    if (shape.kernel == Kernel::Generic || ins.predicated || !plainDestination(code, ins.dst)) return step;
    if (ins.sourceCount < shape.sources) return step;
    for (unsigned n = 0; n < shape.sources; ++n)
        if (!plainSource(ins.src[n]) && !(relativeConstants && relativeConstant(ins.src[n]))) return step;
    // Matrix rows come from consecutive constant registers.
    if (shape.kernel == Kernel::Matrix && ins.src[1].file != File::Const) return step;
    const unsigned mask = shape.kernel == Kernel::Matrix ? ins.dst.mask & ((1u << shape.columns) - 1) : ins.dst.mask;
    if (mask == 0) return step;
    step.kernel = shape.kernel;
    step.mask = static_cast<uint8_t>(mask);
    step.rows = shape.rows;
    step.columns = shape.columns;
    step.sources = shape.sources;
    for (unsigned n = 0; n < shape.sources; ++n) {
        step.needed[n] = static_cast<uint8_t>(neededComponents(shape, n, mask));
        step.copySource[n] = disturbedByWrite(ins.src[n], ins.dst, mask, shape.kernel);
    }
    return step;
}

}  // namespace

Step planWithRelativeConstants(const Code& code, const Instruction& ins) { return plan(code, ins, true); }

namespace {

bool touches(const Instruction& ins, File file) {
    if (ins.dst.file == file) return true;
    if (file == File::Predicate && ins.predicated) return true;
    for (const Source& s : ins.src)
        if (s.file == file || (s.relative && s.relativeFile == file)) return true;
    return false;
}

bool sameRegister(const Source& s, const Destination& d) { return s.file == d.file && s.index == d.index; }

// A source a fused pass may read: unmodified, and a register only as it lies, so that
// component c of every result depends on component c of the registers alone.
bool fusableSource(const Source& s) {
    if (s.modifier != ModNone) return false;
    return s.file == File::Const || s.file == File::Immediate || identitySwizzle(s);
}

// Which source of a two-source instruction is register `t` (the other one is not), or -1.
int sourceIs(const Instruction& ins, const Destination& t) {
    const bool first = sameRegister(ins.src[0], t), second = sameRegister(ins.src[1], t);
    if (first == second) return -1;
    return first ? 0 : 1;
}

// add t, a, b; mul t, (c, t); add r, (r, t) with one write mask, nothing saturated, every
// source fusable, and r not t: computed component by component in one pass, each value in
// the same operations and order, it gives the same bits.
void fuseAddMulAdd(Code& code, size_t i) {
    const Instruction& add = code.instructions[i];
    const Instruction& mul = code.instructions[i + 1];
    const Instruction& sum = code.instructions[i + 2];
    Step* st = &code.steps[i];
    if (st[0].kernel != Kernel::Add || st[1].kernel != Kernel::Mul || st[2].kernel != Kernel::Add) return;
    if (st[0].mask != st[1].mask || st[1].mask != st[2].mask) return;
    if (add.dst.saturate || mul.dst.saturate || sum.dst.saturate) return;
    const Destination& t = add.dst;
    if (mul.dst.file != t.file || mul.dst.index != t.index || (sum.dst.file == t.file && sum.dst.index == t.index)) return;
    const int mulT = sourceIs(mul, t), sumT = sourceIs(sum, t);
    if (mulT < 0 || sumT < 0) return;
    for (const Source* s : {&add.src[0], &add.src[1], &mul.src[0], &mul.src[1], &sum.src[0], &sum.src[1]})
        if (!fusableSource(*s)) return;
    st[0].kernel = Kernel::AddMulAdd;
    st[0].rows = uint8_t(mulT);
    st[0].columns = uint8_t(sumT);
    st[1] = Step{};
    st[1].kernel = Kernel::Skip;
    st[2] = Step{};
    st[2].kernel = Kernel::Skip;
}

}  // namespace

void planSteps(Code& code) {
    code.steps.clear();
    code.steps.reserve(code.instructions.size());
    code.usesAddress = code.usesPredicate = false;
    for (const Instruction& ins : code.instructions) {
        code.steps.push_back(plan(code, ins));
        code.usesAddress |= touches(ins, File::Addr);
        code.usesPredicate |= touches(ins, File::Predicate);
    }
    for (size_t i = 0; i + 2 < code.steps.size(); ++i) {
        fuseAddMulAdd(code, i);
        if (code.steps[i].kernel == Kernel::AddMulAdd) i += 2;
    }
}

}  // namespace glow::d3d9::shader
