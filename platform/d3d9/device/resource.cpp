/*
 * Answers GetDevice for device children and keeps private data keyed by GUID. An entry is either a
 * copy of the caller's bytes or one COM pointer on which the store holds its own reference. set
 * takes that reference; free and the destructor give it back.
 */
#include "d3d9/device/resource.h"

#include "d3d9/device/device.h"
#include "d3d9/runtime/log.h"

namespace glow::d3d9::device {

HRESULT getDeviceOf(Counted& object, IDirect3DDevice9** result)
{
    if (!result) return invalidCall(Reason::InvalidCall, "GetDevice: null result pointer");
    *result = object.device();
    object.device()->AddRef();
    return D3D_OK;
}

PrivateData::~PrivateData()
{
    for (auto& [guid, item] : items_)
        if (item.object) item.object->Release();
}

HRESULT PrivateData::set(REFGUID guid, const void* data, DWORD size, DWORD flags)
{
    if (!data && size) return invalidCall(Reason::InvalidCall, "SetPrivateData: null data of %u bytes", size);
    Item item;
    if (flags & D3DSPD_IUNKNOWN) {
        if (size != sizeof(IUnknown*) || !data) return invalidCall(Reason::InvalidCall,
                                                                   "SetPrivateData: D3DSPD_IUNKNOWN needs one pointer");
        std::memcpy(&item.object, data, sizeof item.object);
        if (item.object) item.object->AddRef();
    } else {
        item.bytes.assign(static_cast<const std::byte*>(data), static_cast<const std::byte*>(data) + size);
    }
    // The new item is complete before the old one goes. If the same object is set again, its
    // AddRef has already run, so this Release cannot drop the last reference. Not found is the
    // normal result for a new GUID.
    free(guid);
    items_[guid] = std::move(item);
    return D3D_OK;
}

HRESULT PrivateData::get(REFGUID guid, void* data, DWORD* size) const
{
    if (!size) return invalidCall(Reason::InvalidCall, "GetPrivateData: null size");
    auto it = items_.find(guid);
    if (it == items_.end()) return D3DERR_NOTFOUND;
    const Item& item = it->second;
    const DWORD needed = item.object ? DWORD(sizeof(IUnknown*)) : DWORD(item.bytes.size());
    if (!data) {
        *size = needed;
        return D3D_OK;
    }
    // With 16 bytes stored and *size at 8, nothing is copied and *size becomes 16, so the caller
    // can retry.
    if (*size < needed) {
        *size = needed;
        return D3DERR_MOREDATA;
    }
    if (item.object) {
        // The caller receives its own reference and has to release it.
        item.object->AddRef();
        std::memcpy(data, &item.object, sizeof item.object);
    } else if (needed) {
        std::memcpy(data, item.bytes.data(), needed);
    }
    *size = needed;
    return D3D_OK;
}

HRESULT PrivateData::free(REFGUID guid)
{
    auto it = items_.find(guid);
    if (it == items_.end()) return D3DERR_NOTFOUND;
    if (it->second.object) it->second.object->Release();
    items_.erase(it);
    return D3D_OK;
}

}  // namespace glow::d3d9::device
