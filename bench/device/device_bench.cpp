// Throughput of the drawing pipeline without the device around it. Each benchmark runs on
// one thread and on every hardware thread (the argument), the HAL path throughout.
#include "d3d9/device/default_state.h"
#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/pipeline.h"
#include "d3d9/shader/shader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace glow::d3d9 {
namespace {

// A block of pixel memory together with the Image that describes it. The image keeps a raw pointer
// into memory, so memory has to be declared first and must not be resized later. A copied Surface
// would have an image that still points into the original's memory.
struct Surface {
    Surface(D3DFORMAT format, uint32_t width, uint32_t height) : memory(imageBytes(format, width, height)) {
        image = {format, width, height, rowPitch(format, width), memory.data()};
    }
    std::vector<std::byte> memory;
    Image image;
};

// A single-level texture filled with a test pattern. Its view spans the image member of the same
// object, so a Texture has to stay where it was built: after a copy or a move the view would still
// refer to the old object.
struct Texture {
    Texture(D3DFORMAT format, uint32_t size) : surface(format, size, size) {
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                // Red rises with x, green with y, and blue repeats in sevenths: at x = 3, y = 5
                // the product 15 leaves 1, so blue is 1/7. Dividing by size keeps each ramp just
                // below 1.
                float c[4] = {float(x) / float(size), float(y) / float(size), float((x * y) % 7) / 7.0f, 1};
                // The address steps by whole rows of pitch bytes, then by the bytes of one
                // element, so this works only for formats that store one pixel per element. A
                // 128-bit float pixel, for example, steps by 16 bytes.
                encodePixel(format, c, surface.image.bits + size_t(y) * surface.image.pitch +
                                           size_t(x) * (formatInfo(format)->bitsPerElement / 8));
            }
        image[0] = surface.image;
        view = {D3DRTYPE_TEXTURE, 1, 1, 1, std::span<const Image>(image, 1)};
    }
    Surface surface;
    Image image[1];
    TextureImage view;
};

// The state common to all the benchmarks. It stores plain pointers to the images of target and
// depth, so both must outlive the returned state; depth may be null for a draw without a depth
// buffer.
std::unique_ptr<DeviceState> baseState(Surface& target, Surface* depth) {
    auto s = std::make_unique<DeviceState>();
    // The defaults go in first because the lines below override single entries of the same tables.
    device::setDefaultStateTables(*s, depth != nullptr);
    s->renderStates[D3DRS_LIGHTING] = FALSE;  // the lit benchmark turns it on
    // Filtered, clamped texture reads, passed through as they are.
    for (auto& sampler : s->samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_CLAMP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    }
    // Stage 0 hands on its first colour argument unchanged, with no multiplication by the vertex
    // colour. TwoLightScene later points that argument at the diffuse colour.
    s->stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s->viewport = {0, 0, target.image.width, target.image.height, 0, 1};
    s->renderTargets[0] = &target.image;
    s->depthStencil = depth ? &depth->image : nullptr;
    return s;
}

// Turns assembly text into a program, or prints the reason and returns null, which the callers
// must test before drawing. The program is created only if the assembly succeeded. The device
// state is given the bare pointer, so the caller's shared_ptr must live until the last draw.
std::shared_ptr<const shader::Program> build(const std::string& text, shader::Stage stage) {
    std::vector<DWORD> tokens;
    std::string errors;
    std::shared_ptr<const shader::Program> program;
    if (FAILED(shader::assemble(text, tokens, errors)) || FAILED(shader::createProgram(tokens, stage, program, errors))) {
        std::fprintf(stderr, "shader failed: %s\n", errors.c_str());
        return nullptr;
    }
    return program;
}

// Six floats, 24 bytes, in the order that D3DFVF_XYZRHW | D3DFVF_TEX1 prescribes; a change here
// needs the same change in the fvf of the benchmarks that use it.
struct QuadVertex {
    float x, y, z, rhw, u, v;
};

