// ID3DXBuffer: a counted, zero-filled block of bytes.
#include <d3d9.h>
#include <d3dx9core.h>

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <atomic>
#include <new>
#include <vector>

namespace glow::d3dx9 {

namespace {

// Starts with one reference, which belongs to the caller of D3DXCreateBuffer, and deletes itself
// when Release brings the count to zero. The private destructor keeps outside code from deleting
// it directly or putting it on the stack.
class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(DWORD size) : bytes_(size) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DXBuffer) {
            AddRef();
            *object = static_cast<ID3DXBuffer*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Kept in a local because the object may be gone by the return.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    // A zero-size buffer is a valid object without bytes to point at, so it reports null.
    STDMETHODIMP_(LPVOID) GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    STDMETHODIMP_(DWORD) GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    ~Buffer() = default;
    std::vector<std::byte> bytes_;
    std::atomic<ULONG> references_{1};
    kernel::LiveComObject live_;
};

}  // namespace

}  // namespace glow::d3dx9

// A failed allocation, of the object or of its bytes, clears the output and becomes E_OUTOFMEMORY,
// so it does not cross the API as an exception.
HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer)
{
    if (!buffer) {
        glow::logFailure(glow::Area::D3dxMesh, glow::Reason::InvalidCall, "D3DXCreateBuffer", "null output pointer");
        return D3DERR_INVALIDCALL;
    }
    try {
        *buffer = new glow::d3dx9::Buffer(numBytes);
        return S_OK;
    } catch (const std::bad_alloc&) {
        *buffer = nullptr;
        return E_OUTOFMEMORY;
    }
}
