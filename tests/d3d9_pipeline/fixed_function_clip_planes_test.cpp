// User clip planes with the fixed-function vertex pipeline: the planes are given in world
// space, so they cut the same part of the world whatever the view and projection.
#include "pipeline_fixture.h"

namespace glow::d3d9::pipeline_test {
namespace {

class FixedFunctionClipPlanes : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

// Projection x2 on x; the view moves the world 0.25 along x. Screen x of world x is
// ((x + view shift) * 2 + 1) * 8 on the 16-wide target.
TEST_P(FixedFunctionClipPlanes, PlanesCutInWorldSpace) {
    struct Case {
        float viewShift;
        float plane[4];
        int firstLit, lastLit;   // the columns drawn; the quad alone covers 4-15 unshifted, 8-15 shifted
    };
    const Case cases[] = {
        {0, {1, 0, 0, -0.2f}, 12, 15},     // x >= 0.2 ends at screen 11.2 (9.6 if taken in clip space)
        {0, {-1, 0, 0, 0.2f}, 4, 11},      // x <= 0.2
        {0.25f, {1, 0, 0, 0.1f}, 11, 15},  // x >= -0.1: screen 10.4 (6.4 if taken in view space)
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 16, 4);
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        s->renderStates[D3DRS_CLIPPLANEENABLE] = 0x4;
        std::copy(c.plane, c.plane + 4, s->clipPlanes[2]);
        s->projection.m[0][0] = 2;
        s->view.m[3][0] = c.viewShift;
        struct Vertex {
            float x, y, z;
            DWORD color;
        };
        std::vector<Vertex> v = {{-0.3f, 1, 0.5f, 0xFFFFFFFF}, {2, 1, 0.5f, 0xFFFFFFFF}, {2, -1, 0.5f, 0xFFFFFFFF},
                                 {-0.3f, -1, 0.5f, 0xFFFFFFFF}};
        bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(target.readColor(x, 1), x >= c.firstLit && x <= c.lastLit ? 0xFFFFFFFFu : 0u) << "shift " << c.viewShift << " x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, FixedFunctionClipPlanes, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