// Covers a 512 x 512 target with one textured quad per iteration. The 256-texel texture is
// magnified twofold, so linear filtering really blends texels.
void fillRate(benchmark::State& bench, D3DFORMAT format) {
    unsigned threads = unsigned(bench.range(0));
    Pipeline pipeline(DeviceTier::Hal, threads);
    Surface target(format, 512, 512);
    Texture texture(D3DFMT_A8R8G8B8, 256);
    auto s = baseState(target, nullptr);
    s->textures[0] = &texture.view;
    // Direct3D 9 puts pixel centres at whole coordinates. Shifting the quad by half a pixel makes
    // it cover pixels 0 to 511 exactly and gives pixel 0 the coordinate 0.5 / 512, the middle of
    // its own cell.
    std::vector<QuadVertex> quad = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {511.5f, -0.5f, 0.5f, 1, 1, 0},
                                    {511.5f, 511.5f, 0.5f, 1, 1, 1}, {-0.5f, 511.5f, 0.5f, 1, 0, 1}};
    s->streams[0] = {reinterpret_cast<const std::byte*>(quad.data()), uint32_t(quad.size() * sizeof(QuadVertex)), 0,
                     sizeof(QuadVertex), 1};
    s->fvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
    DrawRequest r{D3DPT_TRIANGLEFAN, 2, false, 0, 0, 0, 0, 0};
    for (auto _ : bench) {
        if (FAILED(pipeline.draw(*s, r))) bench.SkipWithError("draw failed");
        // Called inside the timed loop so that work still pending after draw is charged to the
        // iteration that caused it.
        pipeline.finish();
    }
    // Each iteration fills 262,144 pixels, and kIsRate divides the total by the elapsed time:
    // 1,000 iterations in 2 seconds would report about 131 Mpixels/s.
    bench.counters["Mpixels/s"] = benchmark::Counter(512.0 * 512.0 * double(bench.iterations()) / 1e6,
                                                     benchmark::Counter::kIsRate);
}

// The same quad is written at 16 bytes per pixel here and at 4 in the next benchmark, so the pair
// shows what the wider target costs.
void FillRateFloat128(benchmark::State& bench) { fillRate(bench, D3DFMT_A32B32G32R32F); }
void FillRateX8R8G8B8(benchmark::State& bench) { fillRate(bench, D3DFMT_X8R8G8B8); }

// One direction of a separable 16-tap blur, as the glow passes draw it.
void BlurPass16Taps(benchmark::State& bench) {
    unsigned threads = unsigned(bench.range(0));
    Pipeline pipeline(DeviceTier::Hal, threads);
    Surface target(D3DFMT_A32B32G32R32F, 128, 128);
    Texture source(D3DFMT_A32B32G32R32F, 128);
    // Registers c0 to c15 hold the tap offsets and c16 to c19 the weights. The zero that starts
    // the sum sits in c20, clear of the constants loaded below.
    std::string ps = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ndef c20, 0, 0, 0, 0\nmov r1, c20\n";
    // Each tap adds one texture read and two arithmetic instructions. Sixteen taps plus the two
    // moves make 16 reads and 34 arithmetic instructions, within the 32 and 64 that ps_2_0 allows.
    // The weights cycle through four registers, so tap 5 uses c17.
    for (int k = 0; k < 16; ++k) {
        ps += "add r2.xy, t0, c" + std::to_string(k) + "\n";
        ps += "texld r3, r2, s0\n";
        ps += "mad r1, r3, c" + std::to_string(16 + k % 4) + ", r1\n";
    }
    ps += "mov oC0, r1\n";
    auto vs = build("vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmov oPos, v0\nmov oT0, v1\n", shader::Stage::Vertex);
    auto pixel = build(ps, shader::Stage::Pixel);
    if (!vs || !pixel) {
        bench.SkipWithError("shader build failed");
        return;
    }
    auto s = baseState(target, nullptr);
    s->textures[0] = &source.view;
    s->vertexShader = vs.get();
    s->pixelShader = pixel.get();
    // The offsets run from -8/128 to 7/128, one texel apart and along u only, which makes this the
    // horizontal direction.
    for (int k = 0; k < 16; ++k) {
        s->psConstF[k][0] = float(k - 8) / 128.0f;
        s->psConstF[k][1] = 0;
    }
    // Sixteen taps of 1/16 add up to 1, so the blur keeps the overall brightness.
    for (int k = 16; k < 20; ++k) s->psConstF[k][0] = s->psConstF[k][1] = s->psConstF[k][2] = s->psConstF[k][3] = 1.0f / 16;
    struct Vertex {
        float x, y, z, u, v;
    };
    // These positions are already in clip space and the vertex program passes them through.
    // Clip-space y points up while v points down, hence v = 1 at y = -1.
    std::vector<Vertex> quad = {{1, -1, 0.1f, 1, 1}, {-1, -1, 0.1f, 0, 1}, {-1, 1, 0.1f, 0, 0}, {1, 1, 0.1f, 1, 0}};
    s->streams[0] = {reinterpret_cast<const std::byte*>(quad.data()), uint32_t(quad.size() * sizeof(Vertex)), 0,
                     sizeof(Vertex), 1};
    // The offsets must follow the Vertex struct: the three position floats take 12 bytes, so the
    // texture coordinate starts at byte 12.
    s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}};
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    DrawRequest r{D3DPT_TRIANGLEFAN, 2, false, 0, 0, 0, 0, 0};
    for (auto _ : bench) {
        if (FAILED(pipeline.draw(*s, r))) bench.SkipWithError("draw failed");
        pipeline.finish();
    }
    bench.counters["passes/s"] = benchmark::Counter(double(bench.iterations()), benchmark::Counter::kIsRate);
}

