// Scenes are drawn one after another: what a draw reads was drawn first, even when the
// scene before it is still being drawn while the draw is collected.
#include "pipeline_fixture.h"

namespace glow::d3d9::pipeline_test {
namespace {

using shader::Stage;

class PassOrder : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

struct ClipVertex4 {
    float x, y, z, w;
};

// The first pass paints a texture red; the second pass's vertex program reads it (a vertex
// texture read happens while the draw is collected, not when its pixels are drawn).
TEST_P(PassOrder, AVertexProgramReadsWhatTheLastPassDrew) {
    Texture source(D3DFMT_A32B32G32R32F, 4, 4);
    auto first = defaultState(source.level(0));
    selectDiffuse(*first);
    std::vector<ScreenVertex> quad = screenQuad(0, 0, 4, 4, 0xFFFF0000);
    bindVertices(*first, quad, kScreenFvf);
    DrawRequest request;
    request.type = D3DPT_TRIANGLEFAN;
    request.primitiveCount = 2;
    ASSERT_EQ(pipeline.draw(*first, request), S_OK);

    auto vs = program("vs_3_0\ndcl_position v0\ndcl_2d s0\ndcl_position o0\ndcl_texcoord0 o1\n"
                      "def c0, 0.5, 0.5, 0, 0\nmov o0, v0\ntexldl r0, c0, s0\nmov o1, r0\n",
                      Stage::Vertex);
    auto ps = program("ps_3_0\ndcl_texcoord0 v0\nmov oC0, v0\n", Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    Surface target(D3DFMT_A8R8G8B8, 4, 1);
    auto second = defaultState(target);
    second->vertexShader = vs.get();
    second->pixelShader = ps.get();
    second->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    second->textures[16] = &source.view;   // vertex sampler 0
    std::vector<ClipVertex4> clip = {{-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}, {1, -1, 0.5f, 1}, {-1, -1, 0.5f, 1}};
    bindVertices(*second, clip, 0);
    second->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}};
    ASSERT_EQ(drawPrimitives(pipeline, *second, D3DPT_TRIANGLEFAN, 2), S_OK);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(target.readColor(x, 0), 0xFFFF0000u) << "x " << x;
}

INSTANTIATE_TEST_SUITE_P(Tiers, PassOrder, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
