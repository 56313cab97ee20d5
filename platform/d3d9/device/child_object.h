// Reference counting of the device's children, as Direct3D 9 counts them.
//
// A child has an external count (what AddRef and Release report) and internal holds (the
// device binding it, a state block recording it). While the external count is above zero
// the child holds one reference on its device, so the device's count only reaches zero
// when no child is referenced from outside. The child is freed when both counts are zero.
// Sub-objects (a texture's level surfaces) forward all counting to their container.
#pragma once

#include <d3d9.h>

#include "win32/kernel/kernel.h"

#include <atomic>
#include <string>

namespace glow::d3d9::device {

class Device;

class Counted {
public:
    virtual ~Counted();

    ULONG addExternal();
    ULONG releaseExternal();
    void hold();
    void unhold();
    ULONG externalCount() const;
    // Frees an object whose creation failed, with the device reference it took.
    void discardNew();

    Device* device() const { return device_; }
    // A D3DPOOL_DEFAULT resource (or state block, swap chain) that Reset refuses to outlive.
    virtual bool blocksReset() const { return false; }
    // What the object is, for log lines.
    virtual std::string describe() const { return "object"; }
    // Called once when the device goes away while the object is only held internally.
    bool isContained() const { return container_ != nullptr; }
    // The object that owns the counts: this one, or the container.
    Counted* root() { return container_ ? container_->root() : this; }

protected:
    // initialExternal 0: an object the device itself owns (implicit back buffer, level surface).
    Counted(Device* device, ULONG initialExternal, Counted* container = nullptr);
    // Registers the interface pointer handed out, so the device can validate pointers it gets.
    void track(IUnknown* handle);

private:
    void destroyIfUnused();

    Device* device_;
    Counted* container_;
    IUnknown* handle_ = nullptr;
    std::atomic<ULONG> external_;
    std::atomic<ULONG> holds_{0};
    kernel::LiveComObject live_;
};

}  // namespace glow::d3d9::device
