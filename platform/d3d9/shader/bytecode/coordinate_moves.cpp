#include "d3d9/shader/bytecode/coordinate_moves.h"

#include "d3d9/shader/tokens.h"

namespace glow::d3d9::shader {
namespace {

// mov rT.<component>, X.<any> with a plain source other than rT itself.
bool plainMove(const Instruction& ins, const Destination& into, uint8_t component) {
    const Source& s = ins.src[0];
    return ins.opcode == OpMov && !ins.predicated && !ins.dst.saturate && !ins.dst.relative &&
           ins.dst.file == into.file && ins.dst.index == into.index && ins.dst.mask == component &&
           !s.relative && s.modifier == ModNone && (s.file == File::Temp || s.file == File::Input) &&
           !(s.file == into.file && s.index == into.index);
}

// texld rT, rT, s# of a 2D sampler: reads x and y of rT, then writes all of rT.
bool overwritingRead(const Instruction& ins, const ProgramInfo& info) {
    const Source& coord = ins.src[0];
    const unsigned unit = ins.src[1].index;
    return ins.opcode == OpTex && ins.control == 0 && !ins.predicated && !ins.dst.saturate && !ins.dst.relative &&
           ins.dst.file == File::Temp && ins.dst.mask == 0xF && coord.file == ins.dst.file &&
           coord.index == ins.dst.index && !coord.relative && coord.modifier == ModNone && identitySwizzle(coord) &&
           unit < info.samplers.size() && info.samplers[unit] == SamplerType::Texture2D;
}

}  // namespace

void foldCoordinateMoves(Code& code, const ProgramInfo& info) {
    if (code.stage != Stage::Pixel) return;
    auto& ins = code.instructions;
    for (size_t i = 0; i + 2 < ins.size(); ++i) {
        Instruction& read = ins[i + 2];
        if (!overwritingRead(read, info) || !plainMove(ins[i], read.dst, 0x1) || !plainMove(ins[i + 1], read.dst, 0x2))
            continue;
        const Source& x = ins[i].src[0];
        const Source& y = ins[i + 1].src[0];
        if (x.file != y.file || x.index != y.index) continue;
        Source coord = x;
        coord.swizzle[0] = x.swizzle[0];
        coord.swizzle[1] = y.swizzle[1];
        coord.swizzle[2] = coord.swizzle[3] = y.swizzle[1];   // not read by a 2D sampler
        read.src[0] = coord;
        // Nothing jumps between the three: a jump lands on flow control or just after it.
        ins[i] = Instruction{};
        ins[i + 1] = Instruction{};
        i += 2;
    }
}

}  // namespace glow::d3d9::shader
