// The pipeline's front: checks a draw, fetches and transforms its vertices, assembles and
// sets up its primitives, then rasterizes them at once (REF) or bins them for the workers
// (HAL).
#include "d3d9/pipeline/pipeline.h"

#include "d3d9/pipeline/draw_state.h"
#include "d3d9/pipeline/front/clipper.h"
#include "d3d9/pipeline/front/geometry.h"
#include "d3d9/pipeline/front/vertex_fetch.h"
#include "d3d9/pipeline/front/vertex_stage.h"
#include "d3d9/pipeline/log.h"
#include "d3d9/pipeline/merge/clear.h"
#include "d3d9/pipeline/pixel/pixel_stage.h"
#include "d3d9/pipeline/raster/rasterizer.h"
#include "d3d9/pipeline/tiles/tiled_scene.h"

#include "d3d9/pipeline/device_state.h"
#include "log/log.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace glow::d3d9 {

namespace {

// slot() hands out the same Triangle each time, so one triangle's storage serves the whole draw.
// That holds only because emit() is done with it before the next one is written.
class ImmediateSink final : public TriangleSink {
public:
    explicit ImmediateSink(PixelStage& stage) : stage_(stage) {}
    Triangle& slot() override { return triangle_; }
    // The triangle lives only during this call: its quads are shaded before returning.
    void emit(Triangle& t) override {
        rasterizeScalar(t, stage_);
        // The stage queues quads with a pointer to their triangle. Without this flush, a
        // part-filled batch would later be interpolated from whatever triangle had been written
        // over this one.
        stage_.flush();
    }

private:
    PixelStage& stage_;
    Triangle triangle_;
};

// Goes by the samplers the program declares, so a declared sampler counts whether or not a texture
// is bound to it.
bool readsTextures(const shader::Program& program) {
    const auto& samplers = program.info().samplers;
    return std::any_of(samplers.begin(), samplers.end(), [](shader::SamplerType t) { return t != shader::SamplerType::None; });
}

// Triangles are built in the scene's own storage, because they are drawn after the draw call has
// gone on or returned. They also refer to their DrawState, which is why Impl::draw() ends with
// scene->keep().
class BinningSink final : public TriangleSink {
public:
    explicit BinningSink(TiledScene& scene) : scene_(scene) {}
    Triangle& slot() override { return scene_.nextTriangle(); }
    void emit(Triangle& t) override { scene_.addTriangle(t); }

private:
    TiledScene& scene_;
};

}  // namespace

// Holds either a scene or a stage, never both: the constructor creates one by tier, and later code
// tests `scene` for null to tell them apart. The vectors carry nothing from one draw to the next
// but their capacity.
struct Pipeline::Impl {
    DeviceTier tier;
    std::unique_ptr<TiledScene> scene;    // HAL
    std::unique_ptr<PixelStage> stage;    // REF
    shader::Machine vertexMachine;
    TextureSamplerImpl vertexSampler;
    // Shared, so that draws still queued in the scene can hold an older state after a newer one
    // has taken its place here.
    std::shared_ptr<const DrawState> cached;
    uint64_t cachedSerial = 0;
    // Scratch reused between draws.
    std::vector<uint32_t> corners, vertexIndices;
    std::vector<float> givenSizes;
    std::vector<ClipVertex> vertices;
    VertexCache vertexCache;

    HRESULT drawState(const DeviceState& state, std::shared_ptr<const DrawState>& out);
    HRESULT readCorners(const DeviceState& state, const DrawRequest& request, uint32_t count);
    HRESULT transformVertices(const DeviceState& state, const DrawState& draw, const DrawRequest& request,
                              uint32_t count);
    HRESULT draw(const DeviceState& state, const DrawRequest& request);
    HRESULT clear(const DeviceState& state, std::span<const D3DRECT> rects, DWORD flags, D3DCOLOR color,
                  float z, DWORD stencil);
    void prepareScene(const DeviceState& state);
};

// Reuses the last state while the device's serial stands still: two draws at serial 7 share one
// DrawState, and a draw at serial 8 builds another. The cache is replaced only after a successful
// build, so a failure leaves the old state and its serial paired.
HRESULT Pipeline::Impl::drawState(const DeviceState& state, std::shared_ptr<const DrawState>& out) {
    // Serial 0 means "not tracked" (a state filled by hand): always rebuild.
    if (cached && state.serial != 0 && state.serial == cachedSerial) {
        out = cached;
        return S_OK;
    }
    auto built = std::make_shared<DrawState>();
    if (HRESULT hr = buildDrawState(state, *built, cached.get()); FAILED(hr)) return hr;
    cached = built;
    cachedSerial = state.serial;
    out = std::move(built);
    return S_OK;
}

