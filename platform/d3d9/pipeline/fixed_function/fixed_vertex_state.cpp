// The fixed-function vertex key from the device state, and the refusals of what it does not cover.
#include "d3d9/pipeline/fixed_function/fixed_function.h"

#include "d3d9/pipeline/device_state.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"
#include "log/log.h"
#include "d3d9/shader/tokens.h"

#include <d3d9.h>

#include <algorithm>
#include <cmath>

namespace glow::d3d9 {

// The keys and constants are the shader folder's types.
using namespace shader;

namespace {

// Derives the key of the fixed-function vertex program from the device state, refusing what the
// programs or the device's caps do not cover. The vertex layout is read first, from the
// declaration or else the FVF, because blending, colour sources, fog and the stage count all
// depend on what the vertex carries. Each later step adds its part to the same key and the first
// refusal ends the work. A refused key may be partly filled, so it is of use only after success.
HRESULT refuse(Reason kind, std::string text, std::string& reason) {
    reason = std::move(text);
    logFailure(Area::D3d9Pipeline, kind, reason);
    return D3DERR_INVALIDCALL;
}

// Counts components, not bytes. Types not listed, among them D3DCOLOR and UBYTE4, count as four.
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
    // The position is a value within the masked bits, not a set of flags, so it is compared whole.
    // Testing single bits would confuse the XYZB formats with XYZRHW.
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    key.pretransformed = position == D3DFVF_XYZRHW;
    if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
        // The XYZB codes go up in steps of two from XYZB1 at 0x006: XYZB3 is 0x00A, so (10 - 6) /
        // 2 + 1 gives 3 betas.
        const unsigned betas = (position - D3DFVF_XYZB1) / 2 + 1;
        const bool lastIsIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        // With a LASTBETA flag the last beta holds the matrix indices and is no weight: XYZB4 with
        // D3DFVF_LASTBETA_UBYTE4 carries three weights and one set of indices.
        key.vertexWeights = static_cast<uint8_t>(lastIsIndices ? betas - 1 : betas);
        key.indicesAsColor = fvf & D3DFVF_LASTBETA_D3DCOLOR;
        key.indexedBlend = lastIsIndices;   // provisional: whether the vertex has indices
    }
    key.hasNormal = fvf & D3DFVF_NORMAL;
    key.hasDiffuse = fvf & D3DFVF_DIFFUSE;
    key.hasSpecular = fvf & D3DFVF_SPECULAR;
    // The count field can hold up to 15, so it is held to 8 before it bounds the loop over the
    // sets.
    key.texCoordSets = static_cast<uint8_t>(std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
    for (unsigned i = 0; i < key.texCoordSets; ++i) {
        // Each set has two bits from bit 16 up, and code 0 means two components, not one.
        // D3DFVF_TEXCOORDSIZE3(1) puts a 1 at bit 18, so set 1 reads kSizes[1], which is 3.
        static constexpr uint8_t kSizes[4] = {2, 3, 4, 1};
        key.texCoordSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    }
}

void keyFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements, FixedVertexKey& key) {
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT) key.pretransformed = true;
        if (e.Usage == D3DDECLUSAGE_NORMAL && e.UsageIndex == 0) key.hasNormal = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) key.hasDiffuse = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1) key.hasSpecular = true;
        if (e.Usage == D3DDECLUSAGE_BLENDWEIGHT && e.UsageIndex == 0)
            key.vertexWeights = static_cast<uint8_t>(declTypeSize(e.Type));
        if (e.Usage == D3DDECLUSAGE_BLENDINDICES && e.UsageIndex == 0) {
            key.indexedBlend = true;   // provisional, as above
            key.indicesAsColor = e.Type == D3DDECLTYPE_D3DCOLOR;
        }
        if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8) {
            // Keeps the highest index plus one, so the order of the elements does not matter. A
            // declaration with only TEXCOORD2 yields three sets, and sets 0 and 1 keep the size of
            // a fresh key.
            key.texCoordSets = std::max<uint8_t>(key.texCoordSets, static_cast<uint8_t>(e.UsageIndex + 1));
            key.texCoordSize[e.UsageIndex] = static_cast<uint8_t>(declTypeSize(e.Type));
        }
    }
}

