// Direct3D 9: the runtime object, the device and its resources, the result codes, and
// Direct3DCreate9. Methods are listed in their published order.
#pragma once

#include "windows.h"
#include "unknwn.h"
#include "d3d9types.h"
#include "d3d9caps.h"

#define D3DADAPTER_DEFAULT 0
#define D3DENUM_WHQL_LEVEL 0x00000002L
#define D3DENUM_NO_DRIVERVERSION 0x00000004L
#define D3DMAXNUMPRIMITIVES 0x7fffffff
#define D3DMAXNUMVERTICES 0x7fffffff
#define D3DPRESENT_BACK_BUFFERS_MAX 3L
#define D3DDP_MAXTEXCOORD 8
#define D3DPV_DONOTCOPYDATA (1 << 0)

// Behaviour flags of CreateDevice.
#define D3DCREATE_FPU_PRESERVE 0x00000002L
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
// Exactly one of this flag, the hardware flag and the mixed flag must be chosen. The pure-device
// flag above goes with hardware processing and cannot be joined with the other two.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT 0x00000100L
#define D3DCREATE_ADAPTERGROUP_DEVICE 0x00000200L
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT_EX 0x00000400L
#define D3DCREATE_NOWINDOWCHANGES 0x00000800L

// Passed to SetPrivateData when the data is an IUnknown pointer: the resource then holds a
// reference to that object rather than just a copy of the bytes, and releases it when the entry is
// freed.
#define D3DSPD_IUNKNOWN 0x00000001L

// Result codes.
#define _FACD3D 0x876
// Sets the failure bit, with the facility in the upper half and the number in the lower.
// D3DERR_DEVICELOST is 2152, or 0x868, and so becomes 0x88760868, the value listed in the table of
// error_names.cpp. A code added here needs a row there too, or errorName returns an empty view for
// it.
#define MAKE_D3DHRESULT(code) MAKE_HRESULT(1, _FACD3D, code)
// The same layout with the failure bit clear, so SUCCEEDED accepts these codes and a caller has to
// compare with them explicitly to notice them: 2159, or 0x86F, becomes 0x0876086F.
#define MAKE_D3DSTATUS(code) MAKE_HRESULT(0, _FACD3D, code)

#define D3D_OK S_OK
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
// Lies outside the run from 2072 to 2180: 380 is 0x17C, which gives 0x8876017C and puts the code
// ahead of the other Direct3D failures in the sorted name table.
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)
#define D3DOK_NOAUTOGEN MAKE_D3DSTATUS(2159)
#define D3DERR_DEVICEREMOVED MAKE_D3DHRESULT(2160)
#define S_NOT_RESIDENT MAKE_D3DSTATUS(2165)
#define S_RESIDENT_IN_SHARED_MEMORY MAKE_D3DSTATUS(2166)
#define S_PRESENT_MODE_CHANGED MAKE_D3DSTATUS(2167)
#define S_PRESENT_OCCLUDED MAKE_D3DSTATUS(2168)
#define D3DERR_DEVICEHUNG MAKE_D3DHRESULT(2164)
#define D3DERR_UNSUPPORTEDOVERLAY MAKE_D3DHRESULT(2171)
#define D3DERR_UNSUPPORTEDOVERLAYFORMAT MAKE_D3DHRESULT(2172)
#define D3DERR_CANNOTPROTECTCONTENT MAKE_D3DHRESULT(2173)
#define D3DERR_UNSUPPORTEDCRYPTO MAKE_D3DHRESULT(2174)
#define D3DERR_PRESENT_STATISTICS_DISJOINT MAKE_D3DHRESULT(2180)

struct tagPALETTEENTRY;

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DResource9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
struct IDirect3DVolumeTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DSurface9;
struct IDirect3DVolume9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DSwapChain9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DStateBlock9;
struct IDirect3DQuery9;