// Fills `corners` with one absolute vertex number per primitive corner, in drawing order. A
// non-indexed draw from startVertex 10 with count 3 gives 10, 11, 12; transformVertices() makes
// them relative later.
HRESULT Pipeline::Impl::readCorners(const DeviceState& state, const DrawRequest& request, uint32_t count) {
    corners.resize(count);
    if (!request.indexed) {
        for (uint32_t i = 0; i < count; ++i) corners[i] = request.startVertex + i;
        return S_OK;
    }
    const IndexBinding& ib = state.indices;
    if (!ib.data) return refuse(Reason::WrongState, "indexed draw without an index buffer");
    uint32_t size = ib.format == D3DFMT_INDEX32 ? 4 : ib.format == D3DFMT_INDEX16 ? 2 : 0;
    if (size == 0) return refuse(Reason::InvalidCall,
                                 "index buffer format " + std::to_string(ib.format) + " is not INDEX16 or INDEX32");
    // Summed and multiplied in 64 bits, so a large startIndex cannot wrap and pass. With
    // startIndex 6, count 3 and 16-bit indices the draw needs (6 + 3) * 2 = 18 bytes: a buffer of
    // 18 passes, one of 17 is refused.
    if ((uint64_t(request.startIndex) + count) * size > ib.size)
        return refuse(Reason::InvalidCall, "indexed draw reads past the end of the index buffer");
    const std::byte* p = ib.data + size_t(request.startIndex) * size;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        if (size == 2) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            index = v;
        } else {
            std::memcpy(&index, p + 4 * i, 4);
        }
        // The base may be negative, so the sum is signed and wider than both terms. Index 5 with
        // base -3 gives vertex 2; index 2 with base -3 gives -1 and is refused.
        int64_t vertex = int64_t(index) + request.baseVertexIndex;
        if (vertex < 0 || vertex > INT32_MAX) return refuse(Reason::LimitExceeded,
                                                            "index plus base vertex index is out of range");
        corners[i] = uint32_t(vertex);
    }
    return S_OK;
}

// Must run before anything is added to the scene. begin() is called only when the scene reports
// itself empty, so the targets of work already queued are not swapped under it.
void Pipeline::Impl::prepareScene(const DeviceState& state) {
    Image* targets[4];
    std::copy(state.renderTargets, state.renderTargets + 4, targets);
    if (scene->needsFlushFor(targets, state.depthStencil)) scene->flush();
    if (scene->empty()) scene->begin(targets, state.depthStencil);
}

// Leaves `vertices` holding the transformed range and `corners` holding positions in it, the pair
// assemblePrimitives() takes. The range checks come before the vectors are sized and before any
// vertex is processed.
HRESULT Pipeline::Impl::transformVertices(const DeviceState& state, const DrawState& draw,
                                          const DrawRequest& request, uint32_t count) {
    VertexLayout layout;
    // A vertex declaration takes precedence; the FVF code is read only when the declaration is
    // empty.
    HRESULT hr = state.vertexDeclaration.empty() ? layoutFromFvf(state.fvf, layout)
                                                  : layoutFromDeclaration(state.vertexDeclaration, layout);
    if (FAILED(hr)) return hr;
    VertexFetcher fetcher;
    if (HRESULT f = fetcher.prepare(layout, draw.vertexProgram->info(), state.streams); FAILED(f)) return f;
    if (HRESULT r = readCorners(state, request, count); FAILED(r)) return r;

    // Every vertex between the lowest and highest one used is transformed once; corners
    // become positions in that range.
    auto [lowest, highest] = std::minmax_element(corners.begin(), corners.end());
    // draw() has already refused a count of 0, so `corners` is not empty and both iterators can be
    // read.
    uint32_t first = *lowest, last = *highest;
    if (int64_t(last) > fetcher.lastReadableVertex())
        return refuse(Reason::InvalidCall,
                      "draw reads vertex " + std::to_string(last) + " past the end of a vertex stream");
    // The limit is on the span, not on the vertices used, since the whole span is transformed: a
    // triangle using vertices 0, 1 and 20000000 is refused. Testing here also bounds the
    // allocations below.
    if (last - first >= (1u << 24)) return refuse(Reason::LimitExceeded, "draw spans more than 16M vertices");
    vertexIndices.resize(last - first + 1);
    for (uint32_t i = 0; i < vertexIndices.size(); ++i) vertexIndices[i] = first + i;
    // Corners 10, 12, 11, 12 give first = 10 and vertexIndices 10, 11, 12, and become 0, 2, 1, 2.
    for (uint32_t& c : corners) c -= first;
    vertices.resize(vertexIndices.size());
    const bool points = request.type == D3DPT_POINTLIST || draw.fillMode == D3DFILL_POINT;
    // Fixed-function vertices may carry their own point size (D3DFVF_PSIZE).
    givenSizes.clear();
    // With a vertex shader, or when no points are drawn, givenSizes stays empty. It is cleared
    // above so that sizes from an earlier draw cannot reach this one.
    if (points && !state.vertexShader) {
        if (HRESULT r = readElementX(layout, D3DDECLUSAGE_PSIZE, state.streams, vertexIndices, givenSizes); FAILED(r))
            return r;
        // The capability is checked only when the device supplied its caps and the vertices really
        // carry sizes.
        if (!givenSizes.empty() && state.deviceCaps && !(state.deviceCaps->FVFCaps & D3DFVFCAPS_PSIZE))
            return refuse(Reason::Unsupported,
                          "the vertices carry a point size (D3DFVF_PSIZE), the device has no D3DFVFCAPS_PSIZE");
    }
    return processVertices(draw, fetcher, vertexMachine, vertexSampler, vertexIndices, vertices, points, givenSizes);
}

