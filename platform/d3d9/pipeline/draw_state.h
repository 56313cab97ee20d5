// What one draw needs from the device state, copied so the device may change its state
// while the draw is still being rasterized. Built once per state serial and shared by
// the draws that follow until the state changes; a new one rebuilds only the parts whose
// state groups changed and takes the rest from the one before. The shader constants are
// shared blocks, used by every snapshot built while that stage's constants stay the same.
#pragma once

#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/image.h"

#include "d3d9/shader/shader.h"

#include <d3d9types.h>

#include <cstdint>
#include <memory>

namespace glow::d3d9 {

inline constexpr unsigned kMaxVaryings = 12;   // interpolated pixel inputs
inline constexpr unsigned kTargetCount = 4;
inline constexpr unsigned kDrawSamplers = 20;

struct SamplerSetup {
    const TextureImage* texture = nullptr;
    DWORD address[3] = {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP};
    float border[4] = {0, 0, 0, 0};
    DWORD magFilter = D3DTEXF_POINT, minFilter = D3DTEXF_POINT, mipFilter = D3DTEXF_NONE;
    float lodBias = 0;
    uint32_t maxMipLevel = 0;   // the most detailed level that may be used
    bool srgb = false;          // texels are sRGB-encoded: read them as linear
};

struct StencilFaceOps {
    DWORD fail = D3DSTENCILOP_KEEP, depthFail = D3DSTENCILOP_KEEP, pass = D3DSTENCILOP_KEEP;
    DWORD func = D3DCMP_ALWAYS;
};

struct OutputState {
    Image* targets[kTargetCount] = {};
    Image* depth = nullptr;
    DWORD colorWrite[kTargetCount] = {0xF, 0xF, 0xF, 0xF};

    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;

    bool depthTest = false, depthWrite = false;
    DWORD depthFunc = D3DCMP_LESSEQUAL;

    bool stencil = false, twoSided = false;
    StencilFaceOps stencilFront, stencilBack;   // back = counter-clockwise faces
    uint32_t stencilRef = 0, stencilMask = 0xFFFFFFFF, stencilWriteMask = 0xFFFFFFFF;

    bool blend = false, separateAlpha = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
    DWORD srcBlendAlpha = D3DBLEND_ONE, destBlendAlpha = D3DBLEND_ZERO,
          blendOpAlpha = D3DBLENDOP_ADD;
    float blendFactor[4] = {1, 1, 1, 1};

    bool srgbWrite = false;   // colours go to the targets through the sRGB curve
};

// One stage's shader constants as its program reads them. Never changed once built, so the
// snapshots and the draws still in flight can share one.
template <unsigned FloatCount>
struct ConstantBlock {
    float f[FloatCount][4] = {};
    int i[16][4] = {};
    BOOL b[16] = {};
};
using VertexConstants = ConstantBlock<256>;
using PixelConstants = ConstantBlock<224>;

// Where each interpolated pixel input comes from.
struct Varying {
    uint8_t vertexSlot = 0;   // vertex program output slot
    uint8_t pixelSlot = 0;    // pixel program input slot
    bool color = false;       // COLOR usage: flat shading applies
    bool clamp = false;       // colour inputs of pixel programs before 3.0 are saturated
    bool present = true;      // false: the vertex program does not write it (reads 0)
    uint8_t readMask = 0xF;   // components the pixel program can read, bit 0 = x
    bool spriteCoordinate = false;   // TEXCOORD usage: point sprites replace its x and y
};

// One component of a varying that the pixel program can read: what interpolation fills.
struct ReadComponent {
    uint8_t pixelSlot = 0;
    uint8_t component = 0;   // 0 = x
    uint8_t plane = 0;       // 4 * varying + component: the plane in Triangle::varyings
};

// How big points are drawn, and with which texture coordinates.
struct PointState {
    float size = 1;                   // D3DRS_POINTSIZE, when the vertex gives none
    float minSize = 1, maxSize = 64;  // D3DRS_POINTSIZE_MIN/MAX within the device's limit
    bool sprite = false;              // D3DRS_POINTSPRITEENABLE
    // Fixed-function untransformed vertices with D3DRS_POINTSCALEENABLE: the size shrinks
    // with the distance from the eye, as viewport height * size / sqrt(a + b d + c d^2).
    bool scale = false;
    float scaleA = 1, scaleB = 0, scaleC = 0;
    float viewportHeight = 0;
    float worldView[4][4] = {};   // row-vector convention, as D3DMATRIX
    int positionInput = -1;       // the vertex program's input slot of the position
};

// Where fog's factor comes from, when there is fog.
enum class FogSource : uint8_t {
    None,
    Vertex,     // the vertex program's fog output, interpolated
    Depth,      // table fog from each pixel's depth in [0, 1]
    EyeDepth,   // table fog from each pixel's distance from the eye (w), interpolated
};

struct FogState {
    FogSource source = FogSource::None;
    DWORD tableMode = D3DFOG_NONE;   // Depth, EyeDepth: D3DFOG_LINEAR, EXP or EXP2
    float start = 0, end = 1, density = 1;
    float color[3] = {};
    int eyeDepthVarying = -1;        // EyeDepth: the varying that carries the position's w
};

// The pixel input slot the fog factor or eye depth is interpolated into: past those any
// pixel program reads.
inline constexpr unsigned kFogInputSlot = 12;

struct DrawState {
    // Unique per built snapshot (0 only before it is built), so a cache keyed on it never
    // takes a new snapshot for a freed one that had the same address.
    uint64_t id = 0;
    // The device's group serials it was built from, so the next build knows what changed.
    uint64_t groupSerials[kStateGroupCount] = {};

