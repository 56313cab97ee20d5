// The fixed-function pixel key from the texture-stage state.
#include "fixed_function_state.h"

#include "d3d9/device/device_state.h"

#include <d3d9.h>

namespace glow::d3d9::shader {
namespace {

// Copies the pixel-side texture-stage state into a key that describes the fixed-function pixel
// program needed. Each stage in use contributes its operations, its arguments and the sampler type
// of its bound texture, with None for an empty slot. The key is cleared first, so nothing from an
// earlier call survives in it.
SamplerType samplerTypeOf(const TextureImage* texture) {
    if (!texture) return SamplerType::None;
    switch (texture->type) {
    case D3DRTYPE_CUBETEXTURE: return SamplerType::Cube;
    case D3DRTYPE_VOLUMETEXTURE: return SamplerType::Volume;
    default: return SamplerType::Texture2D;
    }
}

}  // namespace

// Unsupported operations and arguments are refused when the program is generated.
HRESULT fixedPixelKeyFromState(const DeviceState& state, FixedPixelKey& key, std::string& /*reason*/) {
    key = FixedPixelKey{};
    const unsigned stages = enabledTextureStages(state);
    for (unsigned i = 0; i < stages; ++i) {
        const DWORD* s = state.stageStates[i];
        FixedStage& f = key.stages[i];
        f.colorOp = s[D3DTSS_COLOROP];
        f.colorArg0 = s[D3DTSS_COLORARG0];
        f.colorArg1 = s[D3DTSS_COLORARG1];
        f.colorArg2 = s[D3DTSS_COLORARG2];
        f.alphaOp = s[D3DTSS_ALPHAOP];
        f.alphaArg0 = s[D3DTSS_ALPHAARG0];
        f.alphaArg1 = s[D3DTSS_ALPHAARG1];
        f.alphaArg2 = s[D3DTSS_ALPHAARG2];
        f.resultArg = s[D3DTSS_RESULTARG];
        f.texture = samplerTypeOf(state.textures[i]);
    }
    // With two stages in use, stages[2] is the one marked disabled; with all of them in use there
    // is no slot left to mark.
    if (stages < kTextureStageCount) key.stages[stages].colorOp = D3DTOP_DISABLE;
    key.specularAdd = state.renderStates[D3DRS_SPECULARENABLE] != 0;
    return S_OK;
}

}  // namespace glow::d3d9::shader
