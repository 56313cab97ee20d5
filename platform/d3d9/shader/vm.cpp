// The interpreter: one pass over the decoded instructions per batch, every instruction a
// loop over kLanes. Flow control narrows three masks (condition, loop, call); an
// instruction writes only the lanes of their intersection.
#include "vm.h"

#include "arithmetic.h"
#include "code.h"
#include "log.h"
#include "tokens.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace glow::d3d9::shader {

namespace {

constexpr LaneMask kAllLanes = (kLanes >= 32) ? ~0u : ((1u << kLanes) - 1);
constexpr unsigned kMaxCallDepth = 8;
constexpr int kMaxLoopCount = 255;

enum class FrameKind : uint8_t { If, Loop, Call };

struct Frame {
    FrameKind kind;
    LaneMask savedCond, savedLoop, savedFunc;
    LaneMask taken;      // if: lanes whose condition held
    int count, step, savedAL;
    uint32_t pc;         // loop: index of the loop instruction; call: return index
};

}  // namespace

struct MachineState {
    LaneVec temps[32];
    alignas(64) int addr[4][kLanes];
    alignas(64) uint8_t pred[4][kLanes];
    LaneVec scratch[6];
    std::vector<Frame> frames;
};

namespace {

inline bool laneOn(LaneMask m, unsigned l) { return (m >> l) & 1u; }

LaneMask compare(unsigned op, const LaneVec& a, const LaneVec& b, unsigned c) {
    LaneMask m = 0;
    for (unsigned l = 0; l < kLanes; ++l) {
        const float x = a.v[c][l], y = b.v[c][l];
        bool r = false;
        switch (op) {
        case CmpGt: r = x > y; break;
        case CmpEq: r = x == y; break;
        case CmpGe: r = x >= y; break;
        case CmpLt: r = x < y; break;
        case CmpNe: r = x != y; break;
        case CmpLe: r = x <= y; break;
        default: break;
        }
        m |= static_cast<LaneMask>(r) << l;
    }
    return m;
}

class Runner {
public:
    Runner(const Code& code, const Constants& k, TextureSampler* sampler, Batch& batch, MachineState& s)
        : code_(code), k_(k), sampler_(sampler), batch_(batch), s_(s) {}

    HRESULT run();

private:
    LaneMask exec() const { return base_ & cond_ & loop_ & func_; }
    void read(const Source& src, LaneVec& out, int indexOffset = 0);
    const LaneVec& operand(const Source& src, LaneVec& scratch);
    void readRaw(const Source& src, LaneVec& out, int indexOffset);
    float* destComponent(const Destination& d, unsigned c, int lane);
    void write(const Instruction& ins, const LaneVec& value, unsigned componentMask = 0xF);
    LaneMask componentLanes(const Instruction& ins, unsigned c) const;
    LaneMask scalarCondition(const Source& src);
    bool execute(const Instruction& ins, uint32_t& pc);
    void arithmetic(const Instruction& ins);
    void matrix(const Instruction& ins, unsigned rows, unsigned columns);
    void texture(const Instruction& ins);
    void derivative(const Instruction& ins, bool alongX);
    void gradients(const LaneVec& coord, LaneVec& ddx, LaneVec& ddy) const;
    void kill(const Instruction& ins);

