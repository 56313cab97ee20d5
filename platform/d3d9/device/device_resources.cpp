// Resource creation: the checks Direct3D 9 makes before it hands out a new object.
#include "d3d9/device/buffers.h"
#include "d3d9/device/device.h"
#include "d3d9/device/shader_objects.h"
#include "d3d9/device/surface.h"
#include "d3d9/device/texture.h"
#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/runtime/format_checks.h"
#include "d3d9/runtime/log.h"
#include "d3d9/shader/shader.h"

#include <new>

namespace glow::d3d9::device {
namespace {

// Creates the textures, buffers, surfaces, vertex declarations and shaders an application asks the
// device for. The usual path clears the caller's result pointer, checks the arguments, gives the
// profile a chance to inject a failure, builds the object through its class and stores it only on
// success. A failed call with a valid result pointer therefore leaves null there. checkPool holds
// the pool rules shared by textures, buffers and plain surfaces. Both shader calls compare the
// version token with the device's limit and then continue in createShader.
const char* poolName(D3DPOOL pool)
{
    switch (pool) {
    case D3DPOOL_DEFAULT: return "D3DPOOL_DEFAULT";
    case D3DPOOL_MANAGED: return "D3DPOOL_MANAGED";
    case D3DPOOL_SYSTEMMEM: return "D3DPOOL_SYSTEMMEM";
    case D3DPOOL_SCRATCH: return "D3DPOOL_SCRATCH";
    default: return "an unknown pool";
    }
}

}  // namespace

// Judges the pool together with the usage bits. A caller that passes usage 0, as plain surfaces
// do, gets only the range test.
HRESULT Device::checkPool(D3DPOOL pool, DWORD usage, const char* call)
{
    // The known pools are numbered without gaps from D3DPOOL_DEFAULT (0) to D3DPOOL_SCRATCH (3),
    // so two comparisons find any unknown value.
    if (pool < D3DPOOL_DEFAULT || pool > D3DPOOL_SCRATCH) return invalidCall(Reason::InvalidCall,
                                                                             "%s: pool %d is unknown", call, int(pool));
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return invalidCall(Reason::InvalidCall,
                "%s: render targets and depth buffers live in D3DPOOL_DEFAULT, not %s", call, poolName(pool));
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return invalidCall(Reason::InvalidCall, "%s: D3DUSAGE_DYNAMIC cannot be D3DPOOL_MANAGED", call);
    return D3D_OK;
}

STDMETHODIMP Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    // Must come first, since the next step writes null through this pointer.
    if (!texture) return invalidCall(Reason::InvalidCall, "CreateTexture: null result pointer");
    *texture = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported, "CreateTexture: shared resources are not supported");
    // Only these two bits pass, so a request for a depth texture or automatic mipmaps ends here.
    if (usage & ~DWORD(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC))
        return invalidCall(Reason::Unsupported, "CreateTexture: usage 0x%x is not supported", unsigned(usage));
    if (HRESULT hr = checkPool(pool, usage, "CreateTexture"); FAILED(hr)) return hr;
    if (width == 0 || height == 0) return invalidCall(Reason::InvalidCall, "CreateTexture: size %ux%u", width, height);
    // Scratch textures cannot be bound to the device, so the limits in its caps do not apply to
    // them.
    if (pool != D3DPOOL_SCRATCH && (width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight))
        return invalidCall(Reason::LimitExceeded,
                           "CreateTexture: %ux%u exceeds %ux%u", width, height, caps_.MaxTextureWidth,
                           caps_.MaxTextureHeight);
    // A full chain runs down to 1x1, so 256x64 has 9 levels and a request for 10 is refused. Zero,
    // which in Direct3D 9 asks for the full chain, passes this test and goes on to Texture::create
    // unchanged.
    if (levels > fullChainLength(width, height))
        return invalidCall(Reason::InvalidCall, "CreateTexture: %u levels for %ux%u", levels, width, height);
    // A scratch texture only needs a format whose layout is known. For the other pools the
    // profiles must offer the format for this usage under the current display format.
    const bool known = pool == D3DPOOL_SCRATCH
                           ? formatInfo(format) != nullptr
                           : SUCCEEDED(runtime::checkDeviceFormat(adapterProfile_, deviceProfile_, displayMode().Format,
                                                                  usage, D3DRTYPE_TEXTURE, format));
    if (!known) return invalidCall(Reason::UnsupportedFormat, "CreateTexture: format %s with usage 0x%x is not offered",
                                   runtime::formatName(format).c_str(), unsigned(usage));
    // Comes after the checks, so an injected failure only meets calls that would otherwise have
    // gone on to create the texture. The format is passed along so that a profile can tell formats
    // apart.
    if (HRESULT hr = injected("CreateTexture", format); FAILED(hr)) return hr;
    // The object is built into a local, so the caller's pointer keeps its null if create fails.
    Texture* result = nullptr;
    if (HRESULT hr = Texture::create(this, {width, height, levels, usage, format, pool}, &result); FAILED(hr)) return hr;
    *texture = result;
    return D3D_OK;
}

