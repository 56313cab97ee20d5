/*
 * Saves chosen parts of the device state and puts them back, and serves the swap chain interface
 * by forwarding to the device. A state block pairs a mask with a record of values: Capture copies
 * the masked parts of the device's current state into the record, and Apply hands record and mask
 * back to the device. The block holds the objects its masked pointers name, so copyFrom and the
 * destructor must keep holds and releases in balance. The swap chain methods work on swap chain 0
 * and take their answers from the device.
 */
#include "d3d9/device/state_block.h"

#include "d3d9/device/buffers.h"
#include "d3d9/device/device.h"
#include "d3d9/device/shader_objects.h"
#include "d3d9/device/texture.h"
#include "d3d9/runtime/log.h"

#include <cstring>

namespace glow::d3d9::device {
namespace {

void holdOrNot(Counted* object, bool hold)
{
    if (!object) return;
    if (hold) object->hold();
    else object->unhold();
}

}  // namespace

// The record's pointers start out null, so the first copyFrom finds nothing to release. Until that
// copy, the block contains only the record's initial values.
StateBlock::StateBlock(Device* device, const StateMask& mask, ULONG initialExternal)
    : Child(device, initialExternal), mask_(mask)
{
}

StateBlock::~StateBlock() { holdObjects(false); }

// Takes or drops one hold for each masked, non-null pointer. The calls balance only if mask and
// pointers are the same at the release as they were at the hold, so neither may change between the
// two outside copyFrom.
void StateBlock::holdObjects(bool hold)
{
    // Textures need their own null test, because counted() is called through the pointer before
    // holdOrNot could check it.
    for (unsigned i = 0; i < kSamplerCount; ++i)
        if (mask_.textures[i] && values_.textures[i]) holdOrNot(&values_.textures[i]->counted(), hold);
    for (unsigned i = 0; i < kStreamCount; ++i)
        if (mask_.streams[i]) holdOrNot(values_.streams[i].buffer, hold);
    if (mask_.indices) holdOrNot(values_.indices, hold);
    if (mask_.declaration) holdOrNot(values_.declaration, hold);
    if (mask_.vertexShader) holdOrNot(values_.vertexShader, hold);
    if (mask_.pixelShader) holdOrNot(values_.pixelShader, hold);
}

// Copies only what the mask selects; the rest of the record keeps its earlier values and is not
// meant to be read without the mask.
void StateBlock::copyFrom(const RecordedState& s)
{
    // This has to come before the pointers are overwritten, since it finds the objects to release
    // through the old values. The matching hold at the end then covers the new ones.
    holdObjects(false);
    RecordedState& v = values_;
    for (unsigned i = 0; i < kRenderStateCount; ++i)
        if (mask_.renderStates[i]) v.renderStates[i] = s.renderStates[i];
    // The mask is one flat row of bits, grouped by sampler: state 5 of sampler 2 is bit 2 *
    // kSamplerStateCount + 5. Texture stages below use the same scheme with their own count.
    for (unsigned i = 0; i < kSamplerCount; ++i)
        for (unsigned t = 0; t < kSamplerStateCount; ++t)
            if (mask_.samplerStates[i * kSamplerStateCount + t]) v.samplerStates[i][t] = s.samplerStates[i][t];
    for (unsigned i = 0; i < kTextureStageCount; ++i)
        for (unsigned t = 0; t < kStageStateCount; ++t)
            if (mask_.stageStates[i * kStageStateCount + t]) v.stageStates[i][t] = s.stageStates[i][t];
    for (unsigned i = 0; i < kSamplerCount; ++i)
        if (mask_.textures[i]) v.textures[i] = s.textures[i];
    for (unsigned i = 0; i < kStreamCount; ++i) {
        if (mask_.streams[i]) {
            v.streams[i].buffer = s.streams[i].buffer;
            v.streams[i].offset = s.streams[i].offset;
            v.streams[i].stride = s.streams[i].stride;
        }
        // The frequency has its own mask bit because it is set by a separate device call. A block
        // may record it without the buffer, and then takes no hold on the stream.
        if (mask_.streamFrequencies[i]) v.streams[i].frequency = s.streams[i].frequency;
    }
    if (mask_.indices) v.indices = s.indices;
    if (mask_.declaration) {
        v.declaration = s.declaration;
        v.fvf = s.fvf;
    }
    if (mask_.vertexShader) v.vertexShader = s.vertexShader;
    if (mask_.pixelShader) v.pixelShader = s.pixelShader;
    // Constants are masked by whole register, so each selected one copies all four components.
    for (unsigned i = 0; i < kVertexConstFCount; ++i)
        if (mask_.vsConstF[i]) std::memcpy(v.vsConstF[i], s.vsConstF[i], sizeof v.vsConstF[i]);
    for (unsigned i = 0; i < kPixelConstFCount; ++i)
        if (mask_.psConstF[i]) std::memcpy(v.psConstF[i], s.psConstF[i], sizeof v.psConstF[i]);
    for (unsigned i = 0; i < kConstICount; ++i) {
        if (mask_.vsConstI[i]) std::memcpy(v.vsConstI[i], s.vsConstI[i], sizeof v.vsConstI[i]);
        if (mask_.psConstI[i]) std::memcpy(v.psConstI[i], s.psConstI[i], sizeof v.psConstI[i]);
    }
    for (unsigned i = 0; i < kConstBCount; ++i) {
        if (mask_.vsConstB[i]) v.vsConstB[i] = s.vsConstB[i];
        if (mask_.psConstB[i]) v.psConstB[i] = s.psConstB[i];
    }
    for (unsigned i = 0; i < kTransformCount; ++i)
        if (mask_.transforms[i]) v.transforms[i] = s.transforms[i];
    if (mask_.viewport) v.viewport = s.viewport;
    if (mask_.scissorRect) v.scissorRect = s.scissorRect;
    for (unsigned i = 0; i < kClipPlaneCount; ++i)
        if (mask_.clipPlanes[i]) std::memcpy(v.clipPlanes[i], s.clipPlanes[i], sizeof v.clipPlanes[i]);
    if (mask_.material) v.material = s.material;
    // Lights are sparse, so the mask lists indices instead of bits. The enable flag travels with
    // the light in its slot. An index the source does not have leaves the block's entry as it was.
    for (const auto& [index, recorded] : mask_.lights) {
        auto it = s.lights.find(index);
        if (it != s.lights.end()) v.lights[index] = it->second;
    }
    holdObjects(true);
}

STDMETHODIMP StateBlock::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DStateBlock9) {
        *object = static_cast<IDirect3DStateBlock9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Refreshes the values but not the choice of states: the mask stays as it was when the block was
// made. It is refused during recording, as is Apply.
STDMETHODIMP StateBlock::Capture()
{
    if (device()->isStateBlockRecording()) return invalidCall(Reason::WrongState,
                                                              "Capture: a state block is being recorded");
    copyFrom(device()->current());
    return D3D_OK;
}

STDMETHODIMP StateBlock::Apply()
{
    if (device()->isStateBlockRecording()) return invalidCall(Reason::WrongState,
                                                              "Apply: a state block is being recorded");
    // The mask goes along so that the device can tell recorded values from the untouched defaults
    // in the record.
    device()->setRecordedState(values_, mask_);
    return D3D_OK;
}

STDMETHODIMP SwapChain::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSwapChain9) {
        *object = static_cast<IDirect3DSwapChain9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP SwapChain::Present(const RECT* sourceRect, const RECT* destRect, HWND window, const RGNDATA* dirty,
                                DWORD flags)
{
    // Only these two flags are accepted. The device's Present has no flags parameter, so they are
    // checked here and go no further.
    if (flags & ~DWORD(D3DPRESENT_DONOTWAIT | D3DPRESENT_LINEAR_CONTENT))
        return invalidCall(Reason::InvalidCall, "Present: unknown flags 0x%x", unsigned(flags));
    return device()->Present(sourceRect, destRect, window, dirty);
}

STDMETHODIMP SwapChain::GetFrontBufferData(IDirect3DSurface9* destination)
{
    return device()->GetFrontBufferData(0, destination);
}

// The leading 0 passed to the device is the swap chain index; the caller's back buffer index
// follows unchanged.
STDMETHODIMP SwapChain::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** result)
{
    return device()->GetBackBuffer(0, backBuffer, type, result);
}

STDMETHODIMP SwapChain::GetRasterStatus(D3DRASTER_STATUS* status) { return device()->GetRasterStatus(0, status); }

STDMETHODIMP SwapChain::GetDisplayMode(D3DDISPLAYMODE* mode) { return device()->GetDisplayMode(0, mode); }

STDMETHODIMP SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters) return invalidCall(Reason::InvalidCall, "GetPresentParameters: null parameters");
    *parameters = device()->presentParameters();
    return D3D_OK;
}

}  // namespace glow::d3d9::device