typedef IDirect3D9 *LPDIRECT3D9, *PDIRECT3D9;
typedef IDirect3DDevice9 *LPDIRECT3DDEVICE9, *PDIRECT3DDEVICE9;
typedef IDirect3DResource9 *LPDIRECT3DRESOURCE9, *PDIRECT3DRESOURCE9;
typedef IDirect3DBaseTexture9 *LPDIRECT3DBASETEXTURE9, *PDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9 *LPDIRECT3DTEXTURE9, *PDIRECT3DTEXTURE9;
typedef IDirect3DVolumeTexture9 *LPDIRECT3DVOLUMETEXTURE9, *PDIRECT3DVOLUMETEXTURE9;
typedef IDirect3DCubeTexture9 *LPDIRECT3DCUBETEXTURE9, *PDIRECT3DCUBETEXTURE9;
typedef IDirect3DSurface9 *LPDIRECT3DSURFACE9, *PDIRECT3DSURFACE9;
typedef IDirect3DVolume9 *LPDIRECT3DVOLUME9, *PDIRECT3DVOLUME9;
typedef IDirect3DVertexBuffer9 *LPDIRECT3DVERTEXBUFFER9, *PDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9 *LPDIRECT3DINDEXBUFFER9, *PDIRECT3DINDEXBUFFER9;
typedef IDirect3DSwapChain9 *LPDIRECT3DSWAPCHAIN9, *PDIRECT3DSWAPCHAIN9;
typedef IDirect3DVertexDeclaration9 *LPDIRECT3DVERTEXDECLARATION9, *PDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVertexShader9 *LPDIRECT3DVERTEXSHADER9, *PDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9 *LPDIRECT3DPIXELSHADER9, *PDIRECT3DPIXELSHADER9;
typedef IDirect3DStateBlock9 *LPDIRECT3DSTATEBLOCK9, *PDIRECT3DSTATEBLOCK9;
typedef IDirect3DQuery9 *LPDIRECT3DQUERY9, *PDIRECT3DQUERY9;

extern "C++" {

// The order of the methods is the binary interface. IUnknown's three take slots 0 to 2,
// RegisterSoftwareDevice takes 3 and CreateDevice 16. Compiled callers reach a method by its slot,
// so inserting, removing or swapping one makes existing binaries call the wrong function. The same
// holds for the interfaces below.
struct IDirect3D9 : public IUnknown {
    STDMETHOD(RegisterSoftwareDevice)(void* initializeFunction) PURE;
    // STDMETHOD_ names a return type other than HRESULT, so this returns the count itself and has
    // no error code to test. Adapter ordinals run from zero: two adapters are 0 and 1.
    STDMETHOD_(UINT, GetAdapterCount)() PURE;
    STDMETHOD(GetAdapterIdentifier)(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) PURE;
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter, D3DFORMAT format) PURE;
    STDMETHOD(EnumAdapterModes)(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) PURE;
    STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* mode) PURE;
    STDMETHOD(CheckDeviceType)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                               D3DFORMAT backBufferFormat, BOOL windowed) PURE;
    STDMETHOD(CheckDeviceFormat)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                 D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) PURE;
    STDMETHOD(CheckDeviceMultiSampleType)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                          BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                          DWORD* qualityLevels) PURE;
    STDMETHOD(CheckDepthStencilMatch)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) PURE;
    STDMETHOD(CheckDeviceFormatConversion)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                           D3DFORMAT targetFormat) PURE;
    STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) PURE;
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT adapter) PURE;
    // The parameters are not const because the runtime writes back values it had to fill in, such
    // as a back buffer size given as zero in windowed mode. On success the caller owns one
    // reference to the device.
    STDMETHOD(CreateDevice)(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                            D3DPRESENT_PARAMETERS* presentationParameters,
                            IDirect3DDevice9** returnedDeviceInterface) PURE;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, which
    // leaves Release as the way to let go, and no destructor slot is added to the method table. A
    // virtual one would shift the slots of derived interfaces.
    ~IDirect3D9() = default;
};

