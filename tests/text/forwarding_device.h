// A device that passes every call on to a real device; tests derive from it to watch the
// calls they care about. Written out from the interface's declaration order.
#pragma once

#include <d3d9.h>

// The interface's methods are overridden here one by one, so a test overrides just the ones it
// watches and inherits plain forwarding for the rest. Code under test must be handed this object,
// not the wrapped device, or its calls go by unseen. Work the wrapped device does inside itself
// does not come back through these overrides either. A method left out would keep the class
// abstract, and no derived test device could be created.
class ForwardingDevice : public IDirect3DDevice9 {
public:
    // Stores the pointer without AddRef, so the wrapper holds no reference of its own. The pointer
    // isn't checked: with null, the first forwarded call would dereference it.
    explicit ForwardingDevice(IDirect3DDevice9* device) : real(device) {}
    // Destroying the wrapper does not release the wrapped device; whoever holds the device's
    // references still has to.
    virtual ~ForwardingDevice() = default;

    // The answer comes from the wrapped device, so a pointer obtained here belongs to that device,
    // and calls made through it bypass the wrapper and its overrides.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override { return real->QueryInterface(riid, object); }
    // The count is the wrapped device's own; the wrapper keeps none. References taken through the
    // wrapper and through the device itself add up in one number.
    ULONG STDMETHODCALLTYPE AddRef() override { return real->AddRef(); }
    // Gives back a reference on the wrapped device and does not delete the wrapper, whatever count
    // comes back. After the last reference is gone the wrapper still exists but points at a
    // destroyed device, so nothing more may be called on it. The wrapper's own lifetime is up to
    // the test that made it.
    ULONG STDMETHODCALLTYPE Release() override { return real->Release(); }
    // The result code is passed on untouched, so a lost device looks the same to the caller as
    // without the wrapper. A test can override this to report a loss of its own choosing.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return real->TestCooperativeLevel(); }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return real->GetAvailableTextureMem(); }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override { return real->EvictManagedResources(); }
    // On success the caller receives a counted reference and has to release it, just as with the
    // wrapped device. The same holds for the other getters that hand out interfaces.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** d3d9) override { return real->GetDirect3D(d3d9); }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override { return real->GetDeviceCaps(caps); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override { return real->GetDisplayMode(swapChain, mode); }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override { return real->GetCreationParameters(parameters); }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override { return real->SetCursorProperties(xHotSpot, yHotSpot, cursorBitmap); }
    // The interface returns nothing here, so a failure can't be seen by the caller or by a derived
    // class.
    void STDMETHODCALLTYPE SetCursorPosition(int x, int y, DWORD flags) override { real->SetCursorPosition(x, y, flags); }
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) override { return real->ShowCursor(show); }
    // The new chain is a separate object made by the wrapped device. Presenting through the
    // chain's own Present does not pass through the Present override below.
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DSwapChain9** swapChain) override { return real->CreateAdditionalSwapChain(presentationParameters, swapChain); }
    // The index selects the chain while the second parameter receives it; 0 is the device's
    // implicit chain. What the caller then does with the chain is not seen here.
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT swapChain, IDirect3DSwapChain9** result) override { return real->GetSwapChain(swapChain, result); }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return real->GetNumberOfSwapChains(); }
    // The caller's structure is handed on by pointer, not copied, so values the device fills in,
    // such as a back buffer size given as 0, reach the caller. A derived class that wants the
    // requested values must read them before forwarding.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* presentationParameters) override { return real->Reset(presentationParameters); }
    // Null rectangles, window and region are ordinary arguments and go through as null. An
    // override that looks inside them has to check first.
    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion) override { return real->Present(sourceRect, destRect, destWindowOverride, dirtyRegion); }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** result) override { return real->GetBackBuffer(swapChain, backBuffer, type, result); }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* rasterStatus) override { return real->GetRasterStatus(swapChain, rasterStatus); }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL enableDialogs) override { return real->SetDialogBoxMode(enableDialogs); }
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override { real->SetGammaRamp(swapChain, flags, ramp); }
    void STDMETHODCALLTYPE GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override { real->GetGammaRamp(swapChain, ramp); }
    // The texture is created by the wrapped device and belongs to it: asking it for its device
    // gives that device, not this wrapper. Code that reaches the device by way of a resource
    // therefore escapes the overrides. This applies to the other create methods too.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override { return real->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture, HANDLE* sharedHandle) override { return real->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, volumeTexture, sharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) override { return real->CreateCubeTexture(edgeLength, levels, usage, format, pool, cubeTexture, sharedHandle); }
    // An override sees the buffer being created but not being filled, since Lock and Unlock are
    // called on the buffer itself.
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override { return real->CreateVertexBuffer(length, usage, fvf, pool, vertexBuffer, sharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override { return real->CreateIndexBuffer(length, usage, format, pool, indexBuffer, sharedHandle); }
    // Here the last option before the output is whether the surface can be locked; in the depth
    // surface call below, the same position says whether its contents may be discarded. Both are
    // BOOL, so the compiler would not notice one taken for the other.
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) override { return real->CreateRenderTarget(width, height, format, multiSample, multisampleQuality, lockable, surface, sharedHandle); }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) override { return real->CreateDepthStencilSurface(width, height, format, multiSample, multisampleQuality, discard, surface, sharedHandle); }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destinationSurface, const POINT* destPoint) override { return real->UpdateSurface(sourceSurface, sourceRect, destinationSurface, destPoint); }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture) override { return real->UpdateTexture(sourceTexture, destinationTexture); }
    // Copies between surfaces go straight to the wrapped device with the caller's surfaces, which
    // works because the surfaces came from that device and are not wrapped themselves.
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override { return real->GetRenderTargetData(renderTarget, destSurface); }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override { return real->GetFrontBufferData(swapChain, destSurface); }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override { return real->StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter); }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override { return real->ColorFill(surface, rect, color); }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* sharedHandle) override { return real->CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle); }
    // Setting target 0 also resets the viewport to the whole new target. That happens inside the
    // wrapped device, so a test tracking viewports through SetViewport alone misses it.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override { return real->SetRenderTarget(renderTargetIndex, renderTarget); }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override { return real->GetRenderTarget(renderTargetIndex, renderTarget); }
    // Null is a valid argument and turns depth and stencil off, so an override must not assume a
    // surface.
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override { return real->SetDepthStencilSurface(newZStencil); }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override { return real->GetDepthStencilSurface(zStencilSurface); }
    // A failure comes back unchanged, and pairing with EndScene is left to the caller; the wrapper
    // does not track whether a scene is open.
    HRESULT STDMETHODCALLTYPE BeginScene() override { return real->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return real->EndScene(); }
    // A count of 0 with null rectangles clears the whole viewport, so an override that loops over
    // the rectangles sees none although the full area is cleared.
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override { return real->Clear(count, rects, flags, color, z, stencil); }
    // The matrix is read through the caller's pointer. An override that wants to keep it for later
    // must copy the values, not the pointer.
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override { return real->SetTransform(state, matrix); }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override { return real->GetTransform(state, matrix); }
    // Changes a transform without going through SetTransform, so a test following a matrix has to
    // watch both methods.
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override { return real->MultiplyTransform(state, matrix); }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override { return real->SetViewport(viewport); }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override { return real->GetViewport(viewport); }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override { return real->SetMaterial(material); }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) override { return real->GetMaterial(material); }
    // Describes a light but does not switch it on; that is LightEnable's call, so a test on
    // visible lights needs both.
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override { return real->SetLight(index, light); }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) override { return real->GetLight(index, light); }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override { return real->LightEnable(index, enable); }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override { return real->GetLightEnable(index, enable); }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override { return real->SetClipPlane(index, plane); }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) override { return real->GetClipPlane(index, plane); }
    // Every state value travels as a DWORD. States that are floats by nature, such as fog start,
    // arrive as the float's bits: 1.0f comes as 0x3F800000, not as 1. Applying a state block
    // changes states without a call here.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { return real->SetRenderState(state, value); }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return real->GetRenderState(state, value); }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override { return real->CreateStateBlock(type, stateBlock); }
    // Between this call and EndStateBlock the Set calls are recorded instead of taking effect.
    // They still pass through the overrides, so a test that mirrors device state must not count
    // them as applied.
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return real->BeginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** stateBlock) override { return real->EndStateBlock(stateBlock); }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* clipStatus) override { return real->SetClipStatus(clipStatus); }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* clipStatus) override { return real->GetClipStatus(clipStatus); }
    // The returned texture carries a reference for the caller. An override that peeks at the
    // binding through this method must release what it gets, or the texture leaks.
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override { return real->GetTexture(stage, texture); }
    // Null unbinds the stage, so an override that inspects the texture must allow for it.
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { return real->SetTexture(stage, texture); }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override { return real->GetTextureStageState(stage, type, value); }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override { return real->SetTextureStageState(stage, type, value); }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override { return real->GetSamplerState(sampler, type, value); }
    // Filtering and addressing are set per sampler here, apart from the texture stage states
    // above; a test watching how text is sampled needs this method, not SetTextureStageState.
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override { return real->SetSamplerState(sampler, type, value); }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* numPasses) override { return real->ValidateDevice(numPasses); }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT paletteNumber, const tagPALETTEENTRY* entries) override { return real->SetPaletteEntries(paletteNumber, entries); }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT paletteNumber, tagPALETTEENTRY* entries) override { return real->GetPaletteEntries(paletteNumber, entries); }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT paletteNumber) override { return real->SetCurrentTexturePalette(paletteNumber); }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* paletteNumber) override { return real->GetCurrentTexturePalette(paletteNumber); }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override { return real->SetScissorRect(rect); }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* rect) override { return real->GetScissorRect(rect); }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL software) override { return real->SetSoftwareVertexProcessing(software); }
    BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return real->GetSoftwareVertexProcessing(); }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override { return real->SetNPatchMode(nSegments); }
    float STDMETHODCALLTYPE GetNPatchMode() override { return real->GetNPatchMode(); }
    // The draw calls are four separate methods that don't call one another here. A test that
    // counts draws has to override each form the code under test may use. The last argument counts
    // primitives, not vertices: 2 triangles in a list use 6 vertices, in a strip 4.
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override { return real->DrawPrimitive(primitiveType, startVertex, primitiveCount); }
    // The base index is signed and is added to each index before the vertex is fetched: index 3
    // with base 100 reads vertex 103. The smallest index is given before that addition.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) override { return real->DrawIndexedPrimitive(primitiveType, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount); }
    // The vertices come from the caller's memory and may be gone once the call returns, so an
    // override that keeps them must copy them. For 2 listed triangles with a stride of 20, that is
    // 6 * 20 = 120 bytes. The device also clears stream 0 afterwards, without a SetStreamSource
    // call.
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override { return real->DrawPrimitiveUP(primitiveType, primitiveCount, vertexStreamZeroData, vertexStreamZeroStride); }
    // The index format tells how to read the untyped index data: 16-bit indices take 2 bytes each,
    // 32-bit ones 4. Besides stream 0, the device's index buffer binding is cleared after the
    // draw.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices, UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat, const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override { return real->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, numVertices, primitiveCount, indexData, indexDataFormat, vertexStreamZeroData, vertexStreamZeroStride); }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount, IDirect3DVertexBuffer9* destBuffer, IDirect3DVertexDeclaration9* vertexDecl, DWORD flags) override { return real->ProcessVertices(srcStartIndex, destIndex, vertexCount, destBuffer, vertexDecl, flags); }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements, IDirect3DVertexDeclaration9** decl) override { return real->CreateVertexDeclaration(vertexElements, decl); }
    // The declaration and the FVF code are two ways of setting the same thing, and the later call
    // wins. A test that checks the vertex layout must watch SetFVF as well.
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override { return real->SetVertexDeclaration(decl); }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override { return real->GetVertexDeclaration(decl); }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override { return real->SetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override { return real->GetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override { return real->CreateVertexShader(function, shader); }
    // Null returns to the fixed-function pipeline, so it is a meaningful value for an override to
    // record.
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* shader) override { return real->SetVertexShader(shader); }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** shader) override { return real->GetVertexShader(shader); }
    // The count is in vectors of four floats: 2 vectors from register 4 read 8 floats and fill
    // registers 4 and 5. An override copying the data must multiply the count by 4.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override { return real->SetVertexShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) override { return real->GetVertexShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override { return real->SetVertexShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override { return real->GetVertexShaderConstantI(startRegister, constantData, vector4iCount); }
    // Unlike the float and integer forms, one register holds one BOOL, so the count is the number
    // of array elements as it stands.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override { return real->SetVertexShaderConstantB(startRegister, constantData, boolCount); }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) override { return real->GetVertexShaderConstantB(startRegister, constantData, boolCount); }
    // The offset and stride are in bytes, and a null buffer unbinds the stream.
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes, UINT stride) override { return real->SetStreamSource(streamNumber, streamData, offsetInBytes, stride); }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes, UINT* stride) override { return real->GetStreamSource(streamNumber, streamData, offsetInBytes, stride); }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT streamNumber, UINT setting) override { return real->SetStreamSourceFreq(streamNumber, setting); }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT streamNumber, UINT* setting) override { return real->GetStreamSourceFreq(streamNumber, setting); }
    // No index format is passed, since the buffer carries it from its creation.
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* indexData) override { return real->SetIndices(indexData); }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** indexData) override { return real->GetIndices(indexData); }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override { return real->CreatePixelShader(function, shader); }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) override { return real->SetPixelShader(shader); }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** shader) override { return real->GetPixelShader(shader); }
    // Pixel shader constants have their own registers: register 0 here is not register 0 of the
    // vertex shader, so the two sets of overrides must keep separate records.
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override { return real->SetPixelShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) override { return real->GetPixelShaderConstantF(startRegister, constantData, vector4fCount); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override { return real->SetPixelShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override { return real->GetPixelShaderConstantI(startRegister, constantData, vector4iCount); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override { return real->SetPixelShaderConstantB(startRegister, constantData, boolCount); }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) override { return real->GetPixelShaderConstantB(startRegister, constantData, boolCount); }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* rectPatchInfo) override { return real->DrawRectPatch(handle, numSegs, rectPatchInfo); }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* triPatchInfo) override { return real->DrawTriPatch(handle, numSegs, triPatchInfo); }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) override { return real->DeletePatch(handle); }
    // A null output pointer asks just whether the query type is supported, so an override must not
    // write through it unchecked. Issue and GetData are then called on the query, out of the
    // wrapper's sight.
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override { return real->CreateQuery(type, query); }

protected:
    // Borrowed, not owned: the device must outlive every call made through the wrapper. Derived
    // classes use it to pass a watched call on, or call the base method for the same effect. Going
    // through it directly skips the overrides, which lets a test query or change the device
    // without recording its own calls.
    IDirect3DDevice9* real;
};
