// Which pixels wireframe and point fill, points of every size and point sprites light, on
// both tiers: pixel centres at integer coordinates, the top-left rule for the quads that
// points and lines become.
#include "pipeline_fixture.h"

#include "log/failure_recorder.h"

#include <set>
#include <utility>

namespace glow::d3d9::pipeline_test {
namespace {

using shader::Stage;
using Pixels = std::set<std::pair<int, int>>;

class FillModes : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

// Every pixel written once is in `expected`, and no other pixel is written.
void expectWrittenOnce(const Surface& target, const Pixels& expected, const std::string& what) {
    for (int y = 0; y < int(target.image.height); ++y)
        for (int x = 0; x < int(target.image.width); ++x)
            EXPECT_EQ(writeCount(target, x, y), expected.count({x, y}) ? 1u : 0u) << what << " at " << x << ", " << y;
}

Pixels rectangle(int x0, int y0, int x1, int y1) {
    Pixels p;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
}

// The triangle (2, 2), (10, 2), (2, 10), clockwise on screen, outlined: the top edge lights
// columns 2-9 of row 2, the diagonal runs from (10, 2) down to (3, 9), the left edge rows
// 10 to 3 of column 2; each edge leaves its end pixel to the next edge.
TEST_P(FillModes, WireframeTriangleLightsEachEdgeFromItsFirstCorner) {
    Pixels outline;
    for (int i = 0; i < 8; ++i) {
        outline.insert({2 + i, 2});
        outline.insert({10 - i, 2 + i});
        outline.insert({2, 10 - i});
    }
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    for (Case c : {Case{D3DCULL_CCW, true, true}, Case{D3DCULL_CCW, false, false}, Case{D3DCULL_CW, true, false},
                   Case{D3DCULL_NONE, false, true}}) {
        Surface target(D3DFMT_A8R8G8B8, 16, 16);
        auto s = defaultState(target);
        countWrites(*s);
        s->renderStates[D3DRS_FILLMODE] = D3DFILL_WIREFRAME;
        s->renderStates[D3DRS_CULLMODE] = c.cull;
        std::vector<ScreenVertex> v = {{2, 2, 0, 1, 0x00010000, 0, 0}, {10, 2, 0, 1, 0x00010000, 0, 0},
                                       {2, 10, 0, 1, 0x00010000, 0, 0}};
        if (!c.clockwise) std::swap(v[1], v[2]);
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, 1), S_OK);
        expectWrittenOnce(target, c.drawn ? outline : Pixels{},
                          "cull " + std::to_string(c.cull) + (c.clockwise ? " clockwise" : " counter-clockwise"));
    }
}

// Lines light their start pixel and leave their end pixel whichever way they run.
TEST_P(FillModes, LinesLightTheStartPixelInEveryDirection) {
    struct Case {
        float x0, y0, x1, y1;
        Pixels lit;
    };
    const Case cases[] = {
        {1, 3, 5, 3, rectangle(1, 3, 4, 3)},   // right
        {5, 3, 1, 3, rectangle(2, 3, 5, 3)},   // left
        {3, 1, 3, 5, rectangle(3, 1, 3, 4)},   // down
        {3, 5, 3, 1, rectangle(3, 2, 3, 5)},   // up
        {6, 1, 2, 5, Pixels{{6, 1}, {5, 2}, {4, 3}, {3, 4}}},
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 8, 8);
        auto s = defaultState(target);
        countWrites(*s);
        s->renderStates[D3DRS_LASTPIXEL] = FALSE;
        std::vector<ScreenVertex> v = {{c.x0, c.y0, 0, 1, 0x00010000, 0, 0}, {c.x1, c.y1, 0, 1, 0x00010000, 0, 0}};
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_LINELIST, 1), S_OK);
        expectWrittenOnce(target, c.lit, "line from " + std::to_string(c.x0) + ", " + std::to_string(c.y0));
    }
}

