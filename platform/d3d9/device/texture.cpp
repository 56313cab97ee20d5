/*
 * Creates mipmapped 2D and cube textures and forwards their per-level calls to level surfaces. The
 * texture object is made first; createTexture then has TextureStorage allocate an image for each
 * face and level and wrap each one in a Surface pointing into that storage. The level methods
 * check face and level and pass the work on. Lock state lives in the surface, so a level locked
 * through the texture is also locked for whoever holds its surface.
 */
#include "d3d9/device/texture.h"

#include "d3d9/device/device.h"
#include "d3d9/runtime/log.h"
#include "d3d9/runtime/profile.h"

#include <algorithm>
#include <new>

namespace glow::d3d9::device {
namespace {

// The answer goes into the description of each level, where Surface::LockRect refuses the lock if
// it is false.
bool levelLockable(const TextureDescription& d)
{
    return d.pool != D3DPOOL_DEFAULT || (d.usage & D3DUSAGE_DYNAMIC);
}

// Takes charge of `texture` whichever way it ends: it is either stored in *result or dropped with
// discardNew(). `faces` is 1 for a 2D texture and 6 for a cube.
template <class T>
HRESULT createTexture(Device* device, const TextureDescription& d, UINT faces, T* texture, T** result)
{
    try {
        if (!texture->storageFor().allocate(device, *texture, static_cast<IUnknown*>(texture), d, faces)) {
            texture->discardNew();
            return invalidCall(Reason::InvalidCall, "create texture: %s of %ux%u cannot be allocated",
                               runtime::formatName(d.format).c_str(), d.width, d.height);
        }
    } catch (const std::bad_alloc&) {
        // The exception can come midway, with some levels already made.
        texture->discardNew();
        logReason(Reason::OutOfMemory, "create texture: out of memory for %ux%u", d.width, d.height);
        return E_OUTOFMEMORY;
    }
    *result = texture;
    return D3D_OK;
}

}  // namespace

// The shorter side stays at 1 while the longer one goes on halving: 8x2 goes 4x1, 2x1, 1x1 and
// gives 4 levels. A 0x0 size gives 1, and allocateImage then refuses it.
UINT fullChainLength(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

bool TextureStorage::allocate(Device* device, Counted& owner, IUnknown* ownerInterface, const TextureDescription& d,
                              UINT faces)
{
    // An explicit count is taken as given. Past the full chain the sizes stay at 1x1, so 4x4 with
    // 5 levels gives 4, 2, 1, 1, 1.
    levelCount_ = d.levels == 0 ? fullChainLength(d.width, d.height) : d.levels;
    memory_.resize(size_t(faces) * levelCount_);
    // Both vectors get their final size before any surface is made, because the surfaces keep the
    // address of their entry in images_; a later resize could leave those pointers dangling.
    images_.resize(memory_.size());
    for (UINT face = 0; face < faces; ++face) {
        UINT w = d.width, h = d.height;
        for (UINT level = 0; level < levelCount_; ++level) {
            // Levels of one face lie together: with 4 levels, face 2 level 1 is entry 2 * 4 + 1 =
            // 9. surfaces_ is filled in the same order.
            const size_t i = size_t(face) * levelCount_ + level;
            // Earlier levels stay allocated on this return; the caller discards the whole texture.
            if (!allocateImage(d.format, w, h, images_[i], memory_[i])) return false;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    const Surface::Description surface{d.format, d.width, d.height, d.usage, d.pool, D3DMULTISAMPLE_NONE, 0,
                                       levelLockable(d)};
    for (size_t i = 0; i < images_.size(); ++i) {
        Surface::Description level = surface;
        level.width = images_[i].width;
        level.height = images_[i].height;
        surfaces_.push_back(std::make_unique<Surface>(device, owner, ownerInterface, &images_[i], level));
    }
    // Filled last, from the finished images. Drawing checks that there are at least levelCount *
    // faceCount of them.
    view_ = {faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE, levelCount_, faces, 1, images_};
    return true;
}

// Each surface tracks its own lock, so all faces and levels have to be asked.
bool TextureStorage::anyLocked() const
{
    return std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s->isLocked(); });
}

template <class Interface>
STDMETHODIMP TextureBase<Interface>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE)
{
    return invalidCall(Reason::InvalidCall,
                       "SetAutoGenFilterType: the texture was not made with D3DUSAGE_AUTOGENMIPMAP");
}

// The member above is defined in a source file, so these instantiations are what lets other
// translation units link against it.
template class TextureBase<IDirect3DTexture9>;
template class TextureBase<IDirect3DCubeTexture9>;

HRESULT Texture::create(Device* device, const TextureDescription& d, Texture** result)
{
    Texture* texture = nullptr;
    try {
        texture = new Texture(device, d);
    } catch (const std::bad_alloc&) {
        // There is no texture to discard yet, unlike the failures createTexture handles.
        return E_OUTOFMEMORY;
    }
    return createTexture(device, d, 1, texture, result);
}

STDMETHODIMP Texture::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
        riid == IID_IDirect3DTexture9) {
        *object = static_cast<IDirect3DTexture9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The level is unsigned, so one comparison covers the range; a null `desc` is refused by the
// surface's GetDesc.
STDMETHODIMP Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= storage_.levelCount()) return invalidCall(Reason::InvalidCall,
            "GetLevelDesc: level %u of %u", level, storage_.levelCount());
    return storage_.surface(0, level).GetDesc(desc);
}

