// The output merger through draws on both tiers: blend factors and operations, alpha test,
// depth functions and formats, stencil operations, the colour write mask and conversion to
// the target format.
#include "pipeline_fixture.h"

namespace glow::d3d9::pipeline_test {
namespace {

// Each test runs once per tier with its own pipeline and quad. A test builds a target, adjusts
// defaultState, draws through drawQuad and then reads the target's memory directly, which works
// because drawPrimitives calls finish() before it returns.
class OutputMerger : public ::testing::TestWithParam<DeviceTier> {
protected:
    // One opaque-diffuse quad over the whole target.
    HRESULT drawQuad(DeviceState& s, const Surface& target, DWORD color, float z = 0.5f) {
        // The vertices go into a member because bindVertices stores a raw pointer to them. A local
        // vector would be gone once drawQuad returns, while the state still points at it. A second
        // call replaces the contents, so a state bound earlier must be bound again, as this
        // function does for each draw.
        quad_ = screenQuad(0, 0, float(target.image.width), float(target.image.height), color, 0, 0, 1, 1, z);
        bindVertices(s, quad_, kScreenFvf);
        return drawPrimitives(pipeline, s, D3DPT_TRIANGLEFAN, 2);
    }

    Pipeline pipeline{GetParam(), 2};
    std::vector<ScreenVertex> quad_;
};

// The documented factor definitions, written out independently of the pipeline.
float referenceFactor(DWORD f, int c, const Color& s, const Color& d, const Color& k) {
    switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return s[c];
    case D3DBLEND_INVSRCCOLOR: return 1 - s[c];
    case D3DBLEND_SRCALPHA: return s[3];
    case D3DBLEND_INVSRCALPHA: return 1 - s[3];
    case D3DBLEND_DESTALPHA: return d[3];
    case D3DBLEND_INVDESTALPHA: return 1 - d[3];
    case D3DBLEND_DESTCOLOR: return d[c];
    case D3DBLEND_INVDESTCOLOR: return 1 - d[c];
    // The saturating factor treats alpha apart from colour: alpha takes 1, colour takes the
    // smaller of source alpha and the room left in destination alpha. With alphas of 0.251 and 0.7
    // below, that is min(0.251, 0.3) = 0.251.
    case D3DBLEND_SRCALPHASAT: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);
    case D3DBLEND_BLENDFACTOR: return k[c];
    case D3DBLEND_INVBLENDFACTOR: return 1 - k[c];
    }
    // Reached for a factor with no case above, such as D3DBLEND_BOTHSRCALPHA. With colours in 0..1
    // every listed factor stays in 0..1, so -1 cannot be mistaken for a real one.
    return -1;
}

TEST_P(OutputMerger, EveryBlendFactorPairOnKnownColours) {
    const DWORD factors[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR,
                             D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
                             D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT,
                             D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR};
    const DWORD source = 0x40C08020;   // a 0.25, r 0.75, g 0.5, b 0.125
    Color s;
    unpackColor(source, s.data());
    // The four channels differ from each other, so reading the wrong channel of the destination
    // changes the result. Index 3 is alpha, as referenceFactor expects.
    const Color d = {0.2f, 0.4f, 0.6f, 0.7f};
    // Red, green and blue come out as 0.2, 0.4 and 0.6, the same as in the destination. Alpha,
    // 0.502 against 0.7, is what separates the blend factor cases from the destination colour
    // cases.
    const DWORD blendFactor = 0x80336699;
    Color k;
    unpackColor(blendFactor, k.data());
    for (DWORD src : factors)
        for (DWORD dst : factors) {
            // Blending reads the destination, so each of the 169 pairs starts from a freshly
            // filled target. The float format avoids 8-bit rounding, which the default tolerance
            // of 1e-5 would reject.
            Surface target(D3DFMT_A32B32G32R32F, 2, 2);
            target.fill(d);
            auto state = defaultState(target);
            selectDiffuse(*state);
            state->renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
            state->renderStates[D3DRS_SRCBLEND] = src;
            state->renderStates[D3DRS_DESTBLEND] = dst;
            state->renderStates[D3DRS_BLENDFACTOR] = blendFactor;
            ASSERT_EQ(drawQuad(*state, target, source), S_OK);
            Color expected;
            // For SRCALPHA with INVSRCALPHA, red is 0.753 * 0.251 + 0.2 * 0.749 = 0.339. Alpha
            // goes through the same formula with the same two factors, because this test does not
            // turn on separate alpha blending.
            for (int c = 0; c < 4; ++c)
                expected[c] = s[c] * referenceFactor(src, c, s, d, k) + d[c] * referenceFactor(dst, c, s, d, k);
            EXPECT_TRUE(closeTo(target.read(1, 1), expected)) << "src " << src << " dest " << dst;
        }
}

