// Vertex and index buffers: plain memory with the lock rules of Direct3D 9.
#pragma once

#include "d3d9/device/aligned_memory.h"
#include "d3d9/device/resource.h"

#include <memory>

namespace glow::d3d9::device {

// The memory and lock state both buffer kinds share.
class BufferMemory {
public:
    // Must run before the first lock: until then the length is 0 and data() is null.
    bool allocate(UINT length);
    HRESULT lock(Device* device, UINT offset, UINT size, void** data, DWORD flags, const char* call);
    HRESULT unlock(const char* call);
    const std::byte* data() const { return bytes_.get(); }
    UINT length() const { return length_; }
    bool isLocked() const { return locks_ > 0; }

private:
    AlignedBytes bytes_;
    UINT length_ = 0;
    // Locks nest: after two successful locks, isLocked() stays true until the second unlock.
    unsigned locks_ = 0;
};

class VertexBuffer final : public Resource<IDirect3DVertexBuffer9> {
public:
    // On success the caller owns the buffer's one external reference. On failure *result is left
    // as it was.
    static HRESULT create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** result);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(Lock)(UINT offset, UINT size, void** data, DWORD flags) override;
    STDMETHOD(Unlock)() override;
    STDMETHOD(GetDesc)(D3DVERTEXBUFFER_DESC* desc) override;

    const BufferMemory& memory() const { return memory_; }
    // Direct3D 9 requires default-pool resources to be released before Reset; buffers in other
    // pools survive it.
    bool blocksReset() const override { return pool() == D3DPOOL_DEFAULT; }
    std::string describe() const override { return "vertex buffer of " + std::to_string(memory_.length()) + " bytes"; }

private:
    // The 1 is the initial external count, which also takes a reference on the device. The storage
    // is still empty here, so create allocates it next.
    VertexBuffer(Device* device, DWORD usage, DWORD fvf, D3DPOOL pool)
        : Resource(device, 1, D3DRTYPE_VERTEXBUFFER, pool), usage_(usage), fvf_(fvf)
    {
    }
    DWORD usage_;
    DWORD fvf_;
    // Owns the bytes, so pointers handed out by Lock die with the buffer.
    BufferMemory memory_;
};

class IndexBuffer final : public Resource<IDirect3DIndexBuffer9> {
public:
    // Follows the same ownership rule as VertexBuffer::create: one reference for the caller, and
    // *result written only on success.
    static HRESULT create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IndexBuffer** result);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(Lock)(UINT offset, UINT size, void** data, DWORD flags) override;
    STDMETHOD(Unlock)() override;
    STDMETHOD(GetDesc)(D3DINDEXBUFFER_DESC* desc) override;

    const BufferMemory& memory() const { return memory_; }
    D3DFORMAT format() const { return format_; }
    // Only the pool matters here; a buffer that is merely bound, with no outside reference, does
    // not stop Reset.
    bool blocksReset() const override { return pool() == D3DPOOL_DEFAULT; }
    std::string describe() const override { return "index buffer of " + std::to_string(memory_.length()) + " bytes"; }

private:
    // Starts with one external reference and no storage, like the vertex buffer.
    IndexBuffer(Device* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Resource(device, 1, D3DRTYPE_INDEXBUFFER, pool), usage_(usage), format_(format)
    {
    }
    DWORD usage_;
    D3DFORMAT format_;
    BufferMemory memory_;
};

}  // namespace glow::d3d9::device
