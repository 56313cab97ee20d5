// Coverage rules on both tiers: pixel centres at integer coordinates, the top-left fill
// rule, culling, the viewport and clipping.
#include "pipeline_fixture.h"

#include <cmath>
#include <limits>
#include <random>

namespace glow::d3d9::pipeline_test {
namespace {

// Draws small scenes through the pipeline and reads pixels back, to pin down which pixels a
// primitive may write and what depth it stores. A test builds a zero-filled Surface, takes
// defaultState, changes the states under test, binds vertices and calls drawPrimitives, which
// finishes the work before returning, so the pixels can be read at once. googletest makes a new
// fixture for each test and tier, but the cases looped over inside a test share one pipeline.
// Coverage tests add up writes instead of looking at a final colour, so a pixel written twice
// fails just as a missed one does.
class RasterRules : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 4};
};

// Counts how often each pixel was written, both windings drawn.
void countCoverage(DeviceState& s) {
    // The count relies on vertices coloured 0x00010000: that is red 1, so two writes leave red at
    // 2. Red saturates at 255, which bounds the count.
    countWrites(s);
    // Direct3D culls counter-clockwise triangles by default. The grid test mixes windings, so with
    // that default its counter-clockwise triangles would show up as holes.
    s.renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
}

unsigned hits(const Surface& target, uint32_t x, uint32_t y) { return writeCount(target, x, y); }

TEST_P(RasterRules, QuadCoversThePixelCentresInsideIt) {
    struct Case {
        float x0, y0, x1, y1;
        int firstX, firstY, lastX, lastY;   // inclusive pixel range
    };
    // With centres on integers, the first pixel is ceil(x0) and the last is ceil(x1) - 1: 0.5 to
    // 4.5 gives 1 to 4, and 1.01 to 1.99 gives 2 to 1, which is empty. The last case tells
    // rounding modes apart: in 1/256 steps its edges are 512.5 and 768.5, and half-to-even would
    // give 512 and 768, lighting pixel 2 instead of 3.
    const Case cases[] = {
        {0, 0, 4, 4, 0, 0, 3, 3},           // edges on centres: left/top in, right/bottom out
        {0.5f, 0.5f, 4.5f, 4.5f, 1, 1, 4, 4},
        {-0.5f, -0.5f, 3.5f, 3.5f, 0, 0, 3, 3},
        {1.01f, 2.99f, 1.99f, 4.01f, 0, 3, -1, 4},   // no centre in x: nothing
        {2, 2, 3, 3, 2, 2, 2, 2},
        // Halfway between sub-pixel steps (1/512 past a centre) rounds away from zero:
        // both edges move just past centre 2 and 3, so only pixel 3 is inside.
        {2.001953125f, 0, 3.001953125f, 4, 3, 0, 3, 3},
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 8, 8);
        auto s = defaultState(target);
        countCoverage(*s);
        auto quad = screenQuad(c.x0, c.y0, c.x1, c.y1, 0x00010000);
        bindVertices(*s, quad, kScreenFvf);
        // The target, state and vertices are local to the iteration. They may go away at its end
        // because drawPrimitives calls finish() before it returns.
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool inside = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
                // Exactly 1 also tests the fan's inner diagonal. In the 0 to 4 quad it runs
                // through the centres (0, 0), (1, 1) and so on, and each of these must belong to
                // one of the two triangles, not both.
                EXPECT_EQ(hits(target, x, y), inside ? 1u : 0u)
                    << "quad (" << c.x0 << ", " << c.y0 << ")-(" << c.x1 << ", " << c.y1 << ") pixel " << x << ", " << y;
            }
    }
}