TEST_P(OutputMerger, BlendOperationsAndCombinedFactors) {
    struct Case {
        DWORD op, src, dst;
        Color expected;   // source (0.8, 0.2, 0.5, 0.25) over dest (0.4, 0.6, 0.1, 1)
    };
    // The first row's red is 0.8 * 0.25 + 0.4 * 0.75 = 0.5. SUBTRACT is source minus destination
    // and REVSUBTRACT the reverse, so their signs are opposite. The BOTH rows pass ZERO as the
    // destination factor to show that it is overridden: BOTHINVSRCALPHA weights the source by 0.75
    // and the destination by 0.25, giving red 0.6 + 0.1 = 0.7.
    const Case cases[] = {
        {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, {0.5f, 0.5f, 0.2f, 0.8125f}},
        {D3DBLENDOP_SUBTRACT, D3DBLEND_ONE, D3DBLEND_ONE, {0.4f, -0.4f, 0.4f, -0.75f}},
        {D3DBLENDOP_REVSUBTRACT, D3DBLEND_ONE, D3DBLEND_ONE, {-0.4f, 0.4f, -0.4f, 0.75f}},
        {D3DBLENDOP_MIN, D3DBLEND_ZERO, D3DBLEND_ZERO, {0.4f, 0.2f, 0.1f, 0.25f}},   // factors ignored
        {D3DBLENDOP_MAX, D3DBLEND_ZERO, D3DBLEND_ZERO, {0.8f, 0.6f, 0.5f, 1.0f}},
        {D3DBLENDOP_ADD, D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, {0.5f, 0.5f, 0.2f, 0.8125f}},
        {D3DBLENDOP_ADD, D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, {0.7f, 0.3f, 0.4f, 0.4375f}},
    };
    for (const Case& c : cases) {
        // The subtract rows expect values below zero, such as -0.4, which a float target can store
        // and an integer target would clamp to 0.
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        target.fill({0.4f, 0.6f, 0.1f, 1.0f});
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
        s->renderStates[D3DRS_BLENDOP] = c.op;
        s->renderStates[D3DRS_SRCBLEND] = c.src;
        s->renderStates[D3DRS_DESTBLEND] = c.dst;
        // The source is (204, 51, 128, 64) / 255, within 0.002 of the values above.
        ASSERT_EQ(drawQuad(*s, target, D3DCOLOR_ARGB(64, 204, 51, 128)), S_OK);
        // The wider tolerance absorbs the 8-bit source colour: 128 / 255 is 0.50196 rather than
        // 0.5, which the default 1e-5 would reject.
        EXPECT_TRUE(closeTo(target.read(0, 0), c.expected, 0.005f)) << "op " << c.op << " src " << c.src;
    }
}

