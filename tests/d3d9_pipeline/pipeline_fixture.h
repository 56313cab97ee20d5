// Surfaces, textures and device state for driving the pipeline directly, without a device.
#pragma once

#include "d3d9/device/default_state.h"
#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/pipeline.h"
#include "d3d9/shader/shader.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace glow::d3d9::pipeline_test {

using Color = std::array<float, 4>;

// An image with its own memory.
struct Surface {
    // The vector zero-fills the memory, so an undrawn pixel reads as 0, and tests rely on that for
    // rejected fragments. The image is a view whose bits point into the vector, which must not be
    // resized afterwards.
    Surface(D3DFORMAT format, uint32_t width, uint32_t height)
        : memory(imageBytes(format, width, height)) {
        image.format = format;
        image.width = width;
        image.height = height;
        image.pitch = rowPitch(format, width);
        image.bits = memory.data();
    }
    // A copied image would still point at the other surface's memory. Deleting the copy also
    // suppresses the implicit move, so containers hold surfaces through unique_ptr.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Color read(uint32_t x, uint32_t y) const {
        Color c;
        decodeTexel(image, x, y, c.data());
        return c;
    }
    // Packs the decoded colour to 8 bits per channel in ARGB order, so tests can compare it
    // exactly with a D3DCOLOR value.
    uint32_t readColor(uint32_t x, uint32_t y) const { return packColor(read(x, y).data()); }
    void fill(const Color& c) {
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) write(x, y, c);
    }
    void write(uint32_t x, uint32_t y, const Color& c) {
        const Color* p = &c;
        // The writer takes a run of four-float pixels, so a single colour is passed as a run of
        // length 1.
        writePixels(image, x, y, 1, reinterpret_cast<const float(*)[4]>(p->data()));
    }
    uint32_t rawDepth(uint32_t x, uint32_t y) const {
        // Starting from 0 matters for 16-bit formats, where the copy fills two of the four bytes.
        // The element must be at most 4 bytes wide. Depth and stencil come back together, and
        // callers shift and mask out the part they want.
        uint32_t v = 0;
        std::memcpy(&v, image.bits + size_t(y) * image.pitch + size_t(x) * (formatInfo(image.format)->bitsPerElement / 8),
                    formatInfo(image.format)->bitsPerElement / 8);
        return v;
    }

    std::vector<std::byte> memory;
    Image image;
};

// A 2D texture with a full or partial mip chain.
struct Texture {
    Texture(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levels = 1) {
        // Each level halves the one before and stops at 1 in each direction: 8x2 with four levels
        // gives 8x2, 4x1, 2x1 and 1x1.
        for (uint32_t i = 0; i < levels; ++i)
            surfaces.push_back(std::make_unique<Surface>(format, std::max(1u, width >> i), std::max(1u, height >> i)));
        // These are copies of the image descriptions, but their bits point at the same memory as
        // the surfaces. Drawing into level(i) is therefore visible through the view. The list is
        // complete before the view receives it.
        for (auto& s : surfaces) images.push_back(s->image);
        view.type = D3DRTYPE_TEXTURE;
        view.levelCount = levels;
        view.faceCount = 1;
        view.depth = 1;
        view.levels = images;
    }
    Surface& level(unsigned i) { return *surfaces[i]; }

    // Held by pointer so that each surface keeps its address, which matters because defaultState
    // stores the address of a surface's image.
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<Image> images;
    TextureImage view;
};

// Render states are DWORDs, and float-valued ones carry the bit pattern rather than a converted
// number: 1.0f becomes 0x3F800000.
inline DWORD floatBits(float f) { return std::bit_cast<DWORD>(f); }

inline D3DMATRIX identity() {
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
    return m;
}

// Direct3D 9's documented defaults, with lighting off (the fixed-function lighting path
// is refused) and no depth test unless a test asks for it.
inline std::unique_ptr<DeviceState> defaultState(Surface& target, Surface* depth = nullptr) {
    auto s = std::make_unique<DeviceState>();
    device::setDefaultStateTables(*s, depth != nullptr);
    s->renderStates[D3DRS_LIGHTING] = FALSE;
    s->worlds[0] = s->view = s->projection = identity();
    for (auto& m : s->textureTransforms) m = identity();
    s->viewport = {0, 0, target.image.width, target.image.height, 0.0f, 1.0f};
    s->scissorRect = {0, 0, LONG(target.image.width), LONG(target.image.height)};
    s->renderTargets[0] = &target.image;
    s->depthStencil = depth ? &depth->image : nullptr;
    return s;
}