// Point fill draws the corners of the triangles that survive culling.
TEST_P(FillModes, PointFillLightsTheCornersOfUnculledTriangles) {
    for (bool clockwise : {true, false}) {
        Surface target(D3DFMT_A8R8G8B8, 16, 16);
        auto s = defaultState(target);
        countWrites(*s);
        s->renderStates[D3DRS_FILLMODE] = D3DFILL_POINT;
        std::vector<ScreenVertex> v = {{2, 2, 0, 1, 0x00010000, 0, 0}, {10, 2, 0, 1, 0x00010000, 0, 0},
                                       {2, 10, 0, 1, 0x00010000, 0, 0}};
        if (!clockwise) std::swap(v[1], v[2]);
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, 1), S_OK);
        expectWrittenOnce(target, clockwise ? Pixels{{2, 2}, {10, 2}, {2, 10}} : Pixels{},
                          clockwise ? "clockwise" : "counter-clockwise");
    }
}

// A point is a square of its size around its position, held within POINTSIZE_MIN and MAX.
TEST_P(FillModes, PointSizeWithinItsLimits) {
    struct Case {
        float x, y, size, minSize, maxSize;
        Pixels lit;
    };
    const Case cases[] = {
        {8, 8, 1, 1, 64, {{8, 8}}},
        {5.5f, 5.5f, 1, 1, 64, {{5, 5}}},           // corners on pixel centres: top-left owns
        {5, 5, 2, 1, 64, rectangle(4, 4, 5, 5)},
        {8, 8, 4, 1, 64, rectangle(6, 6, 9, 9)},
        {8, 8, 4, 1, 2, rectangle(7, 7, 8, 8)},     // the maximum wins
        {8, 8, 0.5f, 3, 64, rectangle(7, 7, 9, 9)},  // so does the minimum: 3 wide from 6.5
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 16, 16);
        auto s = defaultState(target);
        countWrites(*s);
        s->renderStates[D3DRS_POINTSIZE] = floatBits(c.size);
        s->renderStates[D3DRS_POINTSIZE_MIN] = floatBits(c.minSize);
        s->renderStates[D3DRS_POINTSIZE_MAX] = floatBits(c.maxSize);
        std::vector<ScreenVertex> v = {{c.x, c.y, 0, 1, 0x00010000, 0, 0}};
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_POINTLIST, 1), S_OK);
        expectWrittenOnce(target, c.lit, "size " + std::to_string(c.size) + " min " + std::to_string(c.minSize) +
                                             " max " + std::to_string(c.maxSize));
    }
}

// A vertex program's point size output wins over D3DRS_POINTSIZE.
TEST_P(FillModes, VertexProgramPointSize) {
    auto vs = program("vs_2_0\ndcl_position v0\ndef c0, 4, 0, 0, 0\nmov oPos, v0\nmov oPts, c0.x\n", Stage::Vertex);
    auto ps = program("ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n", Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    Surface target(D3DFMT_A8R8G8B8, 16, 16);
    auto s = defaultState(target);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_POINTSIZE] = floatBits(10);
    struct Position {
        float x, y, z, w;
    };
    std::vector<Position> v = {{0, 0, 0.5f, 1}};   // the centre of the 16 x 16 viewport
    bindVertices(*s, v, 0);
    s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}};
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_POINTLIST, 1), S_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(target.readColor(x, y), x >= 6 && x <= 9 && y >= 6 && y <= 9 ? 0xFFFFFFFFu : 0u) << x << ", " << y;
}

