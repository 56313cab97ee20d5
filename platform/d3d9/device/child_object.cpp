/*
 * Moves a device child through its two counts and frees it when both reach zero. Sub-objects pass
 * each count change up to their container, so one pair of counts decides for the whole group.
 * Steps that still need the device after the child may be gone keep its pointer in a local.
 */
#include "d3d9/device/child_object.h"

#include "d3d9/device/device.h"
#include "d3d9/runtime/log.h"

namespace glow::d3d9::device {

Counted::Counted(Device* device, ULONG initialExternal, Counted* container)
    : device_(device), container_(container), external_(container ? 0 : initialExternal)
{
    if (!container_ && initialExternal > 0) device_->AddRef();
}

Counted::~Counted()
{
    if (handle_) device_->untrack(handle_);
}

void Counted::track(IUnknown* handle)
{
    handle_ = handle;
    device_->track(handle, this);
}

ULONG Counted::addExternal()
{
    if (container_) return container_->addExternal();
    if (external_++ == 0) device_->AddRef();
    return external_;
}

ULONG Counted::releaseExternal()
{
    if (container_) return container_->releaseExternal();
    if (external_ == 0) {
        logReason(Reason::WrongState, "Release: the object has no references left to release");
        return 0;
    }
    const ULONG left = --external_;
    if (left == 0) {
        // destroyIfUnused may delete this object, so device_ is copied first. The device's Release
        // comes last because it can destroy the device, which ~Counted still needs for untrack.
        Device* device = device_;
        destroyIfUnused();
        device->Release();
    }
    return left;
}

void Counted::hold()
{
    if (container_) return container_->hold();
    ++holds_;
}

void Counted::unhold()
{
    if (container_) return container_->unhold();
    if (holds_ > 0 && --holds_ == 0) destroyIfUnused();
}

void Counted::discardNew()
{
    const bool counted = !container_ && external_ > 0;
    Device* device = device_;
    delete this;
    if (counted) device->Release();
}

ULONG Counted::externalCount() const { return container_ ? container_->externalCount() : external_.load(); }

void Counted::destroyIfUnused()
{
    if (external_ == 0 && holds_ == 0) {
        // Drawing that may still use this object has to end before its memory is freed.
        device_->finishDrawing();
        delete this;
    }
}

}  // namespace glow::d3d9::device
