/*
 * Turns the device state for a draw into the two keys that describe fixed-function vertex and
 * pixel programs. The vertex key takes its inputs from the FVF code or, when one is set, the
 * vertex declaration, then adds a coordinate index per stage. The pixel key copies the operations
 * and arguments of the leading enabled stages. Both entry points reset the key first, so nothing
 * from an earlier call carries over; after a failed vertex call the key is only partly filled.
 */
#include "fixed_function_state.h"

#include "log.h"
#include "tokens.h"

#include "d3d9/device/device_state.h"

#include <d3d9.h>

#include <algorithm>

namespace glow::d3d9::shader {
namespace {

HRESULT refuse(std::string text, std::string& reason) {
    reason = std::move(text);
    logReason(reason);
    return D3DERR_INVALIDCALL;
}

// Counting stops at the first disabled stage, so later ones are ignored whatever they hold:
// modulate, disable, modulate gives 1.
unsigned enabledStages(const DeviceState& state) {
    unsigned n = 0;
    while (n < kTextureStageCount && state.stageStates[n][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++n;
    return n;
}

// Counts components, not bytes: SHORT2 gives 2, and types not listed, such as D3DCOLOR, give 4.
unsigned declTypeSize(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT2N: case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 2;
    case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_UDEC3: case D3DDECLTYPE_DEC3N: return 3;
    default: return 4;
    }
}

void keyFromFvf(DWORD fvf, FixedVertexKey& key) {
    // The position type is a field of values, not independent flags: XYZB1 (0x006) contains the
    // XYZRHW bit (0x004), so the whole field is compared.
    key.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    key.hasDiffuse = fvf & D3DFVF_DIFFUSE;
    key.hasSpecular = fvf & D3DFVF_SPECULAR;
    // The count field can hold up to 15, so it is capped at 8.
    key.texCoordSets = static_cast<uint8_t>(std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
    for (unsigned i = 0; i < key.texCoordSets; ++i) {
        static constexpr uint8_t kSizes[4] = {2, 3, 4, 1};
        // Each set has a two-bit format from bit 16 up, and the codes are not in size order: 0
        // means two floats, 3 means one. Set 1 uses bits 18 and 19.
        key.texCoordSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    }
}

void keyFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements, FixedVertexKey& key) {
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT) key.pretransformed = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) key.hasDiffuse = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1) key.hasSpecular = true;
        if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8) {
            // Highest index plus one, whatever the element order: a lone TEXCOORD2 gives 3 sets,
            // and sets 0 and 1 keep their initial size.
            key.texCoordSets = std::max<uint8_t>(key.texCoordSets, static_cast<uint8_t>(e.UsageIndex + 1));
            key.texCoordSize[e.UsageIndex] = static_cast<uint8_t>(declTypeSize(e.Type));
        }
    }
}

SamplerType samplerTypeOf(const TextureImage* texture) {
    if (!texture) return SamplerType::None;
    switch (texture->type) {
    case D3DRTYPE_CUBETEXTURE: return SamplerType::Cube;
    case D3DRTYPE_VOLUMETEXTURE: return SamplerType::Volume;
    default: return SamplerType::Texture2D;
    }
}

}  // namespace

HRESULT fixedVertexKeyFromState(const DeviceState& state, FixedVertexKey& key, std::string& reason) {
    key = FixedVertexKey{};
    if (state.vertexDeclaration.empty()) keyFromFvf(state.fvf, key);
    else keyFromDeclaration(state.vertexDeclaration, key);
    // Pretransformed vertices skip these two checks, but not the stage checks below.
    if (!key.pretransformed) {
        if (state.renderStates[D3DRS_LIGHTING])
            return refuse("fixed-function lighting is not supported (D3DRS_LIGHTING is TRUE for untransformed vertices)", reason);
        if (state.renderStates[D3DRS_VERTEXBLEND] != D3DVBF_DISABLE)
            return refuse("fixed-function vertex blending is not supported", reason);
    }
    // Every stage in use gets coordinates, and so does every set the vertex carries: a pixel
    // shader reads texcoord n whatever the stage states say.
    key.stageCount = static_cast<uint8_t>(std::max<unsigned>(enabledStages(state), key.texCoordSets));
    // Covers stages counted only for their coordinate set, so a transform flag on a disabled stage
    // can still refuse the draw.
    for (unsigned i = 0; i < key.stageCount; ++i) {
        const DWORD index = state.stageStates[i][D3DTSS_TEXCOORDINDEX];
        if (index & 0xFFFF0000u)
            return refuse("texture stage " + std::to_string(i) + ": texture coordinate generation is not supported", reason);
        if (state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE)
            return refuse("texture stage " + std::to_string(i) + ": texture transforms are not supported", reason);
        key.texCoordIndex[i] = static_cast<uint8_t>(index & 7);
    }
    return S_OK;
}

// Unsupported operations and arguments are refused when the program is generated.
HRESULT fixedPixelKeyFromState(const DeviceState& state, FixedPixelKey& key, std::string& /*reason*/) {
    key = FixedPixelKey{};
    const unsigned stages = enabledStages(state);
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
    // Marks the end of the chain; with every stage in use there is no slot left to mark.
    if (stages < kTextureStageCount) key.stages[stages].colorOp = D3DTOP_DISABLE;
    key.specularAdd = state.renderStates[D3DRS_SPECULARENABLE] != 0;
    return S_OK;
}

}  // namespace glow::d3d9::shader