STDMETHODIMP Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface) return invalidCall(Reason::InvalidCall, "GetSurfaceLevel: null result pointer");
    if (level >= storage_.levelCount())
        return invalidCall(Reason::InvalidCall, "GetSurfaceLevel: level %u of %u", level, storage_.levelCount());
    Surface& s = storage_.surface(0, level);
    // This reference is the caller's to release. Repeated calls hand out the same surface object,
    // not a copy.
    s.AddRef();
    *surface = &s;
    return D3D_OK;
}

STDMETHODIMP Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= storage_.levelCount()) return invalidCall(Reason::InvalidCall,
                                                           "LockRect: level %u of %u", level, storage_.levelCount());
    // Levels lock independently, so level 0 and level 1 may be locked at the same time.
    return storage_.surface(0, level).LockRect(locked, rect, flags);
}

STDMETHODIMP Texture::UnlockRect(UINT level)
{
    if (level >= storage_.levelCount()) return invalidCall(Reason::InvalidCall,
                                                           "UnlockRect: level %u of %u", level, storage_.levelCount());
    return storage_.surface(0, level).UnlockRect();
}

// Accepts any rectangle, null included, and records nothing.
STDMETHODIMP Texture::AddDirtyRect(const RECT*) { return D3D_OK; }

HRESULT CubeTexture::create(Device* device, const TextureDescription& d, CubeTexture** result)
{
    CubeTexture* texture = nullptr;
    try {
        texture = new CubeTexture(device, d);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Six faces make TextureStorage::allocate mark the view as a cube texture.
    return createTexture(device, d, 6, texture, result);
}

STDMETHODIMP CubeTexture::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
        riid == IID_IDirect3DCubeTexture9) {
        *object = static_cast<IDirect3DCubeTexture9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= storage_.levelCount()) return invalidCall(Reason::InvalidCall,
            "GetLevelDesc: level %u of %u", level, storage_.levelCount());
    // Face 0 can answer for the others, since all faces are allocated with the same sizes and
    // format.
    return storage_.surface(0, level).GetDesc(desc);
}

STDMETHODIMP CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface)
{
    if (!surface) return invalidCall(Reason::InvalidCall, "GetCubeMapSurface: null result pointer");
    // The cast turns a negative face into a large number, so one comparison refuses both ends: -1
    // becomes 4294967295.
    if (UINT(face) >= 6 || level >= storage_.levelCount())
        return invalidCall(Reason::NotFound, "GetCubeMapSurface: face %d level %u does not exist", int(face), level);
    Surface& s = storage_.surface(face, level);
    s.AddRef();
    *surface = &s;
    return D3D_OK;
}

STDMETHODIMP CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                   DWORD flags)
{
    // The level needs its own check: with 4 levels, face 0 level 5 would come to entry 5 in the
    // storage order, which is face 1 level 1.
    if (UINT(face) >= 6 || level >= storage_.levelCount())
        return invalidCall(Reason::NotFound, "LockRect: face %d level %u does not exist", int(face), level);
    return storage_.surface(face, level).LockRect(locked, rect, flags);
}

STDMETHODIMP CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    if (UINT(face) >= 6 || level >= storage_.levelCount())
        return invalidCall(Reason::NotFound, "UnlockRect: face %d level %u does not exist", int(face), level);
    return storage_.surface(face, level).UnlockRect();
}

STDMETHODIMP CubeTexture::AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) { return D3D_OK; }

}  // namespace glow::d3d9::device
