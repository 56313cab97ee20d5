// What both fixed-function sides read of the stage state.
#include "d3d9/shader/fixed/fixed_function_state.h"

#include "d3d9/device/device_state.h"

#include <d3d9.h>

namespace glow::d3d9::shader {

unsigned enabledTextureStages(const DeviceState& state) {
    unsigned n = 0;
    while (n < kTextureStageCount && state.stageStates[n][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++n;
    return n;
}

}  // namespace glow::d3d9::shader