STDMETHODIMP Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DCubeTexture9** texture, HANDLE* sharedHandle)
{
    if (!texture) return invalidCall(Reason::InvalidCall, "CreateCubeTexture: null result pointer");
    *texture = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported, "CreateCubeTexture: shared resources are not supported");
    if (usage & ~DWORD(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC))
        return invalidCall(Reason::Unsupported, "CreateCubeTexture: usage 0x%x is not supported", unsigned(usage));
    if (HRESULT hr = checkPool(pool, usage, "CreateCubeTexture"); FAILED(hr)) return hr;
    // One edge length stands for width and height, so MaxTextureWidth alone bounds it. As with 2D
    // textures, the scratch pool is exempt from that bound but not from the zero test.
    if (edge == 0 || (pool != D3DPOOL_SCRATCH && edge > caps_.MaxTextureWidth))
        return invalidCall(Reason::InvalidCall, "CreateCubeTexture: edge %u", edge);
    if (levels > fullChainLength(edge, edge)) return invalidCall(Reason::InvalidCall,
                                                                 "CreateCubeTexture: %u levels for %u", levels, edge);
    // Asks about D3DRTYPE_CUBETEXTURE, because a format offered for 2D textures need not be
    // offered for cubes.
    const bool known = pool == D3DPOOL_SCRATCH
                           ? formatInfo(format) != nullptr
                           : SUCCEEDED(runtime::checkDeviceFormat(adapterProfile_, deviceProfile_, displayMode().Format,
                                                                  usage, D3DRTYPE_CUBETEXTURE, format));
    if (!known) return invalidCall(Reason::UnsupportedFormat,
                                   "CreateCubeTexture: format %s is not offered", runtime::formatName(format).c_str());
    if (HRESULT hr = injected("CreateCubeTexture", format); FAILED(hr)) return hr;
    CubeTexture* result = nullptr;
    // The faces are square, so the edge is passed as both width and height.
    if (HRESULT hr = CubeTexture::create(this, {edge, edge, levels, usage, format, pool}, &result); FAILED(hr))
        return hr;
    *texture = result;
    return D3D_OK;
}

STDMETHODIMP Device::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                         IDirect3DVolumeTexture9** texture, HANDLE*)
{
    // No other argument is looked at, so the null test only protects this write. The result is
    // D3DERR_NOTAVAILABLE, which says the feature is missing and not that the arguments were
    // wrong.
    if (texture) *texture = nullptr;
    logReason(Reason::Unsupported, "CreateVolumeTexture: volume textures are not supported");
    return D3DERR_NOTAVAILABLE;
}

STDMETHODIMP Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle)
{
    if (!buffer) return invalidCall(Reason::InvalidCall, "CreateVertexBuffer: null result pointer");
    *buffer = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported, "CreateVertexBuffer: shared resources are not supported");
    // These usages belong to textures and surfaces. With them refused here, checkPool can only
    // object to an unknown pool or to a dynamic buffer in the managed pool.
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP))
        return invalidCall(Reason::InvalidCall, "CreateVertexBuffer: usage 0x%x is not for buffers", unsigned(usage));
    if (HRESULT hr = checkPool(pool, usage, "CreateVertexBuffer"); FAILED(hr)) return hr;
    // checkPool accepts the scratch pool, since textures and plain surfaces may live there, so
    // buffers need this test of their own.
    if (pool == D3DPOOL_SCRATCH) return invalidCall(Reason::InvalidCall,
                                                    "CreateVertexBuffer: buffers cannot be D3DPOOL_SCRATCH");
    if (length == 0) return invalidCall(Reason::InvalidCall, "CreateVertexBuffer: length 0");
    // An FVF of 0 means the buffer has no fixed vertex format. Any other value is expanded into
    // elements only to find out whether it is valid; the list is then dropped, and the buffer gets
    // the FVF itself.
    if (fvf) {
        std::vector<D3DVERTEXELEMENT9> elements;
        if (!declarationFromFvf(fvf, elements)) return invalidCall(Reason::InvalidCall,
                "CreateVertexBuffer: FVF 0x%x is not valid", unsigned(fvf));
    }
    if (HRESULT hr = injected("CreateVertexBuffer"); FAILED(hr)) return hr;
    VertexBuffer* result = nullptr;
    if (HRESULT hr = VertexBuffer::create(this, length, usage, fvf, pool, &result); FAILED(hr)) return hr;
    *buffer = result;
    return D3D_OK;
}

