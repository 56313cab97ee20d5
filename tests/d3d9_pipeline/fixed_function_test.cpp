// Fixed-function texturing through draws: each colour operation of a texture stage, the
// argument modifiers, a second stage, and untransformed vertices through the matrices.
#include "pipeline_fixture.h"

#include <functional>

namespace glow::d3d9::pipeline_test {
namespace {

// Draws small quads and triangles through the fixed-function path and compares what lands in the
// target with values worked out by hand. Each test builds a surface and a state from defaultState,
// sets only the stage, matrix or shading states it is about, binds its vertices, draws, then reads
// pixels back. The draw has to return S_OK before any pixel is read. The pipeline is the only
// object the tests take from the fixture, and the suite runs once for each of two device tiers.
class FixedFunction : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 2};
};

// The expected formulas are left unclamped, but a stage result is held to 0..1 even on a float
// target. ADDSIGNED on green gives 0.25 + 0.125 - 0.5 = -0.125, which has to read as 0.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

TEST_P(FixedFunction, StageColorOperations) {
    // The channels all differ, so a formula that picks the wrong channel or swaps its arguments
    // shows up. Unpacked, the diffuse is about (0.251, 0.125, 0.063, 0.502) and the factor about
    // (0.753, 0.502, 0, 0.251).
    const Color T = {0.5f, 0.25f, 1.0f, 0.75f};   // texture
    const DWORD diffuse = 0x80402010;
    const DWORD factor = 0x40C08000;
    Color D, F;
    unpackColor(diffuse, D.data());
    unpackColor(factor, F.data());
    // Arguments: 1 = texture, 2 = diffuse, 0 = texture factor.
    using Op = std::function<float(int)>;
    struct Case {
        DWORD op;
        Op expected;
    };
    const Case cases[] = {
        {D3DTOP_SELECTARG1, [&](int c) { return T[c]; }},
        {D3DTOP_SELECTARG2, [&](int c) { return D[c]; }},
        {D3DTOP_MODULATE, [&](int c) { return T[c] * D[c]; }},
        {D3DTOP_MODULATE2X, [&](int c) { return 2 * T[c] * D[c]; }},
        {D3DTOP_MODULATE4X, [&](int c) { return 4 * T[c] * D[c]; }},
        {D3DTOP_ADD, [&](int c) { return T[c] + D[c]; }},
        {D3DTOP_ADDSIGNED, [&](int c) { return T[c] + D[c] - 0.5f; }},
        {D3DTOP_ADDSIGNED2X, [&](int c) { return 2 * (T[c] + D[c] - 0.5f); }},
        {D3DTOP_SUBTRACT, [&](int c) { return T[c] - D[c]; }},
        {D3DTOP_ADDSMOOTH, [&](int c) { return T[c] + D[c] - T[c] * D[c]; }},
        {D3DTOP_BLENDDIFFUSEALPHA, [&](int c) { return T[c] * D[3] + D[c] * (1 - D[3]); }},
        {D3DTOP_BLENDTEXTUREALPHA, [&](int c) { return T[c] * T[3] + D[c] * (1 - T[3]); }},
        {D3DTOP_BLENDCURRENTALPHA, [&](int c) { return T[c] * D[3] + D[c] * (1 - D[3]); }},   // current = diffuse
        {D3DTOP_BLENDTEXTUREALPHAPM, [&](int c) { return T[c] + D[c] * (1 - T[3]); }},
        {D3DTOP_MODULATEALPHA_ADDCOLOR, [&](int c) { return T[c] + T[3] * D[c]; }},
        {D3DTOP_MODULATECOLOR_ADDALPHA, [&](int c) { return T[c] * D[c] + T[3]; }},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR, [&](int c) { return (1 - T[3]) * D[c] + T[c]; }},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA, [&](int c) { return (1 - T[c]) * D[c] + T[3]; }},
        {D3DTOP_MULTIPLYADD, [&](int c) { return F[c] + T[c] * D[c]; }},
        {D3DTOP_LERP, [&](int c) { return F[c] * T[c] + (1 - F[c]) * D[c]; }},
        {D3DTOP_DOTPRODUCT3, [&](int) {
             // The channel index is ignored because every channel receives the same sum over red,
             // green and blue.
             float dot = 0;
             for (int k = 0; k < 3; ++k) dot += (T[k] - 0.5f) * (D[k] - 0.5f);
             // The 4 comes from expanding both arguments to -1..1, as (2a - 1)(2b - 1) = 4(a -
             // 0.5)(b - 0.5). With these inputs the result is about -0.5, so the clamped
             // expectation is 0 in all channels.
             return 4 * dot;
         }},
    };
    for (const Case& c : cases) {
        // Float texture and target keep 8-bit rounding out of the comparison, which is what lets
        // the tolerance be 1e-5. Both are made anew for each operation, so no case can pass on
        // pixels left by the one before.
        Texture texture(D3DFMT_A32B32G32R32F, 1, 1);
        texture.level(0).fill(T);
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        DWORD* st = s->stageStates[0];
        st[D3DTSS_COLOROP] = c.op;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
        st[D3DTSS_COLORARG0] = D3DTA_TFACTOR;
        // Alpha simply passes the diffuse through, so it stays D[3] whatever the colour operation
        // does, except for the dot product.
        st[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        st[D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
        s->textures[0] = &texture.view;
        s->renderStates[D3DRS_TEXTUREFACTOR] = factor;
        auto quad = screenQuad(0, 0, 2, 2, diffuse);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK) << "op " << c.op;
        Color expected = {clamp01(c.expected(0)), clamp01(c.expected(1)), clamp01(c.expected(2)), D[3]};
        if (c.op == D3DTOP_DOTPRODUCT3) expected[3] = expected[0];   // the dot product fills alpha too
        EXPECT_TRUE(closeTo(target.read(0, 0), expected, 1e-5f)) << "op " << c.op;
    }
}