    const Code& code_;
    const Constants& k_;
    TextureSampler* sampler_;
    Batch& batch_;
    MachineState& s_;
    LaneMask base_ = 0, cond_ = kAllLanes, loop_ = kAllLanes, func_ = kAllLanes;
    int aL_ = 0;
    std::string failure_;
};

void Runner::readRaw(const Source& src, LaneVec& out, int indexOffset) {
    const int index = src.index + indexOffset;
    auto broadcast = [&](const float* v) {
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = v[c];
    };
    auto constant = [&](int r, float* v) {
        if (r < 0 || r >= static_cast<int>(code_.constCount)) { std::fill(v, v + 4, 0.0f); return; }
        const int def = r < 256 ? code_.floatDef[r] : -1;
        if (def >= 0) { std::memcpy(v, code_.immediates[def].data(), 4 * sizeof(float)); return; }
        if (static_cast<size_t>(r) >= k_.f.size()) { std::fill(v, v + 4, 0.0f); return; }
        std::memcpy(v, k_.f[r], 4 * sizeof(float));
    };
    switch (src.file) {
    case File::Temp: out = s_.temps[std::min<int>(index, 31)]; return;
    case File::Input:
        if (!src.relative) { out = batch_.inputs[std::min<int>(index, kMaxInputSlots - 1)]; return; }
        {
            const int slot = index + aL_;
            if (slot < 0 || slot >= static_cast<int>(kMaxInputSlots)) { std::memset(&out, 0, sizeof out); return; }
            out = batch_.inputs[slot];
        }
        return;
    case File::Const:
        if (!src.relative) { float v[4]; constant(index, v); broadcast(v); return; }
        if (src.relativeFile == File::Loop) { float v[4]; constant(index + aL_, v); broadcast(v); return; }
        for (unsigned l = 0; l < kLanes; ++l) {
            float v[4];
            constant(index + s_.addr[src.relativeComponent][l], v);
            for (unsigned c = 0; c < 4; ++c) out.v[c][l] = v[c];
        }
        return;
    case File::Immediate: broadcast(code_.immediates[src.index].data()); return;
    case File::ConstInt: {
        const int def = code_.intDef[src.index];
        float v[4];
        for (unsigned c = 0; c < 4; ++c)
            v[c] = static_cast<float>(def >= 0 ? code_.intImmediates[def][c]
                                   : (src.index < k_.i.size() ? k_.i[src.index][c] : 0));
        broadcast(v);
        return;
    }
    case File::ConstBool: {
        const int def = code_.boolDef[src.index];
        const bool b = def >= 0 ? code_.boolImmediates[def] : (src.index < k_.b.size() && k_.b[src.index] != 0);
        const float v[4] = {b ? 1.0f : 0.0f, b ? 1.0f : 0.0f, b ? 1.0f : 0.0f, b ? 1.0f : 0.0f};
        broadcast(v);
        return;
    }
    case File::Loop: {
        const float a = static_cast<float>(aL_);
        const float v[4] = {a, a, a, a};
        broadcast(v);
        return;
    }
    case File::Predicate:
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = s_.pred[c][l] ? 1.0f : 0.0f;
        return;
    default: std::memset(&out, 0, sizeof out); return;
    }
}

void Runner::read(const Source& src, LaneVec& out, int indexOffset) {
    // Temporaries and inputs are read in place; everything else is gathered first.
    const LaneVec* raw = &s_.scratch[5];
    if (src.file == File::Temp && src.index + indexOffset < 32) raw = &s_.temps[src.index + indexOffset];
    else if (src.file == File::Input && !src.relative && src.index < kMaxInputSlots) raw = &batch_.inputs[src.index];
    else readRaw(src, s_.scratch[5], indexOffset);
    if (raw == &out) {   // in-place swizzle needs a copy
        s_.scratch[5] = out;
        raw = &s_.scratch[5];
    }
    for (unsigned c = 0; c < 4; ++c) {
        const unsigned from = src.swizzle[c];
        for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = raw->v[from][l];
    }
    auto each = [&](auto f) {
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) out.v[c][l] = f(out.v[c][l]);
    };
    switch (src.modifier) {
    case ModNone: break;
    case ModNeg: each([](float x) { return -x; }); break;
    case ModBias: each([](float x) { return x - 0.5f; }); break;
    case ModBiasNeg: each([](float x) { return 0.5f - x; }); break;
    case ModSign: each([](float x) { return 2.0f * x - 1.0f; }); break;
    case ModSignNeg: each([](float x) { return 1.0f - 2.0f * x; }); break;
    case ModComp: each([](float x) { return 1.0f - x; }); break;
    case ModX2: each([](float x) { return 2.0f * x; }); break;
    case ModX2Neg: each([](float x) { return -2.0f * x; }); break;
    case ModAbs: each([](float x) { return std::fabs(x); }); break;
    case ModAbsNeg: each([](float x) { return -std::fabs(x); }); break;
    case ModNot: each([](float x) { return x == 0.0f ? 1.0f : 0.0f; }); break;
    case ModDz: case ModDw: {
        const unsigned by = src.modifier == ModDz ? 2 : 3;
        for (unsigned l = 0; l < kLanes; ++l) {
            const float d = out.v[by][l];
            for (unsigned c = 0; c < 4; ++c) out.v[c][l] = out.v[c][l] / d;
        }
        break;
    }
    default: break;
    }
}

