#include "pixel_stage.h"

#include "depth_stencil.h"
#include "log.h"
#include "output_merger.h"

#include <algorithm>
#include <span>

namespace glow::d3d9 {

namespace {

// A quad whose every covered pixel will fail the depth test can be dropped before it is
// shaded, when failing has no side effect (no stencil) and the program leaves depth alone.
// The merger repeats the same test on the same values, so nothing visible changes.
bool hiddenByDepth(const Triangle& t, int qx, int qy, unsigned mask) {
    const DrawState& draw = *t.draw;
    const OutputState& o = draw.output;
    if (!o.depth || !o.depthTest || o.stencil || draw.pixelProgram->info().writesDepth) return false;
    DepthLayout layout = depthLayout(o.depth->format);
    if (!layout.bytes) return false;
    for (unsigned i = 0; i < 4; ++i) {
        if (!(mask >> i & 1)) continue;
        int px = qx + int(i & 1), py = qy + int(i >> 1);
        float fx = float(px) - t.originX, fy = float(py) - t.originY;
        float z = t.z.c + t.z.dx * fx + t.z.dy * fy;   // as interpolate() computes it
        const std::byte* p = o.depth->bits + size_t(py) * o.depth->pitch + size_t(px) * layout.bytes;
        if (compareValues(o.depthFunc, quantizeDepth(layout, z), depthOf(layout, loadElement(layout, p)))) return false;
    }
    return true;
}

}  // namespace

void PixelStage::add(const Triangle& triangle, int qx, int qy, unsigned mask) {
    if (count_ > 0) {
        bool sameDraw = quads_[0].triangle->draw == triangle.draw;
        // The batched merge needs every lane of a batch on its own pixel.
        bool overlaps = false;
        for (unsigned i = 0; i < count_; ++i)
            overlaps |= quads_[i].x == qx && quads_[i].y == qy;
        if (!sameDraw || overlaps) flush();
    }
    // Tested after the flush above, so the depth buffer is current for this quad.
    if (hiddenByDepth(triangle, qx, qy, mask)) return;
    quads_[count_++] = {&triangle, qx, qy, mask};
    if (count_ == kQuads) flush();
}

// The inputs of lanes [first, first + N) of one triangle; x_ and y_ hold their pixels.
template <unsigned N>
void PixelStage::interpolate(const Triangle& t, unsigned first) {
    const DrawState& draw = *t.draw;
    // One array element per lane, so the loops vectorize.
    alignas(64) float fx[N], fy[N], w[N];
    for (unsigned i = 0; i < N; ++i) {
        fx[i] = float(x_[first + i]) - t.originX;
        fy[i] = float(y_[first + i]) - t.originY;
    }
    for (unsigned i = 0; i < N; ++i) {
        float oneOverW = t.oneOverW.c + t.oneOverW.dx * fx[i] + t.oneOverW.dy * fy[i];
        // Divides unconditionally (by 1 where 1/w is 0) so the loop has no branch.
        float inverse = 1.0f / (oneOverW != 0 ? oneOverW : 1.0f);
        w[i] = oneOverW != 0 ? inverse : 0.0f;
        depth_[first + i] = t.z.c + t.z.dx * fx[i] + t.z.dy * fy[i];
    }
    for (unsigned k = 0; k < draw.varyingCount; ++k) {
        const Varying& v = draw.varyings[k];
        shader::LaneVec& reg = batch_.inputs[v.pixelSlot];
        for (int c = 0; c < 4; ++c) {
            const Plane p = t.varyings[k][c];
            float* out = reg.v[c] + first;
            if (!v.present) {
                for (unsigned i = 0; i < N; ++i) out[i] = 0.0f;
                continue;
            }
            for (unsigned i = 0; i < N; ++i) out[i] = (p.c + p.dx * fx[i] + p.dy * fy[i]) * w[i];
            if (v.clamp)
                for (unsigned i = 0; i < N; ++i) out[i] = std::clamp(out[i], 0.0f, 1.0f);
        }
    }
    if (draw.needsPosition) {
        shader::LaneVec& reg = batch_.inputs[shader::kPixelPositionSlot];
        for (unsigned i = 0; i < N; ++i) {
            reg.v[0][first + i] = float(x_[first + i]);
            reg.v[1][first + i] = float(y_[first + i]);
            reg.v[2][first + i] = 0;
            reg.v[3][first + i] = 1;
        }
    }
    if (draw.needsFace) {
        shader::LaneVec& reg = batch_.inputs[shader::kPixelFaceSlot];
        float face = t.frontFacing ? 1.0f : -1.0f;
        for (int c = 0; c < 4; ++c)
            for (unsigned i = 0; i < N; ++i) reg.v[c][first + i] = face;
    }
}

void PixelStage::interpolateQueued() {
    bool oneTriangle = count_ == kQuads;
    for (unsigned q = 0; q < count_; ++q) {
        const Quad& quad = quads_[q];
        oneTriangle &= quad.triangle == quads_[0].triangle;
        for (unsigned i = 0; i < 4; ++i) {
            x_[4 * q + i] = quad.x + int(i & 1);
            y_[4 * q + i] = quad.y + int(i >> 1);
        }
    }
    // A full batch from one triangle (the common case) interpolates all lanes at once.
    if (oneTriangle) {
        interpolate<shader::kLanes>(*quads_[0].triangle, 0);
        return;
    }
    for (unsigned q = 0; q < count_; ++q) interpolate<4>(*quads_[q].triangle, 4 * q);
}

void PixelStage::flush() {
    if (count_ == 0) return;
    const DrawState& draw = *quads_[0].triangle->draw;
    shader::LaneMask live = 0, front = 0;
    interpolateQueued();
    for (unsigned q = 0; q < count_; ++q) {
        live |= shader::LaneMask(quads_[q].mask) << (4 * q);
        if (quads_[q].triangle->frontFacing) front |= 0xFu << (4 * q);
    }
    batch_.laneCount = 4 * count_;
    batch_.live = live;
    batch_.killed = 0;
    sampler_.bind(draw.samplers);
    shader::Constants constants{std::span<const float[4]>(draw.psConstF),
                                std::span<const int[4]>(draw.psConstI),
                                std::span<const BOOL>(draw.psConstB)};
    HRESULT hr = machine_.run(*draw.pixelProgram, constants, &sampler_, batch_);
    unsigned count = count_;
    count_ = 0;
    if (FAILED(hr)) {
        if (!reportedFailure_) logPipeline("a pixel program run failed; its pixels are not written");
        reportedFailure_ = true;
        return;
    }
    const float* depth = depth_;
    if (draw.pixelProgram->info().writesDepth) depth = batch_.depth;
    shader::LaneMask mask = live & ~batch_.killed;
    if (batched_) {
        mergeBatch(draw.output, mask, x_, y_, front, depth, batch_.outputs);
        return;
    }
    for (unsigned lane = 0; lane < 4 * count; ++lane) {
        if (!(mask >> lane & 1)) continue;
        PixelResult p;
        p.x = x_[lane];
        p.y = y_[lane];
        p.frontFacing = front >> lane & 1;
        p.depth = depth[lane];
        for (unsigned t = 0; t < kTargetCount; ++t)
            for (int c = 0; c < 4; ++c) p.color[t][c] = batch_.outputs[t].v[c][lane];
        mergePixel(draw.output, p);
    }
}

}  // namespace glow::d3d9