TEST_P(OutputMerger, SeparateAlphaBlendUsesItsOwnFactors) {
    Surface target(D3DFMT_A32B32G32R32F, 2, 2);
    target.fill({0.5f, 0.5f, 0.5f, 0.5f});
    auto s = defaultState(target);
    selectDiffuse(*s);
    s->renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
    s->renderStates[D3DRS_SEPARATEALPHABLENDENABLE] = TRUE;
    s->renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s->renderStates[D3DRS_DESTBLEND] = D3DBLEND_ONE;
    // Opaque black makes the two factor sets easy to tell apart. Colour is 0 * 1 + 0.5 * 1 = 0.5,
    // and alpha is 1 * 0 + 0.5 * 0 = 0. Had alpha used the colour factors, it would be 1.5.
    s->renderStates[D3DRS_SRCBLENDALPHA] = D3DBLEND_ZERO;
    s->renderStates[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    ASSERT_EQ(drawQuad(*s, target, 0xFF000000), S_OK);
    EXPECT_TRUE(closeTo(target.read(0, 0), {0.5f, 0.5f, 0.5f, 0.0f}));
}

TEST_P(OutputMerger, AlphaTestComparesAgainstTheReference) {
    // The fragment's alpha is the left operand and the reference the right. LESS therefore passes
    // for reference 0x81, since 0x80 < 0x81, and the three flags follow the order of refs below.
    struct Case {
        DWORD func;
        bool passBelow, passEqual, passAbove;   // alpha 0x80 against ref 0x81, 0x80, 0x7F
    };
    const Case cases[] = {
        {D3DCMP_NEVER, false, false, false},       {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false},        {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},      {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true},  {D3DCMP_ALWAYS, true, true, true},
    };
    for (const Case& c : cases) {
        // The references are one 8-bit step either side of the drawn alpha, so a comparison that
        // is off by a single step gives a wrong result.
        const DWORD refs[3] = {0x81, 0x80, 0x7F};
        const bool expected[3] = {c.passBelow, c.passEqual, c.passAbove};
        for (int i = 0; i < 3; ++i) {
            Surface target(D3DFMT_A8R8G8B8, 2, 2);
            auto s = defaultState(target);
            selectDiffuse(*s);
            s->renderStates[D3DRS_ALPHATESTENABLE] = TRUE;
            s->renderStates[D3DRS_ALPHAFUNC] = c.func;
            s->renderStates[D3DRS_ALPHAREF] = refs[i];
            ASSERT_EQ(drawQuad(*s, target, 0x80FFFFFF), S_OK);
            // A new Surface is zero-filled, so a rejected fragment leaves 0 behind. Blending is
            // not enabled here, so a passing one stores the source unchanged.
            EXPECT_EQ(target.readColor(0, 0), expected[i] ? 0x80FFFFFFu : 0u) << "func " << c.func << " ref " << refs[i];
        }
    }
}

TEST_P(OutputMerger, DepthFunctionsAgainstTheStoredDepth) {
    // The incoming depth is the left operand and the stored depth the right, so LESS passes for
    // the nearer quad: 0.25 < 0.5.
    struct Case {
        DWORD func;
        bool nearer, equal, farther;   // z 0.25, 0.5, 0.75 against a buffer at 0.5
    };
    const Case cases[] = {
        {D3DCMP_NEVER, false, false, false},       {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false},        {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},      {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true},  {D3DCMP_ALWAYS, true, true, true},
    };
    for (const Case& c : cases) {
        const float depths[3] = {0.25f, 0.5f, 0.75f};
        const bool expected[3] = {c.nearer, c.equal, c.farther};
        for (int i = 0; i < 3; ++i) {
            Surface target(D3DFMT_A8R8G8B8, 4, 4);
            Surface depth(D3DFMT_D24S8, 4, 4);
            auto s = defaultState(target, &depth);
            // The clear must come before the draw, since it sets the 0.5 that every case compares
            // against. New depth memory holds zeros, against which 0.25 would count as farther.
            ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), S_OK);
            selectDiffuse(*s);
            s->renderStates[D3DRS_ZFUNC] = c.func;
            ASSERT_EQ(drawQuad(*s, target, 0xFF00FF00, depths[i]), S_OK);
            EXPECT_EQ(target.readColor(2, 2), expected[i] ? 0xFF00FF00u : 0u) << "func " << c.func << " z " << depths[i];
            // D24S8 keeps depth in the upper 24 bits and stencil in the low 8, so the shift drops
            // the stencil.
            uint32_t stored = depth.rawDepth(2, 2) >> 8;
            // Depth is scaled by 2^24 - 1 and rounded to nearest: 0.5 gives 8388607.5 + 0.5 =
            // 8388608. Depth writes are on by default, so a passing quad stores its own depth and
            // a failing one leaves the cleared 0.5.
            uint32_t written = uint32_t(double(expected[i] ? depths[i] : 0.5f) * 16777215.0 + 0.5);
            EXPECT_EQ(stored, written) << "func " << c.func << " z " << depths[i];
        }
    }
}

TEST_P(OutputMerger, EachDepthFormatKeepsTheNearerSurface) {
    // Here bits is the width of the depth field and shift the number of bits below it, such as the
    // single stencil bit of D15S1.
    struct Case {
        D3DFORMAT format;
        uint32_t bits, shift;
    };
    const Case cases[] = {{D3DFMT_D16, 16, 0}, {D3DFMT_D15S1, 15, 1}, {D3DFMT_D24S8, 24, 8},
                          {D3DFMT_D24X8, 24, 8}, {D3DFMT_D32, 32, 0}};
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 4, 4);
        Surface depth(c.format, 4, 4);
        auto s = defaultState(target, &depth);
        ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        selectDiffuse(*s);
        // With LESS, red at 0.3 passes against the cleared 1.0, then blue at 0.6 fails against the
        // stored 0.3. Both colour and depth must still be those of the first quad.
        s->renderStates[D3DRS_ZFUNC] = D3DCMP_LESS;
        ASSERT_EQ(drawQuad(*s, target, 0xFFFF0000, 0.3f), S_OK);
        ASSERT_EQ(drawQuad(*s, target, 0xFF0000FF, 0.6f), S_OK);
        EXPECT_EQ(target.readColor(1, 1), 0xFFFF0000u) << "format " << c.format;
        // The shift is done in 64 bits because D32 needs 1 << 32, which does not fit a 32-bit
        // integer. For D15S1 the maximum is 32767, and 0.3 is stored as 9830.1 rounded to 9830.
        double maxValue = double((uint64_t(1) << c.bits) - 1);
        uint64_t mask = (uint64_t(1) << c.bits) - 1;
        EXPECT_EQ((depth.rawDepth(1, 1) >> c.shift) & mask, uint64_t(double(0.3f) * maxValue + 0.5)) << "format " << c.format;
    }
}

