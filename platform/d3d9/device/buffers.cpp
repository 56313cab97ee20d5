/*
 * Vertex and index buffers that keep their contents in aligned system memory. Both COM classes
 * pass Lock and Unlock to a shared BufferMemory, which checks range and flags, counts locks and
 * hands out a pointer straight into the storage. Creation makes the object first and its memory
 * second; if either allocation throws, the new object is undone and the caller gets E_OUTOFMEMORY.
 */
#include "d3d9/device/buffers.h"

#include "d3d9/device/device.h"
#include "d3d9/runtime/log.h"

#include <new>

namespace glow::d3d9::device {

// Failure arrives as std::bad_alloc, not as a false result, so callers need the catch in create().
// length_ is set after the allocation and stays unchanged on a throw.
bool BufferMemory::allocate(UINT length)
{
    bytes_ = allocateAligned(length);
    length_ = length;
    return true;
}

HRESULT BufferMemory::lock(Device* device, UINT offset, UINT size, void** data, DWORD flags, const char* call)
{
    if (!data) return invalidCall(Reason::InvalidCall, "%s: null data pointer", call);
    *data = nullptr;
    const DWORD known = D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK |
                        D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;
    if (flags & ~known) return invalidCall(Reason::InvalidCall, "%s: unknown lock flags 0x%x", call, unsigned(flags));
    if ((flags & D3DLOCK_READONLY) && (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)))
        return invalidCall(Reason::InvalidCall,
                           "%s: D3DLOCK_READONLY with D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE", call);
    // Subtracting from length_ avoids unsigned wrap-around: in a 100-byte buffer, offset 40 with
    // size 0xFFFFFFF0 would add up to 24 and pass, while size > 60 refuses it.
    if (offset > length_ || size > length_ - offset)
        return invalidCall(Reason::InvalidCall,
                           "%s: %u bytes at %u exceed the %u-byte buffer", call, size, offset, length_);
    // Comes before the lock is counted, so an injected failure leaves the count unchanged and
    // *data null.
    if (HRESULT hr = device->injected(call); FAILED(hr)) return hr;
    // No wait for pending drawing: the pipeline has read a draw's vertices and indices
    // before the draw call returned.
    ++locks_;
    *data = bytes_.get() + offset;
    return D3D_OK;
}

HRESULT BufferMemory::unlock(const char* call)
{
    // Locks are counted, so nested Locks need one Unlock each; an extra Unlock fails instead of
    // wrapping the counter.
    if (locks_ == 0) return invalidCall(Reason::WrongState, "%s: the buffer is not locked", call);
    --locks_;
    return D3D_OK;
}

HRESULT VertexBuffer::create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** result)
{
    VertexBuffer* buffer = nullptr;
    try {
        buffer = new VertexBuffer(device, usage, fvf, pool);
        buffer->memory_.allocate(length);
    } catch (const std::bad_alloc&) {
        // buffer is still null when the object's own allocation failed. Otherwise discardNew also
        // returns the device reference the object took.
        if (buffer) buffer->discardNew();
        logReason(Reason::OutOfMemory, "CreateVertexBuffer: out of memory for %u bytes", length);
        return E_OUTOFMEMORY;
    }
    *result = buffer;
    return D3D_OK;
}

STDMETHODIMP VertexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DVertexBuffer9) {
        *object = static_cast<IDirect3DVertexBuffer9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    // Size 0 means everything from offset to the end: offset 40 in a 100-byte buffer locks 60
    // bytes. An offset past the end is left for lock() to refuse, since this subtraction would
    // wrap.
    if (size == 0 && offset <= memory_.length()) size = memory_.length() - offset;
    return memory_.lock(device(), offset, size, data, flags, "Lock");
}

STDMETHODIMP VertexBuffer::Unlock() { return memory_.unlock("Unlock"); }

STDMETHODIMP VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) return invalidCall(Reason::InvalidCall, "GetDesc: null description");
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool(), memory_.length(), fvf_};
    return D3D_OK;
}

HRESULT IndexBuffer::create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IndexBuffer** result)
{
    IndexBuffer* buffer = nullptr;
    try {
        buffer = new IndexBuffer(device, usage, format, pool);
        buffer->memory_.allocate(length);
    } catch (const std::bad_alloc&) {
        if (buffer) buffer->discardNew();
        logReason(Reason::OutOfMemory, "CreateIndexBuffer: out of memory for %u bytes", length);
        return E_OUTOFMEMORY;
    }
    *result = buffer;
    return D3D_OK;
}

STDMETHODIMP IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DIndexBuffer9) {
        *object = static_cast<IDirect3DIndexBuffer9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (size == 0 && offset <= memory_.length()) size = memory_.length() - offset;
    return memory_.lock(device(), offset, size, data, flags, "Lock");
}

STDMETHODIMP IndexBuffer::Unlock() { return memory_.unlock("Unlock"); }

STDMETHODIMP IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) return invalidCall(Reason::InvalidCall, "GetDesc: null description");
    *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool(), memory_.length()};
    return D3D_OK;
}

}  // namespace glow::d3d9::device