// Every check that can refuse the draw comes before assembly, so a refused draw emits no
// triangles.
HRESULT Pipeline::Impl::draw(const DeviceState& state, const DrawRequest& request) {
    uint32_t count = verticesForPrimitives(request.type, request.primitiveCount);
    // Tested before the type, so a draw of no primitives succeeds even with an unknown type.
    if (request.primitiveCount == 0) return S_OK;
    if (count == 0) return refuse(Reason::InvalidCall,
                                  "primitive type " + std::to_string(request.type) + " is not known");

    std::shared_ptr<const DrawState> draw;
    if (HRESULT hr = drawState(state, draw); FAILED(hr)) return hr;
    // A vertex program's texture reads must see every pixel drawn before them.
    if (scene && readsTextures(*draw->vertexProgram)) scene->finish();
    if (HRESULT hr = transformVertices(state, *draw, request, count); FAILED(hr)) return hr;

    ClipPlanes planes = clipPlanesFor(*draw, draw->clipPlanes, draw->clipPlaneMask);
    if (tier == DeviceTier::Reference) {
        ImmediateSink sink(*stage);
        assemblePrimitives(*draw, request.type, request.primitiveCount, corners, vertices, planes, sink, vertexCache);
        return S_OK;
    }
    // Placed after the last refusal, so a refused draw neither flushes nor begins a scene here,
    // and before the sink, whose slot() takes storage from the scene.
    prepareScene(state);
    BinningSink sink(*scene);
    assemblePrimitives(*draw, request.type, request.primitiveCount, corners, vertices, planes, sink, vertexCache);
    // The binned triangles do not own their DrawState. The scene takes a share of it here, or
    // replacing `cached` on a later draw could free it while they still wait.
    scene->keep(std::move(draw));
    return S_OK;
}

