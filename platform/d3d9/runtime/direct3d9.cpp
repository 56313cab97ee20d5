/*
 * Answers Direct3D 9 questions about adapters, modes and formats from a stored profile, and
 * creates devices from the same data. Calls that name a device type first go through find, which
 * turns the adapter number and type into profile entries; most of them then give the failure
 * injector a chance to answer before the real check runs. What the profile says stays fixed after
 * construction, while the current display modes and the injector's counters change as devices and
 * calls come and go. CreateDevice validates a copy of the caller's parameters before handing over
 * to the device code.
 */
#include "d3d9/runtime/direct3d9.h"

#include "d3d9/device/device.h"
#include "d3d9/runtime/format_checks.h"
#include "d3d9/runtime/log.h"
#include "win32/backend/backend.h"

#include <algorithm>
#include <cstring>

namespace glow::d3d9::runtime {
namespace {

// Cuts text that does not fit and always ends it with a zero: with a 32-byte field and 40
// characters, n is 31 and the terminator goes to out[31]. `size` must be at least 1, since size -
// 1 would wrap around for 0.
void copyText(char* out, size_t size, const std::string& text)
{
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// The injector and the mode list are built from profile_, not from the parameter, which has been
// moved from by then.
Direct3D9::Direct3D9(Profile profile)
    : profile_(std::move(profile)), failures_(std::make_unique<FailureInjector>(profile_)),
      currentModes_(profile_.adapters.size())
{
}

// Called through DeviceHost by full-screen devices. An adapter out of range is ignored, and null
// empties the slot, after which GetAdapterDisplayMode reports the desktop again.
void Direct3D9::setCurrentMode(UINT adapter, const D3DDISPLAYMODE* mode)
{
    if (adapter >= currentModes_.size()) return;
    if (mode) currentModes_[adapter] = *mode;
    else currentModes_[adapter].reset();
}

STDMETHODIMP Direct3D9::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
        *object = static_cast<IDirect3D9*>(this);
        // The pointer handed out carries its own reference, which the caller has to release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Direct3D9::AddRef() { return ++refs_; }

// The new count is kept in a local because the object may be gone by the time it is returned. The
// decrement is atomic, so just one caller sees 0 and deletes.
STDMETHODIMP_(ULONG) Direct3D9::Release()
{
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Succeeds with D3D_OK only when both `a` and `d` are set. When the adapter exists but lacks the
// device type, `a` is set, `d` is null and the result is D3DERR_NOTAVAILABLE, which is not logged
// here; CreateDevice logs it itself.
HRESULT Direct3D9::find(const char* call, UINT adapter, D3DDEVTYPE type, const AdapterProfile*& a,
                        const DeviceProfile*& d) const
{
    if (adapter >= profile_.adapters.size())
        return invalidCall(Reason::NotFound,
                           "%s: adapter %u does not exist (%zu adapters)", call, adapter, profile_.adapters.size());
    a = &profile_.adapters[adapter];
    // This tests the range of the enumeration, not support: D3DDEVTYPE_SW passes and is then
    // looked up in the profile like the rest.
    if (type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_NULLREF)
        return invalidCall(Reason::InvalidCall, "%s: device type %d is unknown", call, int(type));
    d = a->device(type);
    return d ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Every adapter is presented as the sole member of its own group: adapter 1 reports ordinal 1,
// master 1, position 0 and group size 1. The values in the profile's caps are overwritten,
// including DeviceType.
D3DCAPS9 Direct3D9::capsOf(UINT adapter, const DeviceProfile& device) const
{
    D3DCAPS9 caps = device.caps;
    caps.DeviceType = device.type;
    caps.AdapterOrdinal = adapter;
    caps.MasterAdapterOrdinal = adapter;
    caps.AdapterOrdinalInGroup = 0;
    caps.NumberOfAdaptersInGroup = 1;
    return caps;
}

STDMETHODIMP Direct3D9::RegisterSoftwareDevice(void*)
{
    logReason(Reason::Unsupported, "RegisterSoftwareDevice: pluggable software devices are not supported");
    return D3DERR_NOTAVAILABLE;
}

STDMETHODIMP_(UINT) Direct3D9::GetAdapterCount() { return UINT(profile_.adapters.size()); }

STDMETHODIMP Direct3D9::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (!identifier) return invalidCall(Reason::InvalidCall, "GetAdapterIdentifier: null identifier");
    if (adapter >= profile_.adapters.size()) return invalidCall(Reason::NotFound,
            "GetAdapterIdentifier: adapter %u does not exist", adapter);
    // Flags are checked before the output is cleared, so a refused call leaves the caller's
    // structure as it was.
    if (flags & ~DWORD(D3DENUM_WHQL_LEVEL | D3DENUM_NO_DRIVERVERSION))
        return invalidCall(Reason::InvalidCall, "GetAdapterIdentifier: unknown flags 0x%x", unsigned(flags));
    const AdapterProfile& a = profile_.adapters[adapter];
    *identifier = {};
    copyText(identifier->Driver, sizeof identifier->Driver, a.driver);
    copyText(identifier->Description, sizeof identifier->Description, a.description);
    copyText(identifier->DeviceName, sizeof identifier->DeviceName, a.deviceName);
    identifier->DriverVersion.QuadPart = (flags & D3DENUM_NO_DRIVERVERSION) ? 0 : 0x0001000100000001ll;
    identifier->VendorId = 0x1A1F;
    // The adapter number goes into both the device id and the GUID, so two adapters can be told
    // apart: adapter 1 gets 0x0901.
    identifier->DeviceId = 0x0900 + adapter;
    identifier->DeviceIdentifier = {0x676c6f77, 0x0009, WORD(adapter), {0x73, 0x6f, 0x66, 0x74, 0x77, 0x61, 0x72, 0x65}};
    identifier->WHQLLevel = (flags & D3DENUM_WHQL_LEVEL) ? 1 : 0;
    return D3D_OK;
}

// The return type has no room for an error code, so an adapter that does not exist simply has 0
// modes.
STDMETHODIMP_(UINT) Direct3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter >= profile_.adapters.size()) return 0;
    const auto& modes = profile_.adapters[adapter].modes;
    return UINT(std::count_if(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

STDMETHODIMP Direct3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    if (!displayMode) return invalidCall(Reason::InvalidCall, "EnumAdapterModes: null mode");
    if (adapter >= profile_.adapters.size()) return invalidCall(Reason::NotFound,
                                                                "EnumAdapterModes: adapter %u does not exist", adapter);
    UINT index = 0;
    // `mode` counts only the modes of the requested format. With X8R8G8B8, R5G6B5, X8R8G8B8 in the
    // list, mode 1 of X8R8G8B8 is the third entry. Valid numbers therefore run from 0 to
    // GetAdapterModeCount - 1 for the same format.
    for (const D3DDISPLAYMODE& m : profile_.adapters[adapter].modes) {
        if (m.Format != format) continue;
        if (index++ == mode) {
            *displayMode = m;
            return D3D_OK;
        }
    }
    return invalidCall(Reason::NotFound,
                       "EnumAdapterModes: mode %u of %s does not exist", mode, formatName(format).c_str());
}

STDMETHODIMP Direct3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (!mode) return invalidCall(Reason::InvalidCall, "GetAdapterDisplayMode: null mode");
    // currentModes_ has one slot per adapter, so this check covers both lookups below.
    if (adapter >= profile_.adapters.size())
        return invalidCall(Reason::NotFound, "GetAdapterDisplayMode: adapter %u does not exist", adapter);
    // The display shows the desktop unless a full-screen device has changed its mode.
    *mode = currentModes_[adapter].value_or(profile_.adapters[adapter].desktop);
    return D3D_OK;
}

STDMETHODIMP Direct3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                        D3DFORMAT backBufferFormat, BOOL windowed)
{
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("CheckDeviceType", adapter, type, a, d); hr != D3D_OK) return hr;
    // The injector comes after find, so calls naming a missing adapter or device are not counted,
    // and before the real check, so a rule wins over the true answer. The text given here is what
    // a rule's call name must equal, and the back buffer format is what its format is compared
    // with.
    if (HRESULT hr = failures_->check(adapter, type, "CheckDeviceType", backBufferFormat); FAILED(hr)) return hr;
    return checkDeviceType(*a, *d, adapterFormat, backBufferFormat, windowed);
}

STDMETHODIMP Direct3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                          D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("CheckDeviceFormat", adapter, type, a, d); hr != D3D_OK) return hr;
    // Rules are matched against the format being asked about, not the adapter format.
    if (HRESULT hr = failures_->check(adapter, type, "CheckDeviceFormat", checkFormat); FAILED(hr)) return hr;
    return checkDeviceFormat(*a, *d, adapterFormat, usage, resourceType, checkFormat);
}

