#include "d3d9/pipeline/pixel/pixel_stage.h"

#include "d3d9/pipeline/formats/srgb.h"
#include "d3d9/pipeline/log.h"
#include "d3d9/pipeline/merge/output_merger.h"
#include "d3d9/pipeline/pixel/fog.h"
#include "log/log.h"

#include <algorithm>
#include <bit>
#include <span>

namespace glow::d3d9 {

namespace {

using I4 = int __attribute__((vector_size(16)));

// Lanes of quad (qx, qy): top-left, top-right, bottom-left, bottom-right.
void storeQuadLanes(int* x, int* y, int qx, int qy) {
    I4 xs = I4{qx, qx, qx, qx} + I4{0, 1, 0, 1};
    I4 ys = I4{qy, qy, qy, qy} + I4{0, 0, 1, 1};
    __builtin_memcpy(x, &xs, sizeof xs);
    __builtin_memcpy(y, &ys, sizeof ys);
}

// `mask` in each of the first n quads' four lane bits.
shader::LaneMask repeatedQuadMask(unsigned mask, unsigned n) {
    constexpr shader::LaneMask kQuadOnes = shader::LaneMask(0x1111111111111111ull) & shader::kAllLanes;
    shader::LaneMask ones = 4 * n >= shader::kLanes ? kQuadOnes : kQuadOnes & ((shader::LaneMask(1) << (4 * n)) - 1);
    return ones * shader::LaneMask(mask);
}

// D3DRS_SRGBWRITEENABLE: the colours are encoded before the merger, so a blend mixes
// encoded values, as a device without sRGB conversion after blending does.
void encodeSrgb(shader::LaneVec* colors, unsigned lanes) {
    for (unsigned t = 0; t < kTargetCount; ++t)
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned l = 0; l < lanes; ++l) {
                const float v = colors[t].v[c][l];
                colors[t].v[c][l] = linearToSrgb(v < 0 ? 0.0f : (v > 1 ? 1.0f : v));
            }
}

// Fog, then the sRGB curve; out of line, so the usual batch carries neither.
[[gnu::noinline]] void finishColours(const DrawState& draw, shader::Batch& batch, const float* depth, unsigned lanes) {
    if (draw.fog.source != FogSource::None) applyFog(draw.fog, batch, depth, lanes);
    if (draw.output.srgbWrite) encodeSrgb(batch.outputs, lanes);
}

}  // namespace

void PixelStage::useDraw(const DrawState& draw) {
    if (&draw == draw_ && draw.id == drawId_ && draw.id != 0) return;
    draw_ = &draw;
    drawId_ = draw.id;
    const OutputState& o = draw.output;
    // A quad whose every covered pixel will fail the depth test can be dropped before it is
    // shaded, when failing has no side effect (no stencil) and the program leaves depth alone.
    depthLayout_ = o.depth ? depthLayout(o.depth->format) : DepthLayout{};
    earlyDepth_ = o.depth && o.depthTest && !o.stencil && !draw.pixelProgram->info().writesDepth && depthLayout_.bytes != 0;
    const PixelConstants& k = *draw.psConstants;
    constants_ = {std::span<const float[4]>(k.f), std::span<const int[4]>(k.i), std::span<const BOOL>(k.b)};
    machine_.startDraw();
    // The sampler plans its reads once per draw, not once per batch.
    sampler_.bind(draw.samplers);
}

// The merger repeats the same test on the same values, so dropping changes nothing visible.
bool PixelStage::hiddenByDepth(const Triangle& t, int qx, int qy, unsigned mask) const {
    if (!earlyDepth_) return false;
    const OutputState& o = draw_->output;
    const DepthLayout& layout = depthLayout_;
    for (unsigned i = 0; i < 4; ++i) {
        if (!(mask >> i & 1)) continue;
        int px = qx + int(i & 1), py = qy + int(i >> 1);
        float fx = float(px) - t.originX, fy = float(py) - t.originY;
        float z = t.z.c + t.z.dx * fx + t.z.dy * fy;   // as the interpolation computes it
        const std::byte* p = o.depth->bits + size_t(py) * o.depth->pitch + size_t(px) * layout.bytes;
        if (compareValues(o.depthFunc, quantizeDepth(layout, z), depthOf(layout, loadElement(layout, p)))) return false;
    }
    return true;
}