// A grid of triangles sharing every edge, its inner vertices moved off the grid: each
// pixel of the covered area is written exactly once.
TEST_P(RasterRules, TrianglesSharingEdgesCoverEachPixelOnce) {
    // Zero jitter leaves the vertices and the cell edges on pixel centres, where ownership rests
    // wholly on the fill rule. The other values give slanted edges that start between centres.
    const float jitters[] = {0.0f, 0.5f, 0.37f, 0.25f};
    for (float jitter : jitters) {
        constexpr int kCells = 5, kSize = 20;
        // Seeded afresh for each jitter, so a failure can be repeated and does not depend on the
        // cases before it.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> offset(-jitter, jitter);
        float px[kCells + 1][kCells + 1], py[kCells + 1][kCells + 1];
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                // Border vertices stay put so that the outline is exactly 0 to 20. By the top-left
                // rule that covers centres 0 to 19, the whole target, which is why the check below
                // expects 1 everywhere. Inner vertices move by at most 0.5 in cells 4 wide, too
                // little to fold a triangle over.
                bool border = i == 0 || j == 0 || i == kCells || j == kCells;
                px[j][i] = float(i * kSize / kCells) + (border ? 0 : offset(random));
                py[j][i] = float(j * kSize / kCells) + (border ? 0 : offset(random));
            }
        std::vector<ScreenVertex> v;
        // Neighbouring triangles take their corners from the same table, so shared edges have
        // bit-identical end points. Computing a corner separately for each triangle could open
        // gaps that are not the rasterizer's doing.
        auto add = [&](int i, int j) { v.push_back({px[j][i], py[j][i], 0.5f, 1, 0x00010000, 0, 0}); };
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                // Alternate the diagonal, and the winding, between cells.
                if ((i + j) & 1) {
                    // Diagonal from top left to bottom right. The first triangle is clockwise on
                    // screen, the second counter-clockwise.
                    add(i, j), add(i + 1, j), add(i + 1, j + 1);
                    add(i, j), add(i, j + 1), add(i + 1, j + 1);
                } else {
                    // The other diagonal, with both triangles clockwise.
                    add(i, j), add(i + 1, j), add(i, j + 1);
                    add(i + 1, j), add(i + 1, j + 1), add(i, j + 1);
                }
            }
        Surface target(D3DFMT_A8R8G8B8, kSize, kSize);
        auto s = defaultState(target);
        countCoverage(*s);
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                ASSERT_EQ(hits(target, x, y), 1u) << "jitter " << jitter << " pixel " << x << ", " << y;
    }
}

TEST_P(RasterRules, CullModeRemovesTheNamedWinding) {
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    // Both windings go into a single draw, so culling one triangle must leave its neighbour
    // intact.
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 8, 8);
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = c.cull;
        // Clockwise on screen (y down) on the left, counter-clockwise on the right.
        std::vector<ScreenVertex> v = {{0, 0, 0, 1, 0xFFFF0000, 0, 0}, {4, 0, 0, 1, 0xFFFF0000, 0, 0},
                                       {0, 8, 0, 1, 0xFFFF0000, 0, 0}, {4, 0, 0, 1, 0xFF00FF00, 0, 0},
                                       {4, 8, 0, 1, 0xFF00FF00, 0, 0}, {8, 0, 0, 1, 0xFF00FF00, 0, 0}};
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, 2), S_OK);
        // The sampled pixels (1, 1) and (6, 1) lie well inside their triangles, so the fill rule
        // has no say in the result.
        EXPECT_EQ(target.readColor(1, 1), c.clockwiseDrawn ? 0xFFFF0000u : 0u) << "cull " << c.cull;
        EXPECT_EQ(target.readColor(6, 1), c.counterClockwiseDrawn ? 0xFF00FF00u : 0u) << "cull " << c.cull;
    }
}

// Untransformed vertices with identity matrices are in clip space (w = 1).
struct ClipVertexData {
    // The field order must match D3DFVF_XYZ | D3DFVF_DIFFUSE, the format these vertices are bound
    // with. No texture coordinates are needed, as selectDiffuse makes stage 0 ignore textures.
    float x, y, z;
    DWORD color;
};

TEST_P(RasterRules, NearAndFarPlanesClipWhatLiesOutsideZeroToW) {
    struct Case {
        DWORD clipping;
        float zLeft, zRight;
        int firstLit, lastLit;   // columns expected drawn in a 16-pixel row
    };
    // z runs linearly across the screen with w = 1, so the plane crossings are known:
    // column c has ndc x = (c - 7.5) / 8 ... see below.
    const Case cases[] = {
        {TRUE, -1.0f, 1.0f, 8, 15},   // near plane at the centre
        {TRUE, 0.0f, 2.0f, 0, 7},     // far plane at the centre
        {TRUE, 0.2f, 0.8f, 0, 15},    // inside: untouched
        {FALSE, -1.0f, 1.0f, 0, 15},  // clipping off: the z planes stay
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 16, 4);
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        // There is no depth buffer here, so with clipping off nothing else rejects the columns
        // whose z is below 0, and all 16 are expected.
        s->renderStates[D3DRS_CLIPPING] = c.clipping;
        // A full-viewport quad: x from -1 to 1 maps to screen 0..16.
        std::vector<ClipVertexData> v = {{-1, 1, c.zLeft, 0xFFFFFFFF}, {1, 1, c.zRight, 0xFFFFFFFF},
                                         {1, -1, c.zRight, 0xFFFFFFFF}, {-1, -1, c.zLeft, 0xFFFFFFFF}};
        bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (int x = 0; x < 16; ++x) {
            // Column c is sampled at clip x = c / 8 - 1. For z from -1 to 1, z equals that x and
            // reaches 0 at column 8: the cut is a left edge, so 8 is lit. For z from 0 to 2, z
            // reaches 1 at column 8, but there the cut is a right edge, so 7 is the last one lit.
            bool lit = x >= c.firstLit && x <= c.lastLit;
            EXPECT_EQ(target.readColor(x, 1), lit ? 0xFFFFFFFFu : 0u) << "case z " << c.zLeft << ".." << c.zRight
                                                                     << " clipping " << c.clipping << " column " << x;
        }
    }
}

