// The pipeline's input: everything drawing reads, as plain values and non-owning pointers,
// which the device fills as the program sets its state. The device owns the objects behind
// the pointers and keeps them alive while they are bound; the pipeline copies what it needs
// before draw() returns.
#pragma once

#include "d3d9/pipeline/image.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"

#include <d3d9caps.h>
#include <d3d9types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glow::d3d9 {

namespace shader {
class Program;
}

inline constexpr unsigned kRenderStateCount = 256;
inline constexpr unsigned kPixelSamplerCount = 16;
inline constexpr unsigned kVertexSamplerCount = 4;
// Samplers 0-15 serve pixel programs; 16-19 are D3DVERTEXTEXTURESAMPLER0..3.
inline constexpr unsigned kSamplerCount = kPixelSamplerCount + kVertexSamplerCount;
inline constexpr unsigned kSamplerStateCount = 14;
inline constexpr unsigned kTextureStageCount = 8;
inline constexpr unsigned kStageStateCount = 33;
inline constexpr unsigned kStreamCount = 16;
inline constexpr unsigned kVertexConstFCount = 256;
inline constexpr unsigned kPixelConstFCount = 224;
inline constexpr unsigned kConstICount = 16;
inline constexpr unsigned kConstBCount = 16;
inline constexpr unsigned kClipPlaneCount = 6;
inline constexpr unsigned kRenderTargetCount = 4;
inline constexpr unsigned kMaxActiveLights = shader::fixed_vertex::kMaxLights;
// World matrices 0..n-1 (D3DTS_WORLDMATRIX) that vertex blending can reach.
inline constexpr unsigned kWorldMatrixCount = shader::fixed_vertex::kPaletteEntries;

// The DeviceState sampler index of a published sampler number (0-15, or
// D3DVERTEXTEXTURESAMPLER0..3); -1 when the number names no sampler.
inline int samplerSlot(DWORD sampler)
{
    if (sampler < kPixelSamplerCount) return static_cast<int>(sampler);
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(kPixelSamplerCount + (sampler - D3DVERTEXTEXTURESAMPLER0));
    return -1;
}

// The parts of the state that change together. The device raises a group's serial from
// the calls that set a state of that group; whatever may change everything raises all.
enum class StateGroup : uint8_t {
    Shaders,           // the vertex and pixel programs
    Textures,          // the bound textures and the sampler states
    Blend,             // blending, alpha test, colour write masks, sRGB writes
    DepthStencil,      // the depth and stencil tests and their writes
    Vertices,          // declaration or FVF, stream sources, index buffer
    FixedFunction,     // transforms, lights, material, texture stages and their render states
    Targets,           // viewport, scissor rectangle, render targets, depth-stencil surface
    Raster,            // the other render states: culling, fill, points, clip planes, bias
    VertexConstants,   // the vertex program's constants
    PixelConstants,    // the pixel program's constants
};
inline constexpr unsigned kStateGroupCount = 10;
using StateGroups = uint32_t;   // bit n: StateGroup n
inline constexpr StateGroups kAllStateGroups = (1u << kStateGroupCount) - 1;
inline constexpr StateGroups groupBit(StateGroup g) { return StateGroups(1) << unsigned(g); }

// The group a render state belongs to.
StateGroup renderStateGroup(DWORD state);

struct StreamBinding {
    const std::byte* data = nullptr;  // start of the vertex buffer (offset not applied)
    uint32_t size = 0;                // bytes in the buffer
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t frequency = 1;           // SetStreamSourceFreq setting
};

struct IndexBinding {
    const std::byte* data = nullptr;
    uint32_t size = 0;
    D3DFORMAT format = D3DFMT_INDEX16;
};

struct DeviceState {
    DWORD renderStates[kRenderStateCount] = {};
    DWORD samplerStates[kSamplerCount][kSamplerStateCount] = {};
    DWORD stageStates[kTextureStageCount][kStageStateCount] = {};
    const TextureImage* textures[kSamplerCount] = {};

    StreamBinding streams[kStreamCount];
    IndexBinding indices;
    // Without the end marker; empty when the FVF describes the vertices.
    std::vector<D3DVERTEXELEMENT9> vertexDeclaration;
    DWORD fvf = 0;

    // Null selects the fixed-function pipeline for that stage.
    const shader::Program* vertexShader = nullptr;
    const shader::Program* pixelShader = nullptr;
    float vsConstF[kVertexConstFCount][4] = {};
    int vsConstI[kConstICount][4] = {};
    BOOL vsConstB[kConstBCount] = {};
    float psConstF[kPixelConstFCount][4] = {};
    int psConstI[kConstICount][4] = {};
    BOOL psConstB[kConstBCount] = {};

    D3DMATRIX worlds[kWorldMatrixCount] = {};   // worlds[0] is D3DTS_WORLD
    D3DMATRIX view = {};
    D3DMATRIX projection = {};
    D3DMATRIX textureTransforms[kTextureStageCount] = {};
    D3DVIEWPORT9 viewport = {};
    RECT scissorRect = {};
    float clipPlanes[kClipPlaneCount][4] = {};

    D3DMATERIAL9 material = {};
    // The enabled lights in ascending light index, at most kMaxActiveLights; how many are
    // enabled in all, which may be more.
    std::vector<D3DLIGHT9> lights;
    unsigned enabledLights = 0;

    Image* renderTargets[kRenderTargetCount] = {};
    Image* depthStencil = nullptr;

    // What the device reports it can do; draws asking for more are refused. Null: all the
    // pipeline can do.
    const D3DCAPS9* deviceCaps = nullptr;

    // Incremented by the device on every state change, so derived state can be cached; 0:
    // not tracked (filled by hand), rebuilt for every draw. Each group's serial moves only
    // when a state of that group may have changed, so the parts of a snapshot built from
    // groups that stayed the same can be reused.
    uint64_t serial = 0;
    uint64_t groupSerials[kStateGroupCount] = {};
};

}  // namespace glow::d3d9
