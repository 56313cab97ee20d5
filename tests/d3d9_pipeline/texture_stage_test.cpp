// Texture stages through draws: per-stage constants, the temporary register, bump mapping of the next stage's coordinates, and the operations a
// device's caps leave out.
#include "pipeline_fixture.h"

#include "log/failure_recorder.h"

namespace glow::d3d9::pipeline_test {
namespace {

// Draws 2 x 2 quads through the fixed-function texture stages and compares one pixel with values
// worked out by hand, on both device tiers. The draws that should succeed fill in the stage arrays
// of a DeviceState and go through drawQuad, which builds the vertices, binds them and draws. The
// refusal test draws for itself, since it expects an error where drawQuad asserts success. The
// state points at the textures and caps made in the test, so these have to outlive the draw. Float
// targets keep the results unrounded, which allows the tight tolerances.
class TextureStages : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 2};
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// All four corners get the same (u, v), so the texture read is the same at every pixel. A failing
// ASSERT returns from this helper alone: the calling test goes on to its own checks.
void drawQuad(Pipeline& pipeline, DeviceState& s, DWORD diffuse, float u = 0, float v = 0) {
    auto quad = screenQuad(0, 0, 2, 2, diffuse, u, v, u, v);
    bindVertices(s, quad, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, s, D3DPT_TRIANGLEFAN, 2), S_OK);
}