TEST_P(OutputMerger, StencilOperationsOnPassAndFailPaths) {
    struct Case {
        DWORD op;
        uint32_t initial, expected;   // reference 5
    };
    // The limits tell the saturating operations from the wrapping ones: at 255, INCRSAT stays at
    // 255 and INCR goes to 0. INVERT flips all eight bits, so 3 becomes 252.
    const Case cases[] = {
        {D3DSTENCILOP_KEEP, 3, 3},      {D3DSTENCILOP_ZERO, 3, 0},      {D3DSTENCILOP_REPLACE, 3, 5},
        {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INVERT, 3, 252},
        {D3DSTENCILOP_INCR, 255, 0},    {D3DSTENCILOP_DECR, 0, 255},    {D3DSTENCILOP_INCR, 3, 4},
    };
    enum Path { Pass, StencilFail, DepthFail };
    for (const Case& c : cases)
        for (Path path : {Pass, StencilFail, DepthFail}) {
            Surface target(D3DFMT_A8R8G8B8, 2, 2);
            Surface depth(D3DFMT_D24S8, 2, 2);
            auto s = defaultState(target, &depth);
            ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, c.initial), S_OK);
            selectDiffuse(*s);
            DWORD* rs = s->renderStates;
            rs[D3DRS_STENCILENABLE] = TRUE;
            rs[D3DRS_STENCILREF] = 5;
            // The functions force the path whatever the stored values are. The stencil test comes
            // first, so NEVER here ends in STENCILFAIL. If it passes, the depth function picks
            // between STENCILZFAIL and STENCILPASS.
            rs[D3DRS_STENCILFUNC] = path == StencilFail ? D3DCMP_NEVER : D3DCMP_ALWAYS;
            rs[D3DRS_ZFUNC] = path == DepthFail ? D3DCMP_NEVER : D3DCMP_ALWAYS;
            // The operation under test goes into one slot, and defaultState leaves the other two
            // at KEEP. If the pipeline used the wrong slot, every case that changes the value
            // would still read its initial one.
            rs[path == Pass ? D3DRS_STENCILPASS : path == StencilFail ? D3DRS_STENCILFAIL : D3DRS_STENCILZFAIL] = c.op;
            ASSERT_EQ(drawQuad(*s, target, 0xFFFFFFFF), S_OK);
            EXPECT_EQ(depth.rawDepth(0, 0) & 0xFF, c.expected) << "op " << c.op << " path " << path;
            // Colour is written just on the path where both tests pass, although the stencil value
            // may change on all three.
            EXPECT_EQ(target.readColor(0, 0), path == Pass ? 0xFFFFFFFFu : 0u) << "op " << c.op << " path " << path;
        }
}

TEST_P(OutputMerger, StencilFunctionMasksAndTwoSidedFaces) {
    Surface target(D3DFMT_A8R8G8B8, 8, 4);
    Surface depth(D3DFMT_D24S8, 8, 4);
    auto s = defaultState(target, &depth);
    ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_STENCIL, 0, 1.0f, 0x12), S_OK);
    selectDiffuse(*s);
    DWORD* rs = s->renderStates;
    // The depth part of the buffer is not cleared and the vertices lie at z 0, so the depth test
    // is turned off to leave stencil alone in charge.
    rs[D3DRS_ZENABLE] = FALSE;
    // The default culls counter-clockwise triangles, which would drop the second one before its
    // CCW stencil state could be used.
    rs[D3DRS_CULLMODE] = D3DCULL_NONE;
    rs[D3DRS_STENCILENABLE] = TRUE;
    rs[D3DRS_TWOSIDEDSTENCILMODE] = TRUE;
    rs[D3DRS_STENCILREF] = 0x32;
    rs[D3DRS_STENCILMASK] = 0x0F;          // 0x2 == 0x2: EQUAL passes
    rs[D3DRS_STENCILFUNC] = D3DCMP_EQUAL;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_INCR;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_REPLACE;
    rs[D3DRS_STENCILWRITEMASK] = 0xF0;     // only the high nibble changes
    std::vector<ScreenVertex> v = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {4, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {0, 4, 0, 1, 0xFFFFFFFF, 0, 0},   // clockwise
                                   {4, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {4, 4, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {8, 0, 0, 1, 0xFFFFFFFF, 0, 0}};  // counter-clockwise
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, 2), S_OK);
    // Pixel (0, 0) lies in the clockwise triangle and (7, 0) in the counter-clockwise one. The
    // write mask merges old and new bits: (0x12 & 0x0F) | (0x13 & 0xF0) = 0x12, and with 0x32 as
    // the new value, 0x32.
    EXPECT_EQ(depth.rawDepth(0, 0) & 0xFF, 0x12u);   // 0x13 under the write mask keeps 0x1_
    EXPECT_EQ(depth.rawDepth(7, 0) & 0xFF, 0x32u);   // replace: high nibble of 0x32, low of 0x12
}

