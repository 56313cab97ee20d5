// 2D and cube textures: a mip chain per face in one storage, each level also a surface.
#pragma once

#include "d3d9/device/surface.h"

#include <memory>
#include <vector>

namespace glow::d3d9::device {

// The request as the application made it. A texture keeps a copy, in which levels may still be 0,
// so code that needs the real count must ask the storage.
struct TextureDescription {
    UINT width, height;
    UINT levels;  // 0: the full chain
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
};

// What the device binds: the texture's images as the pipeline reads them.
class BoundTexture {
public:
    virtual ~BoundTexture() = default;
    virtual const TextureImage& textureImage() const = 0;
    // Gives access to the reference count without knowing whether the texture is 2D or cube.
    virtual Counted& counted() = 0;
    // The level surfaces may be bound as render targets; a texture bound both ways is refused.
    virtual bool anyLevelLocked() const = 0;
};

// Owns the pixel memory, the images describing it and the surfaces over them. It starts empty, and
// allocate is meant to run once: surfaces are appended and point into images_, so a second run
// would mix old and new entries.
class TextureStorage {
public:
    // false for an unknown format (nothing allocated)
    bool allocate(Device* device, Counted& owner, IUnknown* ownerInterface, const TextureDescription& d, UINT faces);
    UINT levelCount() const { return levelCount_; }
    // Indices are not checked here; the texture methods reject bad faces and levels before
    // calling.
    Surface& surface(UINT face, UINT level) { return *surfaces_[face * levelCount_ + level]; }
    const Surface& surface(UINT face, UINT level) const { return *surfaces_[face * levelCount_ + level]; }
    const TextureImage& view() const { return view_; }
    bool anyLocked() const;

private:
    UINT levelCount_ = 0;
    // memory_, images_ and surfaces_ share one index, face * levelCount_ + level.
    std::vector<ImageMemory> memory_;
    std::vector<Image> images_;
    // Declared after images_ and memory_, so the surfaces are destroyed first, while the images
    // they point to still exist.
    std::vector<std::unique_ptr<Surface>> surfaces_;
    TextureImage view_;
};

// Full mip chain length for a size.
UINT fullChainLength(UINT width, UINT height);

// The part common to 2D and cube textures, with the COM interface as parameter. It joins the
// application's side (Interface) and the pipeline's side (BoundTexture) over one storage.
template <class Interface>
class TextureBase : public Resource<Interface>, public BoundTexture {
public:
    STDMETHOD_(DWORD, SetLOD)(DWORD lod) override
    {
        const DWORD old = lod_;
        // Other pools ignore the value, so their LOD stays 0. For a managed texture it is clamped
        // to the last level: with 5 levels, a request for 9 stores 4. The subtraction relies on a
        // level count of at least 1, which allocate sets up.
        if (this->pool() == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, storage_.levelCount() - 1);
        return old;
    }
    STDMETHOD_(DWORD, GetLOD)() override { return lod_; }
    STDMETHOD_(DWORD, GetLevelCount)() override { return storage_.levelCount(); }
    STDMETHOD(SetAutoGenFilterType)(D3DTEXTUREFILTERTYPE filter) override;
    // A constant, since SetAutoGenFilterType refuses every change.
    STDMETHOD_(D3DTEXTUREFILTERTYPE, GetAutoGenFilterType)() override { return D3DTEXF_LINEAR; }
    STDMETHOD_(void, GenerateMipSubLevels)() override {}

    const TextureImage& textureImage() const override { return storage_.view(); }
    Counted& counted() override { return *this; }
    bool anyLevelLocked() const override { return storage_.anyLocked(); }
    // Direct3D 9 requires default-pool resources to be released before a device reset, whereas
    // managed ones survive it.
    bool blocksReset() const override { return this->pool() == D3DPOOL_DEFAULT; }
    std::string describe() const override
    {
        return "texture " + std::to_string(description_.width) + "x" + std::to_string(description_.height) +
               " format " + std::to_string(unsigned(description_.format)) + " usage " +
               std::to_string(description_.usage);
    }
    const TextureDescription& description() const { return description_; }
    // Writable access for createTexture, which fills the storage after construction.
    TextureStorage& storageFor() { return storage_; }

protected:
    // Allocates no images; the level count stays 0 until createTexture has run, so a texture is
    // not usable straight from its constructor.
    TextureBase(Device* device, D3DRESOURCETYPE type, const TextureDescription& d)
        : Resource<Interface>(device, 1, type, d.pool), description_(d)
    {
    }

    TextureDescription description_;
    TextureStorage storage_;
    DWORD lod_ = 0;
};

class Texture final : public TextureBase<IDirect3DTexture9> {
public:
    static HRESULT create(Device* device, const TextureDescription& d, Texture** result);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) override;
    STDMETHOD(GetSurfaceLevel)(UINT level, IDirect3DSurface9** surface) override;
    STDMETHOD(LockRect)(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    STDMETHOD(UnlockRect)(UINT level) override;
    STDMETHOD(AddDirtyRect)(const RECT* rect) override;

private:
    // Private, so that create is the way in and callers receive textures whose storage is filled.
    Texture(Device* device, const TextureDescription& d) : TextureBase(device, D3DRTYPE_TEXTURE, d) {}
};

// Differs from the 2D texture in having six faces, so its level calls take a face as well and
// check both indices.
class CubeTexture final : public TextureBase<IDirect3DCubeTexture9> {
public:
    static HRESULT create(Device* device, const TextureDescription& d, CubeTexture** result);

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) override;
    STDMETHOD(GetCubeMapSurface)(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    STDMETHOD(LockRect)(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                        DWORD flags) override;
    STDMETHOD(UnlockRect)(D3DCUBEMAP_FACES face, UINT level) override;
    STDMETHOD(AddDirtyRect)(D3DCUBEMAP_FACES face, const RECT* rect) override;

private:
    CubeTexture(Device* device, const TextureDescription& d) : TextureBase(device, D3DRTYPE_CUBETEXTURE, d) {}
};

}  // namespace glow::d3d9::device