// Holds the current drawing state: the Set methods change it, and the draw calls use whatever is
// bound at that moment. Get methods that return an interface through a double pointer add a
// reference, which the caller must release; a forgotten one on a back buffer makes a later Reset
// fail.
struct IDirect3DDevice9 : public IUnknown {
    // Tells the owner of a lost device what to do next: D3DERR_DEVICELOST means wait,
    // D3DERR_DEVICENOTRESET means Reset can now be called, and D3D_OK means drawing can go on.
    STDMETHOD(TestCooperativeLevel)() PURE;
    STDMETHOD_(UINT, GetAvailableTextureMem)() PURE;
    STDMETHOD(EvictManagedResources)() PURE;
    STDMETHOD(GetDirect3D)(IDirect3D9** d3d9) PURE;
    STDMETHOD(GetDeviceCaps)(D3DCAPS9* caps) PURE;
    STDMETHOD(GetDisplayMode)(UINT swapChain, D3DDISPLAYMODE* mode) PURE;
    STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* parameters) PURE;
    STDMETHOD(SetCursorProperties)(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) PURE;
    STDMETHOD_(void, SetCursorPosition)(int x, int y, DWORD flags) PURE;
    STDMETHOD_(BOOL, ShowCursor)(BOOL show) PURE;
    STDMETHOD(CreateAdditionalSwapChain)(D3DPRESENT_PARAMETERS* presentationParameters,
                                         IDirect3DSwapChain9** swapChain) PURE;
    STDMETHOD(GetSwapChain)(UINT swapChain, IDirect3DSwapChain9** result) PURE;
    STDMETHOD_(UINT, GetNumberOfSwapChains)() PURE;
    // Resources in the default pool, additional swap chains and state blocks must be released
    // first, or the call fails. Afterwards device state is back at its defaults, so render states,
    // textures and transforms have to be set again. Managed-pool resources survive.
    STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* presentationParameters) PURE;
    STDMETHOD(Present)(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                       const RGNDATA* dirtyRegion) PURE;
    STDMETHOD(GetBackBuffer)(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                             IDirect3DSurface9** result) PURE;
    STDMETHOD(GetRasterStatus)(UINT swapChain, D3DRASTER_STATUS* rasterStatus) PURE;
    STDMETHOD(SetDialogBoxMode)(BOOL enableDialogs) PURE;
    STDMETHOD_(void, SetGammaRamp)(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) PURE;
    STDMETHOD_(void, GetGammaRamp)(UINT swapChain, D3DGAMMARAMP* ramp) PURE;
    // levels is the length of the mipmap chain, and zero asks for the full chain down to 1x1: a
    // 256x64 texture then gets nine levels, the longer side halving from 256 to 1.
    STDMETHOD(CreateTexture)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DTexture9** texture, HANDLE* sharedHandle) PURE;
    STDMETHOD(CreateVolumeTexture)(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                   D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture,
                                   HANDLE* sharedHandle) PURE;
    STDMETHOD(CreateCubeTexture)(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) PURE;
    STDMETHOD(CreateVertexBuffer)(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                  IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) PURE;
    // length is in bytes, so 36 indices of 16 bits need 72. The format fixes the index width for
    // later DrawIndexedPrimitive calls.
    STDMETHOD(CreateIndexBuffer)(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) PURE;
    STDMETHOD(CreateRenderTarget)(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                  DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                  HANDLE* sharedHandle) PURE;
    STDMETHOD(CreateDepthStencilSurface)(UINT width, UINT height, D3DFORMAT format,
                                         D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                         BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) PURE;
    STDMETHOD(UpdateSurface)(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                             IDirect3DSurface9* destinationSurface, const POINT* destPoint) PURE;
    // Copies the regions of the source that are marked dirty, which is why AddDirtyRect matters on
    // textures in system memory.
    STDMETHOD(UpdateTexture)(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture) PURE;
    // Reads back from the GPU: the destination must be in system memory and match the render
    // target in size and format. The call has to wait until drawing to the target is finished, so
    // it is costly in a frame loop.
    STDMETHOD(GetRenderTargetData)(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) PURE;
    STDMETHOD(GetFrontBufferData)(UINT swapChain, IDirect3DSurface9* destSurface) PURE;
    STDMETHOD(StretchRect)(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                           const RECT* destRect, D3DTEXTUREFILTERTYPE filter) PURE;
    STDMETHOD(ColorFill)(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) PURE;
    STDMETHOD(CreateOffscreenPlainSurface)(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DSurface9** surface, HANDLE* sharedHandle) PURE;
    // Target 0 cannot be null, while higher indices accept null to unbind. Setting target 0 also
    // resets the viewport to the full surface, so a custom viewport has to be set after this call.
    STDMETHOD(SetRenderTarget)(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) PURE;
    STDMETHOD(GetRenderTarget)(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) PURE;
    STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* newZStencil) PURE;
    STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface9** zStencilSurface) PURE;
    STDMETHOD(BeginScene)() PURE;
    STDMETHOD(EndScene)() PURE;
    STDMETHOD(Clear)(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) PURE;
    STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) PURE;
    STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) PURE;
    STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) PURE;
    STDMETHOD(SetViewport)(const D3DVIEWPORT9* viewport) PURE;
    STDMETHOD(GetViewport)(D3DVIEWPORT9* viewport) PURE;
    STDMETHOD(SetMaterial)(const D3DMATERIAL9* material) PURE;
    STDMETHOD(GetMaterial)(D3DMATERIAL9* material) PURE;
    STDMETHOD(SetLight)(DWORD index, const D3DLIGHT9* light) PURE;
    STDMETHOD(GetLight)(DWORD index, D3DLIGHT9* light) PURE;
    STDMETHOD(LightEnable)(DWORD index, BOOL enable) PURE;
    STDMETHOD(GetLightEnable)(DWORD index, BOOL* enable) PURE;
    STDMETHOD(SetClipPlane)(DWORD index, const float* plane) PURE;
    STDMETHOD(GetClipPlane)(DWORD index, float* plane) PURE;
    STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) PURE;
    STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE state, DWORD* value) PURE;
    STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) PURE;
    // From here until EndStateBlock the recordable Set calls go into the block instead of taking
    // effect on the device. EndStateBlock hands back the block, and its Apply later replays what
    // was recorded.
    STDMETHOD(BeginStateBlock)() PURE;
    STDMETHOD(EndStateBlock)(IDirect3DStateBlock9** stateBlock) PURE;
    STDMETHOD(SetClipStatus)(const D3DCLIPSTATUS9* clipStatus) PURE;
    STDMETHOD(GetClipStatus)(D3DCLIPSTATUS9* clipStatus) PURE;
    STDMETHOD(GetTexture)(DWORD stage, IDirect3DBaseTexture9** texture) PURE;
    // The device keeps a reference to a bound texture, so releasing the caller's own pointer does
    // not free it until the stage is given another texture or null.
    STDMETHOD(SetTexture)(DWORD stage, IDirect3DBaseTexture9* texture) PURE;
    STDMETHOD(GetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) PURE;
    STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) PURE;
    STDMETHOD(GetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) PURE;
    STDMETHOD(SetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) PURE;
    STDMETHOD(ValidateDevice)(DWORD* numPasses) PURE;
    STDMETHOD(SetPaletteEntries)(UINT paletteNumber, const tagPALETTEENTRY* entries) PURE;
    STDMETHOD(GetPaletteEntries)(UINT paletteNumber, tagPALETTEENTRY* entries) PURE;
    STDMETHOD(SetCurrentTexturePalette)(UINT paletteNumber) PURE;
    STDMETHOD(GetCurrentTexturePalette)(UINT* paletteNumber) PURE;
    STDMETHOD(SetScissorRect)(const RECT* rect) PURE;
    STDMETHOD(GetScissorRect)(RECT* rect) PURE;
    STDMETHOD(SetSoftwareVertexProcessing)(BOOL software) PURE;
    STDMETHOD_(BOOL, GetSoftwareVertexProcessing)() PURE;
    STDMETHOD(SetNPatchMode)(float nSegments) PURE;
    STDMETHOD_(float, GetNPatchMode)() PURE;
    // Takes a number of primitives, not vertices: 12 triangles read 36 vertices from a triangle
    // list but 14 from a strip.
    STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) PURE;
    // baseVertexIndex is added to each index read from the buffer, so index 3 with a base of 100
    // fetches vertex 103; it is signed. minVertexIndex and numVertices describe the range of
    // vertices used, counted before the base is added. startIndex counts indices, not bytes.
    STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                    UINT numVertices, UINT startIndex, UINT primitiveCount) PURE;
    // Reads vertices straight from the caller's memory and leaves stream 0 unbound afterwards, so
    // a later DrawPrimitive needs SetStreamSource again. The indexed form below also clears the
    // index buffer.
    STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                               const void* vertexStreamZeroData, UINT vertexStreamZeroStride) PURE;
    STDMETHOD(DrawIndexedPrimitiveUP)(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                      UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                      const void* vertexStreamZeroData, UINT vertexStreamZeroStride) PURE;
    STDMETHOD(ProcessVertices)(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                               IDirect3DVertexBuffer9* destBuffer, IDirect3DVertexDeclaration9* vertexDecl,
                               DWORD flags) PURE;
    // There is no element count: the array has to finish with the D3DDECL_END entry, or reading
    // runs on past its end.
    STDMETHOD(CreateVertexDeclaration)(const D3DVERTEXELEMENT9* vertexElements,
                                       IDirect3DVertexDeclaration9** decl) PURE;
    STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* decl) PURE;
    STDMETHOD(GetVertexDeclaration)(IDirect3DVertexDeclaration9** decl) PURE;
    // A vertex format code and a vertex declaration occupy the same device setting, so this call
    // replaces what SetVertexDeclaration set, and the other way round.
    STDMETHOD(SetFVF)(DWORD fvf) PURE;
    STDMETHOD(GetFVF)(DWORD* fvf) PURE;
    // No length is passed, as the token stream carries its own end token. The pointer must
    // therefore lead to a complete compiled shader.
    STDMETHOD(CreateVertexShader)(const DWORD* function, IDirect3DVertexShader9** shader) PURE;
    STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* shader) PURE;
    STDMETHOD(GetVertexShader)(IDirect3DVertexShader9** shader) PURE;
    // Counts registers of four floats, not floats: a 4x4 matrix is a count of 4 and reads 16
    // values. startRegister is also in whole registers.
    STDMETHOD(SetVertexShaderConstantF)(UINT startRegister, const float* constantData, UINT vector4fCount) PURE;
    STDMETHOD(GetVertexShaderConstantF)(UINT startRegister, float* constantData, UINT vector4fCount) PURE;
    STDMETHOD(SetVertexShaderConstantI)(UINT startRegister, const int* constantData, UINT vector4iCount) PURE;
    STDMETHOD(GetVertexShaderConstantI)(UINT startRegister, int* constantData, UINT vector4iCount) PURE;
    STDMETHOD(SetVertexShaderConstantB)(UINT startRegister, const BOOL* constantData, UINT boolCount) PURE;
    STDMETHOD(GetVertexShaderConstantB)(UINT startRegister, BOOL* constantData, UINT boolCount) PURE;
    // Offset and stride are in bytes. With offset 64 and stride 32, vertex 3 starts at byte 64 + 3
    // * 32 = 160. The device holds a reference to the bound buffer.
    STDMETHOD(SetStreamSource)(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                               UINT stride) PURE;
    STDMETHOD(GetStreamSource)(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                               UINT* stride) PURE;
    STDMETHOD(SetStreamSourceFreq)(UINT streamNumber, UINT setting) PURE;
    STDMETHOD(GetStreamSourceFreq)(UINT streamNumber, UINT* setting) PURE;
    STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* indexData) PURE;
    STDMETHOD(GetIndices)(IDirect3DIndexBuffer9** indexData) PURE;
    STDMETHOD(CreatePixelShader)(const DWORD* function, IDirect3DPixelShader9** shader) PURE;
    STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* shader) PURE;
    STDMETHOD(GetPixelShader)(IDirect3DPixelShader9** shader) PURE;
    STDMETHOD(SetPixelShaderConstantF)(UINT startRegister, const float* constantData, UINT vector4fCount) PURE;
    STDMETHOD(GetPixelShaderConstantF)(UINT startRegister, float* constantData, UINT vector4fCount) PURE;
    STDMETHOD(SetPixelShaderConstantI)(UINT startRegister, const int* constantData, UINT vector4iCount) PURE;
    STDMETHOD(GetPixelShaderConstantI)(UINT startRegister, int* constantData, UINT vector4iCount) PURE;
    STDMETHOD(SetPixelShaderConstantB)(UINT startRegister, const BOOL* constantData, UINT boolCount) PURE;
    STDMETHOD(GetPixelShaderConstantB)(UINT startRegister, BOOL* constantData, UINT boolCount) PURE;
    STDMETHOD(DrawRectPatch)(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* rectPatchInfo) PURE;
    STDMETHOD(DrawTriPatch)(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* triPatchInfo) PURE;
    STDMETHOD(DeletePatch)(UINT handle) PURE;
    STDMETHOD(CreateQuery)(D3DQUERYTYPE type, IDirect3DQuery9** query) PURE;