TEST_P(OutputMerger, ColorWriteMaskKeepsMaskedChannels) {
    Surface target(D3DFMT_A8R8G8B8, 2, 2);
    target.fill({0.0f, 0.0f, 0.0f, 0.0f});
    auto s = defaultState(target);
    selectDiffuse(*s);
    s->renderStates[D3DRS_COLORWRITEENABLE] = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE;
    ASSERT_EQ(drawQuad(*s, target, 0xFFFFFFFF), S_OK);
    // White is drawn over zeros, so each enabled channel reads FF and each masked one keeps 00. In
    // ARGB order, red and blue give 00FF00FF.
    EXPECT_EQ(target.readColor(0, 0), 0x00FF00FFu);
}

TEST_P(OutputMerger, FloatTargetsKeepRangeIntegerTargetsClampAndRound) {
    auto pixel = program("ps_2_0\ndef c0, 2.5, -1, 0.25, 0.5\nmov oC0, c0\n", shader::Stage::Pixel);
    ASSERT_TRUE(pixel);
    struct Case {
        D3DFORMAT format;
        Color expected;
    };
    // Integer targets clamp to 0..1 and then round to nearest: 0.25 * 255 = 63.75 is stored as 64,
    // and 0.25 * 31 = 7.75 as 8. R5G6B5 has no alpha bits and reads back alpha 1. The four
    // constants are exact in half floats, so the tolerance can stay tiny.
    const Case cases[] = {
        {D3DFMT_A32B32G32R32F, {2.5f, -1.0f, 0.25f, 0.5f}},
        {D3DFMT_A16B16G16R16F, {2.5f, -1.0f, 0.25f, 0.5f}},
        {D3DFMT_A8R8G8B8, {1.0f, 0.0f, 64 / 255.0f, 128 / 255.0f}},
        {D3DFMT_R5G6B5, {1.0f, 0.0f, 8 / 31.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Surface target(c.format, 2, 2);
        auto s = defaultState(target);
        // The state gets a raw pointer, so the shared pointer from program() has to stay alive
        // until the draw has finished.
        s->pixelShader = pixel.get();
        ASSERT_EQ(drawQuad(*s, target, 0xFFFFFFFF), S_OK);
        EXPECT_TRUE(closeTo(target.read(0, 0), c.expected, 1e-6f)) << "format " << c.format;
    }
}

TEST_P(OutputMerger, NonFiniteColoursClampOnIntegerTargets) {
    // r = +inf, g = -inf, b = inf - inf (NaN): +inf stores 255, -inf and NaN store 0.
    auto pixel = program("ps_2_0\ndef c0, 0, 1, 0.25, 0\nrcp r1.x, c0.x\nmov r0.x, r1.x\nmov r0.y, -r1.x\n"
                         "add r0.z, r1.x, -r1.x\nmov r0.w, c0.z\nmov oC0, r0\n",
                         shader::Stage::Pixel);
    ASSERT_TRUE(pixel);
    Surface target(D3DFMT_A8R8G8B8, 2, 2);
    auto s = defaultState(target);
    s->pixelShader = pixel.get();
    ASSERT_EQ(drawQuad(*s, target, 0xFFFFFFFF), S_OK);
    // Alpha is the ordinary value 0.25, stored as 64 or 0x40. NaN compares false with everything,
    // so the 0 in blue depends on how the clamp orders its comparisons. Take care when rewriting
    // that clamp.
    EXPECT_EQ(target.readColor(1, 1), 0x40FF0000u);
}

INSTANTIATE_TEST_SUITE_P(Tiers, OutputMerger, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