    std::shared_ptr<const shader::Program> vertexOwned, pixelOwned;   // fixed-function
    shader::FixedVertexKey vertexKey;   // what vertexOwned was generated from
    shader::FixedPixelKey pixelKey;     // what pixelOwned was generated from
    const shader::Program* vertexProgram = nullptr;
    const shader::Program* pixelProgram = nullptr;

    std::shared_ptr<const VertexConstants> vsConstants;
    std::shared_ptr<const PixelConstants> psConstants;
    // The device's constants serial each block was copied at; 0 for blocks generated from
    // the fixed-function state or copied from untracked state, which are never shared.
    uint64_t vsConstantsSerial = 0, psConstantsSerial = 0;

    SamplerSetup samplers[kDrawSamplers];

    // Vertex outputs that reach the rasterizer.
    unsigned positionSlot = 0;
    bool pretransformed = false;   // position is x, y, z in pixels and 1/w
    int pointSizeSlot = -1;
    unsigned varyingCount = 0;
    Varying varyings[kMaxVaryings];
    // The varyings' components the pixel program can read, in three groups so each is
    // interpolated by one loop: those the vertex program does not write (they read 0),
    // then the clamped colours, then the rest.
    unsigned readComponentCount = 0, absentComponents = 0, clampedComponents = 0;
    ReadComponent readComponents[4 * kMaxVaryings];
    bool needsPosition = false;    // pixel program reads vPos
    bool needsFace = false;        // pixel program reads vFace
    bool needsDepth = false;       // the merger or fog reads each pixel's depth
    bool afterProgram = false;     // fog or sRGB writes change the program's colours

    // Rasterizer.
    DWORD cullMode = D3DCULL_CCW;
    bool flatShading = false;
    bool clipping = true;
    D3DVIEWPORT9 viewport = {};
    RECT bounds = {};              // viewport, scissor and target size intersected
    DWORD fillMode = D3DFILL_SOLID;
    PointState points;
    FogState fog;
    // User clip planes in clip space (fixed-function planes given in world space are
    // transformed here), bit i of the mask enabling planes[i].
    float clipPlanes[6][4] = {};
    DWORD clipPlaneMask = 0;
    bool lastPixel = true;         // lines also light the pixel of their end vertex
    float depthBias = 0, slopeScaleDepthBias = 0;

    OutputState output;
};

// Fills readComponents from the varyings' read masks (the snapshot's build does this).
void listReadComponents(DrawState& draw);

// Builds the snapshot from `previous` (the last snapshot built from this device state):
// the parts whose state groups have not changed since are copied, the constant blocks
// shared, and only the rest is rebuilt. On failure returns
// D3DERR_INVALIDCALL (logged) and leaves `out` unusable.
HRESULT buildDrawState(const DeviceState& state, DrawState& out, const DrawState* previous = nullptr);

}  // namespace glow::d3d9