STDMETHODIMP Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle)
{
    if (!buffer) return invalidCall(Reason::InvalidCall, "CreateIndexBuffer: null result pointer");
    *buffer = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported, "CreateIndexBuffer: shared resources are not supported");
    // Only 16-bit and 32-bit indices exist, so the format is compared directly and no profile is
    // asked.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return invalidCall(Reason::InvalidCall,
                           "CreateIndexBuffer: format %s is not an index format", runtime::formatName(format).c_str());
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP))
        return invalidCall(Reason::InvalidCall, "CreateIndexBuffer: usage 0x%x is not for buffers", unsigned(usage));
    // Runs after the usage filter, so what remains to be refused is an unknown pool or dynamic
    // usage in the managed pool.
    if (HRESULT hr = checkPool(pool, usage, "CreateIndexBuffer"); FAILED(hr)) return hr;
    if (pool == D3DPOOL_SCRATCH) return invalidCall(Reason::InvalidCall,
                                                    "CreateIndexBuffer: buffers cannot be D3DPOOL_SCRATCH");
    if (length == 0) return invalidCall(Reason::InvalidCall, "CreateIndexBuffer: length 0");
    if (HRESULT hr = injected("CreateIndexBuffer", format); FAILED(hr)) return hr;
    IndexBuffer* result = nullptr;
    if (HRESULT hr = IndexBuffer::create(this, length, usage, format, pool, &result); FAILED(hr)) return hr;
    *buffer = result;
    return D3D_OK;
}

STDMETHODIMP Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                        DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (!surface) return invalidCall(Reason::InvalidCall, "CreateRenderTarget: null result pointer");
    *surface = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported, "CreateRenderTarget: shared resources are not supported");
    if (width == 0 || height == 0) return invalidCall(Reason::InvalidCall,
                                                      "CreateRenderTarget: size %ux%u", width, height);
    // Checked against the profile's list of render-target formats, not through checkDeviceFormat
    // as for textures.
    if (!runtime::listed(deviceProfile_.renderTargetFormats, format))
        return invalidCall(Reason::InvalidCall, "CreateRenderTarget: format %s is not a render-target format",
                           runtime::formatName(format).c_str());
    // Starts at 0, so that if no quality levels are reported, even quality 0 is refused below.
    DWORD levels = 0;
    // Quality counts from 0, so it must stay below the number of levels: with 1 level only quality
    // 0 passes, with 4 levels 0 to 3. FAILED is evaluated first, as the call fills levels before
    // the comparison reads it.
    if (FAILED(runtime::checkMultiSample(deviceProfile_, format, multisample, &levels)) || quality >= levels)
        return invalidCall(Reason::Unsupported,
                           "CreateRenderTarget: multisample %d quality %u is not offered", int(multisample), quality);
    // The samples of a multisampled surface have no plain row layout to hand to the application,
    // so the two requests exclude each other.
    if (lockable && multisample != D3DMULTISAMPLE_NONE)
        return invalidCall(Reason::InvalidCall, "CreateRenderTarget: a multisampled render target cannot be lockable");
    if (HRESULT hr = injected("CreateRenderTarget", format); FAILED(hr)) return hr;
    Surface* result = nullptr;
    // Usage and pool are not the caller's choice: a render target is always in D3DPOOL_DEFAULT.
    // The BOOL is compared with FALSE so that any nonzero value counts as lockable.
    const Surface::Description d{format, width, height, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multisample, quality,
                                 lockable != FALSE};
    if (HRESULT hr = Surface::create(this, d, 1, &result); FAILED(hr)) return hr;
    *surface = result;
    return D3D_OK;
}