// Stage 0 keeps the texture in the temporary register and stage 1 the diffuse colour in
// current; stage 2 multiplies the two and adds its own constant, stage 0's constant being
// another.
TEST_P(TextureStages, TemporaryRegisterAndStageConstants) {
    const Color T = {0.5f, 0.25f, 1.0f, 0.75f};
    Texture texture(D3DFMT_A32B32G32R32F, 1, 1);
    texture.level(0).fill(T);
    Surface target(D3DFMT_A32B32G32R32F, 2, 2);
    auto s = defaultState(target);
    // Colour and alpha get the same operation and arguments, so one call settles all four
    // channels. arg0 matters to three-argument operations such as MULTIPLYADD; SELECTARG1 ignores
    // it.
    auto stage = [&](unsigned n, DWORD op, DWORD arg1, DWORD arg2, DWORD arg0 = D3DTA_CURRENT) {
        DWORD* st = s->stageStates[n];
        st[D3DTSS_COLOROP] = st[D3DTSS_ALPHAOP] = op;
        st[D3DTSS_COLORARG1] = st[D3DTSS_ALPHAARG1] = arg1;
        st[D3DTSS_COLORARG2] = st[D3DTSS_ALPHAARG2] = arg2;
        st[D3DTSS_COLORARG0] = st[D3DTSS_ALPHAARG0] = arg0;
    };
    stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    // Without this, stage 1 would overwrite the texture colour in current and stage 2 would have
    // nothing left to multiply by.
    s->stageStates[0][D3DTSS_RESULTARG] = D3DTA_TEMP;
    s->stageStates[0][D3DTSS_CONSTANT] = 0xFFFFFFFF;   // unread: stage 2 reads its own
    stage(1, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    stage(2, D3DTOP_MULTIPLYADD, D3DTA_CURRENT, D3DTA_TEMP, D3DTA_CONSTANT);   // constant + current temp
    // Only blue gets an addend, 64/255; the other channels show the bare product. Were stage 0's
    // white constant read instead, all four channels would saturate to 1.
    s->stageStates[2][D3DTSS_CONSTANT] = D3DCOLOR_ARGB(0, 0, 0, 64);
    s->textures[0] = &texture.view;
    const DWORD diffuse = 0x80402010;
    Color D;
    unpackColor(diffuse, D.data());
    drawQuad(pipeline, *s, diffuse);
    // With D = (64, 32, 16, 128) / 255, red is 0.251 * 0.5 = 0.125 and blue is 0.063 * 1 + 0.251 =
    // 0.314.
    const float k = 64.0f / 255;
    EXPECT_TRUE(closeTo(target.read(1, 1), {D[0] * T[0], D[1] * T[1], clamp01(D[2] * T[2] + k), D[3] * T[3]}, 1e-5f));
}

// Stage 0's bump map (du, dv) = (1, -1) moves stage 1's coordinates by its matrix:
// u + 0.25 du + 0.5 dv, v + 0.125 du - 0.25 dv = (0.5625 - 0.25, 0.0625 + 0.375), texel
// (2, 3) of the 8 x 8 map instead of (4, 0). With luminance L = 128/255 the texel is scaled
// by saturate(2 L - 0.25).
TEST_P(TextureStages, BumpMappingMovesTheNextStagesRead) {
    Texture environment(D3DFMT_A32B32G32R32F, 8, 8);
    // Each texel stores its own position in eighths, so the colour drawn tells which texel was
    // read: (0.25, 0.375) is texel (2, 3).
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i) environment.level(0).write(i, j, {float(i) / 8, float(j) / 8, 0.5f, 1});
    Texture bump(D3DFMT_V8U8, 1, 1), bumpWithLuminance(D3DFMT_X8L8V8U8, 1, 1);
    bump.level(0).write(0, 0, {1, -1, 0, 0});
    bumpWithLuminance.level(0).write(0, 0, {1, -1, 128.0f / 255, 0});
    struct Case {
        DWORD op;
        const Texture* bumpMap;
        float scale;
        Color expected;
    };
    // 2 * 0.502 - 0.25 = 0.754, already inside 0 to 1, so the saturate leaves it alone.
    const float l = 2 * 128.0f / 255 - 0.25f;
    const Case cases[] = {
        {D3DTOP_BUMPENVMAP, &bump, 1, {0.25f, 0.375f, 0.5f, 1}},
        {D3DTOP_BUMPENVMAPLUMINANCE, &bumpWithLuminance, l, {0.25f * l, 0.375f * l, 0.5f * l, 1}},
        {D3DTOP_SELECTARG2, &bump, 1, {0.5f, 0, 0.5f, 1}},   // no bump mapping: texel (4, 0)
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        DWORD* st0 = s->stageStates[0];
        st0[D3DTSS_COLOROP] = c.op;
        st0[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st0[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
        st0[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG2;
        st0[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
        // Stage states are DWORDs, so float values go in as their bits. The first matrix index
        // picks du or dv and the second picks u or v: BUMPENVMAT10 is what dv adds to u.
        st0[D3DTSS_BUMPENVMAT00] = floatBits(0.25f);
        st0[D3DTSS_BUMPENVMAT01] = floatBits(0.125f);
        st0[D3DTSS_BUMPENVMAT10] = floatBits(0.5f);
        st0[D3DTSS_BUMPENVMAT11] = floatBits(-0.25f);
        st0[D3DTSS_BUMPENVLSCALE] = floatBits(2);
        st0[D3DTSS_BUMPENVLOFFSET] = floatBits(-0.25f);
        DWORD* st1 = s->stageStates[1];
        st1[D3DTSS_COLOROP] = st1[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        st1[D3DTSS_COLORARG1] = st1[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        // The quad carries one set of coordinates, so stage 1 has to be pointed at set 0 as well.
        st1[D3DTSS_TEXCOORDINDEX] = 0;
        s->textures[0] = &c.bumpMap->view;
        s->textures[1] = &environment.view;
        // These are the centre of texel (4, 0): 0.5625 * 8 = 4.5 and 0.0625 * 8 = 0.5. The bumped
        // position, 2.5 and 3.5 in texels, is a centre too, so rounding cannot tip the read into a
        // neighbour.
        drawQuad(pipeline, *s, 0xFFFFFFFF, 0.5625f, 0.0625f);
        EXPECT_TRUE(closeTo(target.read(1, 0), c.expected, 1e-6f)) << "op " << c.op;
    }
}

// A draw that uses something the caps lack must fail with D3DERR_INVALIDCALL and log which stage
// and cap are concerned. The caps here offer every operation but BUMPENVMAP, and the temporary
// register but not per-stage constants, so the second case is refused for its argument and not for
// its operation.
TEST_P(TextureStages, OperationsTheCapsLeaveOutAreRefused) {
    D3DCAPS9 caps{};
    caps.MaxTextureBlendStages = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPointSize = 64;
    caps.TextureOpCaps = ~DWORD(D3DTEXOPCAPS_BUMPENVMAP);
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_TSSARGTEMP;
    struct Case {
        DWORD op, arg;
        const char* logged;
    };
    const Case cases[] = {
        {D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, "texture stage 0: D3DTSS_COLOROP 22 is not in the device's TextureOpCaps"},
        {D3DTOP_SELECTARG1, D3DTA_CONSTANT, "texture stage 0: D3DTA_CONSTANT needs D3DPMISCCAPS_PERSTAGECONSTANT"},
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 2, 2);
        auto s = defaultState(target);
        s->deviceCaps = &caps;
        s->stageStates[0][D3DTSS_COLOROP] = c.op;
        s->stageStates[0][D3DTSS_COLORARG1] = c.arg;
        auto quad = screenQuad(0, 0, 2, 2, 0xFFFFFFFF);
        bindVertices(*s, quad, kScreenFvf);
        // Made anew for each case, just before the draw, so a message from one case cannot satisfy
        // the next.
        glow::FailureRecorder failures;
        EXPECT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), D3DERR_INVALIDCALL) << c.logged;
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Pipeline, glow::Reason::Unsupported, c.logged)) << c.logged;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, TextureStages, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
