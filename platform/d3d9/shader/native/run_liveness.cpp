#include "d3d9/shader/native/run_liveness.h"

#include "d3d9/shader/tokens.h"
#include "d3d9/shader/vm/code.h"

namespace glow::d3d9::shader::native {
namespace {

bool flowControl(unsigned opcode) {
    switch (opcode) {
    case OpIf: case OpIfc: case OpElse: case OpEndIf: case OpLoop: case OpEndLoop: case OpRep: case OpEndRep:
    case OpBreak: case OpBreakc: case OpBreakp: case OpCall: case OpCallNz: case OpRet: case OpLabel:
        return true;
    default: return false;
    }
}

bool jumpsBack(unsigned opcode) {
    return opcode == OpLoop || opcode == OpRep || opcode == OpCall || opcode == OpCallNz;
}

// Instructions the straight path plans write exactly their mask's components in every lane
// executing, so a later read sees only their value.
bool plainWrite(const Code& code, uint32_t pc) {
    const Kernel k = code.steps[pc].kernel;
    return k != Kernel::Generic && k != Kernel::Texture && code.instructions[pc].dst.file == File::Temp &&
           code.instructions[pc].dst.index < 32;
}

// Every temporary component the instruction may read: its sources whole, and its
// destination unless it is a plain write (texkill reads its operand there, partial writes
// keep the rest).
void addReads(const Code& code, uint32_t pc, const TempComponents& overwritten, TempComponents& read) {
    const Instruction& ins = code.instructions[pc];
    auto mark = [&](unsigned index) {
        if (index < read.size()) read[index] |= uint8_t(0xF & ~overwritten[index]);
    };
    for (unsigned n = 0; n < ins.sourceCount && n < 4; ++n)
        if (ins.src[n].file == File::Temp) mark(ins.src[n].index);
    if (ins.predicated && ins.predicate.file == File::Temp) mark(ins.predicate.index);
    if (ins.dst.file == File::Temp && !plainWrite(code, pc)) mark(ins.dst.index);
}

}  // namespace

TempComponents tempsReadAfter(const Code& code, uint32_t end) {
    TempComponents read{}, overwritten{};
    const uint32_t count = static_cast<uint32_t>(code.instructions.size());
    uint32_t pc = end;
    for (; pc < count && !flowControl(code.instructions[pc].opcode); ++pc) {
        addReads(code, pc, overwritten, read);
        if (plainWrite(code, pc)) overwritten[code.instructions[pc].dst.index] |= code.instructions[pc].dst.mask & 0xF;
    }
    if (pc == count) return read;
    bool backwards = false;
    for (const Instruction& ins : code.instructions) backwards |= jumpsBack(ins.opcode);
    for (uint32_t q = backwards ? 0 : pc; q < count; ++q) addReads(code, q, overwritten, read);
    return read;
}

}  // namespace glow::d3d9::shader::native