protected:
    ~IDirect3DDevice9() = default;
};

// The common base of surfaces, buffers and textures. Its eight methods take slots 3 to 10, and
// derived interfaces continue at 11, so a method added here would move the slots of them all.
struct IDirect3DResource9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    STDMETHOD(SetPrivateData)(REFGUID guid, const void* data, DWORD sizeOfData, DWORD flags) PURE;
    // sizeOfData goes both ways: the buffer size on entry and the size of the stored data on
    // return. A buffer that is too small gives D3DERR_MOREDATA and the size to allocate.
    STDMETHOD(GetPrivateData)(REFGUID guid, void* data, DWORD* sizeOfData) PURE;
    STDMETHOD(FreePrivateData)(REFGUID guid) PURE;
    STDMETHOD_(DWORD, SetPriority)(DWORD priorityNew) PURE;
    STDMETHOD_(DWORD, GetPriority)() PURE;
    STDMETHOD_(void, PreLoad)() PURE;
    STDMETHOD_(D3DRESOURCETYPE, GetType)() PURE;

protected:
    ~IDirect3DResource9() = default;
};

// The type that SetTexture and GetTexture use, so one stage can hold a flat, volume or cube
// texture. It adds six methods, so the texture kinds start their own at slot 17.
struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
    STDMETHOD_(DWORD, SetLOD)(DWORD lodNew) PURE;
    STDMETHOD_(DWORD, GetLOD)() PURE;
    STDMETHOD_(DWORD, GetLevelCount)() PURE;
    STDMETHOD(SetAutoGenFilterType)(D3DTEXTUREFILTERTYPE filterType) PURE;
    STDMETHOD_(D3DTEXTUREFILTERTYPE, GetAutoGenFilterType)() PURE;
    STDMETHOD_(void, GenerateMipSubLevels)() PURE;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
    STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) PURE;
    STDMETHOD(GetSurfaceLevel)(UINT level, IDirect3DSurface9** surfaceLevel) PURE;
    // Rows lie Pitch bytes apart, which can exceed the width times the pixel size. The tightly
    // packed levels that decodeWithStb makes therefore have to be copied row by row: 100 pixels of
    // 4 bytes fill 400 bytes even if the pitch is 512. A null rect locks the whole level, and each
    // lock needs an UnlockRect.
    STDMETHOD(LockRect)(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) PURE;
    STDMETHOD(UnlockRect)(UINT level) PURE;
    STDMETHOD(AddDirtyRect)(const RECT* dirtyRect) PURE;

