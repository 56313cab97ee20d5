// Fog after pixel processing on both tiers, with factors worked out from the documented
// formulas: the quad is white, the fog colour blue, so red reads the fog factor f
// (C' = f C + (1 - f) fog colour).
#include "pipeline_fixture.h"

namespace glow::d3d9::pipeline_test {
namespace {

using shader::Stage;

class Fog : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

void fogBlue(DeviceState& s, DWORD tableMode, float start, float end, float density) {
    DWORD* rs = s.renderStates;
    rs[D3DRS_FOGENABLE] = TRUE;
    rs[D3DRS_FOGCOLOR] = 0x000000FF;
    rs[D3DRS_FOGTABLEMODE] = tableMode;
    rs[D3DRS_FOGSTART] = floatBits(start);
    rs[D3DRS_FOGEND] = floatBits(end);
    rs[D3DRS_FOGDENSITY] = floatBits(density);
}

// Pre-transformed vertices: table fog takes the depth z.
TEST_P(Fog, TableFogFromDepth) {
    struct Case {
        DWORD mode;
        float z, start, end, density;
        float factor;
    };
    const Case cases[] = {
        {D3DFOG_LINEAR, 0.5f, 0.2f, 0.8f, 1, 0.5f},       // (0.8 - 0.5) / 0.6
        {D3DFOG_LINEAR, 0.1f, 0.2f, 0.8f, 1, 1},          // before the start
        {D3DFOG_LINEAR, 0.9f, 0.2f, 0.8f, 1, 0},          // past the end
        {D3DFOG_EXP, 0.5f, 0, 1, 2, 0.367879441f},        // e^-(2 * 0.5)
        {D3DFOG_EXP2, 0.5f, 0, 1, 2, 0.367879441f},       // e^-((2 * 0.5)^2)
        {D3DFOG_EXP2, 0.25f, 0, 1, 2, 0.778800783f},      // e^-(0.5^2)
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A32B32G32R32F, 4, 4);
        auto s = defaultState(target);
        selectDiffuse(*s);
        fogBlue(*s, c.mode, c.start, c.end, c.density);
        auto quad = screenQuad(0, 0, 4, 4, 0xFFFFFFFF, 0, 0, 1, 1, c.z);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        EXPECT_TRUE(closeTo(target.read(2, 1), {c.factor, c.factor, 1, 1}, 1e-6f)) << "mode " << c.mode << " z " << c.z;
    }
}

// With a perspective projection (_34 = 1) table fog takes the distance from the eye, here
// 4, though the depth is 0.5 everywhere.
TEST_P(Fog, TableFogFromEyeDistance) {
    Surface target(D3DFMT_A32B32G32R32F, 4, 4);
    auto s = defaultState(target);
    selectDiffuse(*s);
    fogBlue(*s, D3DFOG_LINEAR, 2, 6, 1);
    D3DMATRIX projection{};
    projection.m[0][0] = projection.m[1][1] = 1;
    projection.m[2][2] = 0.5f;
    projection.m[2][3] = 1;
    s->projection = projection;
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    struct Vertex {
        float x, y, z;
        DWORD color;
    };
    std::vector<Vertex> v = {{-8, 8, 4, 0xFFFFFFFF}, {8, 8, 4, 0xFFFFFFFF}, {8, -8, 4, 0xFFFFFFFF}, {-8, -8, 4, 0xFFFFFFFF}};
    bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    EXPECT_TRUE(closeTo(target.read(2, 1), {0.5f, 0.5f, 1, 1}, 1e-6f));   // (6 - 4) / (6 - 2)
}

// The vertex program's fog output, interpolated, fogs after a 2.0 pixel program; a 3.0
// program does its own fog.
TEST_P(Fog, VertexFogAfterPixelProgramsBefore3) {
    auto vs = program("vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmov oPos, v0\nmov oFog, v1.x\n", Stage::Vertex);
    auto ps2 = program("ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n", Stage::Pixel);
    auto ps3 = program("ps_3_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n", Stage::Pixel);
    ASSERT_TRUE(vs && ps2 && ps3);
    struct Vertex {
        float x, y, z, w, u, v;
    };
    // Fog 0 on the left edge, 1 on the right: pixel column x of 4 (centre x) reads x / 4.
    std::vector<Vertex> quad = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {1, -1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 0}};
    for (const shader::Program* ps : {ps2.get(), ps3.get()}) {
        Surface target(D3DFMT_A32B32G32R32F, 4, 4);
        auto s = defaultState(target);
        s->vertexShader = vs.get();
        s->pixelShader = ps;
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        fogBlue(*s, D3DFOG_NONE, 0, 1, 1);
        bindVertices(*s, quad, 0);
        s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}};
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        const bool fogged = ps == ps2.get();
        for (int x = 0; x < 4; ++x) {
            const float f = fogged ? float(x) / 4 : 1.0f;
            EXPECT_TRUE(closeTo(target.read(x, 1), {f, f, 1, 1}, 1e-6f)) << (fogged ? "ps_2_0" : "ps_3_0") << " x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, Fog, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
