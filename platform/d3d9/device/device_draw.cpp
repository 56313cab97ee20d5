// Scenes, clears, draws and the copies between surfaces.
#include "d3d9/device/buffers.h"
#include "d3d9/device/device.h"
#include "d3d9/device/shader_objects.h"
#include "d3d9/device/state_block.h"
#include "d3d9/device/surface.h"
#include "d3d9/device/texture.h"
#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/runtime/log.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace glow::d3d9::device {
namespace {

// Turns the device's recorded state into the DeviceState the pipeline reads, runs draws and clears
// with it, and fills or copies surface pixels directly. groupsChanged raises a serial per state
// group, and fillDrawState compares these with the serials of its last fill to recopy only what is
// stale. Draws from bound buffers go through draw(), while the user-pointer draws run the same
// steps themselves so that they can put the caller's memory into drawState_ after it is filled.
// Draws need an open scene; clears and copies do not. The copies check their arguments, call
// finishDrawing, and only then touch pixels.
UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

bool sameSize(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height; }

// Copies rows between two images of one format.
void copyImage(const Image& from, const Image& to)
{
    // Each image has its own row padding, so the pitches can differ. The smaller one keeps the
    // read and the write inside their rows, and still covers the pixels because callers have
    // matched format and size.
    const size_t bytes = std::min(from.pitch, to.pitch);
    const FormatInfo* info = formatInfo(from.format);
    // Block-compressed formats keep one row of memory for four rows of pixels, rounded up so that
    // a partial block counts: height 10 gives (10 + 3) / 4 = 3 rows, and a mip level of height 1
    // still gives 1. A format that formatInfo does not know is copied one pixel row at a time.
    const UINT rows = info && info->blockSize > 1 ? (from.height + 3) / 4 : from.height;
    for (UINT y = 0; y < rows; ++y) std::memcpy(to.bits + size_t(y) * to.pitch, from.bits + size_t(y) * from.pitch, bytes);
}

// Right and bottom are exclusive, so an image 64 wide takes right = 64 but not 65. Empty and
// inverted rectangles are refused, which lets callers subtract the edges as unsigned sizes and
// divide by them.
bool validRect(const RECT& r, const Image& image)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= LONG(image.width) &&
           r.bottom <= LONG(image.height);
}

}  // namespace

STDMETHODIMP Device::BeginScene()
{
    // Scenes do not nest: inScene_ is a flag, not a count.
    if (inScene_) return invalidCall(Reason::WrongState, "BeginScene: already inside a scene");
    // The flag is set only once no failure was injected, so after a failed call the device is
    // still outside a scene and BeginScene can be called again.
    if (HRESULT hr = injected("BeginScene"); FAILED(hr)) return hr;
    inScene_ = true;
    return D3D_OK;
}

STDMETHODIMP Device::EndScene()
{
    if (!inScene_) return invalidCall(Reason::WrongState, "EndScene: no scene was begun");
    // An injected failure leaves the scene open: draws are still accepted, and EndScene has to be
    // called again.
    if (HRESULT hr = injected("EndScene"); FAILED(hr)) return hr;
    inScene_ = false;
    return D3D_OK;
}

// Takes a mask with one bit per state group; 0b101 raises the serials of groups 0 and 2. A raised
// serial is what makes fillDrawState copy the group again, so a change to recorded state that is
// not reported here stays invisible to the pipeline. Streams and indices are the exception, as
// they are refilled each time. The overall serial rises on each call, even for an empty mask.
void Device::groupsChanged(StateGroups groups)
{
    ++drawState_.serial;
    for (unsigned g = 0; g < kStateGroupCount; ++g)
        if (groups >> g & 1) ++drawState_.groupSerials[g];
}

