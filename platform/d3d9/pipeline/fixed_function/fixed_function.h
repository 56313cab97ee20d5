// The fixed-function stages as the pipeline draws them: the keys of the programs that stand
// in for them (generated in d3d9/shader/fixed/) and those programs' constants, read from the
// device state.
#pragma once

#include "d3d9/shader/shader.h"

#include <string>

namespace glow::d3d9 {

struct DeviceState;

// Fail with D3DERR_INVALIDCALL (reason logged and returned) for state the fixed-function
// programs do not cover or the device's caps (DeviceState::caps) do not offer; the reason
// names the state.
HRESULT fixedVertexKeyFromState(const DeviceState& state, shader::FixedVertexKey& key, std::string& reason);
HRESULT fixedPixelKeyFromState(const DeviceState& state, shader::FixedPixelKey& key, std::string& reason);

// The pixel program's constants (the layout is in shader.h) from the render and stage state.
void fixedPixelConstants(const DeviceState& state, float (&out)[shader::kFixedPixelConstantCount][4]);

// The vertex program's constants (fixed_vertex_layout.h) for the state the key came from.
void fixedVertexConstants(const DeviceState& state, const shader::FixedVertexKey& key, float (&out)[256][4]);

// Stages up to the first whose colour operation is DISABLE.
unsigned enabledTextureStages(const DeviceState& state);

}  // namespace glow::d3d9