protected:
    ~IDirect3DTexture9() = default;
};

struct IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
    STDMETHOD(GetLevelDesc)(UINT level, D3DVOLUME_DESC* desc) PURE;
    STDMETHOD(GetVolumeLevel)(UINT level, IDirect3DVolume9** volumeLevel) PURE;
    STDMETHOD(LockBox)(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) PURE;
    STDMETHOD(UnlockBox)(UINT level) PURE;
    STDMETHOD(AddDirtyBox)(const D3DBOX* dirtyBox) PURE;

protected:
    ~IDirect3DVolumeTexture9() = default;
};

// Six square faces, each with its own mipmap chain, so the level methods other than GetLevelDesc
// also take a face. The level description needs none, because the faces are alike in size and
// format.
struct IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
    STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) PURE;
    STDMETHOD(GetCubeMapSurface)(D3DCUBEMAP_FACES faceType, UINT level, IDirect3DSurface9** cubeMapSurface) PURE;
    STDMETHOD(LockRect)(D3DCUBEMAP_FACES faceType, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                        DWORD flags) PURE;
    STDMETHOD(UnlockRect)(D3DCUBEMAP_FACES faceType, UINT level) PURE;
    STDMETHOD(AddDirtyRect)(D3DCUBEMAP_FACES faceType, const RECT* dirtyRect) PURE;

