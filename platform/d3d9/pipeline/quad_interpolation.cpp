#include "quad_interpolation.h"

#include "quad_vector.h"

namespace glow::d3d9 {
namespace {

using quad::F4;
using quad::store;

// c + dx * fx + dy * fy, in that order, as the depth pre-test evaluates it per pixel.
F4 evaluate(const Plane& p, F4 fx, F4 fy) { return p.c + p.dx * fx + p.dy * fy; }

F4 clampToUnit(F4 v) {
    F4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    // std::clamp's order of tests, so NaN and -0 come out as before.
    return v < zero ? zero : (one < v ? one : v);
}

// 1/w per lane, 0 where 1/w is 0 (a vertex at infinity). Divides by 1 there so the
// division has no branch.
F4 perspectiveW(F4 oneOverW) {
    F4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    auto nonZero = oneOverW != zero;
    F4 inverse = one / (nonZero ? oneOverW : one);
    return nonZero ? inverse : zero;
}

// Every vertex had 1/w = 1 (pre-transformed quads of 2D passes): w is 1 exactly, so the
// multiply by w changes nothing and is skipped.
bool unitW(const Plane& oneOverW) { return oneOverW.c == 1 && oneOverW.dx == 0 && oneOverW.dy == 0; }

// Pixel offsets from the triangle's origin of a run of quads.
struct QuadOffsets {
    F4 fx[kMaxBatchQuads], fy[kMaxBatchQuads];
    unsigned count;
};

void evaluateRun(const Plane& p, const QuadOffsets& q, float* out) {
    for (unsigned i = 0; i < q.count; ++i) store(out + 4 * i, evaluate(p, q.fx[i], q.fy[i]));
}

void interpolateVaryings(const Triangle& t, const QuadOffsets& q, unsigned lane, shader::Batch& batch) {
    const DrawState& draw = *t.draw;
    bool skipW = unitW(t.oneOverW);
    F4 w[kMaxBatchQuads];
    if (!skipW)
        for (unsigned i = 0; i < q.count; ++i) w[i] = perspectiveW(evaluate(t.oneOverW, q.fx[i], q.fy[i]));
    for (unsigned k = 0; k < draw.varyingCount; ++k) {
        const Varying& v = draw.varyings[k];
        shader::LaneVec& reg = batch.inputs[v.pixelSlot];
        for (int c = 0; c < 4; ++c) {
            float* out = reg.v[c] + lane;
            if (!v.present) {
                for (unsigned i = 0; i < q.count; ++i) store(out + 4 * i, F4{0, 0, 0, 0});
                continue;
            }
            const Plane p = t.varyings[k][c];
            for (unsigned i = 0; i < q.count; ++i) {
                F4 value = evaluate(p, q.fx[i], q.fy[i]);
                if (!skipW) value *= w[i];
                if (v.clamp) value = clampToUnit(value);
                store(out + 4 * i, value);
            }
        }
    }
}

void fillSystemValues(const Triangle& t, const int* qx, const int* qy, unsigned count, unsigned lane,
                      shader::Batch& batch) {
    const DrawState& draw = *t.draw;
    if (draw.needsPosition) {
        shader::LaneVec& reg = batch.inputs[shader::kPixelPositionSlot];
        for (unsigned i = 0; i < count; ++i) {
            unsigned at = lane + 4 * i;
            store(reg.v[0] + at, F4{float(qx[i]), float(qx[i] + 1), float(qx[i]), float(qx[i] + 1)});
            store(reg.v[1] + at, F4{float(qy[i]), float(qy[i]), float(qy[i] + 1), float(qy[i] + 1)});
            store(reg.v[2] + at, F4{0, 0, 0, 0});
            store(reg.v[3] + at, F4{1, 1, 1, 1});
        }
    }
    if (draw.needsFace) {
        shader::LaneVec& reg = batch.inputs[shader::kPixelFaceSlot];
        float face = t.frontFacing ? 1.0f : -1.0f;
        for (int c = 0; c < 4; ++c)
            for (unsigned i = 0; i < count; ++i) store(reg.v[c] + lane + 4 * i, quad::splat(face));
    }
}

}  // namespace

void interpolateQuads(const Triangle& t, const int* qx, const int* qy, unsigned count, unsigned lane,
                      shader::Batch& batch, float* depth) {
    QuadOffsets q;
    q.count = count;
    for (unsigned i = 0; i < count; ++i) {
        q.fx[i] = F4{float(qx[i]), float(qx[i] + 1), float(qx[i]), float(qx[i] + 1)} - t.originX;
        q.fy[i] = F4{float(qy[i]), float(qy[i]), float(qy[i] + 1), float(qy[i] + 1)} - t.originY;
    }
    evaluateRun(t.z, q, depth + lane);
    interpolateVaryings(t, q, lane, batch);
    fillSystemValues(t, qx, qy, count, lane, batch);
}

}  // namespace glow::d3d9
