// The interpolation loops, for the two twins that compile them: quad_interpolation.cpp for
// the baseline instruction set and quad_interpolation_wide.cpp for 256-bit vectors. Each
// includer gets its own copy (an unnamed namespace), compiled for its own target, so the
// two never share a function. Every lane takes the same IEEE operations in the same order
// in both, and nothing here may contract them into fused multiply-adds.
#pragma once

#include "d3d9/pipeline/primitive.h"

#include "d3d9/shader/vm/vm.h"

#include <cstddef>
#include <type_traits>

namespace glow::d3d9 {
namespace {

constexpr unsigned kLanes = shader::kLanes;

// The lanes one triangle fills: the whole batch with bounds the compiler knows, so every
// loop below unrolls without a remainder; or a run whose bounds are known only at run time.
struct WholeBatch {
    static constexpr unsigned begin = 0, end = kLanes;
};
struct LaneRun {
    unsigned begin, end;
};

// Calls f(l) for every lane l of the run. A run's bounds are whole quads, so its loop steps
// a quad at a time with a fixed inner count: one short vector per quad, with no remainder
// loop for the usual run of one or two quads.
template <class Run, class F>
inline void forEachLane(Run run, F f) {
    if constexpr (std::is_same_v<Run, WholeBatch>) {
        for (unsigned l = 0; l < kLanes; ++l) f(l);
    } else {
        // 64-bit indices: q + i cannot wrap, so the four lanes are known to be adjacent.
        for (size_t q = run.begin; q < run.end; q += 4)
            for (size_t i = 0; i < 4; ++i) f(q + i);
    }
}

// Pixel offsets from the triangle's origin, per lane.
struct Offsets {
    alignas(64) float fx[kLanes];
    alignas(64) float fy[kLanes];
};

// c + dx * fx + dy * fy, in that order, as the depth pre-test evaluates it per pixel.
inline float evaluate(const Plane& p, float fx, float fy) { return p.c + p.dx * fx + p.dy * fy; }

// std::clamp's order of tests: NaN passes through and -0 stays -0.
inline float clampToUnit(float v) { return v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v); }

// 1/w, 0 where 1/w is 0 (a vertex at infinity). Divides by 1 there so the division has no
// branch.
inline float perspectiveW(float oneOverW) {
    bool nonZero = oneOverW != 0.0f;
    float inverse = 1.0f / (nonZero ? oneOverW : 1.0f);
    return nonZero ? inverse : 0.0f;
}

// Every vertex had 1/w = 1 (pre-transformed quads of 2D passes): w is 1 exactly, so the
// multiply by w changes nothing and is skipped.
inline bool unitW(const Plane& oneOverW) { return oneOverW.c == 1 && oneOverW.dx == 0 && oneOverW.dy == 0; }

template <class Run>
void fillLanes(float* out, float value, Run run) {
    forEachLane(run, [&](size_t l) { out[l] = value; });
}

template <bool Perspective, bool Clamp, class Run>
void evaluateLanes(const Plane& plane, const Offsets& o, const float* w, float* out, Run run) {
    // A copy: the stores through `out` cannot change it, so it is not read again per lane.
    const Plane p = plane;
    forEachLane(run, [&](size_t l) {
        float value = evaluate(p, o.fx[l], o.fy[l]);
        if constexpr (Perspective) value *= w[l];
        if constexpr (Clamp) value = clampToUnit(value);
        out[l] = value;
    });
}

// One group of components with the same treatment. `constant` marks the planes that may be
// copied instead of evaluated (none when w varies).
template <bool Perspective, bool Clamp, class Run>
void interpolateGroup(const Triangle& t, const ReadComponent* first, const ReadComponent* end, uint64_t constant,
                      const Offsets& o, const float* w, Run run, shader::Batch& batch) {
    const Plane* planes = &t.varyings[0][0];
    if (!constant) {
        for (const ReadComponent* r = first; r != end; ++r)
            evaluateLanes<Perspective, Clamp>(planes[r->plane], o, w, batch.inputs[r->pixelSlot].v[r->component], run);
        return;
    }
    for (const ReadComponent* r = first; r != end; ++r) {
        float* out = batch.inputs[r->pixelSlot].v[r->component];
        const Plane& p = planes[r->plane];
        if (constant >> r->plane & 1) fillLanes(out, Clamp ? clampToUnit(p.c) : p.c, run);
        else evaluateLanes<Perspective, Clamp>(p, o, w, out, run);
    }
}

template <class Run>
void interpolateVaryings(const Triangle& t, const Offsets& o, Run run, shader::Batch& batch) {
    const DrawState& draw = *t.draw;
    // Components the program never reads are not listed: they keep whatever an earlier
    // batch left there.
    const ReadComponent* absent = draw.readComponents;
    const ReadComponent* clamped = absent + draw.absentComponents;
    const ReadComponent* plain = clamped + draw.clampedComponents;
    const ReadComponent* end = absent + draw.readComponentCount;
    for (const ReadComponent* r = absent; r != clamped; ++r) fillLanes(batch.inputs[r->pixelSlot].v[r->component], 0.0f, run);
    if (unitW(t.oneOverW)) {
        interpolateGroup<false, true>(t, clamped, plain, t.constantVaryings, o, nullptr, run, batch);
        interpolateGroup<false, false>(t, plain, end, t.constantVaryings, o, nullptr, run, batch);
        return;
    }
    alignas(64) float w[kLanes];
    const Plane oneOverW = t.oneOverW;
    forEachLane(run, [&](size_t l) { w[l] = perspectiveW(evaluate(oneOverW, o.fx[l], o.fy[l])); });
    interpolateGroup<true, true>(t, clamped, plain, 0, o, w, run, batch);
    interpolateGroup<true, false>(t, plain, end, 0, o, w, run, batch);
}

template <class Run>
void fillSystemValues(const Triangle& t, const int* x, const int* y, Run run, shader::Batch& batch) {
    const DrawState& draw = *t.draw;
    if (draw.needsPosition) {
        shader::LaneVec& reg = batch.inputs[shader::kPixelPositionSlot];
        forEachLane(run, [&](size_t l) {
            reg.v[0][l] = float(x[l]);
            reg.v[1][l] = float(y[l]);
            reg.v[2][l] = 0.0f;
            reg.v[3][l] = 1.0f;
        });
    }
    if (draw.needsFace) {
        shader::LaneVec& reg = batch.inputs[shader::kPixelFaceSlot];
        float face = t.frontFacing ? 1.0f : -1.0f;
        for (unsigned c = 0; c < 4; ++c) fillLanes(reg.v[c], face, run);
    }
}

template <class Run>
void interpolate(const Triangle& t, const int* x, const int* y, Run run, shader::Batch& batch, float* depth) {
    Offsets o;
    forEachLane(run, [&](size_t l) {
        o.fx[l] = float(x[l]) - t.originX;
        o.fy[l] = float(y[l]) - t.originY;
    });
    // Depth is read only by the depth and stencil tests and by fog from depth.
    if (t.draw->needsDepth) evaluateLanes<false, false>(t.z, o, nullptr, depth, run);
    interpolateVaryings(t, o, run, batch);
    fillSystemValues(t, x, y, run, batch);
}

}  // namespace
}  // namespace glow::d3d9
