// A new or reset device's state, and which states each state-block type covers.
#include "d3d9/device/default_state.h"
#include "d3d9/device/recorded_state.h"

namespace glow::d3d9::device {
namespace {

// Start value of each transform. A value-initialised matrix is all zeros and would collapse every
// vertex to one point.
constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// The render states a D3DSBT_PIXELSTATE block covers. The list overlaps the vertex list:
// D3DRS_SHADEMODE and the fog start, end and density are in both, so either block type captures
// them.
constexpr D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE,
    D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_ALPHABLENDENABLE, D3DRS_DEPTHBIAS, D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF,
    D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2,
    D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_WRAP8, D3DRS_WRAP9, D3DRS_WRAP10,
    D3DRS_WRAP11, D3DRS_WRAP12, D3DRS_WRAP13, D3DRS_WRAP14, D3DRS_WRAP15, D3DRS_COLORWRITEENABLE,
    D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3, D3DRS_BLENDOP,
    D3DRS_SCISSORTESTENABLE, D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_ANTIALIASEDLINEENABLE, D3DRS_TWOSIDEDSTENCILMODE,
    D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC,
    D3DRS_BLENDFACTOR, D3DRS_SRGBWRITEENABLE, D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA};

// The render states a D3DSBT_VERTEXSTATE block covers. A state missing from both lists is captured
// by D3DSBT_ALL alone.
constexpr D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND,
    D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX, D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING,
    D3DRS_LIGHTING, D3DRS_LOCALVIEWER, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE,
    D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE, D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_TWEENFACTOR,
    D3DRS_POSITIONDEGREE, D3DRS_NORMALDEGREE, D3DRS_MINTESSELLATIONLEVEL, D3DRS_MAXTESSELLATIONLEVEL,
    D3DRS_ADAPTIVETESS_X, D3DRS_ADAPTIVETESS_Y, D3DRS_ADAPTIVETESS_Z, D3DRS_ADAPTIVETESS_W,
    D3DRS_ENABLEADAPTIVETESSELLATION, D3DRS_NORMALIZENORMALS, D3DRS_SPECULARENABLE, D3DRS_SHADEMODE};

}  // namespace

// Starts from an empty record, so nothing of the earlier state survives. The tables fill in the
// render, stage and sampler states; the values that depend on the back buffer or are not plain
// DWORDs follow.
void setDefaultState(RecordedState& s, bool autoDepthStencil, UINT width, UINT height)
{
    s = RecordedState{};
    setDefaultStateTables(s, autoDepthStencil);
    for (D3DMATRIX& m : s.transforms) m = kIdentity;
    // The viewport and scissor rectangle cover the whole back buffer. For 640x480 the viewport is
    // 640 wide and 480 high with depth 0 to 1, and the scissor's right and bottom edges are 640
    // and 480.
    s.viewport = {0, 0, width, height, 0.0f, 1.0f};
    s.scissorRect = {0, 0, LONG(width), LONG(height)};
}

StateMask maskForType(D3DSTATEBLOCKTYPE type, const RecordedState& current)
{
    StateMask m;
    // D3DSBT_ALL makes pixel and vertex true as well, so it also runs through the two shader
    // sections below.
    const bool all = type == D3DSBT_ALL;
    const bool pixel = all || type == D3DSBT_PIXELSTATE;
    const bool vertex = all || type == D3DSBT_VERTEXSTATE;
    if (all) {
        m.renderStates.set();
        m.samplerStates.set();
        m.stageStates.set();
    } else {
        for (auto rs : pixel ? std::span<const D3DRENDERSTATETYPE>(kPixelRenderStates)
                             : std::span<const D3DRENDERSTATETYPE>(kVertexRenderStates)) m.renderStates.set(rs);
        // Comparing with vertex splits the states in one test: a vertex block takes
        // D3DSAMP_DMAPOFFSET alone, a pixel block takes the others. Bits are packed by sampler, so
        // state 5 of sampler 2 is bit 2 * kSamplerStateCount + 5. State numbers start at 1.
        for (unsigned s = 0; s < kSamplerCount; ++s)
            for (unsigned t = 1; t < kSamplerStateCount; ++t)
                if ((t == D3DSAMP_DMAPOFFSET) == vertex) m.samplerStates.set(s * kSamplerStateCount + t);
        for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
            for (unsigned t = 1; t < kStageStateCount; ++t) {
                // The same split for texture stages: the two coordinate states go to vertex
                // blocks, the rest to pixel blocks.
                const bool vertexStage = t == D3DTSS_TEXCOORDINDEX || t == D3DTSS_TEXTURETRANSFORMFLAGS;
                if (vertexStage == vertex) m.stageStates.set(stage * kStageStateCount + t);
            }
    }
    if (pixel) {
        m.pixelShader = true;
        m.psConstF.set();
        m.psConstI.set();
        m.psConstB.set();
    }
    if (vertex) {
        m.vertexShader = true;
        m.declaration = true;
        m.vsConstF.set();
        m.vsConstI.set();
        m.vsConstB.set();
        m.streamFrequencies.set();
        // Lights are kept by index, not in a fixed array, so the mask names those present in
        // current at this moment. A light first set later is not covered.
        for (const auto& [index, slot] : current.lights) m.lights[index] = true;
    }
    if (all) {
        m.textures.set();
        m.streams.set();
        m.indices = true;
        m.transforms.set();
        m.viewport = true;
        m.scissorRect = true;
        m.clipPlanes.set();
        m.material = true;
    }
    return m;
}

}  // namespace glow::d3d9::device