TEST_P(RasterRules, ViewportPlacesClipSpaceAndBoundsDrawing) {
    Surface target(D3DFMT_A8R8G8B8, 16, 16);
    auto s = defaultState(target);
    selectDiffuse(*s);
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // X, Y, width, height: columns 4 to 11 and rows 2 to 7. Clip x maps to 4 + (x + 1) * 4, so the
    // quad's -3 and 3 land at -4 and 20, well past the viewport on both sides. The scissor test is
    // left off and cannot hide a miss.
    s->viewport = {4, 2, 8, 6, 0, 1};
    // Larger than clip space: only the viewport may be written.
    std::vector<ClipVertexData> v = {{-3, 3, 0.5f, 0xFF0000FF}, {3, 3, 0.5f, 0xFF0000FF},
                                     {3, -3, 0.5f, 0xFF0000FF}, {-3, -3, 0.5f, 0xFF0000FF}};
    bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
            ASSERT_EQ(target.readColor(x, y), inside ? 0xFF0000FFu : 0u) << x << ", " << y;
        }
}

// Lines light one pixel per column from the first vertex; the end vertex's pixel only
// with D3DRS_LASTPIXEL, and a strip's inner joints once.
TEST_P(RasterRules, LinesAndTheLastPixel) {
    struct Case {
        D3DPRIMITIVETYPE type;
        uint32_t count;
        DWORD lastPixel;
        int lastLit;
    };
    // The strip covers the same pixels as the single line but has a joint at x = 4. If each
    // segment drew its own end pixel, that joint would count 2.
    const Case cases[] = {{D3DPT_LINELIST, 1, FALSE, 7}, {D3DPT_LINELIST, 1, TRUE, 8},
                          {D3DPT_LINESTRIP, 2, TRUE, 8}, {D3DPT_LINESTRIP, 2, FALSE, 7}};
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 16, 3);
        auto s = defaultState(target);
        countCoverage(*s);
        s->renderStates[D3DRS_LASTPIXEL] = c.lastPixel;
        std::vector<ScreenVertex> v = c.type == D3DPT_LINELIST
                                          ? std::vector<ScreenVertex>{{0, 1, 0, 1, 0x00010000, 0, 0}, {8, 1, 0, 1, 0x00010000, 0, 0}}
                                          : std::vector<ScreenVertex>{{0, 1, 0, 1, 0x00010000, 0, 0},
                                                                      {4, 1, 0, 1, 0x00010000, 0, 0},
                                                                      {8, 1, 0, 1, 0x00010000, 0, 0}};
        bindVertices(*s, v, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, c.type, c.count), S_OK);
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(hits(target, x, 1), x <= c.lastLit ? 1u : 0u) << "type " << c.type << " last " << c.lastPixel << " x " << x;
            // The rows above and below must stay empty: the line is one pixel thick.
            EXPECT_EQ(hits(target, x, 0) + hits(target, x, 2), 0u) << "type " << c.type << " x " << x;
        }
    }
}

TEST_P(RasterRules, ScissorRectLimitsDrawsAndClears) {
    Surface target(D3DFMT_A8R8G8B8, 16, 16);
    auto s = defaultState(target);
    selectDiffuse(*s);
    s->renderStates[D3DRS_SCISSORTESTENABLE] = TRUE;
    s->scissorRect = {2, 3, 9, 7};
    ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), S_OK);
    // Changed with no finish() after the clear: the clear must keep the rectangle it was called
    // with. The two overlap in columns 5 to 8 and rows 5 to 6, where the later draw has to win.
    s->scissorRect = {5, 5, 12, 14};
    auto quad = screenQuad(0, 0, 16, 16, 0xFFFF0000);
    bindVertices(*s, quad, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool drawn = x >= 5 && x < 12 && y >= 5 && y < 14;
            bool cleared = x >= 2 && x < 9 && y >= 3 && y < 7;
            uint32_t expected = drawn ? 0xFFFF0000u : cleared ? 0xFF0000FFu : 0u;
            ASSERT_EQ(target.readColor(x, y), expected) << x << ", " << y;
        }
}