protected:
    ~IDirect3DCubeTexture9() = default;
};

struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
    // Offset and size are in bytes, and zero for both locks the whole buffer. The pointer written
    // to data is valid until Unlock.
    STDMETHOD(Lock)(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) PURE;
    STDMETHOD(Unlock)() PURE;
    STDMETHOD(GetDesc)(D3DVERTEXBUFFER_DESC* desc) PURE;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9 {
    STDMETHOD(Lock)(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) PURE;
    STDMETHOD(Unlock)() PURE;
    STDMETHOD(GetDesc)(D3DINDEXBUFFER_DESC* desc) PURE;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

struct IDirect3DSurface9 : public IDirect3DResource9 {
    STDMETHOD(GetContainer)(REFIID riid, void** container) PURE;
    STDMETHOD(GetDesc)(D3DSURFACE_DESC* desc) PURE;
    STDMETHOD(LockRect)(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) PURE;
    STDMETHOD(UnlockRect)() PURE;
    STDMETHOD(GetDC)(HDC* hdc) PURE;
    STDMETHOD(ReleaseDC)(HDC hdc) PURE;

protected:
    ~IDirect3DSurface9() = default;
};

// Derives from IUnknown, not IDirect3DResource9, so it declares the private-data methods again,
// has no priority methods and cannot be passed as a resource pointer. The slots differ
// accordingly: GetContainer is 7 here and 11 on a surface.
struct IDirect3DVolume9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    STDMETHOD(SetPrivateData)(REFGUID guid, const void* data, DWORD sizeOfData, DWORD flags) PURE;
    STDMETHOD(GetPrivateData)(REFGUID guid, void* data, DWORD* sizeOfData) PURE;
    STDMETHOD(FreePrivateData)(REFGUID guid) PURE;
    STDMETHOD(GetContainer)(REFIID riid, void** container) PURE;
    STDMETHOD(GetDesc)(D3DVOLUME_DESC* desc) PURE;
    STDMETHOD(LockBox)(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) PURE;
    STDMETHOD(UnlockBox)() PURE;

protected:
    ~IDirect3DVolume9() = default;
};

