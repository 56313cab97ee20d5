// The fixed-function pixel key from the texture-stage state.
#include "d3d9/pipeline/fixed_function/fixed_function.h"

#include "d3d9/pipeline/device_state.h"
#include "log/log.h"

#include <d3d9.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace glow::d3d9 {

// The keys and constants are the shader folder's types.
using namespace shader;

namespace {

// Turns the texture-stage and render states into the key that selects a pixel program and into the
// constants that program reads. The key path counts the enabled stages, holds them against the
// device's caps when there are any, and only then copies them, so a refusal leaves a default key.
// The constants path checks nothing and covers every stage, enabled or not. Both only read the
// device state, and a caller needs both results from the same state for them to agree.
SamplerType samplerTypeOf(const TextureImage* texture) {
    if (!texture) return SamplerType::None;
    switch (texture->type) {
    case D3DRTYPE_CUBETEXTURE: return SamplerType::Cube;
    case D3DRTYPE_VOLUMETEXTURE: return SamplerType::Volume;
    default: return SamplerType::Texture2D;
    }
}

// Returns the failure code itself, so a check can log, fill the caller's reason and leave in one
// return statement.
HRESULT refuse(Reason kind, std::string text, std::string& reason) {
    reason = std::move(text);
    logFailure(Area::D3d9Pipeline, kind, reason);
    return D3DERR_INVALIDCALL;
}

// The mask strips modifier bits such as D3DTA_COMPLEMENT, so a complemented argument still matches
// its register. All six arguments count, whatever the stage's operation.
bool usesArgument(const DWORD* s, DWORD select) {
    for (D3DTEXTURESTAGESTATETYPE arg : {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAARG0,
                                         D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2})
        if ((s[arg] & D3DTA_SELECTMASK) == select) return true;
    return false;
}

// What a stage asks of the device's caps: its operations in TextureOpCaps (bit op - 1),
// the temporary register and per-stage constants in PrimitiveMiscCaps.
HRESULT checkStageCaps(const D3DCAPS9& caps, unsigned stage, const DWORD* s, std::string& reason) {
    const std::string where = "texture stage " + std::to_string(stage) + ": ";
    for (auto [state, name] : {std::pair{D3DTSS_COLOROP, "D3DTSS_COLOROP"}, std::pair{D3DTSS_ALPHAOP, "D3DTSS_ALPHAOP"}}) {
        const DWORD op = s[state];
        // D3DTOP_MODULATE is 4 and tests bit 3, mask 0x8. The range test keeps the shift within 0
        // to 31; values outside it pass on to the program generator.
        if (op >= 1 && op <= 32 && !(caps.TextureOpCaps & (1u << (op - 1))))
            return refuse(Reason::Unsupported,
                          where + name + " " + std::to_string(op) + " is not in the device's TextureOpCaps", reason);
    }
    // Writing the temporary register needs the cap just as reading it does, hence the look at the
    // result argument.
    if ((usesArgument(s, D3DTA_TEMP) || s[D3DTSS_RESULTARG] == D3DTA_TEMP) &&
        !(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP))
        return refuse(Reason::Unsupported,
                      where + "D3DTA_TEMP needs D3DPMISCCAPS_TSSARGTEMP, which the device does not offer", reason);
    if (usesArgument(s, D3DTA_CONSTANT) && !(caps.PrimitiveMiscCaps & D3DPMISCCAPS_PERSTAGECONSTANT))
        return refuse(Reason::Unsupported,
                      where + "D3DTA_CONSTANT needs D3DPMISCCAPS_PERSTAGECONSTANT, which the device does not offer", reason);
    return S_OK;
}

// The overload called here fills an array of rows, so the colour goes through a one-row array
// before it is copied out.
void colorToFloats(DWORD color, float (&out)[4]) {
    float factor[1][4];
    fixedPixelConstants(color, factor);
    std::copy(factor[0], factor[0] + 4, out);
}

// Direct3D passes float states as their bits in a DWORD: 0x3F800000 is 1.0, where a numeric
// conversion would give 1065353216.
float floatState(DWORD v) { return std::bit_cast<float>(v); }

}  // namespace

void fixedPixelConstants(const DeviceState& state, float (&out)[kFixedPixelConstantCount][4]) {
    // The luminance rows get only two components below, so clearing first keeps the rest defined.
    for (auto& row : out) std::fill(row, row + 4, 0.0f);
    colorToFloats(state.renderStates[D3DRS_TEXTUREFACTOR], out[0]);
    for (unsigned n = 0; n < kTextureStageCount; ++n) {
        const DWORD* s = state.stageStates[n];
        colorToFloats(s[D3DTSS_CONSTANT], out[kFixedStageConstant0 + n]);
        float* matrix = out[kFixedBumpMatrix0 + n];
        matrix[0] = floatState(s[D3DTSS_BUMPENVMAT00]);
        matrix[1] = floatState(s[D3DTSS_BUMPENVMAT01]);
        matrix[2] = floatState(s[D3DTSS_BUMPENVMAT10]);
        matrix[3] = floatState(s[D3DTSS_BUMPENVMAT11]);
        out[kFixedBumpLuminance0 + n][0] = floatState(s[D3DTSS_BUMPENVLSCALE]);
        out[kFixedBumpLuminance0 + n][1] = floatState(s[D3DTSS_BUMPENVLOFFSET]);
    }
}

// Unsupported operations and arguments are refused when the program is generated; what
// the device's caps leave out is refused here.
HRESULT fixedPixelKeyFromState(const DeviceState& state, FixedPixelKey& key, std::string& reason) {
    key = FixedPixelKey{};
    const unsigned stages = enabledTextureStages(state);
    // Without caps no stage is refused here.
    if (const D3DCAPS9* caps = state.deviceCaps) {
        if (stages > caps->MaxTextureBlendStages)
            return refuse(Reason::LimitExceeded,
                          "texture stage " + std::to_string(stages - 1) + " is enabled, the device blends " +
                              std::to_string(caps->MaxTextureBlendStages) + " stages (MaxTextureBlendStages)",
                          reason);
        for (unsigned i = 0; i < stages; ++i)
            if (HRESULT hr = checkStageCaps(*caps, i, state.stageStates[i], reason); FAILED(hr)) return hr;
    }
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
        f.projected = (s[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
    }
    // Ends the stage list at the first disabled stage. What the state holds beyond it stays out of
    // the key, so it cannot make two equal programs look different.
    if (stages < kTextureStageCount) key.stages[stages].colorOp = D3DTOP_DISABLE;
    key.specularAdd = state.renderStates[D3DRS_SPECULARENABLE] != 0;
    return S_OK;
}

}  // namespace glow::d3d9
