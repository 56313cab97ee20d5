// The built-in machine: our software rasterizer on every display of the backend.
#include "d3d9/runtime/profile.h"

#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"
#include "win32/backend/backend.h"

namespace glow::d3d9::runtime {
namespace {

// Candidates for drawing and sampling alike: defaultDevice puts each one that pipelineKnows
// accepts in both the render-target and the texture list. An entry without a formatInfo is dropped
// silently, so adding a format here has no effect until the pipeline describes it.
constexpr D3DFORMAT kCandidateColorFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10, D3DFMT_A8B8G8R8,
    D3DFMT_X8B8G8R8, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_R16F, D3DFMT_G16R16F,
    D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};
// Formats that can be sampled but not drawn to; defaultDevice adds them to the texture list alone.
constexpr D3DFORMAT kCandidateTextureOnlyFormats[] = {
    D3DFMT_R3G3B2, D3DFMT_A8, D3DFMT_A8R3G3B2, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A4L4, D3DFMT_L16,
    D3DFMT_V8U8, D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3,
    D3DFMT_DXT4, D3DFMT_DXT5};
// Depth formats go into a list of their own and are never offered as textures or render targets by
// the built-in profile.
constexpr D3DFORMAT kCandidateDepthFormats[] = {
    D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32,
    D3DFMT_D16_LOCKABLE, D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8};

// What the pipeline can write or read decides what the device offers.
bool pipelineKnows(D3DFORMAT format) { return formatInfo(format) != nullptr; }

// Builds one set of caps for whichever type is asked for; nothing but DeviceType depends on the
// argument, so HAL and REF report the same abilities.
D3DCAPS9 shaderModel3Caps(D3DDEVTYPE type)
{
    // Zeroing first means that a field not assigned below reports no support, so a new ability has
    // to be switched on explicitly.
    D3DCAPS9 c = {};
    c.DeviceType = type;
    c.Caps = D3DCAPS_READ_SCANLINE;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_FULLSCREENGAMMA;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                              D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    // CreateDevice reads two of these bits back: without HWTRANSFORMANDLIGHT it refuses hardware
    // and mixed vertex processing, and without PUREDEVICE it refuses pure devices.
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_TSSARGTEMP |
                          D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND |
                          D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING | D3DPMISCCAPS_FOGANDSPECULARALPHA |
                          D3DPMISCCAPS_PERSTAGECONSTANT;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                   D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE |
                   D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                   D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    c.ZCmpCaps = 0xFF;
    c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = 0x3FFF;
    c.DestBlendCaps = 0x3FFF;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // Leaving out the POW2 and SQUAREONLY bits tells applications that textures need be neither
    // powers of two nor square, within the size limits set below.
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    // The same filter set serves plain, cube and volume textures. It has no anisotropic bits,
    // which agrees with the MaxAnisotropy of 1 below; raise the two together.
    const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureFilterCaps = filters;
    c.CubeTextureFilterCaps = filters;
    c.VolumeTextureFilterCaps = filters;
    const DWORD addressing = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.TextureAddressCaps = addressing;
    c.VolumeTextureAddressCaps = addressing;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = -8192.f;
    c.GuardBandTop = -8192.f;
    c.GuardBandRight = 8192.f;
    c.GuardBandBottom = 8192.f;
    c.StencilCaps = 0x1FF;
    c.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    // Every operation up to LERP but PREMODULATE, which the stage programs do not build.
    c.TextureOpCaps = 0x03FFFFFF & ~DWORD(D3DTEXOPCAPS_PREMODULATE);
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    // The fixed-function limits are taken from the vertex layout header, here and in the light and
    // blend-matrix fields below, so the reported numbers follow that code when it changes.
    c.VertexProcessingCaps = shader::fixed_vertex::kVertexProcessingCaps;
    c.MaxActiveLights = shader::fixed_vertex::kMaxActiveLights;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = shader::fixed_vertex::kMaxVertexBlendMatrices;
    c.MaxVertexBlendMatrixIndex = shader::fixed_vertex::kMaxVertexBlendMatrixIndex;
    c.MaxPointSize = 256.f;
    c.MaxPrimitiveCount = 0x00FFFFFF;
    c.MaxVertexIndex = 0x00FFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 508;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 65504.f;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES |
                 D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET;
    // Direct3D9::capsOf writes this again for the adapter being asked about, along with the
    // ordinals, which stay 0 here.
    c.NumberOfAdaptersInGroup = 1;
    c.DeclTypes = 0x3FF;
    // One render target at a time: an application that honours the caps binds index 0 and no
    // other.
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.VS20Caps = {D3DVS20CAPS_PREDICATION, D3DVS20_MAX_DYNAMICFLOWCONTROLDEPTH, D3DVS20_MAX_NUMTEMPS,
                  D3DVS20_MAX_STATICFLOWCONTROLDEPTH};
    c.PS20Caps = {D3DPS20CAPS_ARBITRARYSWIZZLE | D3DPS20CAPS_GRADIENTINSTRUCTIONS | D3DPS20CAPS_PREDICATION |
                      D3DPS20CAPS_NODEPENDENTREADLIMIT | D3DPS20CAPS_NOTEXINSTRUCTIONLIMIT,
                  D3DPS20_MAX_DYNAMICFLOWCONTROLDEPTH, D3DPS20_MAX_NUMTEMPS, D3DPS20_MAX_STATICFLOWCONTROLDEPTH,
                  D3DPS20_MAX_NUMINSTRUCTIONSLOTS};
    // Textures read in a vertex shader are offered with point sampling, so the linear bits of
    // `filters` are left out on purpose.
    c.VertexTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
    c.MaxVShaderInstructionsExecuted = 65535;
    c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = D3DMIN30SHADERINSTRUCTIONS;
    c.MaxPixelShader30InstructionSlots = D3DMIN30SHADERINSTRUCTIONS;
    return c;
}

// Only a depth of exactly 16 selects R5G6B5. Depths of 24 and 32 both become X8R8G8B8, so a
// backend that lists the two for one size yields two equal modes.
D3DFORMAT formatForDepth(uint32_t bitsPerPixel) { return bitsPerPixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// A display that lists no modes is described with these.
void addFixedModes(AdapterProfile& adapter)
{
    // Twelve sizes in two formats give 24 modes, the X8R8G8B8 ones first. They are appended, so
    // modes the backend did list stay in front of them.
    static constexpr std::pair<UINT, UINT> sizes[] = {{640, 480},   {720, 480},   {800, 600},   {1024, 768},
                                                      {1152, 864},  {1280, 720},  {1280, 960},  {1280, 1024},
                                                      {1440, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}};
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [w, h] : sizes) adapter.modes.push_back({w, h, 60, format});
    // The desktop has to be one of the modes above, so change it together with the last size in
    // the table.
    adapter.desktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};
}

}  // namespace

