// The device's drawing pipeline: vertex fetch, vertex programs, clipping, rasterization,
// pixel programs, texture sampling and the output merger, for the HAL device (batched,
// worker threads) and the REF device (one thread, scalar routines, the same rules).
//
// One folder per stage, each with a chief header named after it: front/ (vertex fetch,
// vertex stage, assembly, clipping), raster/ (setup, coverage), pixel/ (batches,
// interpolation, pixel program, fog), sampler/, merge/ (output merger, depth, clears),
// formats/, tiles/ (HAL's binning and workers) and fixed_function/ (the fixed-function
// programs' keys and constants). Here: this front door, its input the device fills
// (device_state.h), the draw state every stage reads (draw_state.h), the data between
// stages (primitive.h) and images.
//
// Contract with the device: draw() and clear() may return before the work is done, but
// copy what they need from the DeviceState. draw() has read the streams and indices when
// it returns, so vertex and index memory may change right after. The memory behind Images
// stays valid until finish(); the device calls finish() before locking or freeing a
// texture or surface, reading a target, Present and Reset.
#pragma once

#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/image.h"

#include <d3d9types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace glow::d3d9 {

struct DeviceState;

enum class DeviceTier { Hal, Reference };

struct DrawRequest {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    uint32_t primitiveCount = 0;
    bool indexed = false;
    uint32_t startVertex = 0;     // non-indexed: first vertex
    INT baseVertexIndex = 0;      // indexed: added to every index
    uint32_t minIndex = 0, numVertices = 0, startIndex = 0;
};

class Pipeline {
public:
    // threads = 0: one worker per hardware thread, or GLOW_THREADS when set. REF always
    // draws on the calling thread. sceneBytes = 0: HAL's default budget for the triangles
    // queued before they are drawn without a wait.
    Pipeline(DeviceTier tier, unsigned threads = 0, size_t sceneBytes = 0);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // D3DERR_INVALIDCALL with one logged line when the draw cannot be made as asked.
    HRESULT draw(const DeviceState& state, const DrawRequest& request);

    // Clears the viewport (intersected with each rectangle when rects is not empty) of
    // render target 0 and the depth/stencil surface, as `flags` (D3DCLEAR_*) says.
    HRESULT clear(const DeviceState& state, std::span<const D3DRECT> rects, DWORD flags,
                  D3DCOLOR color, float z, DWORD stencil);

    // Waits until every draw and clear issued so far has reached memory.
    void finish();

    DeviceTier tier() const;
    unsigned threadCount() const;
    // HAL: the most bytes one scene has queued (0 on REF, which queues nothing).
    size_t peakSceneBytes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace glow::d3d9