// The unnamed BOOL is the discard flag. It is accepted and ignored, so both settings give the same
// surface.
STDMETHODIMP Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (!surface) return invalidCall(Reason::InvalidCall, "CreateDepthStencilSurface: null result pointer");
    *surface = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported,
                                         "CreateDepthStencilSurface: shared resources are not supported");
    if (width == 0 || height == 0) return invalidCall(Reason::InvalidCall,
                                                      "CreateDepthStencilSurface: size %ux%u", width, height);
    if (!runtime::listed(deviceProfile_.depthStencilFormats, format))
        return invalidCall(Reason::InvalidCall, "CreateDepthStencilSurface: format %s is not a depth format",
                           runtime::formatName(format).c_str());
    DWORD levels = 0;
    // The same rule as for render targets: quality must be below the number of levels offered for
    // this depth format and sample type.
    if (FAILED(runtime::checkMultiSample(deviceProfile_, format, multisample, &levels)) || quality >= levels)
        return invalidCall(Reason::Unsupported,
                           "CreateDepthStencilSurface: multisample %d quality %u is not offered", int(multisample),
                           quality);
    if (HRESULT hr = injected("CreateDepthStencilSurface", format); FAILED(hr)) return hr;
    Surface* result = nullptr;
    // The caller has no lockable argument here; in Direct3D 9 the depth format itself says whether
    // the surface can be locked. The description carries the answer on to Surface.
    const bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE || format == D3DFMT_D32_LOCKABLE;
    const Surface::Description d{format, width, height, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multisample, quality,
                                 lockable};
    if (HRESULT hr = Surface::create(this, d, 1, &result); FAILED(hr)) return hr;
    *surface = result;
    return D3D_OK;
}

STDMETHODIMP Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                 IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (!surface) return invalidCall(Reason::InvalidCall, "CreateOffscreenPlainSurface: null result pointer");
    *surface = nullptr;
    if (sharedHandle) return invalidCall(Reason::Unsupported,
                                         "CreateOffscreenPlainSurface: shared resources are not supported");
    // Plain surfaces have no usage, so 0 is passed and only an unknown pool can fail here.
    if (HRESULT hr = checkPool(pool, 0, "CreateOffscreenPlainSurface"); FAILED(hr)) return hr;
    // checkPool lets the managed pool through for textures and buffers, so plain surfaces have to
    // refuse it themselves.
    if (pool == D3DPOOL_MANAGED) return invalidCall(Reason::InvalidCall,
                                                    "CreateOffscreenPlainSurface: plain surfaces cannot be managed");
    if (width == 0 || height == 0) return invalidCall(Reason::InvalidCall,
                                                      "CreateOffscreenPlainSurface: size %ux%u", width, height);
    // Looked up for every pool, since the depth test below needs it even when the profiles decide
    // whether the format is offered.
    const FormatInfo* info = formatInfo(format);
    const bool known = pool == D3DPOOL_SCRATCH
                           ? info != nullptr
                           : SUCCEEDED(runtime::checkDeviceFormat(adapterProfile_, deviceProfile_, displayMode().Format,
                                                                  0, D3DRTYPE_SURFACE, format));
    // Depth formats are refused in all pools, including scratch, where being known would otherwise
    // be enough. The null test covers a format that the profiles accept but formatInfo does not
    // know.
    if (!known || (info && info->isDepth))
        return invalidCall(Reason::UnsupportedFormat,
                "CreateOffscreenPlainSurface: format %s is not offered", runtime::formatName(format).c_str());
    if (HRESULT hr = injected("CreateOffscreenPlainSurface", format); FAILED(hr)) return hr;
    Surface* result = nullptr;
    // Plain surfaces are created with no usage, without multisampling, and always lockable.
    const Surface::Description d{format, width, height, 0, pool, D3DMULTISAMPLE_NONE, 0, true};
    if (HRESULT hr = Surface::create(this, d, 1, &result); FAILED(hr)) return hr;
    *surface = result;
    return D3D_OK;
}