struct IDirect3DSwapChain9 : public IUnknown {
    // Takes a flags argument that the device's Present lacks. With D3DPRESENT_DONOTWAIT a busy GPU
    // makes the call return D3DERR_WASSTILLDRAWING instead of blocking, and the frame has to be
    // presented again.
    STDMETHOD(Present)(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                       const RGNDATA* dirtyRegion, DWORD flags) PURE;
    STDMETHOD(GetFrontBufferData)(IDirect3DSurface9* destSurface) PURE;
    STDMETHOD(GetBackBuffer)(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** result) PURE;
    STDMETHOD(GetRasterStatus)(D3DRASTER_STATUS* rasterStatus) PURE;
    STDMETHOD(GetDisplayMode)(D3DDISPLAYMODE* mode) PURE;
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    STDMETHOD(GetPresentParameters)(D3DPRESENT_PARAMETERS* presentationParameters) PURE;

protected:
    ~IDirect3DSwapChain9() = default;
};

struct IDirect3DVertexDeclaration9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    // The count returned includes the closing D3DDECL_END entry. A null elements pointer just asks
    // for the count, so a caller can size the array and call again.
    STDMETHOD(GetDeclaration)(D3DVERTEXELEMENT9* elements, UINT* numElements) PURE;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};

struct IDirect3DVertexShader9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    STDMETHOD(GetFunction)(void* data, UINT* sizeOfData) PURE;

protected:
    ~IDirect3DVertexShader9() = default;
};

struct IDirect3DPixelShader9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    STDMETHOD(GetFunction)(void* data, UINT* sizeOfData) PURE;

protected:
    ~IDirect3DPixelShader9() = default;
};

struct IDirect3DStateBlock9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    // Refreshes the values of the states already in the block from the device; it does not add
    // states to it. Apply copies them the other way.
    STDMETHOD(Capture)() PURE;
    STDMETHOD(Apply)() PURE;

protected:
    ~IDirect3DStateBlock9() = default;
};

