// What both fixed-function sides read of the stage state.
#include "d3d9/pipeline/fixed_function/fixed_function.h"

#include "d3d9/pipeline/device_state.h"

#include <d3d9.h>

namespace glow::d3d9 {

// The keys and constants are the shader folder's types.
using namespace shader;

unsigned enabledTextureStages(const DeviceState& state) {
    unsigned n = 0;
    while (n < kTextureStageCount && state.stageStates[n][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++n;
    return n;
}

}  // namespace glow::d3d9
