#include "pixel_stage.h"

#include "depth_stencil.h"
#include "log.h"
#include "output_merger.h"
#include "quad_interpolation.h"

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
        float z = t.z.c + t.z.dx * fx + t.z.dy * fy;   // as interpolateQuad() computes it
        const std::byte* p = o.depth->bits + size_t(py) * o.depth->pitch + size_t(px) * layout.bytes;
        if (compareValues(o.depthFunc, quantizeDepth(layout, z), depthOf(layout, loadElement(layout, p)))) return false;
    }
    return true;
}

}  // namespace

void PixelStage::add(const Triangle& triangle, int qx, int qy, unsigned mask) {
    if (count_ > 0) {
        bool sameDraw = quads_[0].triangle->draw == triangle.draw;
        // The batched merge needs every lane of a batch on its own pixel. A triangle covers
        // each quad once, so only the quads queued before its run can share this one.
        if (quads_[count_ - 1].triangle != &triangle) runStart_ = count_;
        bool overlaps = false;
        for (unsigned i = 0; i < runStart_; ++i)
            overlaps |= quads_[i].x == qx && quads_[i].y == qy;
        if (!sameDraw || overlaps) flush();
    }
    // Tested after the flush above, so the depth buffer is current for this quad.
    if (hiddenByDepth(triangle, qx, qy, mask)) return;
    if (count_ == 0) runStart_ = 0;
    quads_[count_++] = {&triangle, qx, qy, mask};
    if (count_ == kQuads) flush();
}

void PixelStage::interpolateQueued() {
    int qx[kQuads], qy[kQuads];
    for (unsigned q = 0; q < count_; ++q) {
        const Quad& quad = quads_[q];
        qx[q] = quad.x;
        qy[q] = quad.y;
        for (unsigned i = 0; i < 4; ++i) {
            x_[4 * q + i] = quad.x + int(i & 1);
            y_[4 * q + i] = quad.y + int(i >> 1);
        }
    }
    // Runs of quads from one triangle share the plane loads.
    for (unsigned first = 0, end = 0; first < count_; first = end) {
        const Triangle* t = quads_[first].triangle;
        for (end = first + 1; end < count_ && quads_[end].triangle == t;) ++end;
        interpolateQuads(*t, qx + first, qy + first, end - first, 4 * first, batch_, depth_);
    }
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
