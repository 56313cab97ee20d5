/*
 * Mixes a batch's first colour output with the fog colour, using one factor per lane that is
 * either interpolated from the vertices or computed from a distance by tableFogFactor().
 */
#include "d3d9/pipeline/pixel/fog.h"

#include <cmath>

namespace glow::d3d9 {
namespace {

float saturate(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }   // NaN gives 0

}  // namespace

float tableFogFactor(const FogState& fog, float d) {
    switch (fog.tableMode) {
    case D3DFOG_LINEAR:
        // An empty range fogs everything past its end.
        if (!(fog.end != fog.start)) return d < fog.end ? 1.0f : 0.0f;
        // With start 10 and end 20, d = 15 gives 0.5, and d = 5 gives 1.5, clamped to 1.
        return saturate((fog.end - d) / (fog.end - fog.start));
    case D3DFOG_EXP: return saturate(std::exp(-(fog.density * d)));
    case D3DFOG_EXP2: {
        const float x = fog.density * d;
        return saturate(std::exp(-(x * x)));
    }
    default: return 1.0f;
    }
}

void applyFog(const FogState& fog, shader::Batch& batch, const float* depth, unsigned lanes) {
    alignas(64) float factor[shader::kLanes];
    const float* source = fog.source == FogSource::Depth ? depth : batch.inputs[kFogInputSlot].v[0];
    if (fog.source == FogSource::Vertex) {
        // The vertex source already holds factors, so they are only clamped.
        for (unsigned l = 0; l < lanes; ++l) factor[l] = saturate(source[l]);
    } else {
        for (unsigned l = 0; l < lanes; ++l) factor[l] = tableFogFactor(fog, source[l]);
    }
    shader::LaneVec& color = batch.outputs[0];
    // Stops at blue, so alpha keeps the program's value.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned l = 0; l < lanes; ++l)
            color.v[c][l] = factor[l] * color.v[c][l] + (1.0f - factor[l]) * fog.color[c];
}

}  // namespace glow::d3d9