TEST_P(RasterRules, ViewportDepthRangeScalesClipDepth) {
    struct Case {
        float z, minZ, maxZ, stored;
    };
    // Stored depth is minZ + z * (maxZ - minZ): 0.25 + 0.5 * 0.5 = 0.5 for the first case. Equal
    // limits of 0.5 collapse the range, so even z = 0 stores 0.5.
    for (Case c : {Case{0.5f, 0.25f, 0.75f, 0.5f}, Case{1.0f, 0.25f, 0.75f, 0.75f}, Case{0.0f, 0.5f, 0.5f, 0.5f},
                   Case{0.25f, 0.0f, 1.0f, 0.25f}}) {
        Surface target(D3DFMT_A8R8G8B8, 4, 4);
        Surface depth(D3DFMT_D32, 4, 4);
        auto s = defaultState(target, &depth);
        ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        // Makes the write independent of the cleared value. The clear to 1.0 matches no expected
        // depth, so a pixel the draw missed would fail.
        s->renderStates[D3DRS_ZFUNC] = D3DCMP_ALWAYS;
        s->viewport.MinZ = c.minZ;
        s->viewport.MaxZ = c.maxZ;
        std::vector<ClipVertexData> v = {{-1, 1, c.z, 0xFFFFFFFF}, {1, 1, c.z, 0xFFFFFFFF}, {1, -1, c.z, 0xFFFFFFFF},
                                         {-1, -1, c.z, 0xFFFFFFFF}};
        bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        // D32 holds an unsigned 32-bit fraction, so the raw value is divided by 2^32 - 1. The
        // tolerance leaves room for float rounding.
        EXPECT_NEAR(double(depth.rawDepth(1, 1)) / 4294967295.0, c.stored, 1e-6) << "z " << c.z << " range " << c.minZ << ".." << c.maxZ;
    }
}

TEST_P(RasterRules, FarPretransformedTriangleIsClippedNotLost) {
    Surface target(D3DFMT_A8R8G8B8, 16, 16);
    auto s = defaultState(target);
    selectDiffuse(*s);
    // The long edge lies on x + y = 2e8, far from the target, so every pixel is inside. In 1/256
    // pixel steps 3e8 becomes 7.68e10, too large for a 32-bit integer. The order is clockwise,
    // which the default culling keeps.
    std::vector<ScreenVertex> v = {{-1e8f, -1e8f, 0.5f, 1, 0xFF00FF00, 0, 0},
                                   {3e8f, -1e8f, 0.5f, 1, 0xFF00FF00, 0, 0},
                                   {-1e8f, 3e8f, 0.5f, 1, 0xFF00FF00, 0, 0}};
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, 1), S_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(target.readColor(x, y), 0xFF00FF00u) << x << ", " << y;
}

// Vertices at infinity, NaN, w = 0 and enormous values draw what they can and never
// write outside the target (the memory checker build catches stray writes).
TEST_P(RasterRules, NonFiniteAndExtremeVerticesAreSafe) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0, 1, -1, 0.5f, 1e30f, -1e30f, inf, -inf, nan, 3e9f, -7.5f};
    std::mt19937 random(3);
    std::uniform_int_distribution<size_t> pick(0, std::size(values) - 1);
    Surface target(D3DFMT_A8R8G8B8, 32, 32);
    // The fourth float is read as rhw in the first format and as w in the second, which also goes
    // through the transforms. The second format uses 20 of the 28 bytes; the stride still comes
    // from ScreenVertex, so the rest is skipped.
    for (DWORD fvf : {kScreenFvf, DWORD(D3DFVF_XYZW | D3DFVF_DIFFUSE)}) {
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        std::vector<ScreenVertex> v;
        for (int i = 0; i < 600; ++i)
            v.push_back({values[pick(random)], values[pick(random)], values[pick(random)], values[pick(random)],
                         0xFFFFFFFF, 0, 0});
        bindVertices(*s, v, fvf);
        // 200 triangles, 300 lines and 600 points each use up exactly the 600 vertices. Pixels are
        // not compared, just the result code.
        for (D3DPRIMITIVETYPE type : {D3DPT_TRIANGLELIST, D3DPT_LINELIST, D3DPT_POINTLIST})
            EXPECT_EQ(drawPrimitives(pipeline, *s, type, type == D3DPT_TRIANGLELIST ? 200 : type == D3DPT_LINELIST ? 300 : 600),
                      S_OK);
    }
}

// The name function labels anything but Hal as "Ref". Test names must be unique, so another tier
// added to the list needs its own label here.
INSTANTIATE_TEST_SUITE_P(Tiers, RasterRules, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
