// The sampler: texture reads for the shader VM with Direct3D 9's rules: texel centres at
// half-integer texel coordinates, point and linear filters, mip selection from the level
// of detail, and the wrap, mirror, clamp, border and mirror-once address modes.
#pragma once

#include "d3d9/pipeline/draw_state.h"

#include "d3d9/shader/vm/vm.h"

#include <cstdint>

namespace glow::d3d9 {

// How one sampler's reads are done for the rest of a batch, worked out at its first read
// after bind(): the route and the numbers of the one level in use, so the lane loops start
// without looking at the sampler state again.
struct SamplerPlan {
    enum class Route : uint8_t {
        Unbound,        // no texture: (0, 0, 0, 1)
        BilinearFloat4, // one level of A32B32G32R32F, linear, clamp or power-of-two wrap
        Batch2D,        // one level of a 2D texture, any format and address mode
        PerLane,        // mip levels, cube maps, volumes: the one-lane routine per lane
    };
    Route route = Route::Unbound;
    bool usesLod = false;     // the result depends on the level of detail
    bool linear = false;      // the filter of the one level (Batch2D)
    bool wrap = false;        // BilinearFloat4: wrap (else clamp)
    const Image* image = nullptr;   // the one level in use (BilinearFloat4, Batch2D)
    float width = 0, height = 0;
    int lastX = 0, lastY = 0;       // width - 1, height - 1
    float rowTexels = 0;            // pitch in texels (BilinearFloat4)
};

class TextureSamplerImpl final : public shader::TextureSampler {
public:
    void bind(const SamplerSetup* samplers) {
        samplers_ = samplers;
        planned_ = 0;
    }
    void sample(unsigned sampler, const shader::SampleRequest& request, shader::LaneVec& rgba) override;
    bool usesLevelOfDetail(unsigned sampler) override;

private:
    const SamplerPlan& plan(unsigned sampler);
    const SamplerPlan& replan(unsigned sampler);
    void sampleOtherRoutes(unsigned sampler, const shader::SampleRequest& request, shader::LaneVec& rgba);

    const SamplerSetup* samplers_ = nullptr;
    uint32_t planned_ = 0;   // bit n: plans_[n] is current
    SamplerPlan plans_[kDrawSamplers];
    static_assert(kDrawSamplers <= 32);
};

// The widest vectors the batch route's 8-bit reads may use: the processor's best unless
// narrowed, which tests do to check each route on any processor. All give the same bits.
enum class SamplerVectors : uint8_t { Portable, Wide256, Wide512 };
void limitSamplerVectors(SamplerVectors widest);

// One filtered read at an explicit level of detail; the VM-facing sampler computes the
// level per lane and calls this. `coord` is u, v, w.
void sampleTexture(const SamplerSetup& sampler, const float coord[3], float lod, float out[4]);

// Level of detail from the screen-space derivatives of the coordinates, for a texture
// whose most detailed level is width x height (x depth).
float lodFromGradients(const SamplerSetup& sampler, const float ddx[3], const float ddy[3]);

}  // namespace glow::d3d9
