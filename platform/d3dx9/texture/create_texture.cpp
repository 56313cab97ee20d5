// D3DXCreateTextureFromFile*: decode, complete the mip chain, upload level by level.
#include <d3dx9tex.h>

#include "d3dx9/texture/decoded_image.h"
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace glow::d3dx9 {

namespace {

// Provides the D3DX entry points that make a 2D texture, or only its description, from an image on
// disk or in memory. The file variants read the bytes first; after that both kinds decode the
// whole image with a decoder chosen by its signature. For a texture, the request is then checked
// against the decoded image, the mip chain is completed and the levels are copied into a device
// texture. The short forms forward to the Ex forms with kDefaults, and guarded() turns a failed
// allocation into E_OUTOFMEMORY.
HRESULT decode(std::span<const std::byte> file, DecodedImage& image, std::string& reason)
{
    if (file.size() >= 4 && std::memcmp(file.data(), "DDS ", 4) == 0)
        return decodeDds(file, image, reason);
    return decodeWithStb(file, image, reason);
}

HRESULT readFile(const char* call, LPCSTR name, std::string& bytes)
{
    // Must come before the std::string is built, since constructing one from a null pointer is
    // undefined. Callers also rely on it: they put the name into their own messages once this
    // function has succeeded.
    if (!name) {
        logFailure(Area::D3dxTexture, Reason::InvalidCall, call, "null file name");
        return D3DERR_INVALIDCALL;
    }
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');  // Windows paths: either slash separates
    kernel::InputFile file = kernel::readInputFile(path, kernel::kImageFile);
    if (!file) {
        logFailure(Area::D3dxTexture, Reason::UnreadableFile, call, file.reason);
        return HRESULT_FROM_WIN32(file.win32Error());
    }
    bytes = std::move(file.bytes);
    return S_OK;
}

// What the caller asked for, still holding the D3DX_* placeholder values. It is filled by position
// in kDefaults and in both Ex functions, and many neighbouring fields share a type, so reordering
// them would compile and silently swap arguments.
struct Request {
    UINT width, height, mipLevels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    DWORD filter, mipFilter;
    D3DCOLOR colorKey;
};

// What we support beyond the defaults; the rest is refused by name.
const char* unsupported(const Request& r, const DecodedImage& image)
{
    // Zero and the D3DX placeholders all accept the size of the image. An explicit size passes
    // only if it matches: for an image 256 wide, 256 is accepted and 512 refused.
    auto sizeOk = [](UINT asked, UINT actual) { return asked == D3DX_DEFAULT || asked == 0 || asked == actual ||
                                                       asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE; };
    // The image filter never runs (no resizing), so any plain filter will do; mips are boxed.
    auto filterOk = [](DWORD f) { return f == D3DX_DEFAULT || (f & 0xFFFF) <= D3DX_FILTER_BOX; };
    if (!sizeOk(r.width, image.width) || !sizeOk(r.height, image.height))
        return "resizing images is not supported";
    // D3DFMT_UNKNOWN stands for the decoded format; a named format must be exactly that one, so
    // asking for A8R8G8B8 when the decoder gave X8R8G8B8 is refused.
    if (r.format != D3DFMT_UNKNOWN && r.format != image.format)
        return "converting images to another format is not supported";
    if (!filterOk(r.filter))
        return "unknown image filter";
    // With a single level requested no mips have to be made, so the mip filter is not held to the
    // box filter then. Only the low 16 bits name the filter; the flags above them are masked off.
    if (r.mipFilter != D3DX_DEFAULT && (r.mipFilter & 0xFFFF) != D3DX_FILTER_BOX && r.mipLevels != 1)
        return "mip levels are made with the box filter only";
    if (r.colorKey != 0)
        return "colour keys are not supported";
    if (r.usage & ~D3DUSAGE_DYNAMIC)
        return "only usage 0 or D3DUSAGE_DYNAMIC is supported";
    // Null means the request can be met; otherwise the returned literal goes straight into the
    // log.
    return nullptr;
}

// Copies every level of the image into the texture, which must have been created with at least as
// many levels and in the image's format. On a failed lock it returns at once with the texture
// partly filled, and releasing it is left to the caller.
HRESULT upload(IDirect3DTexture9* texture, const DecodedImage& image)
{
    for (UINT level = 0; level < image.levels.size(); ++level) {
        D3DLOCKED_RECT locked{};
        HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // Each level halves the sides but never drops below 1: an 8x2 image has levels of 8x2,
        // 4x1, 2x1 and 1x1.
        const UINT height = std::max(1u, image.height >> level);
        // DXT data is stored in rows of 4x4 blocks, rounded up: a height of 10 gives (10 + 3) / 4
        // = 3 rows, and a height of 1 still gives one.
        const UINT rows = isCompressed(image.format) ? (height + 3) / 4 : height;
        const std::size_t bytesPerRow = rowBytes(image.format, std::max(1u, image.width >> level));
        // The levels in memory are tightly packed, but the driver's Pitch may be wider than a row,
        // so one copy of the whole level would shear the picture.
        for (UINT row = 0; row < rows; ++row)
            std::memcpy(static_cast<std::byte*>(locked.pBits) + std::size_t(row) * locked.Pitch,
                        &image.levels[level][row * bytesPerRow], bytesPerRow);
        texture->UnlockRect(level);
    }
    return S_OK;
}

// Shared path of both Ex functions. On success the caller owns the one reference in *texture; on a
// failure after the argument check *texture is null. The text in call opens each log entry, which
// lets the file variant pass a string that names the file.
HRESULT createTexture(const char* call, IDirect3DDevice9* device, std::span<const std::byte> file, const Request& request,
                      D3DXIMAGE_INFO* info, IDirect3DTexture9** texture)
{
    if (!device || !texture) {
        logFailure(Area::D3dxTexture, Reason::InvalidCall, call, !device ? "null device" : "null texture output");
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    DecodedImage image;
    std::string reason;
    HRESULT hr = decode(file, image, reason);
    if (FAILED(hr)) {
        logFailure(Area::D3dxTexture, Reason::MalformedInput, call, reason);
        return hr;
    }
    // Filled before the request is checked and before mips are added, so the caller gets the
    // description even when the request is refused, and the level count is that of the decoded
    // file.
    if (info)
        *info = {image.width, image.height, 1, static_cast<UINT>(image.levels.size()), image.format,
                 D3DRTYPE_TEXTURE, static_cast<D3DXIMAGE_FILEFORMAT>(image.fileFormat)};
    if (const char* why = unsupported(request, image)) {
        logFailure(Area::D3dxTexture, Reason::Unsupported, call, why);
        return E_NOTIMPL;
    }
    // D3DX_FROM_FILE keeps the number of levels decoded, while D3DX_DEFAULT becomes 0, which
    // completeMipChain() takes as the full chain. Any other value is passed on as it is, so a
    // plain 0 also means the full chain.
    const UINT levels = request.mipLevels == D3DX_FROM_FILE ? static_cast<UINT>(image.levels.size())
                        : request.mipLevels == D3DX_DEFAULT ? 0 : request.mipLevels;
    hr = completeMipChain(image, levels, reason);
    if (FAILED(hr)) {
        logFailure(Area::D3dxTexture, Reason::Unsupported, call, reason);
        return hr;
    }
    // The default pool cannot be written directly: fill a system-memory copy and update.
    const bool staged = request.pool == D3DPOOL_DEFAULT;
    IDirect3DTexture9* target = nullptr;
    // The level count comes from the completed image rather than the request, so upload() finds a
    // texture level for each image level.
    hr = device->CreateTexture(image.width, image.height, static_cast<UINT>(image.levels.size()), request.usage,
                               image.format, staged ? D3DPOOL_SYSTEMMEM : request.pool, &target, nullptr);
    if (FAILED(hr)) {
        logFailure(Area::D3dxTexture, Reason::InvalidCall, call, "the device refused the texture");
        return hr;
    }
    hr = upload(target, image);
    if (SUCCEEDED(hr) && staged) {
        IDirect3DTexture9* resident = nullptr;
        hr = device->CreateTexture(image.width, image.height, static_cast<UINT>(image.levels.size()), request.usage,
                                   image.format, D3DPOOL_DEFAULT, &resident, nullptr);
        if (SUCCEEDED(hr))
            hr = device->UpdateTexture(target, resident);
        // The staging copy is done with whether or not the update worked. From here target is the
        // resident texture, or null if that could not be created, so the cleanup below never
        // releases the staging copy twice.
        target->Release();
        target = resident;
        if (FAILED(hr) && resident) {
            resident->Release();
            target = nullptr;
        }
    }
    // Reached with target set when upload() failed, and with target null when the staged step
    // failed and has already released its textures.
    if (FAILED(hr)) {
        if (target)
            target->Release();
        logFailure(Area::D3dxTexture, Reason::InvalidCall, call, "the texture could not be filled");
        return hr;
    }
    *texture = target;
    return S_OK;
}

// Size and format come from the image, D3DX_DEFAULT mip levels give the full chain, and the
// managed pool is written directly without a staging copy.
constexpr Request kDefaults = {D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                               D3DX_DEFAULT, D3DX_DEFAULT, 0};

// Keeps a failed allocation in the decoders or string handling from crossing the WINAPI boundary
// as a C++ exception. The body's returns must all deduce to HRESULT, hence the casts on some error
// codes in the lambdas below.
template <typename Body>
HRESULT guarded(Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

}  // namespace glow::d3dx9

using glow::d3dx9::Request;

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                   UINT width, UINT height, UINT mipLevels, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                   D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, tagPALETTEENTRY*,
                                                   LPDIRECT3DTEXTURE9* texture)
{
    // Rejected here because the code below forms a span from the pointer and size. The palette
    // parameter is unnamed and has no effect.
    if (!srcData || srcDataSize == 0) {
        glow::logFailure(glow::Area::D3dxTexture, glow::Reason::InvalidCall,
                         "D3DXCreateTextureFromFileInMemoryEx", "no image data");
        return D3DERR_INVALIDCALL;
    }
    return glow::d3dx9::guarded([&] {
        return glow::d3dx9::createTexture("D3DXCreateTextureFromFileInMemoryEx", device,
                                          {static_cast<const std::byte*>(srcData), srcDataSize},
                                          Request{width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey},
                                          srcInfo, texture);
    });
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                 LPDIRECT3DTEXTURE9* texture)
{
    const Request& d = glow::d3dx9::kDefaults;
    return D3DXCreateTextureFromFileInMemoryEx(device, srcData, srcDataSize, d.width, d.height, d.mipLevels, d.usage,
                                               d.format, d.pool, d.filter, d.mipFilter, d.colorKey, nullptr, nullptr,
                                               texture);
}

HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, tagPALETTEENTRY*, LPDIRECT3DTEXTURE9* texture)
{
    // Cleared before reading, because a file that cannot be read returns before createTexture()
    // gets to clear it.
    if (texture)
        *texture = nullptr;
    return glow::d3dx9::guarded([&] {
        std::string bytes;
        // Has to precede the building of the message text, since it is what turns away a null
        // srcFile.
        HRESULT hr = glow::d3dx9::readFile("D3DXCreateTextureFromFileExA", srcFile, bytes);
        if (FAILED(hr))
            return hr;
        // Faults of the contents name the file too.
        const std::string where = std::string("D3DXCreateTextureFromFileExA: image file '") + srcFile + "'";
        if (bytes.empty()) {
            glow::logFailure(glow::Area::D3dxTexture, glow::Reason::MalformedInput, where, "the file is empty");
            return static_cast<HRESULT>(D3DXERR_INVALIDDATA);
        }
        return glow::d3dx9::createTexture(where.c_str(), device, std::as_bytes(std::span(bytes)),
                                          Request{width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey},
                                          srcInfo, texture);
    });
}

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, LPDIRECT3DTEXTURE9* texture)
{
    const Request& d = glow::d3dx9::kDefaults;
    return D3DXCreateTextureFromFileExA(device, srcFile, d.width, d.height, d.mipLevels, d.usage, d.format, d.pool,
                                        d.filter, d.mipFilter, d.colorKey, nullptr, nullptr, texture);
}