// The pointers stored in drawState_ are borrowed from objects bound to the device, not owned.
// Binding another texture, shader or target must therefore reach groupsChanged before the next
// fill, or the old pointer stays in place.
void Device::fillDrawState()
{
    DeviceState& d = drawState_;
    const RecordedState& s = state_;
    StateGroups stale = 0;
    // Any difference counts, not its size: a group last filled at serial 7 and now at 9 is copied
    // once for both changes.
    for (unsigned g = 0; g < kStateGroupCount; ++g)
        if (filledSerials_[g] != d.groupSerials[g]) stale |= StateGroups(1) << g;
    auto isStale = [&](StateGroup g) { return (stale & groupBit(g)) != 0; };
    // The render states are one array that these five groups share, so a change in any of them
    // copies the whole array. A further group that depends on render states has to be added here,
    // or its changes would not arrive.
    constexpr StateGroups kRenderStateGroups = groupBit(StateGroup::Blend) | groupBit(StateGroup::DepthStencil) |
                                               groupBit(StateGroup::FixedFunction) | groupBit(StateGroup::Targets) |
                                               groupBit(StateGroup::Raster);
    if (stale & kRenderStateGroups) std::memcpy(d.renderStates, s.renderStates, sizeof d.renderStates);
    if (isStale(StateGroup::Textures)) {
        std::memcpy(d.samplerStates, s.samplerStates, sizeof d.samplerStates);
        for (unsigned i = 0; i < kSamplerCount; ++i)
            d.textures[i] = s.textures[i] ? &s.textures[i]->textureImage() : nullptr;
    }
    // Streams and indices are read at each draw, and the user-pointer draws replace them.
    for (unsigned i = 0; i < kStreamCount; ++i) {
        const StreamSource& src = s.streams[i];
        // An unset stream becomes a null pointer of length 0. Because this runs at each fill, it
        // also removes the caller's pointer that an earlier user-pointer draw left in stream 0.
        d.streams[i] = {src.buffer ? src.buffer->memory().data() : nullptr, src.buffer ? src.buffer->memory().length() : 0,
                        src.offset, src.stride, src.frequency};
    }
    // Without an index buffer the format falls back to D3DFMT_INDEX16, so the field holds a valid
    // value beside the null pointer.
    d.indices = {s.indices ? s.indices->memory().data() : nullptr, s.indices ? s.indices->memory().length() : 0,
                 s.indices ? s.indices->format() : D3DFMT_INDEX16};
    if (isStale(StateGroup::Vertices)) {
        d.fvf = s.fvf;
        // An empty list stands for no declaration; buildDrawState then refuses the draw unless an
        // FVF is set.
        if (s.declaration) d.vertexDeclaration = s.declaration->elements();
        else d.vertexDeclaration.clear();
    }
    if (isStale(StateGroup::Shaders)) {
        d.vertexShader = s.vertexShader ? s.vertexShader->program() : nullptr;
        d.pixelShader = s.pixelShader ? s.pixelShader->program() : nullptr;
    }
    if (isStale(StateGroup::VertexConstants)) {
        std::memcpy(d.vsConstF, s.vsConstF, sizeof d.vsConstF);
        std::memcpy(d.vsConstI, s.vsConstI, sizeof d.vsConstI);
        std::memcpy(d.vsConstB, s.vsConstB, sizeof d.vsConstB);
    }
    if (isStale(StateGroup::PixelConstants)) {
        std::memcpy(d.psConstF, s.psConstF, sizeof d.psConstF);
        std::memcpy(d.psConstI, s.psConstI, sizeof d.psConstI);
        std::memcpy(d.psConstB, s.psConstB, sizeof d.psConstB);
    }
    if (isStale(StateGroup::FixedFunction)) fillFixedFunction();
    if (isStale(StateGroup::Raster)) std::memcpy(d.clipPlanes, s.clipPlanes, sizeof d.clipPlanes);
    // The surfaces come from the device's own members, while the viewport and scissor rectangle
    // come from the recorded state. All of them share one group, so changing either side refreshes
    // both.
    if (isStale(StateGroup::Targets)) {
        d.viewport = s.viewport;
        d.scissorRect = s.scissorRect;
        for (unsigned i = 0; i < kRenderTargetCount; ++i)
            d.renderTargets[i] = renderTargets_[i] ? &renderTargets_[i]->image() : nullptr;
        d.depthStencil = depthStencil_ ? &depthStencil_->image() : nullptr;
    }
    d.deviceCaps = &caps_;
    // Marks the groups as filled. It follows the copies so that, if one of them throws while a
    // list grows, the groups still count as stale and are copied again at the next fill.
    std::copy(d.groupSerials, d.groupSerials + kStateGroupCount, filledSerials_);
}

