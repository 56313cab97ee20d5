// The answers of the Check* calls for one adapter and device type of the profile, shared
// by the runtime object and by device creation and Reset.
#pragma once

#include "d3d9/runtime/profile.h"

namespace glow::d3d9::runtime {

bool isDisplayFormat(const AdapterProfile& adapter, D3DFORMAT format);
bool hasModeWithFormat(const AdapterProfile& adapter, D3DFORMAT format);
bool listed(const std::vector<D3DFORMAT>& list, D3DFORMAT format);

HRESULT checkDeviceType(const AdapterProfile& adapter, const DeviceProfile& device, D3DFORMAT adapterFormat,
                        D3DFORMAT backBufferFormat, BOOL windowed);
HRESULT checkDeviceFormat(const AdapterProfile& adapter, const DeviceProfile& device, D3DFORMAT adapterFormat,
                          DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);
HRESULT checkMultiSample(const DeviceProfile& device, D3DFORMAT format, D3DMULTISAMPLE_TYPE type,
                         DWORD* qualityLevels);
HRESULT checkDepthStencilMatch(const AdapterProfile& adapter, const DeviceProfile& device,
                               D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat);

// Validates presentation parameters for a device of (adapter, device) and completes them as
// Direct3D 9 does: BackBufferCount 0 becomes 1, a windowed UNKNOWN format becomes the
// desktop format, a windowed 0 x 0 back buffer takes the window's client size. `window`
// receives the window frames are shown in.
HRESULT checkPresentation(const AdapterProfile& adapter, const DeviceProfile& device, HWND focusWindow,
                          D3DPRESENT_PARAMETERS& parameters, HWND& window);

}  // namespace glow::d3d9::runtime