// Eight 128 x 128 copies, each reading the target the one before wrote, as the glow chain
// does: every pass is a change of render target, so this measures the hand-over between
// passes more than the pixels.
void SmallPassChain(benchmark::State& bench) {
    unsigned threads = unsigned(bench.range(0));
    Pipeline pipeline(DeviceTier::Hal, threads);
    Texture ping(D3DFMT_A8R8G8B8, 128), pong(D3DFMT_A8R8G8B8, 128);
    // The ping surface only supplies the 128 x 128 viewport here; the loop sets the real target
    // before every draw.
    auto s = baseState(ping.surface, nullptr);
    float size = 128;
    // With the half-pixel shift, 128 texels fall exactly on 128 pixels, so filtering lands on
    // texel centres and each pass is a plain copy.
    std::vector<QuadVertex> quad = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {size - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                                    {size - 0.5f, size - 0.5f, 0.5f, 1, 1, 1}, {-0.5f, size - 0.5f, 0.5f, 1, 0, 1}};
    s->streams[0] = {reinterpret_cast<const std::byte*>(quad.data()), uint32_t(quad.size() * sizeof(QuadVertex)), 0,
                     sizeof(QuadVertex), 1};
    s->fvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
    DrawRequest r{D3DPT_TRIANGLEFAN, 2, false, 0, 0, 0, 0, 0};
    constexpr int kPasses = 8;
    for (auto _ : bench) {
        for (int pass = 0; pass < kPasses; ++pass) {
            bool even = pass % 2 == 0;
            // Even passes read ping and write pong, odd passes the reverse, so no pass reads its
            // own target. With an even number of passes the last one writes ping, which the next
            // iteration reads first.
            s->renderTargets[0] = even ? &pong.surface.image : &ping.surface.image;
            s->textures[0] = even ? &ping.view : &pong.view;
            // This is the one benchmark that changes its state between draws, and serial goes up
            // with each change, before the draw that uses it.
            ++s->serial;
            if (FAILED(pipeline.draw(*s, r))) bench.SkipWithError("draw failed");
        }
        // Finishing once after all eight passes, rather than after each, leaves the ordering
        // between dependent passes to the pipeline, which is the cost being measured.
        pipeline.finish();
    }
    bench.counters["passes/s"] =
        benchmark::Counter(double(kPasses) * double(bench.iterations()), benchmark::Counter::kIsRate);
}