void Device::fillFixedFunction()
{
    DeviceState& d = drawState_;
    const RecordedState& s = state_;
    std::memcpy(d.stageStates, s.stageStates, sizeof d.stageStates);
    // World matrices share one table with the other transforms: D3DTS_WORLDMATRIX(i) is index 256
    // + i, while view, projection and the texture matrices sit at 2, 3 and from 16 on.
    for (unsigned i = 0; i < kWorldMatrixCount; ++i) d.worlds[i] = s.transforms[D3DTS_WORLDMATRIX(i)];
    d.view = s.transforms[D3DTS_VIEW];
    d.projection = s.transforms[D3DTS_PROJECTION];
    for (unsigned i = 0; i < kTextureStageCount; ++i) d.textureTransforms[i] = s.transforms[D3DTS_TEXTURE0 + i];
    d.material = s.material;
    d.lights.clear();
    d.enabledLights = 0;
    for (const auto& [index, slot] : s.lights) {
        if (!slot.enabled) continue;
        // enabledLights counts every enabled light, but the list stops at kMaxActiveLights. With
        // three lights more than the limit, enabledLights is three above lights.size(), so it must
        // not be used as a bound for indexing the list.
        ++d.enabledLights;
        if (d.lights.size() < kMaxActiveLights) d.lights.push_back(slot.light);
    }
}

// Fills first and judges afterwards, so a refused draw still leaves drawState_ in step with its
// serials. The call name serves only the log messages.
HRESULT Device::buildDrawState(const char* call)
{
    fillDrawState();
    const RecordedState& s = state_;
    if (!s.declaration && s.fvf == 0) return invalidCall(Reason::WrongState,
                                                         "%s: neither a vertex declaration nor an FVF is set", call);
    // A locked texture may still be written to by the application, so the draw is refused rather
    // than run on half-written texels. One locked level is enough, whichever level the draw would
    // sample.
    for (unsigned i = 0; i < kSamplerCount; ++i)
        if (s.textures[i] && s.textures[i]->anyLevelLocked())
            return invalidCall(Reason::WrongState, "%s: the texture on sampler %u is locked", call, i);
    return D3D_OK;
}

// The scene and the primitive type are checked before a failure can be injected, the recorded
// state after it. A lost device or an empty draw returns in between, and so succeeds even with no
// vertex format set or with a locked texture.
HRESULT Device::draw(const char* call, const DrawRequest& request)
{
    if (!inScene_) return invalidCall(Reason::WrongState, "%s: outside BeginScene/EndScene", call);
    // Asks about one primitive instead of the requested count. Known types need 1, 2 or 3 vertices
    // for it, so 0 can only mean an unknown type, and an empty draw of a known type is not
    // mistaken for one.
    if (vertexCount(request.type, 1) == 0) return invalidCall(Reason::InvalidCall,
            "%s: primitive type %d is unknown", call, int(request.type));
    if (HRESULT hr = injected(call); FAILED(hr)) return hr;
    if (lost_ || request.primitiveCount == 0) return D3D_OK;  // a lost device draws nothing
    if (HRESULT hr = buildDrawState(call); FAILED(hr)) return hr;
    return pipeline_->draw(drawState_, request);
}

