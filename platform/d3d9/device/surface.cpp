/*
 * Implements surfaces over one image of pixels, together with the allocation and lock checks that
 * textures use as well. A standalone surface points image_ at its own ownImage_, while a level
 * surface points it at an image its container keeps, so size and pixels are read through image_ in
 * both cases. LockRect makes its checks first and sets locked_ last; UnlockRect clears the flag
 * and calls the device's changed().
 */
#include "d3d9/device/surface.h"

#include "d3d9/device/device.h"
#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/runtime/log.h"
#include "d3d9/runtime/profile.h"

#include <new>

namespace glow::d3d9::device {

// Both outputs stay untouched on a false return. When memory runs out the caller gets
// std::bad_alloc rather than false, which is why the creating functions handle the two failures
// separately.
bool allocateImage(D3DFORMAT format, UINT width, UINT height, Image& image, ImageMemory& memory)
{
    const FormatInfo* info = formatInfo(format);
    if (!info || width == 0 || height == 0) return false;
    const size_t bytes = imageBytes(format, width, height);
    if (bytes == 0) return false;
    memory.bytes = allocateAligned(bytes);
    memory.size = bytes;
    // The image holds a plain pointer into memory.bytes, so it is usable only as long as that
    // ImageMemory keeps its allocation.
    image = {format, width, height, rowPitch(format, width), memory.bytes.get()};
    return true;
}

// The result is written after the last check, so a refused request leaves the caller's structure
// as it was. A null rect locks the whole image from its first byte.
HRESULT lockImage(const Image& image, const RECT* rect, DWORD flags, D3DLOCKED_RECT* locked, const char* call)
{
    if (!locked) return invalidCall(Reason::InvalidCall, "%s: null locked-rectangle pointer", call);
    const DWORD known = D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK |
                        D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;
    if (flags & ~known) return invalidCall(Reason::InvalidCall, "%s: unknown lock flags 0x%x", call, unsigned(flags));
    if ((flags & D3DLOCK_READONLY) && (flags & D3DLOCK_DISCARD))
        return invalidCall(Reason::InvalidCall, "%s: D3DLOCK_READONLY with D3DLOCK_DISCARD", call);
    // The result is used without a null test: the format must be one formatInfo knows, which holds
    // for images made by allocateImage.
    const FormatInfo* info = formatInfo(image.format);
    LONG left = 0, top = 0;
    if (rect) {
        // Right and bottom are exclusive and empty rectangles are refused. On a 64x64 image
        // (0,0)-(64,64) passes, while (8,8)-(8,16) fails because it has no width.
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(image.width) || rect->bottom > LONG(image.height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return invalidCall(Reason::InvalidCall,
                               "%s: rectangle (%d,%d)-(%d,%d) is outside the %ux%u surface", call, int(rect->left),
                               int(rect->top), int(rect->right), int(rect->bottom), image.width, image.height);
        if (info->blockSize > 1 && (rect->left % 4 || rect->top % 4))
            return invalidCall(Reason::InvalidCall, "%s: a block-compressed rectangle must start on a 4x4 block", call);
        left = rect->left;
        top = rect->top;
    }
    // In block-compressed formats an element is a 4x4 block. A rectangle starting at (8,4) with
    // 64-bit blocks gives column 2 * 8 = 16 bytes and row 1; with plain 32-bit pixels it gives
    // column 32 and row 4.
    const size_t column = info->blockSize > 1 ? size_t(left / 4) * (info->bitsPerElement / 8)
                                              : size_t(left) * (info->bitsPerElement / 8);
    const size_t row = info->blockSize > 1 ? size_t(top / 4) : size_t(top);
    // The pitch is the whole image's even for a small rectangle, so stepping by it reaches the
    // same column one row further down.
    locked->Pitch = INT(image.pitch);
    locked->pBits = image.bits + row * image.pitch + column;
    return D3D_OK;
}

// ownImage_ is still empty here; create() fills it before the surface is handed out.
Surface::Surface(Device* device, const Description& description, ULONG initialExternal)
    : Resource(device, initialExternal, D3DRTYPE_SURFACE, description.pool), description_(description),
      image_(&ownImage_)
{
}

// The image pointer is borrowed, so the container must keep that image at the same address while
// the surface exists.
Surface::Surface(Device* device, Counted& container, IUnknown* containerInterface, Image* image,
                 const Description& description)
    : Resource(device, 0, D3DRTYPE_SURFACE, description.pool, &container), description_(description), image_(image),
      containerInterface_(containerInterface)
{
}

HRESULT Surface::create(Device* device, const Description& d, ULONG initialExternal, Surface** result)
{
    Surface* surface = nullptr;
    try {
        surface = new Surface(device, d, initialExternal);
        if (!allocateImage(d.format, d.width, d.height, surface->ownImage_, surface->memory_)) {
            surface->discardNew();
            return invalidCall(Reason::InvalidCall, "create surface: format %s of %ux%u cannot be allocated",
                               runtime::formatName(d.format).c_str(), d.width, d.height);
        }
    } catch (const std::bad_alloc&) {
        // The pointer is still null when `new` itself threw, and set when the pixel allocation
        // did.
        if (surface) surface->discardNew();
        logReason(Reason::OutOfMemory, "create surface: out of memory for %ux%u", d.width, d.height);
        return E_OUTOFMEMORY;
    }
    *result = surface;
    return D3D_OK;
}

STDMETHODIMP Surface::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9) {
        *object = static_cast<IDirect3DSurface9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP Surface::GetContainer(REFIID riid, void** container)
{
    if (!container) return invalidCall(Reason::InvalidCall, "GetContainer: null result pointer");
    // The reference that QueryInterface adds belongs to the caller.
    if (containerInterface_) return containerInterface_->QueryInterface(riid, container);
    // A standalone surface's container is its device.
    return device()->QueryInterface(riid, container);
}

STDMETHODIMP Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) return invalidCall(Reason::InvalidCall, "GetDesc: null description");
    *desc = {description_.format, D3DRTYPE_SURFACE, description_.usage, description_.pool,
             description_.multisample, description_.quality, image_->width, image_->height};
    return D3D_OK;
}