// The caps that decide what the device draws; without caps, all the programs cover.
struct Offered {
    // offered() fills these members by position and they are all DWORDs, so a changed order here
    // would still compile and mix up the caps. Keep both in step.
    DWORD vertexProcessing = fixed_vertex::kVertexProcessingCaps;
    DWORD maxActiveLights = fixed_vertex::kMaxActiveLights;
    DWORD maxVertexBlendMatrices = fixed_vertex::kMaxVertexBlendMatrices;
    DWORD maxVertexBlendMatrixIndex = fixed_vertex::kMaxVertexBlendMatrixIndex;
    DWORD rasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGRANGE;
    DWORD textureCaps = D3DPTEXTURECAPS_PROJECTED;
};

Offered offered(const DeviceState& state) {
    // An empty initialiser leaves the member defaults in force, so the checks below need no case
    // of their own for missing caps.
    if (!state.deviceCaps) return {};
    const D3DCAPS9& c = *state.deviceCaps;
    return {c.VertexProcessingCaps, c.MaxActiveLights, c.MaxVertexBlendMatrices, c.MaxVertexBlendMatrixIndex,
            c.RasterCaps, c.TextureCaps};
}

std::string stageName(unsigned stage) { return "texture stage " + std::to_string(stage); }

// Vertex blending: D3DRS_VERTEXBLEND's weights against the vertex and the caps.
HRESULT blendKey(const DeviceState& state, FixedVertexKey& key, std::string& reason) {
    // Until here indexedBlend only says that the vertex has indices. It is saved and cleared at
    // once, so that each early return leaves blending unindexed; it is set again at the end if the
    // state asks for it.
    const bool vertexHasIndices = key.indexedBlend;
    key.indexedBlend = false;
    const DWORD blend = state.renderStates[D3DRS_VERTEXBLEND];
    if (blend == D3DVBF_DISABLE) return S_OK;
    if (blend == D3DVBF_TWEENING)
        return refuse(Reason::Unsupported,
                      "vertex tweening (D3DRS_VERTEXBLEND D3DVBF_TWEENING) is not supported", reason);
    const bool indexed = state.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] != 0;
    // The D3DVBF values 1 to 3 equal their number of weights, but D3DVBF_0WEIGHTS is 256 and has
    // to be mapped to 0.
    const unsigned weights = blend == D3DVBF_0WEIGHTS ? 0 : blend;
    if (blend != D3DVBF_0WEIGHTS && (blend < D3DVBF_1WEIGHTS || blend > D3DVBF_3WEIGHTS))
        return refuse(Reason::InvalidCall,
                      "D3DRS_VERTEXBLEND " + std::to_string(blend) + " is not a blend mode", reason);
    // A vertex may carry more weights than are used, but not fewer: D3DVBF_2WEIGHTS passes with an
    // XYZB3 vertex and is refused with XYZB1.
    if (weights > key.vertexWeights)
        return refuse(Reason::InvalidCall,
                      "D3DRS_VERTEXBLEND asks for " + std::to_string(weights) + " weights, the vertex has " +
                          std::to_string(key.vertexWeights), reason);
    if (indexed) {
        // A highest index of 0 leaves a single matrix to choose, which is how a device says it has
        // no indexed blending.
        if (offered(state).maxVertexBlendMatrixIndex == 0)
            return refuse(Reason::Unsupported,
                          "indexed vertex blending (D3DRS_INDEXEDVERTEXBLENDENABLE) is not offered: "
                          "MaxVertexBlendMatrixIndex is 0", reason);
        if (!vertexHasIndices)
            return refuse(Reason::InvalidCall,
                          "D3DRS_INDEXEDVERTEXBLENDENABLE is set, the vertex has no blend indices", reason);
    } else if (blend == D3DVBF_0WEIGHTS) {
        return S_OK;   // one matrix, world 0, with weight 1
    }
    // The last matrix takes the weight left over to 1, so n weights blend n + 1 matrices.
    // D3DVBF_3WEIGHTS needs four and is refused if the cap is 2. Indexed blending with no weights
    // also comes here, with one matrix picked by the vertex's index.
    if (weights + 1 > offered(state).maxVertexBlendMatrices)
        return refuse(Reason::LimitExceeded,
                "D3DRS_VERTEXBLEND blends " + std::to_string(weights + 1) + " matrices, MaxVertexBlendMatrices is " +
                          std::to_string(offered(state).maxVertexBlendMatrices), reason);
    key.blendMatrices = static_cast<uint8_t>(weights + 1);
    // This also sets how many palette entries fixedVertexConstants writes: the whole world palette
    // when indexed, else just the first blendMatrices worlds.
    key.indexedBlend = indexed;
    return S_OK;
}

