// The settable state of a device in one record, with a mask of which parts a state block
// holds. The device keeps one full record; state blocks keep masked copies.
#pragma once

#include "d3d9/pipeline/device_state.h"

#include <d3d9.h>

#include <bitset>
#include <span>
#include <map>

namespace glow::d3d9::device {

class BoundTexture;
class VertexBuffer;
class IndexBuffer;
class VertexDeclaration;
template <class Interface>
class ShaderObject;
using VertexShader = ShaderObject<IDirect3DVertexShader9>;
using PixelShader = ShaderObject<IDirect3DPixelShader9>;

inline constexpr unsigned kTransformCount = 512;  // D3DTS_* values, world matrices 256-511

struct StreamSource {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

struct LightSlot {
    D3DLIGHT9 light = {};
    bool enabled = false;
};

struct RecordedState {
    DWORD renderStates[kRenderStateCount] = {};
    DWORD samplerStates[kSamplerCount][kSamplerStateCount] = {};
    DWORD stageStates[kTextureStageCount][kStageStateCount] = {};
    BoundTexture* textures[kSamplerCount] = {};
    StreamSource streams[kStreamCount];
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    DWORD fvf = 0;
    VertexShader* vertexShader = nullptr;
    PixelShader* pixelShader = nullptr;
    float vsConstF[kVertexConstFCount][4] = {};
    int vsConstI[kConstICount][4] = {};
    BOOL vsConstB[kConstBCount] = {};
    float psConstF[kPixelConstFCount][4] = {};
    int psConstI[kConstICount][4] = {};
    BOOL psConstB[kConstBCount] = {};
    D3DMATRIX transforms[kTransformCount] = {};
    D3DVIEWPORT9 viewport = {};
    RECT scissorRect = {};
    float clipPlanes[kClipPlaneCount][4] = {};
    D3DMATERIAL9 material = {};
    std::map<DWORD, LightSlot> lights;
};

struct StateMask {
    std::bitset<kRenderStateCount> renderStates;
    std::bitset<kSamplerCount * kSamplerStateCount> samplerStates;
    std::bitset<kTextureStageCount * kStageStateCount> stageStates;
    std::bitset<kSamplerCount> textures;
    std::bitset<kStreamCount> streams;
    std::bitset<kStreamCount> streamFrequencies;
    bool indices = false;
    bool declaration = false;  // the declaration and the FVF together
    bool vertexShader = false;
    bool pixelShader = false;
    std::bitset<kVertexConstFCount> vsConstF;
    std::bitset<kConstICount> vsConstI;
    std::bitset<kConstBCount> vsConstB;
    std::bitset<kPixelConstFCount> psConstF;
    std::bitset<kConstICount> psConstI;
    std::bitset<kConstBCount> psConstB;
    std::bitset<kTransformCount> transforms;
    bool viewport = false;
    bool scissorRect = false;
    std::bitset<kClipPlaneCount> clipPlanes;
    bool material = false;
    std::bitset<1> unused;
    std::map<DWORD, bool> lights;  // index -> recorded (light and its enable)
};

// The Direct3D 9 defaults of a new or reset device.
void setDefaultState(RecordedState& state, bool autoDepthStencil, UINT width, UINT height);

// The masks CreateStateBlock uses for D3DSBT_ALL, D3DSBT_PIXELSTATE and D3DSBT_VERTEXSTATE.
StateMask maskForType(D3DSTATEBLOCKTYPE type, const RecordedState& current);

}  // namespace glow::d3d9::device
