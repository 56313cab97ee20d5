// The pixel stage: gathers covered 2x2 quads into batches, interpolates the pixel
// program's inputs (perspective-correct), runs the pixel VM and hands the surviving pixels
// to the output merger. One per thread.
#pragma once

#include "primitive.h"
#include "texture_sampler.h"

#include "d3d9/shader/vm.h"

#include <cstdint>

namespace glow::d3d9 {

class PixelStage {
public:
    // batched: HAL's merge over whole batches; otherwise REF's per-pixel merge.
    explicit PixelStage(bool batched) : batched_(batched) {}

    // Queues quad (qx, qy) (even coordinates) of the triangle with coverage bits
    // 1 = top-left, 2 = top-right, 4 = bottom-left, 8 = bottom-right.
    void add(const Triangle& triangle, int qx, int qy, unsigned mask);

    // Runs what is queued.
    void flush();

private:
    struct Quad {
        const Triangle* triangle;
        int x, y;
        unsigned mask;
    };
    static constexpr unsigned kQuads = shader::kLanes / 4;

    void interpolateQueued();

    bool batched_;
    Quad quads_[kQuads];
    unsigned count_ = 0;
    unsigned runStart_ = 0;   // first queued quad of the newest triangle's run
    shader::Machine machine_;
    TextureSamplerImpl sampler_;
    // Zeroed once: a partial batch leaves the lanes past its quads as the last batch had
    // them, and the VM runs over every lane, so none may start out as garbage.
    shader::Batch batch_{};
    alignas(64) int x_[shader::kLanes];
    alignas(64) int y_[shader::kLanes];
    alignas(64) float depth_[shader::kLanes];
    bool reportedFailure_ = false;
};

}  // namespace glow::d3d9