// The windowed flag is left unnamed because the answer does not depend on it.
STDMETHODIMP Direct3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                                   D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels)
{
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("CheckDeviceMultiSampleType", adapter, type, a, d); hr != D3D_OK) return hr;
    if (HRESULT hr = failures_->check(adapter, type, "CheckDeviceMultiSampleType", surfaceFormat); FAILED(hr))
        return hr;
    return checkMultiSample(*d, surfaceFormat, multiSampleType, qualityLevels);
}

STDMETHODIMP Direct3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                               D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("CheckDepthStencilMatch", adapter, type, a, d); hr != D3D_OK) return hr;
    if (HRESULT hr = failures_->check(adapter, type, "CheckDepthStencilMatch", depthStencilFormat); FAILED(hr))
        return hr;
    return checkDepthStencilMatch(*a, *d, adapterFormat, renderTargetFormat, depthStencilFormat);
}

STDMETHODIMP Direct3D9::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                    D3DFORMAT targetFormat)
{
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("CheckDeviceFormatConversion", adapter, type, a, d); hr != D3D_OK) return hr;
    // StretchRect converts between any two render-target formats.
    const bool sourceOk = listed(d->renderTargetFormats, sourceFormat) || listed(d->backBufferFormats, sourceFormat);
    return sourceOk && listed(d->renderTargetFormats, targetFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

STDMETHODIMP Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (!caps) return invalidCall(Reason::InvalidCall, "GetDeviceCaps: null caps");
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("GetDeviceCaps", adapter, type, a, d); hr != D3D_OK) return hr;
    // No format is passed, so a rule that names a format never matches this call.
    if (HRESULT hr = failures_->check(adapter, type, "GetDeviceCaps"); FAILED(hr)) return hr;
    *caps = capsOf(adapter, *d);
    return D3D_OK;
}