// The register itself when it needs no swizzle or modifier, else the value in `scratch`.
const LaneVec& Runner::operand(const Source& src, LaneVec& scratch) {
    const bool plain = src.modifier == ModNone && src.swizzle[0] == 0 && src.swizzle[1] == 1 &&
                       src.swizzle[2] == 2 && src.swizzle[3] == 3;
    if (plain && src.file == File::Temp) return s_.temps[src.index];
    if (plain && src.file == File::Input && !src.relative) return batch_.inputs[src.index];
    read(src, scratch);
    return scratch;
}

// Lanes that write component c: the execution mask, narrowed by the predicate.
LaneMask Runner::componentLanes(const Instruction& ins, unsigned c) const {
    LaneMask m = exec();
    if (!ins.predicated) return m;
    const unsigned pc = ins.predicate.swizzle[c];
    const bool negate = ins.predicate.modifier == ModNot;
    LaneMask p = 0;
    for (unsigned l = 0; l < kLanes; ++l) p |= static_cast<LaneMask>((s_.pred[pc][l] != 0) != negate) << l;
    return m & p;
}

void Runner::write(const Instruction& ins, const LaneVec& value, unsigned componentMask) {
    const Destination& d = ins.dst;
    const unsigned mask = d.mask & componentMask;
    for (unsigned c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        const LaneMask lanes = componentLanes(ins, c);
        if (!lanes) continue;
        if (d.file == File::Addr) {
            for (unsigned l = 0; l < kLanes; ++l) {
                if (!laneOn(lanes, l)) continue;
                const float x = value.v[c][l];
                const float r = code_.truncateAddress ? std::floor(x) : std::floor(x + 0.5f);
                s_.addr[c][l] = static_cast<int>(std::clamp(r, -4096.0f, 4096.0f));
            }
            continue;
        }
        if (d.file == File::Predicate) {
            for (unsigned l = 0; l < kLanes; ++l)
                if (laneOn(lanes, l)) s_.pred[c][l] = value.v[c][l] != 0.0f;
            continue;
        }
        float* target = nullptr;
        switch (d.file) {
        case File::Temp: target = s_.temps[d.index].v[c]; break;
        case File::Output: {
            const int slot = d.index + (d.relative ? aL_ : 0);
            if (slot < 0 || slot >= 12 + (code_.major < 3 ? 4 : 0)) continue;  // out of range: dropped
            target = batch_.outputs[slot].v[c];
            break;
        }
        case File::Depth: target = batch_.depth; break;
        default: continue;
        }
        if (d.file == File::Depth && c != 0) continue;
        if (lanes == kAllLanes) {   // the common case: no flow control, no predicate
            if (d.saturate) for (unsigned l = 0; l < kLanes; ++l) target[l] = arith::saturate(value.v[c][l]);
            else for (unsigned l = 0; l < kLanes; ++l) target[l] = value.v[c][l];
            continue;
        }
        bool on[kLanes];
        for (unsigned l = 0; l < kLanes; ++l) on[l] = laneOn(lanes, l);
        if (d.saturate) {
            for (unsigned l = 0; l < kLanes; ++l) target[l] = on[l] ? arith::saturate(value.v[c][l]) : target[l];
        } else {
            for (unsigned l = 0; l < kLanes; ++l) target[l] = on[l] ? value.v[c][l] : target[l];
        }
    }
}

LaneMask Runner::scalarCondition(const Source& src) {
    LaneVec& v = s_.scratch[4];
    read(src, v);
    LaneMask m = 0;
    for (unsigned l = 0; l < kLanes; ++l) m |= static_cast<LaneMask>(v.v[0][l] != 0.0f) << l;
    return m;
}