STDMETHODIMP Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    DrawRequest r;
    r.type = type;
    r.primitiveCount = primitiveCount;
    r.startVertex = startVertex;
    return draw("DrawPrimitive", r);
}

STDMETHODIMP Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                          UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    // draw() does not look at the index buffer, so this has to be checked here. It also comes
    // before the scene check, which decides the message when both rules are broken.
    if (!state_.indices) return invalidCall(Reason::WrongState, "DrawIndexedPrimitive: no index buffer is set");
    DrawRequest r;
    r.type = type;
    r.primitiveCount = primitiveCount;
    r.indexed = true;
    r.baseVertexIndex = baseVertexIndex;
    r.minIndex = minVertexIndex;
    r.numVertices = numVertices;
    r.startIndex = startIndex;
    return draw("DrawIndexedPrimitive", r);
}

STDMETHODIMP Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT stride)
{
    if (!vertexData || stride == 0) return invalidCall(Reason::InvalidCall,
                                                       "DrawPrimitiveUP: null vertex data or stride 0");
    // Has to come before stream 0 is unbound, so that a refused call leaves the application's
    // binding alone. draw() would check this too late.
    if (!inScene_) return invalidCall(Reason::WrongState, "DrawPrimitiveUP: outside BeginScene/EndScene");
    const UINT vertices = vertexCount(type, primitiveCount);
    // With a count of 0 the list types also give 0 vertices, so the type is judged only when there
    // is something to draw.
    if (vertices == 0 && primitiveCount) return invalidCall(Reason::InvalidCall,
                                                            "DrawPrimitiveUP: primitive type %d is unknown", int(type));
    // The user's stream replaces stream 0, which is left unset afterwards.
    SetStreamSource(0, nullptr, 0, 0);
    // Stream 0 is already unbound here, so an injected failure, a lost device and an empty draw
    // leave it unset as well.
    if (HRESULT hr = injected("DrawPrimitiveUP"); FAILED(hr)) return hr;
    if (lost_ || primitiveCount == 0) return D3D_OK;
    if (HRESULT hr = buildDrawState("DrawPrimitiveUP"); FAILED(hr)) return hr;
    // Must follow buildDrawState, whose fill would overwrite stream 0 with the null binding. Two
    // listed triangles with stride 20 give 6 vertices and a length of 120 bytes; the offset is 0
    // and the frequency 1. The pointer stays in drawState_ until the next fill replaces it.
    drawState_.streams[0] = {static_cast<const std::byte*>(vertexData), vertices * stride, 0, stride, 1};
    DrawRequest r;
    r.type = type;
    r.primitiveCount = primitiveCount;
    // The pipeline reads the user's vertices and indices before draw() returns.
    return pipeline_->draw(drawState_, r);
}

STDMETHODIMP Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                            UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                            const void* vertexData, UINT stride)
{
    if (!vertexData || !indexData || stride == 0)
        return invalidCall(Reason::InvalidCall, "DrawIndexedPrimitiveUP: null data or stride 0");
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)
        return invalidCall(Reason::InvalidCall, "DrawIndexedPrimitiveUP: index format %d", int(indexFormat));
    if (!inScene_) return invalidCall(Reason::WrongState, "DrawIndexedPrimitiveUP: outside BeginScene/EndScene");
    // For an indexed draw the same formula counts indices, not vertices: a strip of 4 triangles
    // reads 4 + 2 = 6.
    const UINT indices = vertexCount(type, primitiveCount);
    if (indices == 0 && primitiveCount) return invalidCall(Reason::InvalidCall,
            "DrawIndexedPrimitiveUP: primitive type %d is unknown", int(type));
    // Both bindings are gone after this call, as in Direct3D 9. The argument checks above return
    // before this point and so keep them.
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    if (HRESULT hr = injected("DrawIndexedPrimitiveUP"); FAILED(hr)) return hr;
    if (lost_ || primitiveCount == 0) return D3D_OK;
    if (HRESULT hr = buildDrawState("DrawIndexedPrimitiveUP"); FAILED(hr)) return hr;
    const UINT indexSize = indexFormat == D3DFMT_INDEX16 ? 2 : 4;
    // vertexData points at vertex 0, not at minVertexIndex, so the length includes the vertices
    // skipped at the front: minimum 4, 8 vertices and stride 16 give (4 + 8) * 16 = 192 bytes.
    drawState_.streams[0] = {static_cast<const std::byte*>(vertexData), (minVertexIndex + numVertices) * stride, 0,
                             stride, 1};
    drawState_.indices = {static_cast<const std::byte*>(indexData), indices * indexSize, indexFormat};
    DrawRequest r;
    r.type = type;
    r.primitiveCount = primitiveCount;
    r.indexed = true;
    r.minIndex = minVertexIndex;
    r.numVertices = numVertices;
    // The pipeline reads the user's vertices and indices before draw() returns.
    return pipeline_->draw(drawState_, r);
}