void PixelStage::queue(const Triangle& t, int qx, int qy, unsigned mask) {
    unsigned q = count_++;
    if (q > 0 && triangles_[q - 1] != &t) mixed_ = true;
    triangles_[q] = &t;
    storeQuadLanes(x_ + 4 * q, y_ + 4 * q, qx, qy);
    live_ |= shader::LaneMask(mask) << (4 * q);
    if (t.frontFacing) front_ |= shader::LaneMask(0xF) << (4 * q);
    if (count_ == kQuads) flush();
}

void PixelStage::add(const Triangle& triangle, int qx, int qy, unsigned mask) {
    if (count_ > 0) {
        bool sameDraw = draw_ == triangle.draw;
        // The batched merge needs every lane of a batch on its own pixel. A triangle covers
        // each quad once, so only the quads queued before its run can share this one.
        if (triangles_[count_ - 1] != &triangle) runStart_ = count_;
        bool overlaps = false;
        for (unsigned i = 0; i < runStart_; ++i) overlaps |= x_[4 * i] == qx && y_[4 * i] == qy;
        if (!sameDraw || overlaps) flush();
    }
    useDraw(*triangle.draw);
    // Tested after the flush above, so the depth buffer is current for this quad.
    if (hiddenByDepth(triangle, qx, qy, mask)) return;
    queue(triangle, qx, qy, mask);
}

void PixelStage::addSpan(const Triangle& triangle, int spanX, int qy, uint32_t masks) {
    addGrid<kSpanQuads>(triangle, spanX, qy, masks);
}

void PixelStage::addBlock(const Triangle& triangle, int qx0, int qy0, uint64_t masks) {
    addGrid<kBlockQuads>(triangle, qx0, qy0, masks);
}

template <unsigned Columns>
void PixelStage::addGrid(const Triangle& triangle, int qx0, int qy0, uint64_t masks) {
    if (count_ > 0) {
        // As in add(), for the whole grid at once: a quad queued before the triangle's run
        // on one of the grid's covered quads is merged first.
        if (triangles_[count_ - 1] != &triangle) runStart_ = count_;
        bool overlaps = false;
        for (unsigned i = 0; i < runStart_; ++i) {
            const unsigned column = unsigned(x_[4 * i] - qx0) / 2, row = unsigned(y_[4 * i] - qy0) / 2;
            overlaps |= column < Columns && row < 16 / Columns && (masks >> (4 * (row * Columns + column)) & 0xF) != 0;
        }
        if (draw_ != triangle.draw || overlaps) flush();
    }
    useDraw(*triangle.draw);
    while (masks) {
        const unsigned quad = unsigned(std::countr_zero(masks)) / 4, mask = unsigned(masks >> (4 * quad) & 0xF);
        masks &= ~(uint64_t(0xF) << (4 * quad));
        const int qx = qx0 + 2 * int(quad % Columns), qy = qy0 + 2 * int(quad / Columns);
        if (earlyDepth_ && hiddenByDepth(triangle, qx, qy, mask)) continue;
        queue(triangle, qx, qy, mask);
    }
}

// Whether a queued quad lies in the quads from (qx0, qy0) to the pixel (x1, y1).
bool PixelStage::queuedInside(int qx0, int qy0, int x1, int y1) const {
    bool inside = false;
    for (unsigned i = 0; i < count_; ++i) inside |= x_[4 * i] >= qx0 && x_[4 * i] <= x1 && y_[4 * i] >= qy0 && y_[4 * i] <= y1;
    return inside;
}

