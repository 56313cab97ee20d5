// sRGB reads (D3DSAMP_SRGBTEXTURE) and writes (D3DRS_SRGBWRITEENABLE) on both tiers, with
// values worked out from the sRGB curve: linear c is stored as 1.055 c^(1/2.4) - 0.055
// (12.92 c at or below 0.0031308).
#include "pipeline_fixture.h"

namespace glow::d3d9::pipeline_test {
namespace {

using shader::Stage;

class Srgb : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

// Linear (0.5, 0.002, 0.2) is stored as sRGB 188, 7 and 124 of 255; alpha stays linear.
TEST_P(Srgb, WritesEncodeColourButNotAlpha) {
    auto ps = program("ps_2_0\ndef c0, 0.5, 0.002, 0.2, 0.25\nmov oC0, c0\n", Stage::Pixel);
    ASSERT_TRUE(ps);
    for (DWORD enabled : {FALSE, TRUE}) {
        Surface target(D3DFMT_A8R8G8B8, 4, 4);
        auto s = defaultState(target);
        s->pixelShader = ps.get();
        s->renderStates[D3DRS_SRGBWRITEENABLE] = enabled;
        auto quad = screenQuad(0, 0, 4, 4, 0);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        EXPECT_EQ(target.readColor(1, 2), enabled ? D3DCOLOR_ARGB(64, 188, 7, 124) : D3DCOLOR_ARGB(64, 128, 1, 51))
            << "enabled " << enabled;
    }
}

// Texels become linear before they are filtered: halfway between black and white is 0.5
// in linear light, where filtering the stored values first would give 0.214.
TEST_P(Srgb, ReadsDecodeEachTexelBeforeFiltering) {
    Texture texture(D3DFMT_A8R8G8B8, 2, 1);
    texture.level(0).write(0, 0, {188.0f / 255, 20.0f / 255, 0, 64.0f / 255});
    texture.level(0).write(1, 0, {1, 1, 1, 1});
    struct Case {
        DWORD filter;
        float u;
        Color expected;
    };
    const Case cases[] = {
        {D3DTEXF_POINT, 0.25f, {0.502886f, 0.006995f, 0, 64.0f / 255}},
        {D3DTEXF_LINEAR, 0.5f, {0.751443f, 0.503498f, 0.5f, (64.0f / 255 + 1) / 2}},
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        selectTexture(*s, texture.view);
        s->samplerStates[0][D3DSAMP_SRGBTEXTURE] = TRUE;
        s->samplerStates[0][D3DSAMP_MAGFILTER] = s->samplerStates[0][D3DSAMP_MINFILTER] = c.filter;
        s->samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_CLAMP;
        auto quad = screenQuad(0, 0, 2, 2, 0, c.u, 0.5f, c.u, 0.5f);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        EXPECT_TRUE(closeTo(target.read(1, 1), c.expected, 2e-6f)) << "filter " << c.filter;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, Srgb, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
