// The fixed-function vertex key from the device state, and the refusals of what it does not cover.
#include "fixed_function_state.h"

#include "log.h"
#include "tokens.h"

#include "d3d9/device/device_state.h"

#include <d3d9.h>

#include <algorithm>

namespace glow::d3d9::shader {
namespace {

// Reduces the device state to the key that selects a fixed-function vertex program. The vertex
// layout comes from the declaration, or from the FVF code when the declaration is empty, and the
// texture stages are then matched to its coordinate sets. State the generated program cannot
// reproduce ends in refuse, which logs the reason, hands it to the caller and returns
// D3DERR_INVALIDCALL; the key may be partly filled by then.
HRESULT refuse(std::string text, std::string& reason) {
    reason = std::move(text);
    logReason(reason);
    return D3DERR_INVALIDCALL;
}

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
    // The position codes share bits, so the whole field is compared: D3DFVF_XYZB1 also contains
    // the XYZRHW bit.
    key.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    key.hasDiffuse = fvf & D3DFVF_DIFFUSE;
    key.hasSpecular = fvf & D3DFVF_SPECULAR;
    // The count field can hold up to 15, while the key has room for 8 sets.
    key.texCoordSets = static_cast<uint8_t>(std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
    for (unsigned i = 0; i < key.texCoordSets; ++i) {
        static constexpr uint8_t kSizes[4] = {2, 3, 4, 1};
        // Each set has a two-bit size code from bit 16 up, and the codes are not in size order: 0
        // means two components, 1 three, 2 four and 3 one.
        key.texCoordSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    }
}

void keyFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements, FixedVertexKey& key) {
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT) key.pretransformed = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) key.hasDiffuse = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1) key.hasSpecular = true;
        if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8) {
            // The count is the highest index plus one, whatever the element order: a lone
            // TEXCOORD2 gives 3.
            key.texCoordSets = std::max<uint8_t>(key.texCoordSets, static_cast<uint8_t>(e.UsageIndex + 1));
            key.texCoordSize[e.UsageIndex] = static_cast<uint8_t>(declTypeSize(e.Type));
        }
    }
}

}  // namespace

HRESULT fixedVertexKeyFromState(const DeviceState& state, FixedVertexKey& key, std::string& reason) {
    // keyFromDeclaration only turns flags on and raises the count, so it relies on a cleared key.
    key = FixedVertexKey{};
    if (state.vertexDeclaration.empty()) keyFromFvf(state.fvf, key);
    else keyFromDeclaration(state.vertexDeclaration, key);
    // Pretransformed vertices bypass lighting and blending, so those states are not checked for
    // them.
    if (!key.pretransformed) {
        if (state.renderStates[D3DRS_LIGHTING])
            return refuse("fixed-function lighting is not supported (D3DRS_LIGHTING is TRUE for untransformed vertices)", reason);
        if (state.renderStates[D3DRS_VERTEXBLEND] != D3DVBF_DISABLE)
            return refuse("fixed-function vertex blending is not supported", reason);
    }
    // Every stage in use gets coordinates, and so does every set the vertex carries: a pixel
    // shader reads texcoord n whatever the stage states say.
    key.stageCount = static_cast<uint8_t>(std::max<unsigned>(enabledTextureStages(state), key.texCoordSets));
    for (unsigned i = 0; i < key.stageCount; ++i) {
        const DWORD index = state.stageStates[i][D3DTSS_TEXCOORDINDEX];
        // The high word holds the D3DTSS_TCI_* generation modes, the low word the set index.
        if (index & 0xFFFF0000u)
            return refuse("texture stage " + std::to_string(i) + ": texture coordinate generation is not supported", reason);
        if (state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE)
            return refuse("texture stage " + std::to_string(i) + ": texture transforms are not supported", reason);
        key.texCoordIndex[i] = static_cast<uint8_t>(index & 7);
    }
    return S_OK;
}

}  // namespace glow::d3d9::shader