void PixelStage::queueRow(const Triangle& t, int qx0, int qy, unsigned quads, unsigned rowMask,
                          unsigned firstMask, unsigned lastMask) {
    for (unsigned done = 0; done < quads;) {
        const unsigned at = count_, take = std::min(quads - done, kQuads - at);
        if (at > 0 && triangles_[at - 1] != &t) mixed_ = true;
        for (unsigned i = 0; i < take; ++i) {
            triangles_[at + i] = &t;
            storeQuadLanes(x_ + 4 * (at + i), y_ + 4 * (at + i), qx0 + 2 * int(done + i), qy);
        }
        shader::LaneMask live = repeatedQuadMask(rowMask, take);
        if (done == 0) live &= ~(shader::LaneMask(~firstMask & 0xF));
        if (done + take == quads) live &= ~(shader::LaneMask(~lastMask & 0xF) << (4 * (take - 1)));
        live_ |= live << (4 * at);
        if (t.frontFacing) front_ |= repeatedQuadMask(0xF, take) << (4 * at);
        count_ += take;
        done += take;
        if (count_ == kQuads) flush();
    }
}

void PixelStage::addCovered(const Triangle& triangle, int x0, int y0, int x1, int y1) {
    const int qx0 = x0 & ~1, qy0 = y0 & ~1;
    if (count_ > 0 && (draw_ != triangle.draw || queuedInside(qx0, qy0, x1, y1))) flush();
    useDraw(*triangle.draw);
    const unsigned quads = unsigned((x1 - qx0) / 2 + 1);
    const int lastQx = qx0 + 2 * int(quads - 1);
    const unsigned firstMask = qx0 < x0 ? 0xAu : 0xFu, lastMask = lastQx + 1 > x1 ? 0x5u : 0xFu;
    if (count_ > 0 && triangles_[count_ - 1] != &triangle) runStart_ = count_;
    for (int qy = qy0; qy <= y1; qy += 2) {
        unsigned rowMask = 0xF;
        if (qy < y0) rowMask &= ~0x3u;
        if (qy + 1 > y1) rowMask &= ~0xCu;
        if (!earlyDepth_) {
            queueRow(triangle, qx0, qy, quads, rowMask, firstMask, lastMask);
            continue;
        }
        // Quads may be dropped one by one; add() tests each after the flushes it needs.
        for (unsigned i = 0; i < quads; ++i)
            add(triangle, qx0 + 2 * int(i), qy, rowMask & (i == 0 ? firstMask : 0xF) & (i == quads - 1 ? lastMask : 0xF));
    }
}

void PixelStage::interpolateQueued() {
    // A full batch of one triangle, the usual case, takes the unrolled loops.
    if (!mixed_) {
        if (count_ == kQuads) interpolation_.wholeBatch(*triangles_[0], x_, y_, batch_, depth_);
        else interpolation_.lanes(*triangles_[0], x_, y_, 0, 4 * count_, batch_, depth_);
        return;
    }
    // Runs of quads from one triangle share the plane loads.
    for (unsigned first = 0, end = 0; first < count_; first = end) {
        const Triangle* t = triangles_[first];
        for (end = first + 1; end < count_ && triangles_[end] == t;) ++end;
        if (end - first == kQuads) interpolation_.wholeBatch(*t, x_, y_, batch_, depth_);
        else interpolation_.lanes(*t, x_, y_, 4 * first, 4 * end, batch_, depth_);
    }
}

void PixelStage::flush() {
    if (count_ == 0) return;
    const DrawState& draw = *draw_;
    interpolateQueued();
    const unsigned count = count_;
    const shader::LaneMask live = live_, front = front_;
    count_ = runStart_ = 0;
    live_ = front_ = 0;
    mixed_ = false;
    batch_.laneCount = 4 * count;
    batch_.live = live;
    batch_.killed = 0;
    HRESULT hr = machine_.run(*draw.pixelProgram, constants_, &sampler_, batch_);
    if (FAILED(hr)) {
        if (!reportedFailure_) logFailure(Area::D3d9Pipeline, Reason::InvalidCall,
                                          "a pixel program run failed; its pixels are not written");
        reportedFailure_ = true;
        return;
    }
    const float* depth = depth_;
    if (draw.pixelProgram->info().writesDepth) depth = batch_.depth;
    const shader::LaneMask mask = live & ~batch_.killed;
    if (draw.afterProgram) [[unlikely]] finishColours(draw, batch_, depth, 4 * count);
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