TEST_P(FixedFunction, ArgumentModifiersAndTheSecondStage) {
    Texture texture(D3DFMT_A32B32G32R32F, 1, 1);
    texture.level(0).fill({0.25f, 0.5f, 0.75f, 0.2f});
    Surface target(D3DFMT_A32B32G32R32F, 2, 2);
    auto s = defaultState(target);
    DWORD* st0 = s->stageStates[0];
    st0[D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    st0[D3DTSS_COLORARG1] = D3DTA_TEXTURE | D3DTA_COMPLEMENT;   // (0.75, 0.5, 0.25)
    st0[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    st0[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    DWORD* st1 = s->stageStates[1];
    st1[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    st1[D3DTSS_COLORARG1] = D3DTA_CURRENT;
    st1[D3DTSS_COLORARG2] = D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE;   // factor alpha 0.5 everywhere
    st1[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    st1[D3DTSS_ALPHAARG1] = D3DTA_CURRENT;
    s->textures[0] = &texture.view;
    // The factor's colour is black on purpose: if alpha replication were ignored, the result would
    // be black too.
    s->renderStates[D3DRS_TEXTUREFACTOR] = D3DCOLOR_ARGB(128, 0, 0, 0);
    auto quad = screenQuad(0, 0, 2, 2, 0xFFFFFFFF);
    bindVertices(*s, quad, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    // 128 / 255 is 0.50196, and using a plain 0.5 would miss the red value by about 0.0015, far
    // beyond the tolerance.
    float half = 128.0f / 255.0f;
    EXPECT_TRUE(closeTo(target.read(1, 1), {0.75f * half, 0.5f * half, 0.25f * half, 0.2f}, 1e-5f));
}

// Untransformed positions go through world x view x projection.
TEST_P(FixedFunction, UntransformedVerticesUseTheMatrices) {
    // The field order and the 16-byte size have to match D3DFVF_XYZ | D3DFVF_DIFFUSE, the layout
    // named when the vertices are bound.
    struct Vertex {
        float x, y, z;
        DWORD color;
    };
    Surface target(D3DFMT_A8R8G8B8, 8, 8);
    auto s = defaultState(target);
    selectDiffuse(*s);
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // World scales by 0.5, view moves right by 0.5: the quad lands on the right half,
    // between clip x 0 and 1, and clip y -0.5..0.5.
    s->worlds[0].m[0][0] = s->worlds[0].m[1][1] = 0.5f;
    // Vectors are rows, so a translation sits in the fourth row. The order matters: with the view
    // applied before the world, x would span -0.25..0.75 and cover columns 3-6 instead of 4-7.
    s->view.m[3][0] = 0.5f;
    std::vector<Vertex> v = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000},
                             {-1, -1, 0.5f, 0xFFFF0000}};
    bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Clip x 0..1 maps to screen 4..8 and clip y 0.5..-0.5 to 2..6. Pixel centres are at
            // whole coordinates, so the left and top edges pass through centres that are drawn,
            // while those on row 6 are not.
            bool inside = x >= 4 && y >= 2 && y < 6;
            EXPECT_EQ(target.readColor(x, y), inside ? 0xFFFF0000u : 0u) << x << ", " << y;
        }
}

// The three corners have different colours, and the first one has to fill the whole triangle.
TEST_P(FixedFunction, FlatShadingTakesTheFirstVertexColour) {
    Surface target(D3DFMT_A8R8G8B8, 8, 8);
    auto s = defaultState(target);
    selectDiffuse(*s);
    s->renderStates[D3DRS_SHADEMODE] = D3DSHADE_FLAT;
    std::vector<ScreenVertex> v = {{0, 0, 0, 1, 0xFF102030, 0, 0}, {8, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {0, 8, 0, 1, 0xFF000000, 0, 0}};
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, 1), S_OK);
    EXPECT_EQ(target.readColor(0, 0), 0xFF102030u);
    // This pixel is nearest the white corner and the next one nearest the black corner, so
    // interpolation would change both. The pixel at (0, 0) lies on the first vertex and would
    // match even with smooth shading.
    EXPECT_EQ(target.readColor(5, 1), 0xFF102030u);
    EXPECT_EQ(target.readColor(1, 5), 0xFF102030u);
}

// The lambda names every tier other than Hal "Ref", so a third tier needs its own name: test names
// within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Tiers, FixedFunction, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