STDMETHODIMP Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // A null pointer is fine with a count of 0, which passes an empty span to the pipeline.
    if (count && !rects) return invalidCall(Reason::InvalidCall, "Clear: %u rectangles but a null pointer", count);
    // At least one of the three flags is needed, and any other bit is refused.
    if (flags == 0 || (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return invalidCall(Reason::InvalidCall, "Clear: flags 0x%x", unsigned(flags));
    // Also guards the dereference of depthStencil_ in the stencil check that follows.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return invalidCall(Reason::InvalidCall, "Clear: depth or stencil asked for without a depth/stencil surface");
    if (flags & D3DCLEAR_STENCIL) {
        const FormatInfo* info = formatInfo(depthStencil_->image().format);
        if (!info || !info->hasStencil) return invalidCall(Reason::InvalidCall,
                                                           "Clear: the depth surface has no stencil");
    }
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The depth value is ignored when the depth buffer is not being cleared.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.f && z <= 1.f)) return invalidCall(Reason::InvalidCall,
                                                                                  "Clear: depth %g is outside 0..1", z);
    if (HRESULT hr = injected("Clear"); FAILED(hr)) return hr;
    if (lost_) return D3D_OK;
    // Uses fillDrawState and not buildDrawState, because a clear needs no vertex format and reads
    // no textures.
    fillDrawState();
    return pipeline_->clear(drawState_, std::span<const D3DRECT>(rects, count), flags, color, z, stencil);
}

STDMETHODIMP Device::ColorFill(IDirect3DSurface9* target, const RECT* rect, D3DCOLOR color)
{
    Surface* surface = find<Surface>(target);
    if (!surface) return invalidCall(Reason::InvalidCall, "ColorFill: the surface is not one of this device");
    if (surface->description().pool != D3DPOOL_DEFAULT) return invalidCall(Reason::InvalidCall,
            "ColorFill: the surface is not D3DPOOL_DEFAULT");
    const Image& image = surface->image();
    // A null rectangle means the whole surface.
    RECT r = {0, 0, LONG(image.width), LONG(image.height)};
    if (rect) {
        if (!validRect(*rect, image)) return invalidCall(Reason::InvalidCall,
                                                         "ColorFill: the rectangle is outside the surface");
        r = *rect;
    }
    finishDrawing();
    float rgba[4];
    unpackColor(color, rgba);
    // One row of the fill colour is built once and written to each line of the rectangle.
    std::vector<float[4]> row(size_t(r.right - r.left));
    for (auto& p : row) std::copy(rgba, rgba + 4, p);
    // writePixels reports a format it cannot write, and the fill stops at the first row that
    // fails.
    for (LONG y = r.top; y < r.bottom; ++y)
        if (!writePixels(image, UINT(r.left), UINT(y), UINT(row.size()), row.data()))
            return invalidCall(Reason::UnsupportedFormat, "ColorFill: format %d cannot be filled", int(image.format));
    return D3D_OK;
}

