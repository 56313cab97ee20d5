// IDirect3D9 over a profile: adapters, modes, format checks, caps and device creation.
#pragma once

#include "d3d9/device/device_host.h"
#include "d3d9/runtime/failure_injection.h"
#include "d3d9/runtime/profile.h"
#include "win32/kernel/kernel.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace glow::d3d9::runtime {

// One object plays two parts: the COM interface an application holds and the host its devices call
// back into. That is how a full-screen device's mode change reaches GetAdapterDisplayMode. Its
// lifetime is governed by the reference count alone.
class Direct3D9 final : public IDirect3D9, public device::DeviceHost {
public:
    explicit Direct3D9(Profile profile);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    STDMETHOD(RegisterSoftwareDevice)(void* initializeFunction) override;
    STDMETHOD_(UINT, GetAdapterCount)() override;
    STDMETHOD(GetAdapterIdentifier)(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter, D3DFORMAT format) override;
    STDMETHOD(EnumAdapterModes)(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* mode) override;
    STDMETHOD(CheckDeviceType)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                               D3DFORMAT backBufferFormat, BOOL windowed) override;
    STDMETHOD(CheckDeviceFormat)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                 D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    STDMETHOD(CheckDeviceMultiSampleType)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                          BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                          DWORD* qualityLevels) override;
    STDMETHOD(CheckDepthStencilMatch)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    STDMETHOD(CheckDeviceFormatConversion)(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                           D3DFORMAT targetFormat) override;
    STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT adapter) override;
    STDMETHOD(CreateDevice)(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                            D3DPRESENT_PARAMETERS* presentationParameters,
                            IDirect3DDevice9** returnedDeviceInterface) override;

    // Pointers to adapters and devices inside the profile are handed to created devices, so the
    // vectors must not be changed after construction.
    const Profile& profile() const { return profile_; }
    FailureInjector& failures() { return *failures_; }
    // The caps a device of (adapter, type) reports, with its ordinals filled in.
    D3DCAPS9 capsOf(UINT adapter, const DeviceProfile& device) const;
    // What the devices it creates ask of it (device_host.h).
    IDirect3D9* direct3d() override { return this; }
    // A full-screen device sets the adapter's current mode (null: back to the desktop).
    void setCurrentMode(UINT adapter, const D3DDISPLAYMODE* mode) override;
    // Lets a device put its own calls through the same injector, so rules for device calls and for
    // runtime calls share one set of counters per runtime.
    HRESULT injectedFailure(UINT adapter, D3DDEVTYPE type, std::string_view call, D3DFORMAT format) override {
        return failures_->check(adapter, type, call, format);
    }

private:
    // Private so that the object can be destroyed only through Release; a local variable or an
    // outside delete does not compile.
    ~Direct3D9() = default;
    // The adapter and device type a call names, or the failure code it answers with.
    HRESULT find(const char* call, UINT adapter, D3DDEVTYPE type, const AdapterProfile*& a,
                 const DeviceProfile*& d) const;

    // Starts at 1: the creator owns the first reference without calling AddRef.
    std::atomic<ULONG> refs_{1};
    kernel::LiveComObject live_;
    // Must stay declared ahead of failures_ and currentModes_. Members are initialised in
    // declaration order, and both of those are built from this one.
    Profile profile_;
    std::unique_ptr<FailureInjector> failures_;
    // One slot per adapter, sized once in the constructor. An empty slot means that no full-screen
    // mode is set and the profile's desktop applies.
    std::vector<std::optional<D3DDISPLAYMODE>> currentModes_;
};

}  // namespace glow::d3d9::runtime
