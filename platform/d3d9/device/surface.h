// Surfaces: standalone ones (render targets, depth buffers, offscreen plain surfaces, the
// back buffer) own their memory; the level surfaces of a texture point into the texture's.
#pragma once

#include "d3d9/device/aligned_memory.h"
#include "d3d9/device/resource.h"
#include "d3d9/pipeline/image.h"

#include <memory>
#include <vector>

namespace glow::d3d9::device {

// The memory of one image.
struct ImageMemory {
    AlignedBytes bytes;
    size_t size = 0;
};
// Allocates a cleared image of the format; false (nothing allocated) for unknown formats.
bool allocateImage(D3DFORMAT format, UINT width, UINT height, Image& image, ImageMemory& memory);

// Checks a lock request on an image and fills the locked rectangle.
HRESULT lockImage(const Image& image, const RECT* rect, DWORD flags, D3DLOCKED_RECT* locked, const char* call);

class Surface final : public Resource<IDirect3DSurface9> {
public:
    struct Description {
        D3DFORMAT format;
        UINT width, height;
        DWORD usage;
        D3DPOOL pool;
        D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
        DWORD quality = 0;
        bool lockable = true;
    };

    // A standalone surface with its own memory. initialExternal 0: owned by the device.
    static HRESULT create(Device* device, const Description& description, ULONG initialExternal, Surface** result);
    // A level of a container whose memory the container keeps.
    Surface(Device* device, Counted& container, IUnknown* containerInterface, Image* image,
            const Description& description);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(GetContainer)(REFIID riid, void** container) override;
    STDMETHOD(GetDesc)(D3DSURFACE_DESC* desc) override;
    STDMETHOD(LockRect)(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    STDMETHOD(UnlockRect)() override;
    STDMETHOD(GetDC)(HDC* hdc) override;
    STDMETHOD(ReleaseDC)(HDC hdc) override;

    Image& image() { return *image_; }
    const Description& description() const { return description_; }
    bool isLocked() const { return locked_; }
    bool blocksReset() const override;
    std::string describe() const override;

private:
    Surface(Device* device, const Description& description, ULONG initialExternal);

    Description description_;
    ImageMemory memory_;
    Image ownImage_;
    Image* image_;
    IUnknown* containerInterface_ = nullptr;
    bool locked_ = false;
};

}  // namespace glow::d3d9::device