STDMETHODIMP Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                 const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    Surface* from = find<Surface>(source);
    Surface* to = find<Surface>(destination);
    if (!from || !to) return invalidCall(Reason::InvalidCall, "StretchRect: a surface is not one of this device");
    // The copy reads source rows while it writes destination rows, so one surface cannot serve as
    // both.
    if (from == to) return invalidCall(Reason::InvalidCall, "StretchRect: source and destination are the same surface");
    if (from->description().pool != D3DPOOL_DEFAULT || to->description().pool != D3DPOOL_DEFAULT)
        return invalidCall(Reason::InvalidCall, "StretchRect: both surfaces must be D3DPOOL_DEFAULT");
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)
        return invalidCall(Reason::Unsupported, "StretchRect: filter %d is not offered", int(filter));
    const Image& src = from->image();
    const Image& dst = to->image();
    const FormatInfo* srcInfo = formatInfo(src.format);
    const FormatInfo* dstInfo = formatInfo(dst.format);
    // Only the destination is barred from being compressed: source texels are read as four floats
    // each, whereas output is written in single rows that do not line up with blocks.
    if (!srcInfo || !dstInfo || srcInfo->isDepth || dstInfo->isDepth || dstInfo->isCompressed)
        return invalidCall(Reason::InvalidCall, "StretchRect: depth and compressed surfaces cannot be stretched");
    if (!(to->description().usage & D3DUSAGE_RENDERTARGET))
        return invalidCall(Reason::InvalidCall, "StretchRect: the destination must be a render target");
    RECT s = {0, 0, LONG(src.width), LONG(src.height)};
    RECT d = {0, 0, LONG(dst.width), LONG(dst.height)};
    if (sourceRect) s = *sourceRect;
    if (destRect) d = *destRect;
    // The default rectangles are tested as well, so the sizes below are at least 1 and the
    // divisions by dw and dh are sound.
    if (!validRect(s, src) || !validRect(d, dst)) return invalidCall(Reason::InvalidCall,
                                                                     "StretchRect: a rectangle is outside its surface");
    if (HRESULT hr = injected("StretchRect", dst.format); FAILED(hr)) return hr;
    finishDrawing();
    const UINT sw = UINT(s.right - s.left), sh = UINT(s.bottom - s.top);
    const UINT dw = UINT(d.right - d.left), dh = UINT(d.bottom - d.top);
    // The first sw entries hold the upper source row and the next sw the lower one; out holds one
    // finished destination row.
    std::vector<float[4]> in(sw * 2), out(dw);
    for (UINT y = 0; y < dh; ++y) {
        // Maps the centre of the destination row to source rows. Shrinking 4 rows to 2, row 0
        // gives 0.5 * 4 / 2 - 0.5 = 0.5, an even blend of source rows 0 and 1.
        const float fy = (y + 0.5f) * sh / dh - 0.5f;
        const bool linear = filter == D3DTEXF_LINEAR;
        // Linear takes the row above the mapped centre, clamped at the edges: enlarging 2 rows to
        // 4, row 0 maps to -0.25 and becomes 0. Point sampling takes the row that contains the
        // centre, so shrinking 4 rows to 2 picks rows 1 and 3.
        const UINT y0 = linear ? UINT(std::clamp(fy, 0.f, float(sh - 1))) : std::min(sh - 1, UINT((y + 0.5f) * sh / dh));
        const UINT y1 = std::min(sh - 1, y0 + 1);
        // With no filter or point filtering the weight is 0, so the lower row is read but adds
        // nothing.
        const float ty = linear ? std::clamp(fy - float(y0), 0.f, 1.f) : 0.f;
        readTexels(src, UINT(s.left), UINT(s.top) + y0, sw, in.data());
        readTexels(src, UINT(s.left), UINT(s.top) + y1, sw, in.data() + sw);
        for (UINT x = 0; x < dw; ++x) {
            const float fx = (x + 0.5f) * sw / dw - 0.5f;
            const UINT x0 = linear ? UINT(std::clamp(fx, 0.f, float(sw - 1))) : std::min(sw - 1, UINT((x + 0.5f) * sw / dw));
            // At the last column x1 equals x0, so the blend returns the edge texel instead of
            // reading beyond the row.
            const UINT x1 = std::min(sw - 1, x0 + 1);
            const float tx = linear ? std::clamp(fx - float(x0), 0.f, 1.f) : 0.f;
            for (int c = 0; c < 4; ++c) {
                const float top = in[x0][c] + (in[x1][c] - in[x0][c]) * tx;
                const float bottom = in[sw + x0][c] + (in[sw + x1][c] - in[sw + x0][c]) * tx;
                out[x][c] = top + (bottom - top) * ty;
            }
        }
        writePixels(dst, UINT(d.left), UINT(d.top) + y, dw, out.data());
    }
    return D3D_OK;
}

