// Draws with vertex and pixel programs: perspective-correct interpolation, declarations
// over several streams and element types, indexed and strip/fan/line/point assembly,
// texkill, oDepth, vPos/vFace, several render targets, and draws the device refuses.
#include "pipeline_fixture.h"

#include "log/failure_recorder.h"

#include "d3d9/pipeline/formats/half_float.h"

#include <functional>

namespace glow::d3d9::pipeline_test {
namespace {

using shader::Stage;

// GoogleTest builds a new fixture for each test and tier, so nothing held in the pipeline passes
// from one test to another. Draws within one test do share it.
class ShaderDraws : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

// Clip-space positions in, texture coordinate 0 passed through.
const char* kPassVertex = "vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmov oPos, v0\nmov oT0, v1\n";
// Writes the interpolated coordinate out as a colour. The declaration supplies only u and v, so
// the pixel reads (u, v, 0, 1), and a float target keeps values that lie outside 0 to 1.
const char* kShowTexcoord = "ps_2_0\ndcl t0\nmov oC0, t0\n";

struct ClipTexVertex {
    float x, y, z, w;
    float u, v;
};

std::vector<D3DVERTEXELEMENT9> clipTexDeclaration() {
    // The offsets mirror ClipTexVertex: four floats take 16 bytes, so u starts at byte 16. Change
    // both together. There is no end marker, as the vector carries its own length.
    return {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}};
}

// Passes 0 as the vertex format because the layout comes from the declaration. Nothing here checks
// that its offsets fit Vertex, so the caller must pair them correctly.
template <typename Vertex>
void bindDeclared(DeviceState& s, const std::vector<Vertex>& v, std::vector<D3DVERTEXELEMENT9> declaration) {
    bindVertices(s, v, 0);
    s.vertexDeclaration = std::move(declaration);
}

TEST_P(ShaderDraws, AttributesArePerspectiveCorrect) {
    auto vs = program(kPassVertex, Stage::Vertex);
    auto ps = program(kShowTexcoord, Stage::Pixel);
    // A program that failed to build stops the test here, before a draw is made without it.
    ASSERT_TRUE(vs && ps);
    Surface target(D3DFMT_A32B32G32R32F, 16, 4);
    auto s = defaultState(target);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // w = 1 on the left edge, 4 on the right; u runs 0..1 across.
    const float w0 = 1, w1 = 4;
    // Each position is multiplied by its own w, so the divide puts it back on a corner: (4, -4, 2,
    // 4) becomes (1, -1, 0.5). The quad fills the target while w still varies across it.
    std::vector<ClipTexVertex> v = {{-w0, w0, 0.5f, w0, 0, 0}, {w1, w1, 0.5f * w1, w1, 1, 0},
                                    {w1, -w1, 0.5f * w1, w1, 1, 1}, {-w0, -w0, 0.5f, w0, 0, 1}};
    bindDeclared(*s, v, clipTexDeclaration());
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    for (int x = 0; x < 16; ++x) {
        float t = float(x) / 16.0f;   // screen position across the quad, pixel centre x
        // Interpolates u / w and 1 / w linearly on screen, then divides. At column 8, t is 0.5 and
        // the result is 0.125 / (0.5 + 0.125) = 0.2, where plain linear interpolation would give
        // 0.5.
        float expected = (t / w1) / ((1 - t) / w0 + t / w1);
        EXPECT_NEAR(target.read(x, 1)[0], expected, 2e-5f) << "column " << x;
    }
}

// The part of a triangle left after the near plane cuts it keeps the attribute values the
// whole triangle would have had.
TEST_P(ShaderDraws, ClippedAttributesContinueTheUnclippedGradient) {
    auto vs = program(kPassVertex, Stage::Vertex);
    auto ps = program(kShowTexcoord, Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    Surface target(D3DFMT_A32B32G32R32F, 16, 4);
    auto s = defaultState(target);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // z runs from -1 (left, clipped) to 1 (right); u from 0 to 1, v = 0.5 throughout.
    std::vector<ClipTexVertex> v = {{-1, 1, -1, 1, 0, 0.5f}, {1, 1, 1, 1, 1, 0.5f}, {1, -1, 1, 1, 1, 0.5f},
                                    {-1, -1, -1, 1, 0, 0.5f}};
    bindDeclared(*s, v, clipTexDeclaration());
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    for (int x = 0; x < 16; ++x) {
        Color c = target.read(x, 2);
        // The near plane is z = 0, which this quad meets at clip x 0, or screen x 8. Columns 0 to
        // 7 must keep the target's initial zeros. Column 8 has its centre on the cut, a left edge,
        // and is drawn.
        if (x < 8) {
            EXPECT_TRUE(closeTo(c, {0, 0, 0, 0})) << "column " << x;
            continue;
        }
        // w is 1 throughout, so u is linear: 0.5 at column 8 and 0.75 at column 12. If the cut
        // vertices took the attributes of the vertices they replace, column 8 would read 0.
        EXPECT_NEAR(c[0], float(x) / 16.0f, 1e-5f) << "column " << x;
        EXPECT_NEAR(c[1], 0.5f, 1e-6f) << "column " << x;
    }
}

// With a vertex program, user clip planes are in clip space.
TEST_P(ShaderDraws, UserClipPlanesCutInClipSpace) {
    auto vs = program(kPassVertex, Stage::Vertex);
    auto ps = program(kShowTexcoord, Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    Surface target(D3DFMT_A32B32G32R32F, 16, 4);
    auto s = defaultState(target);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // Bit n enables plane n, so 0x2 leaves plane 0 off.
    s->renderStates[D3DRS_CLIPPLANEENABLE] = 0x2;   // plane 1 only
    s->clipPlanes[0][3] = -1;                       // would clip everything if enabled
    // The kept side is where -x + 0.5 w is not negative. Column 12's centre lies exactly on the
    // cut, which is a right edge there, so the fill rule leaves it out and column 11 is the last
    // one lit. u is 1 at every vertex, so red simply marks coverage.
    s->clipPlanes[1][0] = -1;                       // keeps x <= 0.5
    s->clipPlanes[1][3] = 0.5f;
    std::vector<ClipTexVertex> v = {{-1, 1, 0.5f, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 1}, {1, -1, 0.5f, 1, 1, 1},
                                    {-1, -1, 0.5f, 1, 1, 1}};
    bindDeclared(*s, v, clipTexDeclaration());
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    // Clip x 0.5 is screen x 12.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(target.read(x, 1)[0], x < 12 ? 1.0f : 0.0f) << "column " << x;
}

TEST_P(ShaderDraws, DeclarationTypesAcrossStreams) {
    // Stream 0: FLOAT2 position; stream 1: SHORT2N, UBYTE4N, D3DCOLOR, FLOAT16_2 read as
    // texture coordinates 0-3 and shown through four render targets.
    auto vs = program(
        "vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\ndcl_texcoord2 v3\ndcl_texcoord3 v4\n"
        "def c0, 0, 0.5, 1, 0\nmov oPos, v0.xyzz\nmov oPos.zw, c0.yz\nmov oT0, v1\nmov oT1, v2\nmov oT2, v3\nmov oT3, v4\n",
        Stage::Vertex);
    auto ps = program("ps_2_0\ndcl t0\ndcl t1\ndcl t2\ndcl t3\nmov oC0, t0\nmov oC1, t1\nmov oC2, t2\nmov oC3, t3\n",
                      Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    // Only x and y come from the stream. The vertex program writes z and w itself from c0.yz,
    // which are 0.5 and 1.
    struct Position {
        float x, y;
    };
    // The members lie at bytes 0, 4, 8 and 12 without padding, and the declaration below repeats
    // those offsets.
    struct Attributes {
        int16_t s2n[2];
        uint8_t u4n[4];
        uint8_t color[4];   // b, g, r, a
        uint16_t half2[2];
    };
    std::vector<Position> positions = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    Attributes a = {{16384, -32768}, {0, 51, 102, 255}, {10, 20, 30, 40}, {floatToHalf(0.75f), floatToHalf(-2.5f)}};
    // All four vertices carry the same attributes, so interpolation can't change them and any
    // pixel shows the converted value.
    std::vector<Attributes> attributes(4, a);
    Surface t0(D3DFMT_A32B32G32R32F, 2, 2), t1(D3DFMT_A32B32G32R32F, 2, 2), t2(D3DFMT_A32B32G32R32F, 2, 2),
        t3(D3DFMT_A32B32G32R32F, 2, 2);
    auto s = defaultState(t0);
    s->renderTargets[1] = &t1.image;
    s->renderTargets[2] = &t2.image;
    s->renderTargets[3] = &t3.image;
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    bindVertices(*s, positions, 0);
    // The stream refers to the vector's memory, so attributes must stay alive and must not be
    // resized until the draw is done.
    s->streams[1] = {reinterpret_cast<const std::byte*>(attributes.data()), uint32_t(attributes.size() * sizeof(Attributes)),
                     0, sizeof(Attributes), 1};
    s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                            {1, 0, D3DDECLTYPE_SHORT2N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                            {1, 4, D3DDECLTYPE_UBYTE4N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
                            {1, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
                            {1, 12, D3DDECLTYPE_FLOAT16_2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3}};
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    // Components the element type lacks are filled in as z = 0 and w = 1. -32768 / 32767 would be
    // slightly below -1, and -1 is what is expected.
    EXPECT_TRUE(closeTo(t0.read(0, 0), {16384 / 32767.0f, -1.0f, 0, 1}));
    EXPECT_TRUE(closeTo(t1.read(0, 0), {0, 0.2f, 0.4f, 1}));
    // A D3DCOLOR is stored as b, g, r, a, so bytes 10, 20, 30, 40 arrive as red 30, green 20, blue
    // 10 and alpha 40.
    EXPECT_TRUE(closeTo(t2.read(0, 0), {30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 40 / 255.0f}));
    EXPECT_TRUE(closeTo(t3.read(0, 0), {0.75f, -2.5f, 0, 1}));
}

// Pre-transformed positions with a colour, drawn by the fixed-function pixel side.
struct ColorVertex {
    // Member order and sizes must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats, then the
    // packed colour.
    float x, y, z, rhw;
    DWORD color;
};

TEST_P(ShaderDraws, IndexedStripsFansLinesAndPoints) {
    // Pixels in lit must come out white and those in dark must keep the zero of a fresh target, so
    // a case checks both what its primitive covers and where it stops.
    struct Case {
        D3DPRIMITIVETYPE type;
        uint32_t count;
        std::vector<uint16_t> indices;
        std::vector<std::pair<int, int>> lit, dark;
    };
    // Vertices, offset by a base vertex index of 2 (entries 0-1 are never used).
    std::vector<ColorVertex> v = {{99, 99, 0, 1, 0xFFFF0000}, {99, 99, 0, 1, 0xFFFF0000},
                                  {0, 0, 0, 1, 0xFFFFFFFF},   {8, 0, 0, 1, 0xFFFFFFFF},
                                  {0, 8, 0, 1, 0xFFFFFFFF},   {8, 8, 0, 1, 0xFFFFFFFF},
                                  {2.5f, 6.5f, 0, 1, 0xFFFFFFFF}};
    // The list triangle has its long edge on x + y = 8, so (6, 1) is inside and (6, 6) is not. The
    // point, one pixel wide at (2.5, 6.5), spans 2 to 3 and 6 to 7; the top-left rule then keeps
    // only the pixel centre (2, 6).
    const Case cases[] = {
        {D3DPT_TRIANGLESTRIP, 2, {0, 1, 2, 3}, {{0, 0}, {7, 7}, {3, 4}}, {}},
        {D3DPT_TRIANGLEFAN, 2, {0, 1, 3, 2}, {{0, 0}, {7, 7}, {0, 7}}, {}},
        {D3DPT_TRIANGLELIST, 1, {0, 1, 2}, {{0, 0}, {6, 1}}, {{7, 7}, {6, 6}}},
        {D3DPT_LINELIST, 1, {0, 1}, {{0, 0}, {7, 0}}, {{0, 1}}},
        {D3DPT_LINESTRIP, 2, {2, 0, 1}, {{0, 4}, {3, 0}}, {{1, 4}, {3, 1}}},
        {D3DPT_POINTLIST, 1, {4}, {{2, 6}}, {{3, 6}, {2, 7}, {1, 6}}},
    };
    for (const Case& c : cases) {
        Surface target(D3DFMT_A8R8G8B8, 8, 8);
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        bindVertices(*s, v, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        s->indices = {reinterpret_cast<const std::byte*>(c.indices.data()), uint32_t(c.indices.size() * 2), D3DFMT_INDEX16};
        DrawRequest r;
        r.type = c.type;
        r.primitiveCount = c.count;
        r.indexed = true;
        // Added to each index before the fetch: index 0 reads vertex 2 and index 4 reads vertex 6.
        // Ignoring it would fetch the red entries at (99, 99).
        r.baseVertexIndex = 2;
        // Covers indices 0 to 4, the highest any case uses. A case with a larger index needs a
        // larger count.
        r.numVertices = 5;
        ASSERT_EQ(pipeline.draw(*s, r), S_OK) << "type " << c.type;
        // This draw goes to the pipeline directly, so outstanding work is finished before the
        // target is read and before the target goes out of scope.
        pipeline.finish();
        for (auto [x, y] : c.lit) EXPECT_EQ(target.readColor(x, y), 0xFFFFFFFFu) << "type " << c.type << " " << x << "," << y;
        for (auto [x, y] : c.dark) EXPECT_EQ(target.readColor(x, y), 0u) << "type " << c.type << " " << x << "," << y;
    }
}

TEST_P(ShaderDraws, TexkillDepthOutputPositionAndFace) {
    // Left half killed (t0.x - 0.5 < 0); oDepth = t0.x; colour = (vPos.x / 16, vFace, 0, 1).
    auto vs = program("vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\nmov o1, v1\n",
                      Stage::Vertex);
    auto ps = program(
        "ps_3_0\ndcl_texcoord0 v0\ndcl vPos.xy\ndcl vFace\ndef c0, 0.5, 0.0625, 0, 1\n"
        "add r0, v0.x, -c0.x\ntexkill r0\nmul r1.x, vPos.x, c0.y\nmov r1.y, vFace\nmov r1.zw, c0\n"
        "mov oC0, r1\nmov oDepth, v0.x\n",
        Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    Surface target(D3DFMT_A32B32G32R32F, 16, 2);
    Surface depth(D3DFMT_D32, 16, 2);
    auto s = defaultState(target, &depth);
    // Sets every depth to 1.0, stored as 0xFFFFFFFF, which is how the test later recognises a
    // pixel whose depth was never written.
    ASSERT_EQ(pipeline.clear(*s, {}, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // Lets each surviving pixel write its depth whatever was there before, so an unchanged value
    // can only come from texkill.
    s->renderStates[D3DRS_ZFUNC] = D3DCMP_ALWAYS;
    // Counter-clockwise on screen: a back face.
    std::vector<ClipTexVertex> v = {{-1, 1, 0.5f, 1, 0, 0}, {-1, -1, 0.5f, 1, 0, 1}, {1, -1, 0.5f, 1, 1, 1},
                                    {1, 1, 0.5f, 1, 1, 0}};
    bindDeclared(*s, v, clipTexDeclaration());
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    // Column 3 has t0.x = 3 / 16, and less 0.5 that is negative, so the pixel is killed. Neither
    // its colour nor its depth may change, even though the program goes on to write both.
    EXPECT_TRUE(closeTo(target.read(3, 0), {0, 0, 0, 0}));
    EXPECT_EQ(depth.rawDepth(3, 0), 0xFFFFFFFFu);
    // Column 12 has t0.x = 0.75 and survives. vPos.x is 12, which the program scales by 0.0625,
    // and vFace is negative for a back face.
    EXPECT_TRUE(closeTo(target.read(12, 0), {12 / 16.0f, -1, 0, 1}));
    // Computed in double because a float has too few bits for a 32-bit depth: 0.75 * 4294967295 +
    // 0.5 truncates to 3221225471, or 0xBFFFFFFF.
    EXPECT_EQ(depth.rawDepth(12, 0), uint32_t(double(12 / 16.0f) * 4294967295.0 + 0.5));
}

TEST_P(ShaderDraws, RelativeConstantReadOutOfRangeIsZero) {
    auto vs = program("vs_2_0\ndcl_position v0\nmova a0.x, c1.x\nmov oPos, v0\nmov oT0, c[a0.x + 200]\n", Stage::Vertex);
    auto ps = program(kShowTexcoord, Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    struct Case {
        float address;
        float expected;
    };
    // The program reads c[a0.x + 200], and the registers end at c255. Address 55 gives 255, the
    // last one; 56 gives 256, the first past the end; -201 gives -1, just before the start.
    for (Case c : {Case{10, 7}, Case{55, 7}, Case{56, 0}, Case{1000, 0}, Case{-201, 0}}) {
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        s->vertexShader = vs.get();
        s->pixelShader = ps.get();
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        for (auto& k : s->vsConstF) k[0] = k[1] = k[2] = k[3] = 7;
        // Has to follow the fill, which would otherwise overwrite the address with 7. The program
        // moves c1.x into a0.x.
        s->vsConstF[1][0] = c.address;
        std::vector<ClipTexVertex> v = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 0, 0},
                                        {-1, -1, 0.5f, 1, 0, 0}};
        bindDeclared(*s, v, clipTexDeclaration());
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        EXPECT_TRUE(closeTo(target.read(1, 1), {c.expected, c.expected, c.expected, c.expected})) << "a0 " << c.address;
    }
}

TEST_P(ShaderDraws, DrawsThatCannotBeMadeAreRefusedWithAReason) {
    Surface target(D3DFMT_A8R8G8B8, 4, 4);
    std::vector<ColorVertex> v = {{0, 0, 0, 1, 0}, {4, 0, 0, 1, 0}, {0, 4, 0, 1, 0}};
    std::vector<uint16_t> indices = {0, 1, 7};
    using glow::Reason;
    // change turns a draw that works into one that must be refused, and logged is a piece of the
    // message expected for it. kind defaults to InvalidCall, so only cases with another reason
    // name it.
    struct Case {
        const char* name;
        std::function<void(DeviceState&, DrawRequest&)> change;
        const char* logged;
        Reason kind = Reason::InvalidCall;
    };
    Surface floatTarget(D3DFMT_A32B32G32R32F, 4, 4);
    // Everything not set below stays zero. The blend stages and SELECTARG1 are granted so that the
    // plain diffuse draw is not itself refused, which would hide the state each case is about.
    D3DCAPS9 caps{};   // a device that offers none of the optional features
    caps.MaxUserClipPlanes = 2;
    caps.MaxPointSize = 1;
    caps.MaxTextureBlendStages = 8;
    caps.TextureOpCaps = D3DTEXOPCAPS_SELECTARG1;
    // Several lambdas capture indices, caps and floatTarget by reference, so those must be
    // declared before this table and outlive the loop that runs it.
    const Case cases[] = {
        {"vertex past the stream", [](DeviceState&, DrawRequest& r) { r.primitiveCount = 2; }, "past the end"},
        {"index past the vertices",
         [&](DeviceState& s, DrawRequest& r) {
             r.indexed = true;
             s.indices = {reinterpret_cast<const std::byte*>(indices.data()), 6, D3DFMT_INDEX16};
         },
         "past the end"},
        {"index buffer too short",
         [&](DeviceState& s, DrawRequest& r) {
             r.indexed = true;
             // One triangle from index 1 needs indices 1 to 3, but the buffer's 6 bytes hold only
             // 0 to 2. Index 7 lies in that range as well, yet the expected reason is the short
             // buffer, so its size must be checked before the index values.
             r.startIndex = 1;
             s.indices = {reinterpret_cast<const std::byte*>(indices.data()), 6, D3DFMT_INDEX16};
         },
         "index buffer"},
        {"unknown fill mode", [](DeviceState& s, DrawRequest&) { s.renderStates[D3DRS_FILLMODE] = 7; }, "not a fill mode"},
        {"no render target", [](DeviceState& s, DrawRequest&) { s.renderTargets[0] = nullptr; }, "render target",
         Reason::WrongState},
        {"unknown primitive", [](DeviceState&, DrawRequest& r) { r.type = D3DPRIMITIVETYPE(9); }, "primitive type"},
        {"world-space clip plane through a flat projection",
         [](DeviceState& s, DrawRequest&) {
             s.renderStates[D3DRS_CLIPPLANEENABLE] = 1;
             // A zero here makes the projection singular. Without a vertex program the planes are
             // given in world space, and carrying them to clip space takes an inverse.
             s.projection.m[2][2] = 0;
         },
         "has no inverse"},
        {"sRGB writes to a float target",
         [&](DeviceState& s, DrawRequest&) {
             s.renderTargets[0] = &floatTarget.image;
             s.renderStates[D3DRS_SRGBWRITEENABLE] = TRUE;
         },
         "D3DRS_SRGBWRITEENABLE", Reason::UnsupportedFormat},
        {"unknown fog table mode",
         [](DeviceState& s, DrawRequest&) {
             s.renderStates[D3DRS_FOGENABLE] = TRUE;
             s.renderStates[D3DRS_FOGTABLEMODE] = 9;
         },
         "not a fog mode"},
        // What the device's caps do not offer, each named by its state.
        {"table fog without FOGTABLE",
         [&](DeviceState& s, DrawRequest&) {
             s.deviceCaps = &caps;
             s.renderStates[D3DRS_FOGENABLE] = TRUE;
             s.renderStates[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR;
         },
         "D3DRS_FOGTABLEMODE: RasterCaps has no D3DPRASTERCAPS_FOGTABLE", Reason::Unsupported},
        {"more clip planes than the device has",
         [&](DeviceState& s, DrawRequest&) {
             s.deviceCaps = &caps;
             // Enables planes 0 and 2. The device has two planes, numbered 0 and 1, so plane 2 is
             // the one the message must name.
             s.renderStates[D3DRS_CLIPPLANEENABLE] = 0x5;
         },
         "D3DRS_CLIPPLANEENABLE enables plane 2, the device has 2", Reason::Unsupported},
        {"sprites on a device without point sizes",
         [&](DeviceState& s, DrawRequest&) {
             s.deviceCaps = &caps;
             s.renderStates[D3DRS_POINTSPRITEENABLE] = TRUE;
         },
         "D3DRS_POINTSPRITEENABLE", Reason::Unsupported},
        {"instancing", [](DeviceState& s, DrawRequest&) { s.streams[0].frequency = 0x40000002; }, "frequency",
         Reason::Unsupported},
    };
    for (const Case& c : cases) {
        auto s = defaultState(target);
        selectDiffuse(*s);
        bindVertices(*s, v, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        DrawRequest r;
        r.type = D3DPT_TRIANGLELIST;
        r.primitiveCount = 1;
        // Runs after the working state and request are complete, so the case's change is the last
        // word and the only difference from a good draw.
        c.change(*s, r);
        // Created just before the draw, so messages from an earlier case can't satisfy this one.
        glow::FailureRecorder failures;
        // Every refusal returns the same code, whatever its kind. The logged reason is what shows
        // that the draw failed for the intended cause and not some other.
        EXPECT_EQ(pipeline.draw(*s, r), D3DERR_INVALIDCALL) << c.name;
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Pipeline, c.kind, c.logged)) << c.name;
        pipeline.finish();
    }
}

// A texture that cannot be sampled (here a depth surface) only fails draws that read it.
TEST_P(ShaderDraws, UnreadableTextureFailsOnlyTheDrawsThatSampleIt) {
    Surface target(D3DFMT_A8R8G8B8, 4, 4);
    Surface depthLevel(D3DFMT_D24S8, 4, 4);
    Image level = depthLevel.image;
    // The texture holds a span over level, not a copy of it, so level must outlive both draws.
    TextureImage depthTexture{D3DRTYPE_TEXTURE, 1, 1, 1, std::span<const Image>(&level, 1)};
    std::vector<ScreenVertex> quad = screenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    for (bool sampled : {false, true}) {
        auto s = defaultState(target);
        if (sampled) {
            selectTexture(*s, depthTexture);
        } else {
            selectDiffuse(*s);
            s->textures[5] = &depthTexture;   // bound, but no stage reads it
        }
        bindVertices(*s, quad, kScreenFvf);
        glow::FailureRecorder failures;
        HRESULT hr = drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2);
        EXPECT_EQ(hr, sampled ? D3DERR_INVALIDCALL : S_OK) << "sampled " << sampled;
        // Checked both ways: the draw that samples the texture must log this reason, and the one
        // that merely has it bound must not.
        EXPECT_EQ(failures.logged(glow::Area::D3d9Pipeline, glow::Reason::UnsupportedFormat, "cannot be sampled"), sampled);
    }
}

// Both tiers run the same tests against the same expected values. The lambda supplies the test
// name suffix, which must be unique within the suite, so a third tier would need a name of its own
// here instead of falling into "Ref".
INSTANTIATE_TEST_SUITE_P(Tiers, ShaderDraws, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