// Points stream 0 at `vertices` (kept alive by the caller until finish()).
template <typename Vertex>
void bindVertices(DeviceState& state, const std::vector<Vertex>& vertices, DWORD fvf) {
    state.streams[0].data = reinterpret_cast<const std::byte*>(vertices.data());
    state.streams[0].size = uint32_t(vertices.size() * sizeof(Vertex));
    state.streams[0].offset = 0;
    // The stride comes from the C++ type, so the struct's layout must match the FVF or the
    // declaration exactly.
    state.streams[0].stride = sizeof(Vertex);
    state.streams[0].frequency = 1;
    state.fvf = fvf;
    // Clearing the declaration leaves the FVF to describe the vertices. A test that needs its own
    // declaration must set it after this call, or it is lost.
    state.vertexDeclaration.clear();
}

inline HRESULT drawPrimitives(Pipeline& pipeline, const DeviceState& state, D3DPRIMITIVETYPE type,
                              uint32_t count, uint32_t start = 0) {
    DrawRequest request;
    request.type = type;
    request.primitiveCount = count;
    request.startVertex = start;
    HRESULT hr = pipeline.draw(state, request);
    // Waits for the drawing to end before returning, so callers can read the target and release
    // their vertices. It runs even if draw() failed, and the result returned is that of draw().
    pipeline.finish();
    return hr;
}

// Pre-transformed vertices with a diffuse colour and one texture coordinate pair.
struct ScreenVertex {
    // The member order follows the FVF layout: position with rhw, then diffuse, then one
    // coordinate pair, 28 bytes in all.
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
inline constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A rectangle [x0, x1) x [y0, y1) as a two-triangle fan, clockwise on screen.
inline std::vector<ScreenVertex> screenQuad(float x0, float y0, float x1, float y1, DWORD color,
                                            float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                                            float z = 0.5f) {
    // The fan uses corners 0, 1, 2 and then 0, 2, 3, so it must be drawn with two primitives. An
    // rhw of 1 means no perspective correction.
    return {{x0, y0, z, 1, color, u0, v0},
            {x1, y0, z, 1, color, u1, v0},
            {x1, y1, z, 1, color, u1, v1},
            {x0, y1, z, 1, color, u0, v1}};
}

// Stage 0 outputs the diffuse colour only.
inline void selectDiffuse(DeviceState& s) {
    // SELECTARG1 passes the first argument through and ignores the second, so no texture has to be
    // bound. Later stages stay disabled from defaultState.
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
    s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
}

// Each pixel written adds 1/255 to red, so the number of writes can be read back
// (writeCount) from a target cleared to 0.
inline void countWrites(DeviceState& s) {
    selectDiffuse(s);
    s.renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
    s.renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.renderStates[D3DRS_DESTBLEND] = D3DBLEND_ONE;
}
inline unsigned writeCount(const Surface& target, uint32_t x, uint32_t y) { return (target.readColor(x, y) >> 16) & 0xFF; }

// Stage 0 outputs the texture only.
inline void selectTexture(DeviceState& s, const TextureImage& texture) {
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.stageStates[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    // Stores the address, so the texture must stay alive for as long as the state is used for
    // drawing.
    s.textures[0] = &texture;
}

// Assembles a listing and decodes it; fails the test on errors.
inline std::shared_ptr<const shader::Program> program(const std::string& source, shader::Stage stage) {
    std::vector<DWORD> tokens;
    std::string errors;
    if (FAILED(shader::assemble(source, tokens, errors))) {
        // ASSERT macros need a function returning void, so this records a failure and returns
        // null. Callers check the result with ASSERT_TRUE before using it.
        ADD_FAILURE() << "assembly failed: " << errors;
        return nullptr;
    }
    std::shared_ptr<const shader::Program> out;
    std::string reason;
    if (FAILED(shader::createProgram(tokens, stage, out, reason))) ADD_FAILURE() << "program refused: " << reason;
    return out;
}

inline ::testing::AssertionResult closeTo(const Color& actual, const Color& expected, float tolerance = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        if (!(std::fabs(actual[c] - expected[c]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") != (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", " << expected[3]
                   << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace glow::d3d9::pipeline_test
