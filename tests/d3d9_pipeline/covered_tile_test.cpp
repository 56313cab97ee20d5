// A rectangle that one triangle covers whole is queued without edge tests; it must write
// the same bytes as the edge-tested walk over the same rectangle, at odd borders, with an
// early depth test dropping quads, and after a queued quad it overlaps.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/draw_state.h"
#include "d3d9/pipeline/pixel/pixel_stage.h"
#include "d3d9/pipeline/primitive.h"
#include "d3d9/pipeline/raster/rasterizer.h"

namespace glow::d3d9::pipeline_test {
namespace {

constexpr uint32_t kWidth = 48, kHeight = 40;

struct ShaderPair {
    const char* vertex;
    const char* pixel;
};

// Colour (clamped before 3.0) times a perspective-correct texture coordinate.
const ShaderPair kColourTimesTexcoord = {
    "vs_2_0\ndcl_position v0\ndcl_color0 v1\ndcl_texcoord0 v2\nmov oPos, v0\nmov oD0, v1\nmov oT0, v2\n",
    "ps_2_0\ndcl v0\ndcl t0\nmul r0, t0, v0\nmov oC0, r0\n"};
// The pixel position, the face register and one component of a texture coordinate.
const ShaderPair kPositionAndFace = {
    "vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\nmov o1, v1\n",
    "ps_3_0\ndcl_texcoord0 v0\ndcl vPos.xy\ndcl vFace\ndef c0, 0.015625, 0, 0, 1\n"
    "mul r0.xy, vPos, c0.x\nmov r0.z, vFace\nmov r0.w, v0.y\nmov oC0, r0\n"};

// Another triangle's quad queued before the rectangle: none, one inside it (which must be
// merged first), one outside it (which may share the rectangle's first batch).
enum class Queued { None, Inside, Outside };

struct TileCase {
    const char* name;
    int x0, y0, x1, y1;   // inclusive
    const ShaderPair* shaders;
    bool depth;           // a depth surface whose every third quad is nearer than the triangle
    Queued queued;
};

struct Result {
    std::vector<std::byte> color, depth;
};

void fillDepthPattern(Surface& depth) {
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t value = (x / 2 + y / 2) % 3 == 0 ? 0u : 0xFFFFFFFFu;
            std::memcpy(depth.image.bits + size_t(y) * depth.image.pitch + 4 * x, &value, 4);
        }
}

d3d9::ScreenVertex vertex(float x, float y, float z, float oneOverW, const float (*varyings)[4]) {
    return {x, y, z, oneOverW, varyings};
}

Result drawRectangle(const TileCase& c, bool full) {
    Surface target(D3DFMT_A32B32G32R32F, kWidth, kHeight), depth(D3DFMT_D32, kWidth, kHeight);
    if (c.depth) fillDepthPattern(depth);
    auto s = defaultState(target, c.depth ? &depth : nullptr);
    auto vs = program(c.shaders->vertex, shader::Stage::Vertex);
    auto ps = program(c.shaders->pixel, shader::Stage::Pixel);
    if (!vs || !ps) return {};
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    s->renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
    s->renderStates[D3DRS_SRCBLEND] = s->renderStates[D3DRS_DESTBLEND] = D3DBLEND_ONE;
    DrawState draw;
    EXPECT_EQ(buildDrawState(*s, draw), S_OK);

    float varyings[3][kMaxVaryings][4] = {};
    const float values[3][2][4] = {{{0.9f, 0.2f, 1.4f, 1}, {0.1f, 0.7f, 0.3f, 2}},
                                   {{0.1f, 0.8f, -0.2f, 1}, {1.9f, 0.2f, 0.6f, 3}},
                                   {{0.5f, 0.5f, 0.5f, 0}, {0.4f, 1.1f, 0.9f, 5}}};
    for (int v = 0; v < 3; ++v) std::memcpy(varyings[v], values[v], sizeof values[v]);
    auto v0 = vertex(-20, -20, 0.2f, 1, varyings[0]), v1 = vertex(120, -20, 0.5f, 0.5f, varyings[1]),
         v2 = vertex(-20, 120, 0.9f, 0.25f, varyings[2]);
    Triangle big, other;
    EXPECT_TRUE(setupTriangle(draw, v0, v1, v2, v0, false, big));
    EXPECT_EQ(classifyTile(big, c.x0, c.y0, c.x1, c.y1), TileCoverage::Full) << c.name;
    auto o0 = vertex(0, 0, 0.1f, 1, varyings[1]), o1 = vertex(40, 0, 0.1f, 1, varyings[2]), o2 = vertex(0, 40, 0.1f, 1, varyings[0]);
    EXPECT_TRUE(setupTriangle(draw, o0, o1, o2, o0, false, other));

    PixelStage stage(true);
    if (c.queued == Queued::Inside) stage.add(other, (c.x0 + 2) & ~1, (c.y0 + 2) & ~1, 0xF);
    if (c.queued == Queued::Outside) stage.add(other, (c.x1 + 2) & ~1, (c.y0 + 2) & ~1, 0xF);
    rasterizeTile(big, c.x0, c.y0, c.x1, c.y1, full, stage);
    stage.flush();
    return {target.memory, depth.memory};
}

TEST(CoveredTile, WritesWhatTheEdgeTestedWalkWrites) {
    const TileCase cases[] = {
        {"aligned 32 x 32", 0, 0, 31, 31, &kColourTimesTexcoord, false, Queued::None},
        {"odd borders", 3, 5, 28, 30, &kColourTimesTexcoord, false, Queued::None},
        {"one pixel", 7, 9, 7, 9, &kColourTimesTexcoord, false, Queued::None},
        {"one odd column", 9, 3, 9, 12, &kColourTimesTexcoord, false, Queued::None},
        {"wide strip", 0, 32, 47, 39, &kColourTimesTexcoord, false, Queued::None},
        {"early depth test", 1, 2, 46, 37, &kColourTimesTexcoord, true, Queued::None},
        {"position and face", 1, 0, 46, 39, &kPositionAndFace, false, Queued::None},
        {"after a quad inside", 4, 4, 20, 21, &kColourTimesTexcoord, false, Queued::Inside},
        {"after a quad inside, depth", 5, 4, 20, 21, &kColourTimesTexcoord, true, Queued::Inside},
        {"after a quad outside", 3, 1, 24, 22, &kColourTimesTexcoord, false, Queued::Outside},
    };
    for (const TileCase& c : cases) {
        Result walked = drawRectangle(c, false), covered = drawRectangle(c, true);
        ASSERT_FALSE(walked.color.empty()) << c.name;
        EXPECT_TRUE(walked.color == covered.color) << c.name;
        EXPECT_TRUE(walked.depth == covered.depth) << c.name;
        // The walk itself drew the rectangle (a blank result would pass trivially).
        Surface image(D3DFMT_A32B32G32R32F, kWidth, kHeight);
        image.memory = walked.color;
        image.image.bits = image.memory.data();
        unsigned drawn = 0;
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) drawn += image.read(x, y) != Color{0, 0, 0, 0};
        EXPECT_GT(drawn, 0u) << c.name;
    }
}

}  // namespace
}  // namespace glow::d3d9::pipeline_test
