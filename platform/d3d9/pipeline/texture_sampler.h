// The sampler: texture reads for the shader VM with Direct3D 9's rules: texel centres at
// half-integer texel coordinates, point and linear filters, mip selection from the level
// of detail, and the wrap, mirror, clamp, border and mirror-once address modes.
#pragma once

#include "draw_state.h"

#include "d3d9/shader/vm.h"

namespace glow::d3d9 {

class TextureSamplerImpl final : public shader::TextureSampler {
public:
    void bind(const SamplerSetup* samplers) { samplers_ = samplers; }
    void sample(unsigned sampler, const shader::SampleRequest& request,
                shader::LaneVec& rgba) override;

private:
    const SamplerSetup* samplers_ = nullptr;
};

// One filtered read at an explicit level of detail; the VM-facing sampler computes the
// level per lane and calls this. `coord` is u, v, w.
void sampleTexture(const SamplerSetup& sampler, const float coord[3], float lod, float out[4]);

// Level of detail from the screen-space derivatives of the coordinates, for a texture
// whose most detailed level is width x height (x depth).
float lodFromGradients(const SamplerSetup& sampler, const float ddx[3], const float ddy[3]);

}  // namespace glow::d3d9
