// The documented defaults of the render, texture-stage and sampler states of a new or reset
// device: one table each. The device starts from them; tests and benchmarks that drive the
// pipeline without a device start from the same tables.
#pragma once

#include "d3d9/pipeline/device_state.h"

#include <d3d9types.h>

#include <algorithm>
#include <array>
#include <bit>

namespace glow::d3d9::device {

using RenderStateTable = std::array<DWORD, kRenderStateCount>;
using StageStateTable = std::array<DWORD, kStageStateCount>;
using SamplerStateTable = std::array<DWORD, kSamplerStateCount>;

// D3DRS_ZENABLE is D3DZB_FALSE here; a device with an automatic depth-stencil surface
// starts with D3DZB_TRUE.
inline constexpr RenderStateTable kDefaultRenderStates = [] {
    // Float-valued states hold the bits of the float, as SetRenderState takes them: 1.0f is stored
    // as 0x3F800000. A plain conversion would store the integer 1, which reads back as a float
    // close to zero.
    constexpr DWORD one = std::bit_cast<DWORD>(1.0f);
    // Value-initialised, so states not named below start at 0: FALSE for switches such as
    // D3DRS_ALPHATESTENABLE, 0.0f for D3DRS_FOGSTART.
    RenderStateTable rs{};
    rs[D3DRS_ZENABLE] = D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    // Triangles that run counter-clockwise on the screen are dropped, so clockwise ones are the
    // front faces.
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = one;
    rs[D3DRS_FOGDENSITY] = one;
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    // Lighting starts on, so fixed-function drawing that relies on plain vertex colours has to
    // switch it off first.
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = one;
    rs[D3DRS_POINTSIZE_MIN] = one;
    rs[D3DRS_POINTSCALE_A] = one;
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = std::bit_cast<DWORD>(64.0f);
    // One bit each for red, green, blue and alpha: 1 + 2 + 4 + 8 = 15 writes all four channels.
    // Each of the four render targets has its own mask.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_COLORWRITEENABLE1] = 0xF;
    rs[D3DRS_COLORWRITEENABLE2] = 0xF;
    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
    rs[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
    rs[D3DRS_MINTESSELLATIONLEVEL] = one;
    rs[D3DRS_MAXTESSELLATIONLEVEL] = one;
    rs[D3DRS_ADAPTIVETESS_Z] = one;
    // The counter-clockwise stencil set matters only while D3DRS_TWOSIDEDSTENCILMODE is on, and
    // that starts at 0.
    rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    // The separate alpha factors are used only once D3DRS_SEPARATEALPHABLENDENABLE is set; until
    // then alpha blends like colour.
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    return rs;
}();

// Stage 0 modulates the texture with the diffuse colour; the others start disabled.
constexpr StageStateTable defaultStageStates(unsigned stage)
{
    StageStateTable ts{};
    // A disabled colour operation ends the chain of stages, so with these defaults stage 0 alone
    // takes effect.
    ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    // Stage 0 has no earlier stage, so D3DTA_CURRENT stands for the diffuse colour there.
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    // Stage 0 takes its alpha from the texture alone; the diffuse alpha is not multiplied in.
    ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture coordinate set of its own number, so stage 3 uses set 3.
    ts[D3DTSS_TEXCOORDINDEX] = stage;
    ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    return ts;
}

// Every sampler starts the same.
inline constexpr SamplerStateTable kDefaultSamplerStates = [] {
    SamplerStateTable ss{};
    ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    // Without a mip filter a texture is sampled from a single level, even if it has a full chain.
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
    return ss;
}();

// Writes the three tables into a state record (the device's own, or a DeviceState).
template <class State>
void setDefaultStateTables(State& state, bool autoDepthStencil)
{
    // Whole tables are copied, so the arrays in state must be at least as long as the tables.
    std::copy(kDefaultRenderStates.begin(), kDefaultRenderStates.end(), state.renderStates);
    // Has to follow the copy, which has just written D3DZB_FALSE.
    state.renderStates[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage) {
        const StageStateTable ts = defaultStageStates(stage);
        std::copy(ts.begin(), ts.end(), state.stageStates[stage]);
    }
    for (auto& sampler : state.samplerStates)
        std::copy(kDefaultSamplerStates.begin(), kDefaultSamplerStates.end(), sampler);
}

}  // namespace glow::d3d9::device
