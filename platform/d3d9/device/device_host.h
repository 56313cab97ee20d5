// What a device asks of the IDirect3D9 that created it, and no more: the interface GetDirect3D
// hands out (the device holds a reference on it for its life), the adapter's current display
// mode that a full-screen device sets and puts back, and the failures a profile injects.
#pragma once

#include <d3d9.h>

#include <string_view>

namespace glow::d3d9::device {

class DeviceHost {
public:
    virtual IDirect3D9* direct3d() = 0;
    // Null: the adapter shows the desktop's mode again.
    virtual void setCurrentMode(UINT adapter, const D3DDISPLAYMODE* mode) = 0;
    // The failure the profile injects into this call, or D3D_OK.
    virtual HRESULT injectedFailure(UINT adapter, D3DDEVTYPE type, std::string_view call, D3DFORMAT format) = 0;

protected:
    ~DeviceHost() = default;
};

}  // namespace glow::d3d9::device