void Runner::matrix(const Instruction& ins, unsigned rows, unsigned columns) {
    LaneVec& a = s_.scratch[0];
    LaneVec& row = s_.scratch[1];
    LaneVec& r = s_.scratch[2];
    read(ins.src[0], a);
    for (unsigned i = 0; i < columns; ++i) {
        read(ins.src[1], row, static_cast<int>(i));
        for (unsigned l = 0; l < kLanes; ++l) {
            float sum = 0.0f;
            for (unsigned c = 0; c < rows; ++c) sum += arith::mul(a.v[c][l], row.v[c][l]);
            r.v[i][l] = sum;
        }
    }
    write(ins, r, (1u << columns) - 1);
}

void Runner::arithmetic(const Instruction& ins) {
    const LaneVec& a = ins.sourceCount > 0 ? operand(ins.src[0], s_.scratch[0]) : s_.scratch[0];
    const LaneVec& b = ins.sourceCount > 1 ? operand(ins.src[1], s_.scratch[1]) : s_.scratch[1];
    const LaneVec& c3 = ins.sourceCount > 2 ? operand(ins.src[2], s_.scratch[3]) : s_.scratch[3];
    LaneVec& r = s_.scratch[2];
    auto each = [&](auto f) {
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = f(c, l);
    };
    auto replicate = [&](auto f) {
        for (unsigned l = 0; l < kLanes; ++l) {
            const float x = f(l);
            for (unsigned c = 0; c < 4; ++c) r.v[c][l] = x;
        }
    };
    switch (ins.opcode) {
    case OpMov: case OpMova: write(ins, a); return;
    case OpAdd: each([&](unsigned c, unsigned l) { return a.v[c][l] + b.v[c][l]; }); break;
    case OpSub: each([&](unsigned c, unsigned l) { return a.v[c][l] - b.v[c][l]; }); break;
    case OpMul: each([&](unsigned c, unsigned l) { return arith::mul(a.v[c][l], b.v[c][l]); }); break;
    case OpMad: each([&](unsigned c, unsigned l) { return arith::mul(a.v[c][l], b.v[c][l]) + c3.v[c][l]; }); break;
    case OpRcp: replicate([&](unsigned l) { return arith::rcp(a.v[0][l]); }); break;
    case OpRsq: replicate([&](unsigned l) { return arith::rsq(a.v[0][l]); }); break;
    case OpExp: replicate([&](unsigned l) { return arith::exp2(a.v[0][l]); }); break;
    case OpLog: replicate([&](unsigned l) { return arith::log2abs(a.v[0][l]); }); break;
    case OpPow: replicate([&](unsigned l) { return arith::pow(a.v[0][l], b.v[0][l]); }); break;
    case OpDp3:
        replicate([&](unsigned l) {
            return arith::mul(a.v[0][l], b.v[0][l]) + arith::mul(a.v[1][l], b.v[1][l]) + arith::mul(a.v[2][l], b.v[2][l]);
        });
        break;
    case OpDp4:
        replicate([&](unsigned l) {
            return arith::mul(a.v[0][l], b.v[0][l]) + arith::mul(a.v[1][l], b.v[1][l]) +
                   arith::mul(a.v[2][l], b.v[2][l]) + arith::mul(a.v[3][l], b.v[3][l]);
        });
        break;
    case OpDp2Add:
        replicate([&](unsigned l) { return arith::mul(a.v[0][l], b.v[0][l]) + arith::mul(a.v[1][l], b.v[1][l]) + c3.v[0][l]; });
        break;
    case OpMin: each([&](unsigned c, unsigned l) { return a.v[c][l] < b.v[c][l] ? a.v[c][l] : b.v[c][l]; }); break;
    case OpMax: each([&](unsigned c, unsigned l) { return a.v[c][l] >= b.v[c][l] ? a.v[c][l] : b.v[c][l]; }); break;
    case OpSlt: each([&](unsigned c, unsigned l) { return a.v[c][l] < b.v[c][l] ? 1.0f : 0.0f; }); break;
    case OpSge: each([&](unsigned c, unsigned l) { return a.v[c][l] >= b.v[c][l] ? 1.0f : 0.0f; }); break;
    case OpFrc: each([&](unsigned c, unsigned l) { return arith::frc(a.v[c][l]); }); break;
    case OpAbs: each([&](unsigned c, unsigned l) { return std::fabs(a.v[c][l]); }); break;
    case OpSgn: each([&](unsigned c, unsigned l) { return arith::sign(a.v[c][l]); }); break;
    case OpLrp:
        each([&](unsigned c, unsigned l) { return arith::mul(a.v[c][l], b.v[c][l] - c3.v[c][l]) + c3.v[c][l]; });
        break;
    case OpCmp: each([&](unsigned c, unsigned l) { return a.v[c][l] >= 0.0f ? b.v[c][l] : c3.v[c][l]; }); break;
    case OpCnd: each([&](unsigned c, unsigned l) { return a.v[c][l] > 0.5f ? b.v[c][l] : c3.v[c][l]; }); break;
    case OpLit:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = 1.0f;
            r.v[1][l] = a.v[0][l] > 0.0f ? a.v[0][l] : 0.0f;
            r.v[2][l] = arith::litSpecular(a.v[0][l], a.v[1][l], a.v[3][l]);
            r.v[3][l] = 1.0f;
        }
        break;
    case OpDst:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = 1.0f;
            r.v[1][l] = arith::mul(a.v[1][l], b.v[1][l]);
            r.v[2][l] = a.v[2][l];
            r.v[3][l] = b.v[3][l];
        }
        break;
    case OpCrs:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = a.v[1][l] * b.v[2][l] - a.v[2][l] * b.v[1][l];
            r.v[1][l] = a.v[2][l] * b.v[0][l] - a.v[0][l] * b.v[2][l];
            r.v[2][l] = a.v[0][l] * b.v[1][l] - a.v[1][l] * b.v[0][l];
            r.v[3][l] = 0.0f;
        }
        write(ins, r, 7);
        return;
    case OpNrm:
        for (unsigned l = 0; l < kLanes; ++l) {
            const float f = arith::rsq(arith::mul(a.v[0][l], a.v[0][l]) + arith::mul(a.v[1][l], a.v[1][l]) +
                                       arith::mul(a.v[2][l], a.v[2][l]));
            for (unsigned c = 0; c < 4; ++c) r.v[c][l] = arith::mul(a.v[c][l], f);
        }
        break;
    case OpSinCos:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = std::cos(a.v[0][l]);
            r.v[1][l] = std::sin(a.v[0][l]);
            r.v[2][l] = r.v[3][l] = 0.0f;
        }
        write(ins, r, 3);
        return;
    case OpExpp:
        for (unsigned l = 0; l < kLanes; ++l) {
            const float x = a.v[0][l];
            if (code_.stage == Stage::Vertex && code_.major == 1) {
                const float whole = std::floor(x);
                r.v[0][l] = std::exp2(whole);
                r.v[1][l] = x - whole;
                r.v[2][l] = std::exp2(x);
                r.v[3][l] = 1.0f;
            } else {
                for (unsigned c = 0; c < 4; ++c) r.v[c][l] = std::exp2(x);
            }
        }
        break;
    case OpLogp:
        for (unsigned l = 0; l < kLanes; ++l) {
            const float x = std::fabs(a.v[0][l]);
            if (code_.stage == Stage::Vertex && code_.major == 1) {
                if (x == 0.0f) {
                    r.v[0][l] = r.v[2][l] = -INFINITY;
                    r.v[1][l] = 1.0f;
                } else {
                    int e = 0;
                    const float m = std::frexp(x, &e);   // x = m * 2^e, m in [0.5, 1)
                    r.v[0][l] = static_cast<float>(e - 1);
                    r.v[1][l] = m * 2.0f;
                    r.v[2][l] = std::log2(x);
                }
                r.v[3][l] = 1.0f;
            } else {
                for (unsigned c = 0; c < 4; ++c) r.v[c][l] = arith::log2abs(x);
            }
        }
        break;
    default: return;
    }
    write(ins, r);
}

