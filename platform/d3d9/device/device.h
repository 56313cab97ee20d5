// IDirect3DDevice9: the software device. It owns its children's bookkeeping, the state
// the pipeline draws with, the implicit swap chain and the device-loss rules.
#pragma once

#include "d3d9/device/device_host.h"
#include "d3d9/device/recorded_state.h"
#include "d3d9/pipeline/pipeline.h"
#include "d3d9/runtime/profile.h"
#include "win32/kernel/kernel.h"

#include <d3d9.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace glow::d3d9::device {

// Declares a software IDirect3DDevice9 built from a Creation whose values were already checked.
// What the application sets is held in a RecordedState, and changed groups are copied from it into
// a separate draw state before the pipeline is given work. Resources and other children register
// themselves by interface pointer, so that pointers passed back by the application can be turned
// into the device's own objects. State blocks share the RecordedState type and exchange masked
// parts of it with the device. Construction takes two steps, the constructor and then
// initialize(), and anything that locks or frees memory the pipeline may be reading has to finish
// drawing first.
class Counted;
class Surface;
class StateBlock;
class SwapChain;

// What CreateDevice has checked and hands to the new device.
struct Creation {
    // A plain pointer, as the two profiles are: Creation owns none of them, so they must stay
    // alive while it is in use.
    DeviceHost* host;
    UINT adapter;
    D3DCAPS9 caps;  // what the device reports, its ordinals filled in
    const runtime::AdapterProfile* adapterProfile;
    const runtime::DeviceProfile* deviceProfile;
    HWND focusWindow;
    HWND deviceWindow;
    DWORD behaviorFlags;
    D3DPRESENT_PARAMETERS parameters;  // completed by the presentation check
};

// Gives the caller a plain interface pointer, so code that makes devices needs no knowledge of the
// Device class or its two construction steps.
HRESULT createDevice(const Creation& creation, IDirect3DDevice9** result);

