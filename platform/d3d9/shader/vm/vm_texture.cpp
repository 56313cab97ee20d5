// Texture reads through the sampler, screen-space derivatives from 2x2 quads, texkill.
#include "d3d9/shader/vm/runner.h"

#include "d3d9/shader/vm/lanes.h"

namespace glow::d3d9::shader {

// Quad neighbours: lanes 4k..4k+3 are TL, TR, BL, BR.
void Runner::gradients(const LaneVec& v, LaneVec& ddx, LaneVec& ddy) const {
    for (unsigned c = 0; c < 4; ++c) {
        const lanes::Lanes x = lanes::load(v.v[c]);
        lanes::store(ddx.v[c], lanes::quadDdx(x));
        lanes::store(ddy.v[c], lanes::quadDdy(x));
    }
}

void Runner::derivative(const Instruction& ins, bool alongX) {
    LaneVec& a = s_.scratch[0];
    LaneVec& dx = s_.scratch[1];
    LaneVec& dy = s_.scratch[2];
    read(ins.src[0], a);
    gradients(a, dx, dy);
    write(ins, alongX ? dx : dy);
}

// Where a texture read can leave its result in place: the destination register itself when
// the read fills it whole in every lane (all components, unswizzled, unsaturated, every lane
// executing, not the register the coordinates are read from); else null, and the result goes
// through the ordinary write.
inline LaneVec* Runner::directTarget(const Instruction& ins, const LaneVec* coord) {
    const Destination& d = ins.dst;
    if (!identitySwizzle(ins.src[1]) || ins.predicated || d.relative || d.saturate || d.mask != 0xF ||
        exec() != kAllLanes)
        return nullptr;
    LaneVec* target = nullptr;
    if (d.file == File::Temp && d.index < 32) target = &s_.temps[d.index];
    else if (d.file == File::Output && d.index < 12u + (code_.major < 3 ? 4u : 0u)) target = &batch_.outputs[d.index];
    return target == coord ? nullptr : target;
}

void Runner::texture(const Instruction& ins) {
    LaneVec& ddx = s_.scratch[1];
    LaneVec& ddy = s_.scratch[2];
    const bool project = ins.opcode == OpTex && ins.control == kTexProject;
    // Unswizzled registers are read where they lie; texldp divides, so it works on a copy.
    const LaneVec* coord = &s_.scratch[0];
    if (project) read(ins.src[0], s_.scratch[0]);
    else coord = &operand(ins.src[0], s_.scratch[0]);
    SampleRequest request;
    request.mask = exec();
    request.coord = coord;
    if (project) {
        LaneVec& c = s_.scratch[0];
        for (unsigned l = 0; l < kLanes; ++l) {
            const float w = c.v[3][l];
            for (unsigned k = 0; k < 3; ++k) c.v[k][l] /= w;
        }
    }
    const bool vertex = code_.stage == Stage::Vertex;
    const float* lod = coord->v[3];   // texldl's level, texldb's bias
    // The common read, a pixel program's tex or texldb, has its gradients from the quads.
    bool implicitGradients = !vertex && ins.opcode == OpTex;
    if (implicitGradients) {
        if (ins.control == kTexBias) {
            request.mode = LodMode::Bias;
            request.lod = lod;
        }
    } else if (ins.opcode == OpTexLdl || vertex) {
        request.mode = LodMode::Level;
        request.lod = lod;
    } else {   // texldd
        read(ins.src[2], ddx);
        read(ins.src[3], ddy);
        request.ddx = &ddx;
        request.ddy = &ddy;
    }
    const unsigned unit = ins.src[1].index + (vertex ? 16u : 0u);
    if (!request.mask) return;   // nothing to write
    if (!sampler_) {
        failure_ = "texture read without a sampler";
        return;
    }
    // Most reads (one level, one filter) do not depend on the level of detail; those skip
    // the gradients.
    if (implicitGradients && sampler_->usesLevelOfDetail(unit)) {
        gradients(*coord, ddx, ddy);
        request.ddx = &ddx;
        request.ddy = &ddy;
    }
    if (LaneVec* target = directTarget(ins, coord)) {
        sampler_->sample(unit, request, *target);
        return;
    }
    LaneVec& texel = s_.scratch[3];
    sampler_->sample(unit, request, texel);
    if (identitySwizzle(ins.src[1])) {
        write(ins, texel);
        return;
    }
    LaneVec& r = s_.scratch[4];
    for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], lanes::load(texel.v[ins.src[1].swizzle[c]]));
    write(ins, r);
}

void Runner::kill(const Instruction& ins) {
    Source operand;
    operand.file = ins.dst.file;
    operand.index = ins.dst.index;
    LaneVec& v = s_.scratch[0];
    readRaw(operand, v, 0);
    LaneMask lanes = componentLanes(ins, 0);
    LaneMask killed = 0;
    for (unsigned c = 0; c < 4; ++c) {
        if (!(ins.dst.mask & (1u << c))) continue;
        for (unsigned l = 0; l < kLanes; ++l) killed |= static_cast<LaneMask>(v.v[c][l] < 0.0f) << l;
    }
    batch_.killed |= killed & lanes;
}


}  // namespace glow::d3d9::shader