STDMETHODIMP_(HMONITOR) Direct3D9::GetAdapterMonitor(UINT adapter)
{
    if (adapter >= profile_.adapters.size()) return nullptr;
    return backend::displayMonitor(profile_.adapters[adapter].display);
}

STDMETHODIMP Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                     D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** result)
{
    if (!result) return invalidCall(Reason::InvalidCall, "CreateDevice: null device pointer");
    *result = nullptr;
    // The result was cleared first, so each failure from here on leaves the caller with a null
    // device.
    if (!parameters) return invalidCall(Reason::InvalidCall, "CreateDevice: null presentation parameters");
    const AdapterProfile* a = nullptr;
    const DeviceProfile* d = nullptr;
    if (HRESULT hr = find("CreateDevice", adapter, type, a, d); hr != D3D_OK) {
        if (hr == D3DERR_NOTAVAILABLE) logReason(Reason::Unsupported,
                "CreateDevice: adapter %u has no device of type %d", adapter, int(type));
        return hr;
    }
    // Comparing the masked bits with each single flag rejects both none and several: software
    // (0x20) with hardware (0x40) gives 0x60, which equals none of the three.
    const DWORD vp = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                      D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return invalidCall(Reason::InvalidCall,
                           "CreateDevice: behaviour flags 0x%x need exactly one vertex processing type",
                           unsigned(behaviorFlags));
    // Mixed processing needs the hardware ability too, so only software processing skips this
    // test.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(d->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return invalidCall(Reason::InvalidCall,
                           "CreateDevice: hardware vertex processing without D3DDEVCAPS_HWTRANSFORMANDLIGHT");
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
        (vp != D3DCREATE_HARDWARE_VERTEXPROCESSING || !(d->caps.DevCaps & D3DDEVCAPS_PUREDEVICE)))
        return invalidCall(Reason::InvalidCall,
                           "CreateDevice: a pure device needs hardware vertex processing and D3DDEVCAPS_PUREDEVICE");
    // checkPresentation fills in defaults, so it works on a copy and a failed call leaves the
    // caller's parameters unchanged.
    D3DPRESENT_PARAMETERS pp = *parameters;
    HWND window = nullptr;
    if (HRESULT hr = checkPresentation(*a, *d, focusWindow, pp, window); FAILED(hr)) return hr;
    // Placed after validation, so only calls with acceptable parameters count towards a rule's
    // starting call.
    if (HRESULT hr = failures_->check(adapter, type, "CreateDevice"); FAILED(hr)) return hr;

    // `a` and `d` point into profile_, so they are valid only while this runtime object lives.
    device::Creation creation{this, adapter, capsOf(adapter, *d), a, d, focusWindow, window, behaviorFlags, pp};
    const HRESULT hr = device::createDevice(creation, result);
    // The caller learns the completed values, such as a back buffer count of 1 in place of 0, only
    // once the device exists.
    if (SUCCEEDED(hr)) *parameters = pp;
    return hr;
}

}  // namespace glow::d3d9::runtime