class Device final : public IDirect3DDevice9 {
public:
    explicit Device(const Creation& creation);
    // Holds the steps that can fail, since a constructor cannot return an HRESULT. It has to
    // succeed before the device is handed out.
    HRESULT initialize();

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    STDMETHOD(TestCooperativeLevel)() override;
    STDMETHOD_(UINT, GetAvailableTextureMem)() override;
    STDMETHOD(EvictManagedResources)() override;
    STDMETHOD(GetDirect3D)(IDirect3D9** d3d9) override;
    STDMETHOD(GetDeviceCaps)(D3DCAPS9* caps) override;
    STDMETHOD(GetDisplayMode)(UINT swapChain, D3DDISPLAYMODE* mode) override;
    STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    // D3D9 takes only an A8R8G8B8 bitmap here, which is why cursorImage_ can keep one uint32_t per
    // pixel.
    STDMETHOD(SetCursorProperties)(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override;
    STDMETHOD_(void, SetCursorPosition)(int x, int y, DWORD flags) override;
    // The BOOL is whether the cursor was shown before the call, not a success code.
    STDMETHOD_(BOOL, ShowCursor)(BOOL show) override;
    STDMETHOD(CreateAdditionalSwapChain)(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) override;
    STDMETHOD(GetSwapChain)(UINT swapChain, IDirect3DSwapChain9** result) override;
    STDMETHOD_(UINT, GetNumberOfSwapChains)() override;
    // D3D9 expects the application to release its D3DPOOL_DEFAULT resources before this call.
    // Parameters are in and out: a back buffer size left at zero in windowed mode, for instance,
    // is filled in from the window.
    STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* parameters) override;
    STDMETHOD(Present)(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                       const RGNDATA* dirtyRegion) override;
    STDMETHOD(GetBackBuffer)(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                             IDirect3DSurface9** result) override;
    STDMETHOD(GetRasterStatus)(UINT swapChain, D3DRASTER_STATUS* status) override;
    STDMETHOD(SetDialogBoxMode)(BOOL enable) override;
    STDMETHOD_(void, SetGammaRamp)(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    STDMETHOD_(void, GetGammaRamp)(UINT swapChain, D3DGAMMARAMP* ramp) override;
    // A levels value of 0 asks for the full mipmap chain: a 256x64 texture gets 9 levels, the
    // larger edge halving from 256 down to 1 while the smaller one stops at 1.
    STDMETHOD(CreateTexture)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    STDMETHOD(CreateVolumeTexture)(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    STDMETHOD(CreateCubeTexture)(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    STDMETHOD(CreateVertexBuffer)(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                  IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override;
    STDMETHOD(CreateIndexBuffer)(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    STDMETHOD(CreateRenderTarget)(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                  DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                  HANDLE* sharedHandle) override;
    STDMETHOD(CreateDepthStencilSurface)(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                         DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                         HANDLE* sharedHandle) override;
    STDMETHOD(UpdateSurface)(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                             const POINT* destPoint) override;
    STDMETHOD(UpdateTexture)(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    // There are no rectangles to pass, so the whole surface is copied and both surfaces must agree
    // in size and format.
    STDMETHOD(GetRenderTargetData)(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    STDMETHOD(GetFrontBufferData)(UINT swapChain, IDirect3DSurface9* destination) override;
    STDMETHOD(StretchRect)(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                           const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    STDMETHOD(ColorFill)(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    STDMETHOD(CreateOffscreenPlainSurface)(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    // The index picks a slot in renderTargets_ and so must be below kRenderTargetCount. In D3D9
    // slot 0 may not be set to null, while the other slots may.
    STDMETHOD(SetRenderTarget)(DWORD index, IDirect3DSurface9* renderTarget) override;
    // As with the other getters that return an interface, COM gives the caller a reference that it
    // must release.
    STDMETHOD(GetRenderTarget)(DWORD index, IDirect3DSurface9** renderTarget) override;
    STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* surface) override;
    STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface9** surface) override;
    STDMETHOD(BeginScene)() override;
    STDMETHOD(EndScene)() override;
    // A count of 0 goes with null rects and means the whole viewport; a count without rects is an
    // invalid call in D3D9.
    STDMETHOD(Clear)(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    STDMETHOD(SetViewport)(const D3DVIEWPORT9* viewport) override;
    STDMETHOD(GetViewport)(D3DVIEWPORT9* viewport) override;
    STDMETHOD(SetMaterial)(const D3DMATERIAL9* material) override;
    STDMETHOD(GetMaterial)(D3DMATERIAL9* material) override;
    // The index is a name chosen by the application, not a slot among the active lights, so it can
    // be far above the number of lights that may be enabled at once.
    STDMETHOD(SetLight)(DWORD index, const D3DLIGHT9* light) override;
    STDMETHOD(GetLight)(DWORD index, D3DLIGHT9* light) override;
    STDMETHOD(LightEnable)(DWORD index, BOOL enable) override;
    STDMETHOD(GetLightEnable)(DWORD index, BOOL* enable) override;
    // The plane is four floats, A, B, C and D, with no length passed; GetClipPlane likewise needs
    // room for four.
    STDMETHOD(SetClipPlane)(DWORD index, const float* plane) override;
    STDMETHOD(GetClipPlane)(DWORD index, float* plane) override;
    STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) override;
    STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE state, DWORD* value) override;
    STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override;
    // In D3D9 the set calls between here and EndStateBlock go into the new block and leave the
    // current state as it was. Recording cannot be nested.
    STDMETHOD(BeginStateBlock)() override;
    STDMETHOD(EndStateBlock)(IDirect3DStateBlock9** stateBlock) override;
    STDMETHOD(SetClipStatus)(const D3DCLIPSTATUS9* clipStatus) override;
    STDMETHOD(GetClipStatus)(D3DCLIPSTATUS9* clipStatus) override;
    STDMETHOD(GetTexture)(DWORD stage, IDirect3DBaseTexture9** texture) override;
    STDMETHOD(SetTexture)(DWORD stage, IDirect3DBaseTexture9* texture) override;
    STDMETHOD(GetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    STDMETHOD(GetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    STDMETHOD(SetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    STDMETHOD(ValidateDevice)(DWORD* passes) override;
    STDMETHOD(SetPaletteEntries)(UINT palette, const tagPALETTEENTRY* entries) override;
    STDMETHOD(GetPaletteEntries)(UINT palette, tagPALETTEENTRY* entries) override;
    STDMETHOD(SetCurrentTexturePalette)(UINT palette) override;
    STDMETHOD(GetCurrentTexturePalette)(UINT* palette) override;
    STDMETHOD(SetScissorRect)(const RECT* rect) override;
    STDMETHOD(GetScissorRect)(RECT* rect) override;
    STDMETHOD(SetSoftwareVertexProcessing)(BOOL software) override;
    STDMETHOD_(BOOL, GetSoftwareVertexProcessing)() override;
    STDMETHOD(SetNPatchMode)(float segments) override;
    STDMETHOD_(float, GetNPatchMode)() override;
    STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    // The base is signed and is added to each index after it is read: index 5 with a base of -2
    // fetches vertex 3. minVertexIndex is counted before that addition.
    STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                    UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    // The data size is implied by the other arguments: 2 triangles of a triangle list with a
    // stride of 24 read 6 vertices, or 144 bytes. D3D9 leaves stream 0 unset after the call.
    STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                               UINT vertexStride) override;
    STDMETHOD(DrawIndexedPrimitiveUP)(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                      UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                      const void* vertexData, UINT vertexStride) override;
    STDMETHOD(ProcessVertices)(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                               IDirect3DVertexBuffer9* destination, IDirect3DVertexDeclaration9* declaration,
                               DWORD flags) override;
    // No element count is passed, so the array has to end with D3DDECL_END().
    STDMETHOD(CreateVertexDeclaration)(const D3DVERTEXELEMENT9* elements,
                                       IDirect3DVertexDeclaration9** declaration) override;
    STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* declaration) override;
    STDMETHOD(GetVertexDeclaration)(IDirect3DVertexDeclaration9** declaration) override;
    // An FVF code and a vertex declaration describe the same input, so setting one replaces the
    // other.
    STDMETHOD(SetFVF)(DWORD fvf) override;
    STDMETHOD(GetFVF)(DWORD* fvf) override;
    // No length is passed; the end token of the shader code marks where reading stops.
    STDMETHOD(CreateVertexShader)(const DWORD* function, IDirect3DVertexShader9** shader) override;
    STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* shader) override;
    STDMETHOD(GetVertexShader)(IDirect3DVertexShader9** shader) override;
    // Start and count are in registers of four floats: start 10 with count 3 covers c10 to c12 and
    // reads 12 floats. The integer form also has four values per register.
    STDMETHOD(SetVertexShaderConstantF)(UINT start, const float* data, UINT count) override;
    STDMETHOD(GetVertexShaderConstantF)(UINT start, float* data, UINT count) override;
    STDMETHOD(SetVertexShaderConstantI)(UINT start, const int* data, UINT count) override;
    STDMETHOD(GetVertexShaderConstantI)(UINT start, int* data, UINT count) override;
    // Boolean registers hold one value each, so a count of 3 reads 3 BOOLs, not 12.
    STDMETHOD(SetVertexShaderConstantB)(UINT start, const BOOL* data, UINT count) override;
    STDMETHOD(GetVertexShaderConstantB)(UINT start, BOOL* data, UINT count) override;
    STDMETHOD(SetStreamSource)(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    STDMETHOD(GetStreamSource)(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    STDMETHOD(SetStreamSourceFreq)(UINT stream, UINT setting) override;
    STDMETHOD(GetStreamSourceFreq)(UINT stream, UINT* setting) override;
    STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* indices) override;
    STDMETHOD(GetIndices)(IDirect3DIndexBuffer9** indices) override;
    STDMETHOD(CreatePixelShader)(const DWORD* function, IDirect3DPixelShader9** shader) override;
    STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* shader) override;
    STDMETHOD(GetPixelShader)(IDirect3DPixelShader9** shader) override;
    STDMETHOD(SetPixelShaderConstantF)(UINT start, const float* data, UINT count) override;
    STDMETHOD(GetPixelShaderConstantF)(UINT start, float* data, UINT count) override;
    STDMETHOD(SetPixelShaderConstantI)(UINT start, const int* data, UINT count) override;
    STDMETHOD(GetPixelShaderConstantI)(UINT start, int* data, UINT count) override;
    STDMETHOD(SetPixelShaderConstantB)(UINT start, const BOOL* data, UINT count) override;
    STDMETHOD(GetPixelShaderConstantB)(UINT start, BOOL* data, UINT count) override;
    STDMETHOD(DrawRectPatch)(UINT handle, const float* segments, const D3DRECTPATCH_INFO* info) override;
    STDMETHOD(DrawTriPatch)(UINT handle, const float* segments, const D3DTRIPATCH_INFO* info) override;
    STDMETHOD(DeletePatch)(UINT handle) override;
    // D3D9 lets the result pointer be null, which only asks whether the query type is supported.
    STDMETHOD(CreateQuery)(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

    // ---- For the device's children and tests.
    void track(IUnknown* handle, Counted* object);
    // Must run before the object is freed, because find() follows the stored Counted pointer and
    // would otherwise reach dead memory.
    void untrack(IUnknown* handle);
    // The object behind an interface pointer this device handed out, or null (foreign, stale).
    template <class T>
    T* find(IUnknown* handle) const
    {
        // The handle is only compared as a key and never dereferenced, so a stale pointer simply
        // misses. The lookup needs the same IUnknown address that was given to track().
        auto it = objects_.find(handle);
        // The cast also gives null for an object of another kind: asking for a Surface with a
        // texture's pointer looks the same to the caller as an unknown pointer. Code that uses
        // this template needs the full definitions of T and Counted.
        return it == objects_.end() ? nullptr : dynamic_cast<T*>(it->second);
    }
    // The pipeline reads memory until finish(); locks and frees wait for it.
    void finishDrawing();
    // Comes from the profile, as Creation carries no separate device type.
    D3DDEVTYPE type() const { return deviceProfile_.type; }
    const runtime::DeviceProfile& profile() const { return deviceProfile_; }
    // Calls that involve no format leave it at D3DFMT_UNKNOWN.
    HRESULT injected(const char* call, D3DFORMAT format = D3DFMT_UNKNOWN);
    bool isStateBlockRecording() const { return recording_ != nullptr; }
    // Used by state blocks.
    RecordedState& current() { return state_; }
    // The mask travels with the values because a block may cover only part of the state. Code that
    // writes through current() instead goes past the change tracking and must call changed()
    // afterwards, or later draws could use old copies.
    void setRecordedState(const RecordedState& values, const StateMask& mask);
    // Any part of the state may have changed, the shader constants too.
    void changed() { groupsChanged(kAllStateGroups); }
    const D3DPRESENT_PARAMETERS& presentParameters() const { return parameters_; }
    const D3DDISPLAYMODE& displayMode() const;

private:
    // Private, so outside code cannot delete the device or put it on the stack; its lifetime is
    // governed by the reference count.
    ~Device();
    void destroy();
    HRESULT createImplicitSurfaces();
    void releaseImplicitSurfaces();
    void resetState();
    void noteDisplayMode();
    void unbindAll();
    // Not const, unlike resettable(), so asking can itself update the loss fields.
    bool lostNow();
    bool resettable() const;
    DWORD vertexShaderLimit() const;  // the highest vertex shader version CreateVertexShader takes
    // The references a profile makes the device keep (extra_device_references).
    void keepInjectedReferences();
    void markLost(const char* why);
    // A state of one group changed.
    void stateChanged(StateGroup group) { groupsChanged(groupBit(group)); }
    // Takes a set of groups, so one call can mark a single bit, as stateChanged() does, or
    // everything, as changed() does. If a group's serial was 7 at the last fill and has moved on
    // since, fillDrawState() copies that group again; groups still at their old serial are
    // skipped.
    void groupsChanged(StateGroups groups);
    // Copies the groups that changed since the last fill into drawState_.
    void fillDrawState();
    void fillFixedFunction();
    HRESULT buildDrawState(const char* call);
    // The string names the public method being served, so draws from buffers and from user memory
    // can share one path and still be told apart.
    HRESULT draw(const char* call, const DrawRequest& request);
    // Usage matters as well as the pool, since some pairs are invalid in D3D9, such as
    // D3DUSAGE_DYNAMIC with D3DPOOL_MANAGED.
    HRESULT checkPool(D3DPOOL pool, DWORD usage, const char* call);
    // Slots are raw pointers, so a plain assignment would skip whatever bookkeeping the old and
    // new objects need. The body is not in this header, so it must be visible wherever the
    // template is instantiated.
    template <class T>
    void rebind(T*& slot, T* object);
    void rebindSurface(Surface*& slot, Surface* surface);
    // Returned by reference so that a setter can mark its state in place.
    StateMask& recordMask();

    // Starts at 1, which is the creator's own reference; a matching Release() without any AddRef()
    // brings it to zero. The atomic covers counting only, not the other fields.
    std::atomic<ULONG> refs_{1};
    kernel::LiveComObject live_;
    DeviceHost* host_;
    UINT adapter_;
    // A reference, so the profile it is bound to must outlive the device. The device profile below
    // is held by value and has no such tie.
    const runtime::AdapterProfile& adapterProfile_;
    const runtime::DeviceProfile deviceProfile_;
    D3DCAPS9 caps_;
    HWND focusWindow_;
    HWND deviceWindow_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS parameters_;
    // Holds raw pointers and keeps nothing alive; an entry is valid only until its object goes.
    std::unordered_map<IUnknown*, Counted*> objects_;
    // Members are destroyed in reverse order, so state_ and drawState_ go before the pipeline
    // does. Drawing that could still read them has to be finished earlier.
    std::unique_ptr<Pipeline> pipeline_;

    // The values as set, and the source for drawState_. Changes belong here, with their group
    // marked, because a later fill overwrites the copy.
    RecordedState state_;
    DeviceState drawState_;
    // The group serials drawState_ was last filled at.
    uint64_t filledSerials_[kStateGroupCount] = {};
    // Kept apart from renderTargets_, since the application can bind another target while the back
    // buffer still exists.
    Surface* backBuffer_ = nullptr;
    // Null when the presentation parameters ask for no automatic depth buffer. It can differ from
    // depthStencil_, which is whatever is bound now, possibly nothing.
    Surface* autoDepthStencil_ = nullptr;
    Surface* renderTargets_[kRenderTargetCount] = {};
    Surface* depthStencil_ = nullptr;
    SwapChain* swapChain_ = nullptr;
    // Non-null exactly while isStateBlockRecording() reports true.
    StateBlock* recording_ = nullptr;
    // D3D9 scenes do not nest: a second BeginScene() before EndScene() is an invalid call.
    bool inScene_ = false;
    bool softwareVertexProcessing_ = false;
    D3DCLIPSTATUS9 clipStatus_ = {};
    D3DGAMMARAMP gamma_ = {};

    // Loss: by the profile's present count, or by the window losing focus in full screen.
    bool lost_ = false;
    unsigned presentsSinceReset_ = 0;
    unsigned pollsWhileLost_ = 0;
    // A stored total rather than a flag: with 3 kept here and 4 counted later, focus was lost
    // since the reset even if the window has it back by now.
    uint64_t focusLossesAtReset_ = 0;

    // The device cursor: an A8R8G8B8 copy of the image and where it is shown.
    void showCursorOnDisplay();
    // One element per pixel, so a 32x32 cursor takes 1024 elements.
    std::vector<uint32_t> cursorImage_;
    // The hot spot is an offset inside the image: with a hot spot of (4, 2), a cursor at (100, 80)
    // has its top left corner at (96, 78).
    UINT cursorWidth_ = 0, cursorHeight_ = 0, cursorHotX_ = 0, cursorHotY_ = 0;
    int cursorX_ = 0, cursorY_ = 0;
    bool cursorVisible_ = false;

    // A member rather than a local, so its allocation can be reused from one present to the next.
    std::vector<uint32_t> presentPixels_;
    unsigned presentCount_ = 0;
};

}  // namespace glow::d3d9::device