// A sphere of about 4,000 triangles lit per vertex by a vertex program, with depth.
void LitMesh4kTriangles(benchmark::State& bench) {
    unsigned threads = unsigned(bench.range(0));
    Pipeline pipeline(DeviceTier::Hal, threads);
    Surface target(D3DFMT_A32B32G32R32F, 512, 512);
    Surface depth(D3DFMT_D24S8, 512, 512);
    // The m4x4 instruction takes four dot products with c0 to c3. The max drops light from behind
    // the surface, and the mad adds an ambient 0.2 to all four components, so alpha has to be set
    // back to 1 afterwards.
    auto vs = build(
        "vs_2_0\ndcl_position v0\ndcl_normal v1\ndef c10, 0, 0.2, 1, 0\n"
        "m4x4 oPos, v0, c0\ndp3 r0.x, v1, c4\nmax r0.x, r0.x, c10.x\nmad r1, c5, r0.x, c10.y\nmov r1.w, c10.z\nmov oD0, r1\n",
        shader::Stage::Vertex);
    auto ps = build("ps_2_0\ndcl v0\nmov oC0, v0\n", shader::Stage::Pixel);
    if (!vs || !ps) {
        bench.SkipWithError("shader build failed");
        return;
    }
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    // 45 x 45 cells of two triangles give 4,050 triangles over 46 x 46 = 2,116 vertices, well
    // within 16-bit indices.
    const int rings = 45, segments = 45;
    std::vector<Vertex> vertices;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= segments; ++i) {
            float theta = float(j) / rings * 3.14159265f, phi = float(i) / segments * 6.2831853f;
            float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            // On a unit sphere the position is also the normal. Only the position is scaled by
            // 0.9, which keeps the mesh inside the clip volume.
            vertices.push_back({x * 0.9f, y * 0.9f, z * 0.9f, x, y, z});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            // The corners of one cell: b is next to a on the ring, c and d lie one ring further.
            // For j = 1, i = 2 they are 48, 49, 94 and 95. The loops above emit one extra column
            // and row, so b and d never need to wrap.
            uint16_t a = uint16_t(j * (segments + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + segments + 1),
                     d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    auto s = baseState(target, &depth);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // Orthographic: x, y as they are, z from [-1, 1] into [0, 1] (columns of the matrix).
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1}};
    // One matrix column goes into each of c0 to c3, as m4x4 expects. Depth becomes 0.5 z + 0.5, so
    // the sphere's -0.9 to 0.9 lands on 0.05 to 0.95.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s->vsConstF[r][c] = m[r][c];
    float light[4] = {0.577f, 0.577f, -0.577f, 0}, color[4] = {0.9f, 0.6f, 0.3f, 1};
    std::copy(light, light + 4, s->vsConstF[4]);
    std::copy(color, color + 4, s->vsConstF[5]);
    s->streams[0] = {reinterpret_cast<const std::byte*>(vertices.data()), uint32_t(vertices.size() * sizeof(Vertex)), 0,
                     sizeof(Vertex), 1};
    s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}};
    s->indices = {reinterpret_cast<const std::byte*>(indices.data()), uint32_t(indices.size() * 2), D3DFMT_INDEX16};
    DrawRequest r{D3DPT_TRIANGLELIST, uint32_t(indices.size() / 3), true, 0, 0, 0, uint32_t(vertices.size()), 0};
    std::vector<D3DRECT> none;
    for (auto _ : bench) {
        // Clearing in every iteration gives each draw the same empty depth buffer; otherwise later
        // iterations would test against the depths of the one before and do different work.
        pipeline.clear(*s, none, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (FAILED(pipeline.draw(*s, r))) bench.SkipWithError("draw failed");
        pipeline.finish();
    }
    bench.counters["triangles/s"] =
        benchmark::Counter(double(r.primitiveCount) * double(bench.iterations()), benchmark::Counter::kIsRate);
}