STDMETHODIMP Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    Surface* from = find<Surface>(renderTarget);
    Surface* to = find<Surface>(destination);
    if (!from || !to) return invalidCall(Reason::InvalidCall,
                                         "GetRenderTargetData: a surface is not one of this device");
    if (!(from->description().usage & D3DUSAGE_RENDERTARGET))
        return invalidCall(Reason::InvalidCall, "GetRenderTargetData: the source is not a render target");
    if (to->description().pool != D3DPOOL_SYSTEMMEM)
        return invalidCall(Reason::InvalidCall, "GetRenderTargetData: the destination must be D3DPOOL_SYSTEMMEM");
    // The data is copied as raw rows without conversion or scaling, so format and size must match
    // exactly.
    if (from->image().format != to->image().format || !sameSize(from->image(), to->image()))
        return invalidCall(Reason::InvalidCall, "GetRenderTargetData: the surfaces differ in format or size");
    if (HRESULT hr = injected("GetRenderTargetData", to->image().format); FAILED(hr)) return hr;
    finishDrawing();
    copyImage(from->image(), to->image());
    return D3D_OK;
}

STDMETHODIMP Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                   const POINT* destPoint)
{
    Surface* from = find<Surface>(source);
    Surface* to = find<Surface>(destination);
    if (!from || !to) return invalidCall(Reason::InvalidCall, "UpdateSurface: a surface is not one of this device");
    if (from->description().pool != D3DPOOL_SYSTEMMEM || to->description().pool != D3DPOOL_DEFAULT)
        return invalidCall(Reason::InvalidCall, "UpdateSurface: copies from D3DPOOL_SYSTEMMEM to D3DPOOL_DEFAULT only");
    if (from->image().format != to->image().format) return invalidCall(Reason::InvalidCall,
                                                                       "UpdateSurface: the formats differ");
    // A rectangle and a point are accepted only together, and only when they describe the whole
    // surface at the origin. The null tests come first in the condition because the later ones
    // dereference both pointers.
    if (sourceRect || destPoint) {
        if (!sourceRect || !destPoint || !sameSize(from->image(), to->image()) || sourceRect->left != 0 ||
            sourceRect->top != 0 || destPoint->x != 0 || destPoint->y != 0 ||
            sourceRect->right != LONG(from->image().width) || sourceRect->bottom != LONG(from->image().height))
            return invalidCall(Reason::Unsupported, "UpdateSurface: partial copies are not supported");
    }
    if (!sameSize(from->image(), to->image())) return invalidCall(Reason::InvalidCall,
                                                                  "UpdateSurface: the sizes differ");
    finishDrawing();
    copyImage(from->image(), to->image());
    return D3D_OK;
}