ColorSource colorSource(const DeviceState& state, D3DRENDERSTATETYPE which, const FixedVertexKey& key) {
    // With D3DRS_COLORVERTEX off the vertex colours are ignored, whatever the source states say.
    if (!state.renderStates[D3DRS_COLORVERTEX]) return ColorSource::Material;
    const DWORD source = state.renderStates[which];
    if (source == D3DMCS_COLOR1 && key.hasDiffuse) return ColorSource::Diffuse;
    if (source == D3DMCS_COLOR2 && key.hasSpecular) return ColorSource::Specular;
    return ColorSource::Material;   // a source the vertex lacks falls back to the material
}

HRESULT lightingKey(const DeviceState& state, FixedVertexKey& key, std::string& reason) {
    const DWORD* rs = state.renderStates;
    const DWORD caps = offered(state).vertexProcessing;
    key.lighting = true;
    if (state.enabledLights > offered(state).maxActiveLights)
        return refuse(Reason::LimitExceeded,
                      std::to_string(state.enabledLights) + " lights are enabled (D3DRS_LIGHTING), MaxActiveLights is " +
                          std::to_string(offered(state).maxActiveLights), reason);
    // Light i of the key is state.lights[i]. The constants walk the same list by lightCount, so
    // the types here and the values there must keep the same order.
    key.lightCount = static_cast<uint8_t>(state.lights.size());
    for (unsigned i = 0; i < key.lightCount; ++i) {
        const D3DLIGHTTYPE type = state.lights[i].Type;
        // Point and spot lights share the one cap for positional lights.
        const DWORD needed = type == D3DLIGHT_DIRECTIONAL ? D3DVTXPCAPS_DIRECTIONALLIGHTS : D3DVTXPCAPS_POSITIONALLIGHTS;
        if (!(caps & needed))
            return refuse(Reason::Unsupported,
                          std::string(type == D3DLIGHT_DIRECTIONAL ? "directional" : "positional") +
                              " lights (D3DRS_LIGHTING) are not offered by the device's VertexProcessingCaps", reason);
        key.lightTypes[i] = static_cast<uint8_t>(type);
    }
    key.specular = rs[D3DRS_SPECULARENABLE] != 0;
    // The negated comparison makes a NaN power count as high, which a plain > would not. The sign
    // is dropped, so 128 and -128 are both high, and without specular the flag stays false to
    // avoid needless keys.
    key.highPower = key.specular && !(std::fabs(state.material.Power) <= 127.9961f);
    key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    // Inside lighting only the specular highlight uses the viewer, so the cap is not asked for
    // without it. The value of localViewer is settled by fixedVertexKeyFromState once the stages
    // are known.
    if (key.localViewer && key.specular && !(caps & D3DVTXPCAPS_LOCALVIEWER))
        return refuse(Reason::Unsupported,
                      "D3DRS_LOCALVIEWER is not offered by the device's VertexProcessingCaps", reason);
    key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
    // These lookups rely on hasDiffuse and hasSpecular, which the layout step has already set.
    key.diffuseSource = colorSource(state, D3DRS_DIFFUSEMATERIALSOURCE, key);
    key.ambientSource = colorSource(state, D3DRS_AMBIENTMATERIALSOURCE, key);
    key.specularSource = colorSource(state, D3DRS_SPECULARMATERIALSOURCE, key);
    key.emissiveSource = colorSource(state, D3DRS_EMISSIVEMATERIALSOURCE, key);
    static constexpr D3DRENDERSTATETYPE kSources[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                                                       D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
    static constexpr const char* kSourceNames[4] = {"D3DRS_DIFFUSEMATERIALSOURCE", "D3DRS_AMBIENTMATERIALSOURCE",
                                                    "D3DRS_SPECULARMATERIALSOURCE", "D3DRS_EMISSIVEMATERIALSOURCE"};
    // Same order as kSources and kSourceNames, since the loop uses one index for all three.
    const ColorSource resolved[4] = {key.diffuseSource, key.ambientSource, key.specularSource, key.emissiveSource};
    for (unsigned i = 0; i < 4; ++i) {
        // Tests the raw state, because colorSource turns an unknown value into Material: a 3 would
        // otherwise pass unnoticed. It applies even with D3DRS_COLORVERTEX off.
        if (rs[kSources[i]] > D3DMCS_COLOR2)
            return refuse(Reason::InvalidCall,
                          std::string(kSourceNames[i]) + " " + std::to_string(rs[kSources[i]]) + " is not a colour source",
                          reason);
        // Only a source that takes a colour the vertex has needs the cap.
        if (resolved[i] != ColorSource::Material && !(caps & D3DVTXPCAPS_MATERIALSOURCE7))
            return refuse(Reason::Unsupported,
                          std::string(kSourceNames[i]) + " takes a vertex colour, which the device's "
                                                         "VertexProcessingCaps do not offer (D3DVTXPCAPS_MATERIALSOURCE7)",
                          reason);
    }
    return S_OK;
}

HRESULT fogKey(const DeviceState& state, FixedVertexKey& key, std::string& reason) {
    const DWORD* rs = state.renderStates;
    // A table mode takes precedence over the vertex mode, so with both set the vertex program
    // computes no fog.
    if (!rs[D3DRS_FOGENABLE] || rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) return S_OK;   // no fog, or per pixel
    // Pre-transformed vertices carry their fog factor in the specular alpha.
    if (key.pretransformed) {
        // Returns before the fog mode and the caps are looked at, as the factor is taken from the
        // vertex and not computed.
        key.fog = FogSource::SpecularAlpha;
        return S_OK;
    }
    switch (rs[D3DRS_FOGVERTEXMODE]) {
    case D3DFOG_NONE: return S_OK;
    case D3DFOG_LINEAR: key.fog = FogSource::Linear; break;
    case D3DFOG_EXP: key.fog = FogSource::Exp; break;
    case D3DFOG_EXP2: key.fog = FogSource::Exp2; break;
    default: return refuse(Reason::InvalidCall,
            "D3DRS_FOGVERTEXMODE " + std::to_string(rs[D3DRS_FOGVERTEXMODE]) + " is not a fog mode", reason);
    }
    if (!(offered(state).rasterCaps & D3DPRASTERCAPS_FOGVERTEX))
        return refuse(Reason::Unsupported,
                "vertex fog (D3DRS_FOGVERTEXMODE) is not offered: RasterCaps has no D3DPRASTERCAPS_FOGVERTEX", reason);
    // Reached only with a vertex fog mode in force, so a range fog state that has no effect
    // neither changes the key nor gets refused.
    key.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
    if (key.rangeFog && !(offered(state).rasterCaps & D3DPRASTERCAPS_FOGRANGE))
        return refuse(Reason::Unsupported,
                "range fog (D3DRS_RANGEFOGENABLE) is not offered: RasterCaps has no D3DPRASTERCAPS_FOGRANGE", reason);
    return S_OK;
}

HRESULT stageKey(const DeviceState& state, unsigned i, FixedVertexKey& key, std::string& reason) {
    // Two values share this state: the coordinate set in the low word and the generation mode in
    // the high word. 0x00020001 means set 1 with D3DTSS_TCI_CAMERASPACEPOSITION.
    const DWORD index = state.stageStates[i][D3DTSS_TEXCOORDINDEX];
    const DWORD caps = offered(state).vertexProcessing;
    key.texCoordIndex[i] = static_cast<uint8_t>(index & 7);
    switch (index & 0xFFFF0000u) {
    case D3DTSS_TCI_PASSTHRU: key.texGen[i] = TexGen::PassThrough; break;
    case D3DTSS_TCI_CAMERASPACENORMAL: key.texGen[i] = TexGen::CameraNormal; break;
    case D3DTSS_TCI_CAMERASPACEPOSITION: key.texGen[i] = TexGen::CameraPosition; break;
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: key.texGen[i] = TexGen::CameraReflection; break;
    case D3DTSS_TCI_SPHEREMAP: key.texGen[i] = TexGen::SphereMap; break;
    default:
        return refuse(Reason::InvalidCall,
                      stageName(i) + ": D3DTSS_TEXCOORDINDEX generation mode " + std::to_string(index >> 16) +
                          " is unknown", reason);
    }
    if (key.texGen[i] != TexGen::PassThrough) {
        if (key.pretransformed)
            return refuse(Reason::InvalidCall,
                          stageName(i) + ": D3DTSS_TEXCOORDINDEX generates coordinates, which pre-transformed vertices "
                                         "have no camera space for", reason);
        if (!(caps & D3DVTXPCAPS_TEXGEN))
            return refuse(Reason::Unsupported,
                          stageName(i) + ": coordinate generation (D3DTSS_TEXCOORDINDEX) is not offered by the "
                                         "device's VertexProcessingCaps", reason);
        // Sphere maps have a cap of their own on top of the general one tested before.
        if (key.texGen[i] == TexGen::SphereMap && !(caps & D3DVTXPCAPS_TEXGEN_SPHEREMAP))
            return refuse(Reason::Unsupported,
                          stageName(i) + ": sphere maps (D3DTSS_TCI_SPHEREMAP) are not offered by the device's "
                                         "VertexProcessingCaps", reason);
        const bool reflects = key.texGen[i] == TexGen::CameraReflection || key.texGen[i] == TexGen::SphereMap;
        // This cap bit is a restriction: set, it means the device cannot do it. The render state
        // is read directly because key.localViewer is filled only with lighting on and gets its
        // final value after the stages.
        if (reflects && !state.renderStates[D3DRS_LOCALVIEWER] && (caps & D3DVTXPCAPS_NO_TEXGEN_NONLOCALVIEWER))
            return refuse(Reason::Unsupported,
                          stageName(i) + ": reflection coordinates without D3DRS_LOCALVIEWER are not offered", reason);
    }
    const DWORD flags = state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS];
    // Clearing the projected flag leaves the count, 0 to 4: flags of 259 are 256 + 3, three
    // components and projected. An unknown higher bit stays in the count and makes it fail the
    // range test.
    const DWORD count = flags & ~DWORD(D3DTTFF_PROJECTED);
    if (count > D3DTTFF_COUNT4)
        return refuse(Reason::InvalidCall,
                      stageName(i) + ": D3DTSS_TEXTURETRANSFORMFLAGS " + std::to_string(flags) + " is unknown", reason);
    // A count of 0 means no transform, and fixedVertexConstants then writes no matrix for the
    // stage.
    key.texTransform[i] = static_cast<uint8_t>(count);
    key.texProjected[i] = flags & D3DTTFF_PROJECTED;
    if (key.texProjected[i]) {
        if (!(offered(state).textureCaps & D3DPTEXTURECAPS_PROJECTED))
            return refuse(Reason::Unsupported,
                          stageName(i) + ": projected coordinates (D3DTSS_TEXTURETRANSFORMFLAGS D3DTTFF_PROJECTED) are "
                                         "not offered: TextureCaps has no D3DPTEXTURECAPS_PROJECTED", reason);
        // Projection divides by the last component, so one component is too few. The flag with a
        // count of 0 is let through.
        if (count == 1)
            return refuse(Reason::InvalidCall,
                          stageName(i) + ": D3DTTFF_PROJECTED with D3DTTFF_COUNT1 leaves nothing to divide", reason);
    }
    return S_OK;
}

}  // namespace

