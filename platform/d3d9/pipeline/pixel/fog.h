// Fog after the pixel program, for the fixed-function pipeline and for pixel programs
// before 3.0: the colour goes toward the fog colour as the fog factor f falls from 1 to 0,
// C' = f C + (1 - f) fog colour. The factor comes from the vertices (interpolated) or, for
// table fog, from each pixel's depth: (end - d) / (end - start), e^-(density d) or
// e^-((density d)^2), clamped to [0, 1].
#pragma once

#include "d3d9/pipeline/draw_state.h"

#include "d3d9/shader/vm/vm.h"

namespace glow::d3d9 {

// Fogs oC0 of the first `lanes` lanes. `depth` is each lane's depth (table fog from z);
// the other sources read the batch's fog input.
void applyFog(const FogState& fog, shader::Batch& batch, const float* depth, unsigned lanes);

// The factor table fog gives at distance d.
float tableFogFactor(const FogState& fog, float d);

}  // namespace glow::d3d9
