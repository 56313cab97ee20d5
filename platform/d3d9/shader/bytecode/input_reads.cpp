#include "d3d9/shader/bytecode/input_reads.h"

#include "d3d9/shader/tokens.h"

#include <array>

namespace glow::d3d9::shader {
namespace {

constexpr unsigned kSlots = 32;
using SlotMasks = std::array<uint8_t, kSlots>;

uint8_t swizzled(const Source& s, unsigned components) {
    uint8_t mask = 0;
    for (unsigned c = 0; c < 4; ++c)
        if (components >> c & 1) mask |= uint8_t(1u << s.swizzle[c]);
    return mask;
}

// Operations whose result component c reads component c of every (swizzled) source.
bool componentWise(unsigned opcode) {
    switch (opcode) {
    case OpMov: case OpAdd: case OpSub: case OpMad: case OpMul: case OpMin: case OpMax:
    case OpSlt: case OpSge: case OpLrp: case OpFrc: case OpAbs: case OpCmp: case OpCnd:
    case OpDsx: case OpDsy: case OpSgn: case OpMova: case OpSetp:
        return true;
    default:
        return false;
    }
}

// The coordinate components a texture read takes: x and y of a 2D sampler, x, y and z of a
// cube or volume; w as well when it divides, biases or picks the level.
uint8_t coordinateReads(const Instruction& ins, const ProgramInfo& info) {
    const unsigned unit = ins.src[1].index;
    const bool plain2D = unit < info.samplers.size() && info.samplers[unit] == SamplerType::Texture2D;
    unsigned components = plain2D ? 0x3 : 0x7;
    if (ins.opcode == OpTexLdl || (ins.opcode == OpTex && ins.control != 0)) components = 0xF;
    return swizzled(ins.src[0], components);
}

// Components of the register named by source `i` that the instruction reads.
uint8_t sourceReads(const Instruction& ins, unsigned i, const ProgramInfo& info) {
    if ((ins.opcode == OpTex || ins.opcode == OpTexLdl || ins.opcode == OpTexLdd) && i == 0)
        return coordinateReads(ins, info);
    if (componentWise(ins.opcode)) return swizzled(ins.src[i], ins.dst.mask);
    if (ins.opcode == OpDp3 || ins.opcode == OpNrm || ins.opcode == OpCrs) return swizzled(ins.src[i], 0x7);
    return swizzled(ins.src[i], 0xF);
}

unsigned matrixRows(unsigned opcode) {
    switch (opcode) {
    case OpM4x4: case OpM3x4: return 4;
    case OpM4x3: case OpM3x3: return 3;
    case OpM3x2: return 2;
    default: return 1;
    }
}

// Marks what one instruction reads from inputs; false when it indexes them (any input may
// then be read).
bool markInstruction(const Instruction& ins, const ProgramInfo& info, SlotMasks& reads) {
    if (ins.opcode == OpTexKill && ins.dst.file == File::Input && ins.dst.index < kSlots) reads[ins.dst.index] = 0xF;
    for (unsigned i = 0; i < ins.sourceCount && i < 4; ++i) {
        const Source& s = ins.src[i];
        if (s.file != File::Input) continue;
        if (s.relative) return false;
        const uint8_t mask = sourceReads(ins, i, info);
        const unsigned rows = i == 1 ? matrixRows(ins.opcode) : 1;
        for (unsigned r = 0; r < rows && s.index + r < kSlots; ++r)
            reads[s.index + r] |= rows > 1 ? uint8_t(0xF) : mask;
    }
    return true;
}

}  // namespace

void markInputReads(const Code& code, ProgramInfo& info) {
    SlotMasks reads{};
    // Before 2.0 texture registers are read by the texture operations themselves.
    bool everything = code.major < 2;
    for (const Instruction& ins : code.instructions)
        if (!everything && !markInstruction(ins, info, reads)) everything = true;
    for (InputDecl& in : info.inputs)
        in.readMask = everything ? uint8_t(0xF) : in.slot < kSlots ? reads[in.slot] : uint8_t(0xF);
}

}  // namespace glow::d3d9::shader