STDMETHODIMP Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration) return invalidCall(Reason::InvalidCall, "CreateVertexDeclaration: null result pointer");
    *declaration = nullptr;
    // Only the pointer is checked here. The elements come without a count, and
    // VertexDeclaration::create receives them as they are and can still refuse them.
    if (!elements) return invalidCall(Reason::InvalidCall, "CreateVertexDeclaration: null elements");
    VertexDeclaration* result = nullptr;
    if (HRESULT hr = VertexDeclaration::create(this, elements, &result); FAILED(hr)) return hr;
    *declaration = result;
    return D3D_OK;
}

namespace {

// Shared by both shader stages. Object is named by the caller because it cannot be deduced, while
// Interface follows from the result pointer. The call name appears in messages and is also the
// name under which a failure can be injected.
template <class Object, class Interface>
HRESULT createShader(Device* device, const DWORD* function, shader::Stage stage, const char* call, Interface** out)
{
    if (!out) return invalidCall(Reason::InvalidCall, "%s: null result pointer", call);
    *out = nullptr;
    if (!function) return invalidCall(Reason::InvalidCall, "%s: null function", call);
    // The caller gives no length: walk to the end token, no further than any program can be.
    std::string fault;
    // A length of 0 means that no valid end was found, and fault then holds the explanation for
    // the log. The length has to be known before the tokens can be copied.
    const size_t length = shader::programLength(function, shader::kMaxProgramTokens, fault);
    if (length == 0) return invalidCall(Reason::MalformedInput, "%s: malformed token stream: %s", call, fault.c_str());
    if (HRESULT hr = device->injected(call); FAILED(hr)) return hr;
    // Copies the program, because the caller's array need not outlive this call while the shader
    // object keeps its tokens.
    std::vector<DWORD> tokens(function, function + length);
    std::shared_ptr<const shader::Program> program;
    std::string reason;
    // createProgram logs its own reason.
    if (HRESULT hr = shader::createProgram(tokens, stage, program, reason); FAILED(hr)) return hr;
    // The shader is created with plain new, so an allocation failure arrives as an exception and
    // is turned into a result code here. *out is assigned only after construction succeeds, so it
    // is still null in that case.
    try {
        *out = new Object(device, std::move(tokens), std::move(program));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

}  // namespace

// Software vertex processing runs every vertex shader model up to 3.0, whatever the hardware's
// caps say; hardware vertex processing runs what the caps name.
DWORD Device::vertexShaderLimit() const
{
    // Both values use the version-token form, 0xFFFE in the high half and major and minor below
    // it, so they can be compared directly with the first token of a shader.
    return softwareVertexProcessing_ ? D3DVS_VERSION(3, 0) : caps_.VertexShaderVersion;
}

STDMETHODIMP Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    // Only a token marked as a vertex shader is compared; a null pointer or another first token
    // goes on to createShader, which does the remaining checks. With the prefixes equal, plain
    // comparison orders versions: 3.0 is 0xFFFE0300 and exceeds a limit of 0xFFFE0200, while 2.0
    // equals it and passes.
    if (function && (function[0] & 0xFFFF0000) == 0xFFFE0000 && function[0] > vertexShaderLimit())
        return invalidCall(Reason::LimitExceeded,
                           "CreateVertexShader: version %u.%u exceeds the device's %s vertex processing",
                           D3DSHADER_VERSION_MAJOR(function[0]), D3DSHADER_VERSION_MINOR(function[0]),
                           softwareVertexProcessing_ ? "software" : "hardware");
    return createShader<VertexShader>(this, function, shader::Stage::Vertex, "CreateVertexShader", shader);
}

STDMETHODIMP Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    // Pixel shaders carry 0xFFFF in the high half. Their limit is always the one in the caps,
    // because software vertex processing does not change what pixel shaders can do. With a limit
    // of 2.0, 0xFFFF0200 passes and 0xFFFF0300 is refused.
    if (function && (function[0] & 0xFFFF0000) == 0xFFFF0000 && function[0] > caps_.PixelShaderVersion)
        return invalidCall(Reason::LimitExceeded,
                "CreatePixelShader: version %u.%u exceeds the device's", D3DSHADER_VERSION_MAJOR(function[0]),
                           D3DSHADER_VERSION_MINOR(function[0]));
    return createShader<PixelShader>(this, function, shader::Stage::Pixel, "CreatePixelShader", shader);
}

}  // namespace glow::d3d9::device
