// State blocks: a masked copy of the device's state. Recording (BeginStateBlock) marks
// exactly the states set until EndStateBlock; Capture refreshes the marked values from the
// device; Apply sets them on the device. Objects a block records are held by it.
#pragma once

#include "d3d9/device/recorded_state.h"
#include "d3d9/device/resource.h"

namespace glow::d3d9::device {

class StateBlock final : public Child<IDirect3DStateBlock9> {
public:
    StateBlock(Device* device, const StateMask& mask, ULONG initialExternal = 1);
    ~StateBlock() override;

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(Capture)() override;
    STDMETHOD(Apply)() override;

    StateMask& mask() { return mask_; }
    RecordedState& values() { return values_; }
    // Copies the masked values from `source`, holding the new objects and letting go of the old.
    void copyFrom(const RecordedState& source);
    bool blocksReset() const override { return true; }
    std::string describe() const override { return "state block"; }

private:
    void holdObjects(bool hold);

    StateMask mask_;
    RecordedState values_;
};

// The implicit swap chain, which presents through its device.
class SwapChain final : public Child<IDirect3DSwapChain9> {
public:
    explicit SwapChain(Device* device) : Child(device, 0) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(Present)(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                       const RGNDATA* dirtyRegion, DWORD flags) override;
    STDMETHOD(GetFrontBufferData)(IDirect3DSurface9* destination) override;
    STDMETHOD(GetBackBuffer)(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** result) override;
    STDMETHOD(GetRasterStatus)(D3DRASTER_STATUS* status) override;
    STDMETHOD(GetDisplayMode)(D3DDISPLAYMODE* mode) override;
    STDMETHOD(GetPresentParameters)(D3DPRESENT_PARAMETERS* parameters) override;
};

}  // namespace glow::d3d9::device
