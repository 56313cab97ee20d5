// The pixel stage: gathers covered 2x2 quads into batches, interpolates the pixel
// program's inputs (perspective-correct), runs the pixel VM and hands the surviving pixels
// to the output merger. One per thread.
#pragma once

#include "d3d9/pipeline/merge/depth_stencil.h"
#include "d3d9/pipeline/primitive.h"
#include "d3d9/pipeline/pixel/quad_interpolation.h"
#include "d3d9/pipeline/sampler/texture_sampler.h"

#include "d3d9/shader/native/native.h"
#include "d3d9/shader/vm/vm.h"

#include <cstdint>

namespace glow::d3d9 {

class PixelStage {
public:
    // batched: HAL's merge over whole batches; otherwise REF's per-pixel merge.
    // HAL's batches also run the programs' native code where it is on (native/native.h).
    explicit PixelStage(bool batched) : batched_(batched) { machine_.useNativeCode(batched && shader::native::enabled()); }

    // Queues quad (qx, qy) (even coordinates) of the triangle with coverage bits
    // 1 = top-left, 2 = top-right, 4 = bottom-left, 8 = bottom-right.
    void add(const Triangle& triangle, int qx, int qy, unsigned mask);

    // Queues the quads of a span of kSpanQuads quads in one row, from (spanX, qy) rightwards,
    // quad q with the coverage bits 4q to 4q + 3 of `masks` (none: not queued): as add()
    // quad by quad would.
    static constexpr unsigned kSpanQuads = 8;
    void addSpan(const Triangle& triangle, int spanX, int qy, uint32_t masks);

    // Queues the quads of a block of kBlockQuads x kBlockQuads quads from (qx0, qy0), quad
    // (column, row) with the coverage bits 4 * (row * kBlockQuads + column) onwards of `masks`:
    // as add() quad by quad, row by row, would.
    static constexpr unsigned kBlockQuads = 4;
    void addBlock(const Triangle& triangle, int qx0, int qy0, uint64_t masks);

    // Queues every pixel of [x0, x1] x [y0, y1] (inclusive), a rectangle the triangle
    // covers whole: the same quads, in the same order, as add() row by row would queue.
    void addCovered(const Triangle& triangle, int x0, int y0, int x1, int y1);

    // Runs what is queued.
    void flush();

private:
    static constexpr unsigned kQuads = shader::kLanes / 4;

    // Makes the draw current: its constants, its samplers, whether quads may be dropped
    // by an early depth test. Kept across batches until another draw comes.
    void useDraw(const DrawState& draw);
    // Appends a quad; the caller has checked it may share the batch.
    void queue(const Triangle& triangle, int qx, int qy, unsigned mask);
    // addSpan() and addBlock(): the quads of a grid Columns quads wide from (qx0, qy0),
    // quad i with the coverage bits 4i to 4i + 3 of `masks`. Columns is fixed at compile
    // time so the quad's column and row are a mask and a shift, not divisions.
    template <unsigned Columns>
    void addGrid(const Triangle& triangle, int qx0, int qy0, uint64_t masks);
    // Appends `quads` quads of one row from (qx0, qy), each with coverage rowMask, the first
    // also limited by firstMask and the last by lastMask; flushes each full batch.
    void queueRow(const Triangle& triangle, int qx0, int qy, unsigned quads, unsigned rowMask,
                  unsigned firstMask, unsigned lastMask);
    bool queuedInside(int qx0, int qy0, int x1, int y1) const;
    bool hiddenByDepth(const Triangle& triangle, int qx, int qy, unsigned mask) const;
    void interpolateQueued();

    bool batched_;
    const Triangle* triangles_[kQuads] = {};
    unsigned count_ = 0;
    unsigned runStart_ = 0;   // first queued quad of the newest triangle's run
    bool mixed_ = false;      // the queued quads come from more than one triangle
    shader::LaneMask live_ = 0, front_ = 0;

    const DrawState* draw_ = nullptr;
    uint64_t drawId_ = 0;
    bool earlyDepth_ = false;
    DepthLayout depthLayout_;   // of the draw's depth surface, when earlyDepth_
    shader::Constants constants_;

    const LaneInterpolation& interpolation_ = laneInterpolation();
    shader::Machine machine_;
    TextureSamplerImpl sampler_;
    // Zeroed once: a partial batch leaves the lanes past its quads as the last batch had
    // them, and the VM runs over every lane, so none may start out as garbage.
    shader::Batch batch_{};
    alignas(64) int x_[shader::kLanes] = {};
    alignas(64) int y_[shader::kLanes] = {};
    alignas(64) float depth_[shader::kLanes] = {};
    bool reportedFailure_ = false;
};

}  // namespace glow::d3d9
