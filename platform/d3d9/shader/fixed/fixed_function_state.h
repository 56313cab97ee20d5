// Builds the fixed-function program keys from the device state the pipeline draws with.
#pragma once

#include "d3d9/shader/shader.h"

namespace glow::d3d9 {
struct DeviceState;
}

namespace glow::d3d9::shader {

// Fail with D3DERR_INVALIDCALL (reason logged and returned) for state the fixed-function
// programs do not cover or the device's caps (DeviceState::caps) do not offer; the reason
// names the state.
HRESULT fixedVertexKeyFromState(const DeviceState& state, FixedVertexKey& key, std::string& reason);
HRESULT fixedPixelKeyFromState(const DeviceState& state, FixedPixelKey& key, std::string& reason);

// The pixel program's constants (the layout is in shader.h) from the render and stage state.
void fixedPixelConstants(const DeviceState& state, float (&out)[kFixedPixelConstantCount][4]);

// The vertex program's constants (fixed_vertex_layout.h) for the state the key came from.
void fixedVertexConstants(const DeviceState& state, const FixedVertexKey& key, float (&out)[256][4]);

// Stages up to the first whose colour operation is DISABLE.
unsigned enabledTextureStages(const DeviceState& state);

}  // namespace glow::d3d9::shader