// Fixed-function vertices can carry their own size (D3DFVF_PSIZE), which a device without
// D3DFVFCAPS_PSIZE refuses.
TEST_P(FillModes, FixedFunctionVerticesCarryTheirPointSize) {
    struct SizedVertex {
        float x, y, z, rhw, size;
        DWORD color;
    };
    std::vector<SizedVertex> v = {{4, 4, 0, 1, 2, 0x00010000}, {11, 11, 0, 1, 4, 0x00010000}};
    Pixels lit = rectangle(3, 3, 4, 4);
    lit.merge(rectangle(9, 9, 12, 12));
    D3DCAPS9 noSizes{};
    noSizes.MaxPointSize = 64;
    noSizes.MaxTextureBlendStages = 8;
    noSizes.TextureOpCaps = ~0u;
    for (bool offered : {true, false}) {
        Surface target(D3DFMT_A8R8G8B8, 16, 16);
        auto s = defaultState(target);
        countWrites(*s);
        s->renderStates[D3DRS_POINTSIZE] = floatBits(7);   // the vertices' sizes win
        if (!offered) s->deviceCaps = &noSizes;
        bindVertices(*s, v, D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
        glow::FailureRecorder failures;
        const HRESULT hr = drawPrimitives(pipeline, *s, D3DPT_POINTLIST, 2);
        if (!offered) {
            EXPECT_EQ(hr, D3DERR_INVALIDCALL);
            EXPECT_TRUE(failures.logged(glow::Area::D3d9Pipeline, glow::Reason::Unsupported, "D3DFVF_PSIZE"));
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        expectWrittenOnce(target, lit, "sized vertices");
    }
}

// Fixed-function point scaling: viewport height 16 times the size over
// sqrt(a + b d + c d^2), d the distance from the eye (here the vertex's z).
TEST_P(FillModes, PointScaleByDistanceFromTheEye) {
    struct Case {
        float z, size, a, b, c;
        int width;   // of the lit square around (8, 8)
    };
    const Case cases[] = {
        {0.5f, 0.25f, 0, 0, 1, 8},    // 16 * 0.25 / 0.5
        {0.5f, 0.5f, 4, 0, 0, 4},     // 16 * 0.5 / 2
        {0.5f, 0.375f, 0, 2, 0, 6},   // 16 * 0.375 / 1
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 16, 16);
        auto s = defaultState(target);
        countWrites(*s);
        DWORD* rs = s->renderStates;
        rs[D3DRS_POINTSCALEENABLE] = TRUE;
        rs[D3DRS_POINTSIZE] = floatBits(c.size);
        rs[D3DRS_POINTSCALE_A] = floatBits(c.a);
        rs[D3DRS_POINTSCALE_B] = floatBits(c.b);
        rs[D3DRS_POINTSCALE_C] = floatBits(c.c);
        struct Vertex {
            float x, y, z;
            DWORD color;
        };
        std::vector<Vertex> v = {{0, 0, c.z, 0x00010000}};
        bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_POINTLIST, 1), S_OK);
        const int h = c.width / 2;
        expectWrittenOnce(target, rectangle(8 - h, 8 - h, 7 + h, 7 + h), "width " + std::to_string(c.width));
    }
}

// A sprite maps its texture from (0, 0) at the top-left corner to (1, 1) at the bottom-right;
// without sprites the vertex's coordinates hold over the whole point.
TEST_P(FillModes, PointSpriteTextureCoordinates) {
    Texture texture(D3DFMT_A8R8G8B8, 8, 8);
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i) texture.level(0).write(i, j, {float(i * 16) / 255, float(j * 16) / 255, 0, 1});
    for (bool sprite : {true, false}) {
        Surface target(D3DFMT_A8R8G8B8, 16, 16);
        auto s = defaultState(target);
        selectTexture(*s, texture.view);
        s->renderStates[D3DRS_POINTSPRITEENABLE] = sprite;
        s->renderStates[D3DRS_POINTSIZE] = floatBits(8);
        // Corners at 4.5 and 12.5: pixel centres 5-12 fall on texel centres.
        std::vector<ScreenVertex> v = {{8.5f, 8.5f, 0, 1, 0xFFFFFFFF, 0.3f, 0.7f}};
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_POINTLIST, 1), S_OK);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 5 && x <= 12 && y >= 5 && y <= 12;
                // Without sprites every pixel reads texel (2, 5), the one under (0.3, 0.7).
                const uint32_t i = sprite ? uint32_t(x - 5) : 2, j = sprite ? uint32_t(y - 5) : 5;
                const uint32_t expected = inside ? 0xFF000000u | (i * 16) << 16 | (j * 16) << 8 : 0;
                EXPECT_EQ(target.readColor(x, y), expected) << (sprite ? "sprite " : "plain ") << x << ", " << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, FillModes, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