// The same two-light lighting (a directional and an attenuated point light, diffuse,
// ambient and specular with a distant viewer) by the fixed-function pipeline and by a
// vertex program written for it, on a dense sphere in a small target so the vertex work
// shows. The pixel side is the fixed-function one in both.
struct TwoLightScene {
    // The layout shared by both lighting variants; the declaration below relies on the normal
    // starting at byte 12.
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    TwoLightScene() : target(D3DFMT_X8R8G8B8, 128, 128), depth(D3DFMT_D24S8, 128, 128) {
        // 101 x 101 = 10,201 vertices and 20,000 triangles, more triangles than the target's
        // 16,384 pixels. The highest index, 10,200, still fits in 16 bits, which limits how far
        // these counts can grow.
        const int rings = 100, segments = 100;
        for (int j = 0; j <= rings; ++j)
            for (int i = 0; i <= segments; ++i) {
                float theta = float(j) / rings * 3.14159265f, phi = float(i) / segments * 6.2831853f;
                float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
                vertices.push_back({x * 0.9f, y * 0.9f, z * 0.9f, x, y, z});
            }
        for (int j = 0; j < rings; ++j)
            for (int i = 0; i < segments; ++i) {
                uint16_t a = uint16_t(j * (segments + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + segments + 1),
                         d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        state = baseState(target, &depth);
        DeviceState& s = *state;
        s.renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        s.renderStates[D3DRS_SPECULARENABLE] = TRUE;
        // No texture is bound, so stage 0 takes the lit vertex colour instead, for colour and
        // alpha.
        s.stageStates[0][D3DTSS_COLORARG1] = s.stageStates[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
        // The state keeps the vectors' addresses, so they are taken only once both are full;
        // adding elements later could move the data away. For the same reason the scene must not
        // be moved after construction.
        s.streams[0] = {reinterpret_cast<const std::byte*>(vertices.data()), uint32_t(vertices.size() * sizeof(Vertex)),
                        0, sizeof(Vertex), 1};
        s.vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                               {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}};
        s.indices = {reinterpret_cast<const std::byte*>(indices.data()), uint32_t(indices.size() * 2), D3DFMT_INDEX16};
        request = {D3DPT_TRIANGLELIST, uint32_t(indices.size() / 3), true, 0, 0, 0, uint32_t(vertices.size()), 0};
    }
    // The timed loop for both variants, so that they differ only in the state set beforehand. The
    // rate counts each of the 10,201 vertices once per iteration, although the index list refers
    // to them 60,000 times.
    void run(benchmark::State& bench, Pipeline& pipeline) {
        std::vector<D3DRECT> none;
        for (auto _ : bench) {
            pipeline.clear(*state, none, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            if (FAILED(pipeline.draw(*state, request))) bench.SkipWithError("draw failed");
            pipeline.finish();
        }
        bench.counters["vertices/s"] =
            benchmark::Counter(double(vertices.size()) * double(bench.iterations()), benchmark::Counter::kIsRate);
    }

    Surface target, depth;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::unique_ptr<DeviceState> state;
    DrawRequest request{};
};

constexpr float kToward[3] = {0.577f, 0.577f, -0.577f};   // the directional light, toward it
constexpr float kPointAt[3] = {-1.5f, 1, -2};

// The lights and material here have to stay in step with the constants of TwoLightsVertexProgram,
// or the two timings no longer compare the same lighting.
void TwoLightsFixedFunction(benchmark::State& bench) {
    Pipeline pipeline(DeviceTier::Hal, unsigned(bench.range(0)));
    TwoLightScene scene;
    DeviceState& s = *scene.state;
    s.renderStates[D3DRS_LIGHTING] = TRUE;
    // Hex 20 is 32 of 255, about 0.125, the ambient value that the vertex program reads from c4.
    s.renderStates[D3DRS_AMBIENT] = 0x00202020;
    s.worlds[0] = s.view = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    // Direct3D matrices multiply row vectors, so the depth offset 0.5 stands in the last row. The
    // vertex program holds the same transform by columns, with both halves in c2.
    s.projection = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1}}};
    s.material.Diffuse = {0.9f, 0.6f, 0.3f, 1};
    s.material.Ambient = {1, 1, 1, 1};
    s.material.Specular = {1, 1, 1, 1};
    s.material.Power = 16;
    D3DLIGHT9 directional{}, point{};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    // A Direct3D light direction is the way the light travels, so the vector toward the light is
    // negated.
    directional.Direction = {-kToward[0], -kToward[1], -kToward[2]};
    directional.Diffuse = directional.Specular = {1, 1, 1, 1};
    point.Type = D3DLIGHT_POINT;
    point.Position = {kPointAt[0], kPointAt[1], kPointAt[2]};
    point.Diffuse = point.Specular = {0.5f, 0.5f, 1, 1};
    // The light is about 2.7 units from the centre of the sphere, so a range of 100 never cuts it
    // off; the vertex program has no range test. Its brightness factor is 1 / (0.5 + 0.2 d), about
    // 1.11 at distance 2.
    point.Range = 100;
    point.Attenuation0 = 0.5f;
    point.Attenuation1 = 0.2f;
    s.lights = {directional, point};
    s.enabledLights = 2;
    scene.run(bench, pipeline);
}