struct IDirect3DQuery9 : public IUnknown {
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
    STDMETHOD_(D3DQUERYTYPE, GetType)() PURE;
    STDMETHOD_(DWORD, GetDataSize)() PURE;
    STDMETHOD(Issue)(DWORD issueFlags) PURE;
    // Polled after Issue. It returns S_FALSE while the result is pending, which SUCCEEDED accepts,
    // so a loop has to test for S_OK. Without the flush flag the commands may still sit in the
    // queue and the wait may not end.
    STDMETHOD(GetData)(void* data, DWORD size, DWORD getDataFlags) PURE;

protected:
    ~IDirect3DQuery9() = default;
};

} // extern "C++"

// QueryInterface identifies an interface by these values, so they must match the published ones
// digit for digit. inline const lets several source files include the header without duplicate
// symbols at link time, and no separate library of ids is needed.
inline const IID IID_IDirect3D9 = {0x81bdcbca, 0x64d4, 0x426d, {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
inline const IID IID_IDirect3DDevice9 = {0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
inline const IID IID_IDirect3DResource9 = {0x05eec05d, 0x8f7d, 0x4362, {0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04}};
inline const IID IID_IDirect3DBaseTexture9 = {0x580ca87e, 0x1d3c, 0x4d54, {0x99, 0x1d, 0xb7, 0xd3, 0xe3, 0xc2, 0x98, 0xce}};
inline const IID IID_IDirect3DTexture9 = {0x85c31227, 0x3de5, 0x4f00, {0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5}};
inline const IID IID_IDirect3DCubeTexture9 = {0xfff32f81, 0xd953, 0x473a, {0x92, 0x23, 0x93, 0xd6, 0x52, 0xab, 0xa9, 0x3f}};
inline const IID IID_IDirect3DVolumeTexture9 = {0x2518526c, 0xe789, 0x4111, {0xa7, 0xb9, 0x47, 0xef, 0x32, 0x8d, 0x13, 0xe6}};
inline const IID IID_IDirect3DVertexBuffer9 = {0xb64bb1b5, 0xfd70, 0x4df6, {0xbf, 0x91, 0x19, 0xd0, 0xa1, 0x24, 0x55, 0xe3}};
inline const IID IID_IDirect3DIndexBuffer9 = {0x7c9dd65e, 0xd3f7, 0x4529, {0xac, 0xee, 0x78, 0x58, 0x30, 0xac, 0xde, 0x35}};
inline const IID IID_IDirect3DSurface9 = {0x0cfbaf3a, 0x9ff6, 0x429a, {0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b}};
inline const IID IID_IDirect3DVolume9 = {0x24f416e6, 0x1f67, 0x4aa7, {0xb8, 0x8e, 0xd3, 0x3f, 0x6f, 0x31, 0x28, 0xa1}};
inline const IID IID_IDirect3DSwapChain9 = {0x794950f2, 0xadfc, 0x458a, {0x90, 0x5e, 0x10, 0xa1, 0x0b, 0x0b, 0x50, 0x3b}};
inline const IID IID_IDirect3DVertexDeclaration9 = {0xdd13c59c, 0x36fa, 0x4098, {0xa8, 0xfb, 0xc7, 0xed, 0x39, 0xdc, 0x85, 0x46}};
inline const IID IID_IDirect3DVertexShader9 = {0xefc5557e, 0x6265, 0x4613, {0x8a, 0x94, 0x43, 0x85, 0x78, 0x89, 0xeb, 0x36}};
inline const IID IID_IDirect3DPixelShader9 = {0x6d3bdbdc, 0x5b02, 0x4415, {0xb8, 0x52, 0xce, 0x5e, 0x8b, 0xcc, 0xb2, 0x89}};
inline const IID IID_IDirect3DStateBlock9 = {0xb07c4fe5, 0x310d, 0x4ba8, {0xa2, 0x3c, 0x4f, 0x0f, 0x20, 0x6f, 0x21, 0x8b}};
inline const IID IID_IDirect3DQuery9 = {0xd9771460, 0xa695, 0x4f26, {0xbb, 0xd3, 0x27, 0xb8, 0x40, 0xb5, 0x41, 0xcc}};

// Returns the runtime object, or null when sdkVersion is not D3D_SDK_VERSION or the device
// profile cannot be read.
extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);
