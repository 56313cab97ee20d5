// Which group each render state belongs to: the output merger's states, those the fixed-
// function programs read, the scissor test; every other render state is the rasterizer's.
#include "d3d9/pipeline/device_state.h"

#include <array>

namespace glow::d3d9 {
namespace {

// The order inside these lists is free, since groupTable uses each entry only as an index. A state
// left out of all of them ends up in the Raster group.
constexpr D3DRENDERSTATETYPE kBlendStates[] = {
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,         D3DRS_DESTBLEND,         D3DRS_BLENDOP,
    D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA,
    D3DRS_BLENDFACTOR,      D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
    D3DRS_COLORWRITEENABLE3, D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF,          D3DRS_ALPHAFUNC,
    D3DRS_SRGBWRITEENABLE,
};

constexpr D3DRENDERSTATETYPE kDepthStencilStates[] = {
    D3DRS_ZENABLE,         D3DRS_ZWRITEENABLE,     D3DRS_ZFUNC,           D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,     D3DRS_STENCILZFAIL,     D3DRS_STENCILPASS,     D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,      D3DRS_STENCILMASK,      D3DRS_STENCILWRITEMASK, D3DRS_TWOSIDEDSTENCILMODE,
    D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC,
};

constexpr D3DRENDERSTATETYPE kFixedFunctionStates[] = {
    D3DRS_LIGHTING,         D3DRS_AMBIENT,          D3DRS_COLORVERTEX,          D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS, D3DRS_SPECULARENABLE,   D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR,      D3DRS_TEXTUREFACTOR,    D3DRS_FOGENABLE,            D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,     D3DRS_FOGSTART,         D3DRS_FOGEND,               D3DRS_FOGDENSITY,
    D3DRS_FOGVERTEXMODE,    D3DRS_RANGEFOGENABLE,
};

// Evaluated by the compiler, so a listed state at or beyond kRenderStateCount stops the build
// instead of writing past the table.
constexpr std::array<StateGroup, kRenderStateCount> groupTable() {
    std::array<StateGroup, kRenderStateCount> table{};
    // The default must be filled in first, because the assignments after it overwrite single
    // entries. Should a state ever stand in two lists, the later loop would win: fixed function
    // over depth-stencil over blend.
    table.fill(StateGroup::Raster);
    for (D3DRENDERSTATETYPE s : kBlendStates) table[s] = StateGroup::Blend;
    for (D3DRENDERSTATETYPE s : kDepthStencilStates) table[s] = StateGroup::DepthStencil;
    for (D3DRENDERSTATETYPE s : kFixedFunctionStates) table[s] = StateGroup::FixedFunction;
    table[D3DRS_SCISSORTESTENABLE] = StateGroup::Targets;
    return table;
}

// A compile-time constant, so lookups from other static initialisers do not depend on
// initialisation order.
constexpr std::array<StateGroup, kRenderStateCount> kGroups = groupTable();

}  // namespace

// The bound check keeps an arbitrary DWORD from indexing past the table. Numbers beyond it get the
// same answer as unlisted states such as D3DRS_CULLMODE: Raster.
StateGroup renderStateGroup(DWORD state) { return state < kRenderStateCount ? kGroups[state] : StateGroup::Raster; }

}  // namespace glow::d3d9