// Each lit instruction turns N . L, N . H and the power into a diffuse factor in y and a specular
// one in z. For the point light, the squared distance times its reciprocal root gives the
// distance: 4 x 0.5 = 2. Both point-light factors are scaled by the attenuation before they are
// added to the directional ones.
void TwoLightsVertexProgram(benchmark::State& bench) {
    Pipeline pipeline(DeviceTier::Hal, unsigned(bench.range(0)));
    TwoLightScene scene;
    // Camera space = object space here; c0-c3 the projection's columns, c4 the global
    // ambient, c5 toward the directional light, c6 its half vector with a distant viewer,
    // c7 the point light's position, c8 its attenuation, c9 diffuse and c10 specular
    // material times light colour (directional), c11 and c12 the same for the point light,
    // c13 the material power.
    auto vs = build("vs_2_0\ndcl_position v0\ndcl_normal v1\ndef c20, 0, 1, 0, 0\n"
                    "m4x4 oPos, v0, c0\n"
                    "dp3 r0.x, v1, c5\n"                // N . L
                    "dp3 r0.y, v1, c6\n"                // N . H
                    "mov r0.w, c13.x\n"
                    "lit r1, r0\n"
                    "mul r2.xyz, r1.y, c9\n"
                    "mul r3.xyz, r1.z, c10\n"
                    "add r4.xyz, c7, -v0\n"             // toward the point light
                    "dp3 r4.w, r4, r4\n"
                    "rsq r5.w, r4.w\n"
                    "mul r4.xyz, r4, r5.w\n"
                    "mul r5.x, r4.w, r5.w\n"            // distance
                    "mad r5.y, c8.y, r5.x, c8.x\n"
                    "rcp r5.y, r5.y\n"
                    "add r6.xyz, r4, -c20.xxy\n"        // half vector: L + (0, 0, -1)
                    "nrm r7.xyz, r6\n"
                    "dp3 r0.x, v1, r4\n"
                    "dp3 r0.y, v1, r7\n"
                    "lit r1, r0\n"
                    "mul r1.yz, r1, r5.y\n"
                    "mad r2.xyz, r1.y, c11, r2\n"
                    "mad r3.xyz, r1.z, c12, r3\n"
                    "add_sat oD0.xyz, r2, c4\n"
                    "mov oD0.w, c20.y\n"
                    "mov_sat oD1.xyz, r3\n"
                    "mov oD1.w, c20.y\n",
                    shader::Stage::Vertex);
    if (!vs) {
        bench.SkipWithError("shader build failed");
        return;
    }
    DeviceState& s = *scene.state;
    s.vertexShader = vs.get();
    // The rows are c0 to c13 in register order, so inserting one shifts all that follow. Products
    // are worked out beforehand: c11 is the diffuse material (0.9, 0.6, 0.3) times the point
    // light's (0.5, 0.5, 1), giving (0.45, 0.3, 0.3).
    const float constants[][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1},
        {0.125f, 0.125f, 0.125f, 0},
        {kToward[0], kToward[1], kToward[2], 0},
        {0.3251f, 0.3251f, -0.8881f, 0},   // normalize(toward + (0, 0, -1))
        {kPointAt[0], kPointAt[1], kPointAt[2], 1},
        {0.5f, 0.2f, 0, 100},
        {0.9f, 0.6f, 0.3f, 1}, {1, 1, 1, 1},
        {0.45f, 0.3f, 0.3f, 1}, {0.5f, 0.5f, 1, 1},
        {16, 0, 0, 0},
    };
    std::memcpy(s.vsConstF, constants, sizeof constants);
    scene.run(bench, pipeline);
}

void threadArguments(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    // The hardware thread count may be reported as 0 when unknown, which is treated as 1. The
    // tests below avoid duplicates: 16 threads give runs of 1, 4 and 16, 4 threads give 1 and 4,
    // and a single thread gives one run.
    unsigned all = std::max(1u, std::thread::hardware_concurrency());
    if (all > 4) b->Arg(4);   // a middle point shows how the scaling bends
    if (all > 1) b->Arg(all);
    // Wall-clock time is needed because the CPU time of the benchmark's own thread would leave out
    // work done on other threads and inflate the rates.
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(FillRateFloat128)->Apply(threadArguments);
BENCHMARK(FillRateX8R8G8B8)->Apply(threadArguments);
BENCHMARK(BlurPass16Taps)->Apply(threadArguments);
BENCHMARK(SmallPassChain)->Apply(threadArguments);
BENCHMARK(LitMesh4kTriangles)->Apply(threadArguments);
BENCHMARK(TwoLightsFixedFunction)->Apply(threadArguments);
BENCHMARK(TwoLightsVertexProgram)->Apply(threadArguments);

}  // namespace
}  // namespace glow::d3d9

// This defines main, so it has to stand outside the namespaces. The registrations above have
// already run by then, during static initialisation.
BENCHMARK_MAIN();