// Checks all arguments first, then fills one ClearOp and copies it for each rectangle, so an
// invalid call clears nothing.
HRESULT Pipeline::Impl::clear(const DeviceState& state, std::span<const D3DRECT> rects, DWORD flags,
                              D3DCOLOR color, float z, DWORD stencil) {
    if (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        return refuse(Reason::InvalidCall, "Clear with unknown flags");
    Image* target = state.renderTargets[0];
    Image* depth = state.depthStencil;
    if ((flags & D3DCLEAR_TARGET) && (!target || !target->bits)) return refuse(Reason::InvalidCall,
            "Clear of the target without a render target");
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        if (!depth || !depth->bits) return refuse(Reason::InvalidCall,
                                                  "Clear of depth or stencil without a depth-stencil surface");
        const FormatInfo* info = formatInfo(depth->format);
        if (!info || !info->isDepth) return refuse(Reason::InvalidCall,
                                                   "the depth-stencil surface has no depth format");
        if ((flags & D3DCLEAR_STENCIL) && !info->hasStencil)
            return refuse(Reason::InvalidCall, "Clear of stencil on a depth format without stencil");
    }
    // Written as a negated range test so that NaN is refused too; 0 and 1 themselves pass.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0 && z <= 1)) return refuse(Reason::InvalidCall,
                                                                         "Clear depth outside [0, 1]");

    ClearOp base{};
    base.flags = flags;
    base.z = z;
    base.stencil = stencil;
    base.depth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ? depth : nullptr;
    // Right and bottom are exclusive: X = 10 and Width = 100 give left 10 and right 110, with
    // column 109 the last one cleared.
    RECT limit{LONG(state.viewport.X), LONG(state.viewport.Y), LONG(state.viewport.X + state.viewport.Width),
               LONG(state.viewport.Y + state.viewport.Height)};
    // Only ever shrinks `r`. Disjoint rectangles leave it inverted, such as left 150 and right
    // 100, which the final loop skips as empty.
    auto intersect = [](RECT& r, LONG l, LONG t, LONG right, LONG b) {
        r.left = std::max(r.left, l);
        r.top = std::max(r.top, t);
        r.right = std::min(r.right, right);
        r.bottom = std::min(r.bottom, b);
    };
    // Only target 0 is required, but each of the four that is bound with a plain colour format is
    // cleared. The others are passed over and do not shrink the area.
    if (flags & D3DCLEAR_TARGET)
        for (unsigned i = 0; i < 4; ++i) {
            Image* t = state.renderTargets[i];
            if (!t || !t->bits) continue;
            const FormatInfo* info = formatInfo(t->format);
            if (!info || info->isDepth || info->isCompressed) continue;
            base.targets[i] = t;
            // One area serves all surfaces, so it is cut to each in turn: targets of 640x480 and
            // 320x240 are both cleared over at most 320x240.
            intersect(limit, 0, 0, LONG(t->width), LONG(t->height));
        }
    if (base.depth) intersect(limit, 0, 0, LONG(depth->width), LONG(depth->height));
    if (state.renderStates[D3DRS_SCISSORTESTENABLE])
        intersect(limit, state.scissorRect.left, state.scissorRect.top, state.scissorRect.right,
                  state.scissorRect.bottom);
    // The colour reaches the operation only through this call, so it has to come after the targets
    // are filled in and before `base` is copied per rectangle.
    prepareClear(base, color);

    std::vector<RECT> areas;
    // No rectangles means one clear of the whole limit. Rectangles that all fall outside it still
    // return S_OK, with nothing cleared.
    if (rects.empty()) areas.push_back(limit);
    for (const D3DRECT& r : rects) {
        RECT a = limit;
        intersect(a, r.x1, r.y1, r.x2, r.y2);
        areas.push_back(a);
    }
    if (tier == DeviceTier::Hal) prepareScene(state);
    for (const RECT& a : areas) {
        if (a.left >= a.right || a.top >= a.bottom) continue;
        ClearOp op = base;
        op.rect = a;
        // REF clears at once on this thread. HAL queues the clear in the same scene as its
        // triangles.
        if (tier == DeviceTier::Reference) runClear(op, a.left, a.top, a.right, a.bottom);
        else scene->addClear(op);
    }
    return S_OK;
}

Pipeline::Pipeline(DeviceTier tier, unsigned threads, size_t sceneBytes) : impl_(std::make_unique<Impl>()) {
    impl_->tier = tier;
    // REF keeps native code off whatever the setting; HAL uses it when it is enabled.
    impl_->vertexMachine.useNativeCode(tier == DeviceTier::Hal && shader::native::enabled());
    if (tier == DeviceTier::Reference) {
        impl_->stage = std::make_unique<PixelStage>(false);
    } else {
        impl_->scene = std::make_unique<TiledScene>(threads ? threads : defaultThreadCount(),
                                                    sceneBytes ? sceneBytes : TiledScene::kDefaultByteBudget);
    }
}

// Queued work still writes to Images the device owns and may free next, so it is completed before
// the scene goes.
Pipeline::~Pipeline() { finish(); }

// Turns an allocation failure into an HRESULT for the caller; other exceptions are not caught.
HRESULT Pipeline::draw(const DeviceState& state, const DrawRequest& request) {
    try {
        return impl_->draw(state, request);
    } catch (const std::bad_alloc&) {
        logFailure(Area::D3d9Pipeline, Reason::OutOfMemory, "out of memory while drawing");
        return E_OUTOFMEMORY;
    }
}

HRESULT Pipeline::clear(const DeviceState& state, std::span<const D3DRECT> rects, DWORD flags, D3DCOLOR color,
                        float z, DWORD stencil) {
    try {
        return impl_->clear(state, rects, flags, color, z, stencil);
    } catch (const std::bad_alloc&) {
        logFailure(Area::D3d9Pipeline, Reason::OutOfMemory, "out of memory while clearing");
        return E_OUTOFMEMORY;
    }
}

// REF has no scene and nothing to wait for, since its work is done when each call returns.
void Pipeline::finish() {
    if (impl_ && impl_->scene) impl_->scene->finish();
}

DeviceTier Pipeline::tier() const { return impl_->tier; }

unsigned Pipeline::threadCount() const { return impl_->scene ? impl_->scene->threadCount() : 1; }

size_t Pipeline::peakSceneBytes() const { return impl_->scene ? impl_->scene->peakQueuedBytes() : 0; }

}  // namespace glow::d3d9
