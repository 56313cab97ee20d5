// The parts every resource shares: its device, private data, priority and type.
#pragma once

#include "d3d9/device/child_object.h"

#include <cstring>
#include <map>
#include <vector>

namespace glow::d3d9::device {

HRESULT getDeviceOf(Counted& object, IDirect3DDevice9** result);

// Private data by GUID (SetPrivateData with D3DSPD_IUNKNOWN keeps a reference).
class PrivateData {
public:
    ~PrivateData();
    HRESULT set(REFGUID guid, const void* data, DWORD size, DWORD flags);
    HRESULT get(REFGUID guid, void* data, DWORD* size) const;
    HRESULT free(REFGUID guid);

private:
    // One entry is either a byte copy or an interface pointer. A non-null object marks the second
    // kind and owns one reference; bytes is then empty.
    struct Item {
        std::vector<std::byte> bytes;
        IUnknown* object = nullptr;
    };
    struct Less {
        // GUID has no operator< of its own. Comparing all 16 bytes gives a consistent order, which
        // is enough for map lookups but has no meaning beyond that.
        bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
    };
    std::map<GUID, Item, Less> items_;
};

// Implements IUnknown and IDirect3DResource9 over Counted for one interface.
template <class Interface>
class Resource : public Interface, public Counted {
public:
    STDMETHOD_(ULONG, AddRef)() override { return addExternal(); }
    STDMETHOD_(ULONG, Release)() override { return releaseExternal(); }
    STDMETHOD(GetDevice)(IDirect3DDevice9** result) override { return getDeviceOf(*this, result); }
    STDMETHOD(SetPrivateData)(REFGUID guid, const void* data, DWORD size, DWORD flags) override
    {
        return privateData_.set(guid, data, size, flags);
    }
    STDMETHOD(GetPrivateData)(REFGUID guid, void* data, DWORD* size) override
    {
        return privateData_.get(guid, data, size);
    }
    STDMETHOD(FreePrivateData)(REFGUID guid) override { return privateData_.free(guid); }
    STDMETHOD_(DWORD, SetPriority)(DWORD priority) override
    {
        const DWORD old = priority_;
        // Only managed resources take a new priority. For the other pools it stays 0, so both this
        // call and GetPriority return 0 there.
        if (pool_ == D3DPOOL_MANAGED) priority_ = priority;
        return old;
    }
    STDMETHOD_(DWORD, GetPriority)() override { return priority_; }
    STDMETHOD_(void, PreLoad)() override {}
    STDMETHOD_(D3DRESOURCETYPE, GetType)() override { return type_; }

    D3DPOOL pool() const { return pool_; }

protected:
    // initialExternal is the count of program references the object starts with. A non-null
    // container makes this a part of another object, as with the level surfaces of a texture.
    Resource(Device* device, ULONG initialExternal, D3DRESOURCETYPE type, D3DPOOL pool, Counted* container = nullptr)
        : Counted(device, initialExternal, container), type_(type), pool_(pool)
    {
        // The cast goes through Interface because the object also has a Counted base at another
        // address; track gets the pointer that the program would see as IUnknown.
        track(static_cast<IUnknown*>(static_cast<Interface*>(this)));
    }

private:
    D3DRESOURCETYPE type_;
    D3DPOOL pool_;
    DWORD priority_ = 0;
    PrivateData privateData_;
};

// IUnknown over Counted for the non-resource children (declarations, shaders, state blocks).
template <class Interface>
class Child : public Interface, public Counted {
public:
    STDMETHOD_(ULONG, AddRef)() override { return addExternal(); }
    STDMETHOD_(ULONG, Release)() override { return releaseExternal(); }
    STDMETHOD(GetDevice)(IDirect3DDevice9** result) override { return getDeviceOf(*this, result); }

protected:
    // The default of 1 is the reference handed to whoever asked for the object. SwapChain passes 0
    // instead, as no program reference exists when it is made.
    explicit Child(Device* device, ULONG initialExternal = 1) : Counted(device, initialExternal)
    {
        track(static_cast<IUnknown*>(static_cast<Interface*>(this)));
    }
};

}  // namespace glow::d3d9::device