STDMETHODIMP Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    // find confirms that the object belongs to this device, and the cast then lets only 2D
    // textures through; a cube texture gives null here.
    auto* from = dynamic_cast<Texture*>(find<Counted>(source));
    auto* to = dynamic_cast<Texture*>(find<Counted>(destination));
    if (!from || !to) return invalidCall(Reason::InvalidCall, "UpdateTexture: 2D textures of this device only");
    if (from->pool() != D3DPOOL_SYSTEMMEM || to->pool() != D3DPOOL_DEFAULT)
        return invalidCall(Reason::InvalidCall, "UpdateTexture: copies from D3DPOOL_SYSTEMMEM to D3DPOOL_DEFAULT only");
    const TextureImage& a = from->textureImage();
    const TextureImage& b = to->textureImage();
    // Each mip level halves the one before, so equal level counts and an equal level 0 mean that
    // the smaller levels match too.
    if (a.levelCount != b.levelCount || a.levels[0].format != b.levels[0].format || !sameSize(a.levels[0], b.levels[0]))
        return invalidCall(Reason::InvalidCall, "UpdateTexture: the textures differ in format, size or levels");
    finishDrawing();
    // Copies whole levels, whichever parts of the source have changed.
    for (size_t i = 0; i < a.levels.size(); ++i) copyImage(a.levels[i], b.levels[i]);
    return D3D_OK;
}

STDMETHODIMP Device::GetFrontBufferData(UINT, IDirect3DSurface9*)
{
    return invalidCall(Reason::Unsupported, "GetFrontBufferData: reading the screen is not supported");
}

STDMETHODIMP Device::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD)
{
    return invalidCall(Reason::Unsupported,
                       "ProcessVertices: software vertex processing into buffers is not supported");
}

STDMETHODIMP Device::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*)
{
    return invalidCall(Reason::Unsupported, "DrawRectPatch: patches are not supported");
}

STDMETHODIMP Device::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*)
{
    return invalidCall(Reason::Unsupported, "DrawTriPatch: patches are not supported");
}

STDMETHODIMP Device::DeletePatch(UINT) { return invalidCall(Reason::Unsupported,
                                                            "DeletePatch: patches are not supported"); }

STDMETHODIMP Device::SetNPatchMode(float segments)
{
    // Zero segments turns N-patches off, which is the state GetNPatchMode reports, so this request
    // can succeed.
    if (segments == 0.f) return D3D_OK;
    return invalidCall(Reason::Unsupported, "SetNPatchMode: N-patches are not supported");
}

STDMETHODIMP_(float) Device::GetNPatchMode() { return 0.f; }

STDMETHODIMP Device::SetPaletteEntries(UINT, const tagPALETTEENTRY*)
{
    return invalidCall(Reason::Unsupported, "SetPaletteEntries: palettized textures are not supported");
}

STDMETHODIMP Device::GetPaletteEntries(UINT, tagPALETTEENTRY*)
{
    return invalidCall(Reason::Unsupported, "GetPaletteEntries: palettized textures are not supported");
}

STDMETHODIMP Device::SetCurrentTexturePalette(UINT)
{
    return invalidCall(Reason::Unsupported, "SetCurrentTexturePalette: palettized textures are not supported");
}

STDMETHODIMP Device::GetCurrentTexturePalette(UINT*)
{
    return invalidCall(Reason::Unsupported, "GetCurrentTexturePalette: palettized textures are not supported");
}

STDMETHODIMP Device::ValidateDevice(DWORD* passes)
{
    if (!passes) return invalidCall(Reason::InvalidCall, "ValidateDevice: null result pointer");
    *passes = 1;
    return D3D_OK;
}

STDMETHODIMP Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    // Direct3D 9 lets an application pass a null pointer just to ask whether a query type exists.
    // The answer is therefore D3DERR_NOTAVAILABLE, logged directly instead of through invalidCall.
    if (query) *query = nullptr;
    logReason(Reason::Unsupported, "CreateQuery: query type %d is not supported", int(type));
    return D3DERR_NOTAVAILABLE;
}

}  // namespace glow::d3d9::device