// Quad neighbours: lanes 4k..4k+3 are TL, TR, BL, BR.
void Runner::gradients(const LaneVec& v, LaneVec& ddx, LaneVec& ddy) const {
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) {
            const unsigned q = l & ~3u, col = l & 1u, row = l & 2u;
            ddx.v[c][l] = v.v[c][q + row + 1] - v.v[c][q + row];
            ddy.v[c][l] = v.v[c][q + col + 2] - v.v[c][q + col];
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

void Runner::texture(const Instruction& ins) {
    LaneVec& coord = s_.scratch[0];
    LaneVec& ddx = s_.scratch[1];
    LaneVec& ddy = s_.scratch[2];
    LaneVec& texel = s_.scratch[3];
    read(ins.src[0], coord);
    const Source& samplerOperand = ins.src[1];
    SampleRequest request;
    request.mask = exec();
    request.coord = &coord;
    alignas(64) float lod[kLanes];
    if (ins.opcode == OpTex && ins.control == kTexProject) {
        for (unsigned l = 0; l < kLanes; ++l) {
            const float w = coord.v[3][l];
            for (unsigned c = 0; c < 3; ++c) coord.v[c][l] /= w;
        }
    }
    for (unsigned l = 0; l < kLanes; ++l) lod[l] = coord.v[3][l];
    if (ins.opcode == OpTexLdl || code_.stage == Stage::Vertex) {
        request.mode = LodMode::Level;
        request.lod = lod;
    } else if (ins.opcode == OpTexLdd) {
        read(ins.src[2], ddx);
        read(ins.src[3], ddy);
        request.mode = LodMode::Gradients;
        request.ddx = &ddx;
        request.ddy = &ddy;
    } else {
        gradients(coord, ddx, ddy);
        request.mode = ins.control == kTexBias ? LodMode::Bias : LodMode::Gradients;
        request.ddx = &ddx;
        request.ddy = &ddy;
        if (ins.control == kTexBias) request.lod = lod;
    }
    const unsigned unit = samplerOperand.index + (code_.stage == Stage::Vertex ? 16u : 0u);
    for (unsigned l = 0; l < kLanes; ++l) {
        texel.v[0][l] = texel.v[1][l] = texel.v[2][l] = 0.0f;
        texel.v[3][l] = 1.0f;
    }
    if (request.mask) {
        if (sampler_) sampler_->sample(unit, request, texel);
        else failure_ = "texture read without a sampler";
    }
    LaneVec& r = s_.scratch[4];
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = texel.v[samplerOperand.swizzle[c]][l];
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

// Returns false when the program ends here.
bool Runner::execute(const Instruction& ins, uint32_t& pc) {
    auto& frames = s_.frames;
    switch (ins.opcode) {
    case OpNop: break;
    case OpIf: case OpIfc: {
        LaneMask taken;
        if (ins.opcode == OpIfc) {
            read(ins.src[0], s_.scratch[0]);
            read(ins.src[1], s_.scratch[1]);
            taken = compare(ins.control, s_.scratch[0], s_.scratch[1], 0);
        } else {
            taken = scalarCondition(ins.src[0]);
        }
        frames.push_back({FrameKind::If, cond_, loop_, func_, taken, 0, 0, 0, pc});
        cond_ &= taken;
        if (!exec()) { pc = ins.target; return true; }  // straight to else / endif
        break;
    }
    case OpElse: {
        const Frame& f = frames.back();
        cond_ = f.savedCond & ~f.taken;
        if (!exec()) { pc = ins.target; return true; }
        break;
    }
    case OpEndIf:
        cond_ = frames.back().savedCond;
        frames.pop_back();
        break;
    case OpLoop: case OpRep: {
        LaneVec& counts = s_.scratch[0];
        read(ins.opcode == OpLoop ? ins.src[1] : ins.src[0], counts);
        const int count = std::clamp(static_cast<int>(counts.v[0][0]), 0, kMaxLoopCount);
        frames.push_back({FrameKind::Loop, cond_, loop_, func_, 0, count,
                          ins.opcode == OpLoop ? static_cast<int>(counts.v[2][0]) : 0, aL_, pc});
        if (ins.opcode == OpLoop) aL_ = static_cast<int>(counts.v[1][0]);
        if (count == 0 || !exec()) {
            aL_ = frames.back().savedAL;
            frames.pop_back();
            pc = ins.target + 1;
            return true;
        }
        break;
    }
    case OpEndLoop: case OpEndRep: {
        Frame& f = frames.back();
        aL_ += f.step;
        if (--f.count > 0 && exec()) { pc = f.pc + 1; return true; }
        loop_ = f.savedLoop;
        aL_ = f.savedAL;
        frames.pop_back();
        break;
    }
    case OpBreak: loop_ &= ~exec(); break;
    case OpBreakc:
        read(ins.src[0], s_.scratch[0]);
        read(ins.src[1], s_.scratch[1]);
        loop_ &= ~(exec() & compare(ins.control, s_.scratch[0], s_.scratch[1], 0));
        break;
    case OpBreakp: loop_ &= ~(exec() & scalarCondition(ins.src[0])); break;
    case OpCall: case OpCallNz: {
        LaneMask lanes = exec();
        if (ins.opcode == OpCallNz) lanes &= scalarCondition(ins.src[1]);
        if (!lanes) break;
        if (frames.size() >= 64 || std::count_if(frames.begin(), frames.end(), [](const Frame& f) {
                return f.kind == FrameKind::Call; }) >= static_cast<long>(kMaxCallDepth)) {
            failure_ = "subroutine calls nested too deeply";
            return false;
        }
        frames.push_back({FrameKind::Call, cond_, loop_, func_, 0, 0, 0, aL_, pc + 1});
        func_ = lanes;
        pc = static_cast<uint32_t>(code_.labels[ins.src[0].index]) + 1;
        return true;
    }
    case OpRet: {
        while (!frames.empty() && frames.back().kind != FrameKind::Call) frames.pop_back();
        if (frames.empty()) return false;  // the main program's ret
        const Frame f = frames.back();
        frames.pop_back();
        cond_ = f.savedCond;
        loop_ = f.savedLoop;
        func_ = f.savedFunc;
        aL_ = f.savedAL;
        pc = f.pc;
        return true;
    }
    case OpLabel: return false;  // running into a subroutine body ends the main program
    case OpSetp: {
        read(ins.src[0], s_.scratch[0]);
        read(ins.src[1], s_.scratch[1]);
        LaneVec& r = s_.scratch[2];
        for (unsigned c = 0; c < 4; ++c) {
            const LaneMask m = compare(ins.control, s_.scratch[0], s_.scratch[1], c);
            for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = laneOn(m, l) ? 1.0f : 0.0f;
        }
        write(ins, r);
        break;
    }
    case OpTex: case OpTexLdl: case OpTexLdd: texture(ins); break;
    case OpTexKill: kill(ins); break;
    case OpDsx: derivative(ins, true); break;
    case OpDsy: derivative(ins, false); break;
    case OpM4x4: matrix(ins, 4, 4); break;
    case OpM4x3: matrix(ins, 4, 3); break;
    case OpM3x4: matrix(ins, 3, 4); break;
    case OpM3x3: matrix(ins, 3, 3); break;
    case OpM3x2: matrix(ins, 3, 2); break;
    default: arithmetic(ins); break;
    }
    ++pc;
    return true;
}

HRESULT Runner::run() {
    base_ = batch_.laneCount >= kLanes ? kAllLanes : ((1u << batch_.laneCount) - 1);
    batch_.killed = 0;
    s_.frames.clear();
    std::memset(s_.addr, 0, sizeof s_.addr);
    std::memset(s_.pred, 0, sizeof s_.pred);
    const auto& code = code_.instructions;
    uint32_t pc = 0;
    while (pc < code.size()) {
        if (!execute(code[pc], pc)) break;
        if (!failure_.empty()) break;
    }
    if (!failure_.empty()) {
        logReason(failure_);
        return kInvalidCall;
    }
    return S_OK;
}

}  // namespace

Machine::Machine() : state_(std::make_unique<MachineState>()) {
    state_->frames.reserve(64);
    std::memset(state_->temps, 0, sizeof state_->temps);
}

Machine::~Machine() = default;

HRESULT Machine::run(const Program& program, const Constants& constants, TextureSampler* sampler, Batch& batch) {
    if (batch.laneCount == 0 || batch.laneCount > kLanes) {
        logReason("batch lane count out of range");
        return kInvalidCall;
    }
    Runner runner(program.code(), constants, sampler, batch, *state_);
    return runner.run();
}

}  // namespace glow::d3d9::shader