namespace glow::d3dx9 {
namespace {

// Decodes all the pixels just to describe them, so it costs as much as the decoding step of a
// texture load and fails on the same files. The info is written only on success.
HRESULT imageInfo(const char* where, std::span<const std::byte> file, D3DXIMAGE_INFO& info)
{
    DecodedImage image;
    std::string reason;
    const HRESULT hr = decode(file, image, reason);
    if (FAILED(hr)) {
        logFailure(Area::D3dxTexture, Reason::MalformedInput, where, reason);
        return hr;
    }
    info = {image.width, image.height, 1, static_cast<UINT>(image.levels.size()), image.format, D3DRTYPE_TEXTURE,
            static_cast<D3DXIMAGE_FILEFORMAT>(image.fileFormat)};
    return S_OK;
}

}  // namespace
}  // namespace glow::d3dx9

HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID srcData, UINT srcDataSize, D3DXIMAGE_INFO* srcInfo)
{
    if (!srcData || !srcInfo) {
        glow::logFailure(glow::Area::D3dxTexture, glow::Reason::InvalidCall,
                         "D3DXGetImageInfoFromFileInMemory", "null argument");
        return D3DERR_INVALIDCALL;
    }
    return glow::d3dx9::guarded([&] {
        return glow::d3dx9::imageInfo("D3DXGetImageInfoFromFileInMemory",
                                      {static_cast<const std::byte*>(srcData), srcDataSize}, *srcInfo);
    });
}

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo)
{
    return glow::d3dx9::guarded([&] {
        std::string bytes;
        HRESULT hr = glow::d3dx9::readFile("D3DXGetImageInfoFromFileA", srcFile, bytes);
        if (FAILED(hr))
            return hr;
        // Tested after the read, so an unreadable file is reported ahead of a null output pointer.
        if (!srcInfo) {
            glow::logFailure(glow::Area::D3dxTexture, glow::Reason::InvalidCall,
                             "D3DXGetImageInfoFromFileA", "null argument");
            return static_cast<HRESULT>(D3DERR_INVALIDCALL);
        }
        const std::string where = std::string("D3DXGetImageInfoFromFileA: image file '") + srcFile + "'";
        return glow::d3dx9::imageInfo(where.c_str(), std::as_bytes(std::span(bytes)), *srcInfo);
    });
}