// Fills the format lists by passing the candidate tables through pipelineKnows. The order of the
// tables is kept in the lists.
DeviceProfile defaultDevice(D3DDEVTYPE type)
{
    DeviceProfile device;
    device.type = type;
    device.caps = shaderModel3Caps(type);
    for (D3DFORMAT f : kCandidateColorFormats) {
        if (!pipelineKnows(f)) continue;
        device.renderTargetFormats.push_back(f);
        device.textureFormats.push_back(f);
    }
    for (D3DFORMAT f : kCandidateTextureOnlyFormats)
        if (pipelineKnows(f)) device.textureFormats.push_back(f);
    for (D3DFORMAT f : kCandidateDepthFormats)
        if (pipelineKnows(f)) device.depthStencilFormats.push_back(f);
    // This list is not filtered through pipelineKnows. Its six formats also stand in
    // kCandidateColorFormats, so one that the pipeline stops supporting must be taken out here by
    // hand.
    device.backBufferFormats = {D3DFMT_A8R8G8B8,    D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                D3DFMT_X1R5G5B5,    D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10};
    // The built-in device lists no multisampled type, only D3DMULTISAMPLE_NONE.
    device.multisample = {{D3DMULTISAMPLE_NONE, 1}};
    return device;
}

// Returns the first device of that type, or null, which Direct3D9::find turns into
// D3DERR_NOTAVAILABLE. The pointer leads into `devices` and goes stale if that vector is changed.
const DeviceProfile* AdapterProfile::device(D3DDEVTYPE type) const
{
    for (const DeviceProfile& d : devices)
        if (d.type == type) return &d;
    return nullptr;
}

Profile defaultProfile()
{
    Profile profile;
    // At least one adapter is described even when the backend reports no display, so adapter 0
    // exists for applications that never ask for the count.
    const int displays = std::max(1, backend::displayCount());
    for (int display = 0; display < displays; ++display) {
        AdapterProfile adapter;
        adapter.description = "Glow Software Rasterizer";
        adapter.driver = "glowsw.drv";
        // Device names count from 1 while displays count from 0, so display 0 becomes DISPLAY1.
        adapter.deviceName = "\\\\.\\DISPLAY" + std::to_string(display + 1);
        adapter.display = display;
        for (const backend::DisplayMode& m : backend::displayModes(display))
            adapter.modes.push_back({m.width, m.height, m.refreshRate, formatForDepth(m.bitsPerPixel)});
        const backend::DisplayMode d = backend::desktopMode(display);
        adapter.desktop = {d.width, d.height, d.refreshRate, formatForDepth(d.bitsPerPixel)};
        // A desktop of width 0 counts as no answer, just like an empty mode list. In either case
        // the fixed modes are added and the desktop is replaced, so no adapter is left without
        // modes or with an empty desktop.
        if (adapter.modes.empty() || d.width == 0) addFixedModes(adapter);
        // Software and null-reference devices are left out, so asking for one yields
        // D3DERR_NOTAVAILABLE.
        adapter.devices = {defaultDevice(D3DDEVTYPE_HAL), defaultDevice(D3DDEVTYPE_REF)};
        profile.adapters.push_back(std::move(adapter));
    }
    return profile;
}

}  // namespace glow::d3d9::runtime