STDMETHODIMP Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (!description_.lockable)
        return invalidCall(Reason::InvalidCall,
                           "LockRect: the surface is not lockable (pool %d, usage 0x%x)", int(description_.pool),
                           unsigned(description_.usage));
    // One lock at a time for the whole surface, even for rectangles that do not overlap or for
    // read-only locks.
    if (locked_) return invalidCall(Reason::WrongState, "LockRect: the surface is already locked");
    if (HRESULT hr = device()->injected("LockRect", description_.format); FAILED(hr)) return hr;
    if (HRESULT hr = lockImage(*image_, rect, flags, lockedRect, "LockRect"); FAILED(hr)) return hr;
    // Runs once the request is accepted, for read-only locks too, and before the program can use
    // the returned pointer.
    device()->finishDrawing();
    locked_ = true;
    return D3D_OK;
}

STDMETHODIMP Surface::UnlockRect()
{
    if (!locked_) return invalidCall(Reason::WrongState, "UnlockRect: the surface is not locked");
    locked_ = false;
    // The lock's flags are not kept, so this is called after a read-only lock as well.
    device()->changed();
    return D3D_OK;
}

STDMETHODIMP Surface::GetDC(HDC*)
{
    logReason(Reason::Unsupported, "GetDC: drawing into a surface through GDI is not supported");
    return D3DERR_INVALIDCALL;
}

STDMETHODIMP Surface::ReleaseDC(HDC) { return invalidCall(Reason::WrongState, "ReleaseDC: no DC was handed out"); }

std::string Surface::describe() const
{
    return "surface " + std::to_string(image_->width) + "x" + std::to_string(image_->height) + " " +
           runtime::formatName(description_.format) + " usage " + std::to_string(description_.usage);
}

// A contained surface answers false even when its pool is D3DPOOL_DEFAULT.
bool Surface::blocksReset() const
{
    return description_.pool == D3DPOOL_DEFAULT && !isContained();
}

}  // namespace glow::d3d9::device