HRESULT fixedVertexKeyFromState(const DeviceState& state, FixedVertexKey& key, std::string& reason) {
    key = FixedVertexKey{};
    // The declaration wins when there is one; the FVF counts only when it is empty.
    if (state.vertexDeclaration.empty()) keyFromFvf(state.fvf, key);
    else keyFromDeclaration(state.vertexDeclaration, key);
    if (key.pretransformed) {
        // Pre-transformed vertices are neither blended nor lit. Clearing what the layout step
        // found keeps unused weights and indices from making separate keys.
        key.vertexWeights = 0;
        key.indexedBlend = false;
    } else {
        if (HRESULT hr = blendKey(state, key, reason); FAILED(hr)) return hr;
        if (state.renderStates[D3DRS_LIGHTING])
            if (HRESULT hr = lightingKey(state, key, reason); FAILED(hr)) return hr;
    }
    // The index format matters only to indexed blending. Dropping it otherwise lets vertices that
    // differ in nothing else share one program.
    if (!key.indexedBlend) key.indicesAsColor = false;
    if (HRESULT hr = fogKey(state, key, reason); FAILED(hr)) return hr;
    // Every stage in use gets coordinates, and so does every set the vertex carries: a pixel
    // shader reads texcoord n whatever the stage states say.
    key.stageCount = static_cast<uint8_t>(std::max<unsigned>(enabledTextureStages(state), key.texCoordSets));
    for (unsigned i = 0; i < key.stageCount; ++i)
        if (HRESULT hr = stageKey(state, i, key, reason); FAILED(hr)) return hr;
    // The reflection and the specular highlight need the viewer only with a local one.
    const bool reflects = std::any_of(key.texGen, key.texGen + key.stageCount, [](TexGen g) {
        return g == TexGen::CameraReflection || g == TexGen::SphereMap;
    });
    // Without a reflection or a highlight the flag would only split equal programs. Otherwise it
    // is read afresh from the state, since with lighting off lightingKey has not set it and a
    // reflecting stage still needs it.
    if (!reflects && !key.specular) key.localViewer = false;
    else key.localViewer = state.renderStates[D3DRS_LOCALVIEWER] != 0;
    return S_OK;
}

}  // namespace glow::d3d9
