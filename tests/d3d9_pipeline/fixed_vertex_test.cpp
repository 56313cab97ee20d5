// The fixed-function vertex pipeline through draws: lit quads whose four corners light
// alike (so every pixel shows the documented per-vertex value), generated and projected
// texture coordinates reading a known texel, and blended positions covering known pixels.
#include "pipeline_fixture.h"

#include <numbers>

namespace glow::d3d9::pipeline_test {
namespace {

class FixedVertexDraw : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 2};
};

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// The screen-filling quad at camera-space z 0.5 facing the viewer; view and projection
// are identity, so its corners sit at (+-1, +-1, 0.5).
std::vector<LitVertex> litQuad() {
    return {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}};
}

D3DLIGHT9 whiteLight(D3DLIGHTTYPE type) {
    D3DLIGHT9 l{};
    l.Type = type;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, -0.5f};   // one unit in front of the quad's centre
    l.Direction = {0, 0, 1};
    l.Range = 100;
    l.Attenuation0 = 1;
    return l;
}

TEST_P(FixedVertexDraw, LitQuads) {
    // Each corner is sqrt 3 from the light at (0, 0, -0.5), seeing it at cos = 1 / sqrt 3 from
    // the normal and from the spot's axis.
    const float cosCorner = 1 / std::sqrt(3.0f);
    D3DLIGHT9 point = whiteLight(D3DLIGHT_POINT);
    point.Attenuation0 = 0;
    point.Attenuation2 = 1;   // 1 / d^2 = 1 / 3
    D3DLIGHT9 spot = whiteLight(D3DLIGHT_SPOT);
    spot.Theta = std::numbers::pi_v<float> / 3;          // inner half angle 30 degrees
    spot.Phi = 5 * std::numbers::pi_v<float> / 6;        // outer half angle 75 degrees
    spot.Falloff = 1;
    const float fade = (cosCorner - std::cos(spot.Phi / 2)) / (std::cos(spot.Theta / 2) - std::cos(spot.Phi / 2));
    // Specular with a local viewer: E = -p / |p| = (-+1, -+1, -0.5) / 1.5, L = (0, 0, -1),
    // N . H = 4/3 / |E + L| = (4/3) / sqrt(8/9 + 16/9).
    const float nDotH = (4.0f / 3) / std::sqrt(24.0f / 9);
    struct Case {
        const char* name;
        D3DLIGHT9 light;
        BOOL specular, localViewer;
        Color expected;
    };
    const Color material = {0.5f, 0.25f, 0.75f, 0.5f};
    auto times = [&](float f) { return Color{material[0] * f, material[1] * f, material[2] * f, material[3]}; };
    const Case cases[] = {
        {"directional", whiteLight(D3DLIGHT_DIRECTIONAL), FALSE, FALSE, times(1)},
        {"point, 1 / d^2", point, FALSE, FALSE, times(cosCorner / 3)},
        {"spot between its cones", spot, FALSE, FALSE, times(cosCorner * fade)},
        {"specular, distant viewer", whiteLight(D3DLIGHT_DIRECTIONAL), TRUE, FALSE, {1, 1, 1, 0.5f}},
        {"specular, local viewer", whiteLight(D3DLIGHT_DIRECTIONAL), TRUE, TRUE,
         {std::pow(nDotH, 4.0f), std::pow(nDotH, 4.0f), std::pow(nDotH, 4.0f), 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface target(D3DFMT_A32B32G32R32F, 4, 4);
        auto s = defaultState(target);
        selectDiffuse(*s);
        DWORD* rs = s->renderStates;
        rs[D3DRS_CULLMODE] = D3DCULL_NONE;
        rs[D3DRS_LIGHTING] = TRUE;
        rs[D3DRS_SPECULARENABLE] = c.specular;
        rs[D3DRS_LOCALVIEWER] = c.localViewer;
        s->material.Diffuse = {material[0], material[1], material[2], material[3]};
        if (c.specular) {
            s->material.Diffuse = {0, 0, 0, 0.5f};   // the highlight alone: white light, white specular
            s->material.Specular = {1, 1, 1, 1};
            s->material.Power = 4;
        }
        D3DLIGHT9 light = c.light;
        if (c.specular) light.Specular = {1, 1, 1, 1};
        s->lights = {light};
        s->enabledLights = 1;
        auto quad = litQuad();
        bindVertices(*s, quad, kLitFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (auto [x, y] : {std::pair{0u, 0u}, {3u, 1u}, {2u, 3u}})
            EXPECT_TRUE(closeTo(target.read(x, y), c.expected, 2e-5f)) << x << ", " << y;
    }
}

// A 2x2 texture: red (0, 0), green (1, 0), blue (0, 1), white (1, 1); the stage shows the texel
// the coordinates land on.
struct Quadrants {
    Quadrants() {
        texture.level(0).write(0, 0, {1, 0, 0, 1});
        texture.level(0).write(1, 0, {0, 1, 0, 1});
        texture.level(0).write(0, 1, {0, 0, 1, 1});
        texture.level(0).write(1, 1, {1, 1, 1, 1});
    }
    Texture texture{D3DFMT_A32B32G32R32F, 2, 2};
};

TEST_P(FixedVertexDraw, GeneratedAndProjectedCoordinatesPickTheirTexel) {
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v, w;
    };
    struct Case {
        const char* name;
        DWORD index, flags;
        D3DMATRIX matrix;
        Color expected;
    };
    const Case cases[] = {
        // The normal (0.5, -0.5, -0.7) as (nx, ny, nz, 1): the fourth row shifts it to
        // (0.75, 0.25), the green texel.
        {"camera-space normal shifted", D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT2, [] {
             D3DMATRIX m = identity();
             m.m[3][0] = 0.25f;   // u = 0.5 + 0.25, v = -0.5 + 0.75
             m.m[3][1] = 0.75f;
             return m;
         }(), {0, 1, 0, 1}},
        // (0.75, 2.25, 3) divided by 3 is (0.25, 0.75), the blue texel; undivided it would wrap
        // to (0.75, 0.25), the green one.
        {"projected set", 0, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, identity(), {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quadrants q;
        Surface target(D3DFMT_A32B32G32R32F, 4, 4);
        auto s = defaultState(target);
        selectTexture(*s, q.texture.view);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        s->stageStates[0][D3DTSS_TEXCOORDINDEX] = c.index;
        s->stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = c.flags;
        s->textureTransforms[0] = c.matrix;
        const float n[3] = {0.5f, -0.5f, -0.7f};
        std::vector<Vertex> quad;
        for (auto [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}})
            quad.push_back({x, y, 0.5f, n[0], n[1], n[2], 0.75f, 2.25f, 3});
        bindVertices(*s, quad, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        EXPECT_TRUE(closeTo(target.read(1, 1), c.expected));
    }
}

// Two world matrices blended half and half, chosen by the blend state or by the vertex's
// indices: the quad lands where the average of the two moves puts it.
TEST_P(FixedVertexDraw, BlendedPositionsAndIndexedMatrices) {
    struct Vertex {
        float x, y, z;
        float weight;
        DWORD indices;
        DWORD color;
    };
    struct Case {
        const char* name;
        BOOL indexed;
        DWORD indices;
        int firstColumn, lastColumn;   // covered columns of the 8-wide target
    };
    // The quad spans x -0.5..0.5 (columns 2-5). Worlds 0 and 1 move it by -1 and +0.5, blended
    // half and half: -0.25, columns 1-4. Indexed: worlds 3 and 5 move it by +0.5 and +1.0:
    // +0.75, columns 5-7 (clipped at the edge).
    const Case cases[] = {
        {"two weights of worlds 0 and 1", FALSE, 0, 1, 4},
        {"indexed worlds 5 and 3", TRUE, 0x00000305, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface target(D3DFMT_A8R8G8B8, 8, 2);
        auto s = defaultState(target);
        selectDiffuse(*s);
        s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
        s->renderStates[D3DRS_VERTEXBLEND] = D3DVBF_1WEIGHTS;
        s->renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] = c.indexed;
        auto move = [](float x) {
            D3DMATRIX m = identity();
            m.m[3][0] = x;
            return m;
        };
        s->worlds[0] = move(-1);
        s->worlds[1] = move(0.5f);
        s->worlds[3] = move(0.5f);
        s->worlds[5] = move(1.0f);
        std::vector<Vertex> quad;
        for (auto [x, y] : {std::pair{-0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, -1.0f}, {-0.5f, -1.0f}})
            quad.push_back({x, y, 0.5f, 0.5f, c.indices, 0xFFFF0000});
        bindVertices(*s, quad, D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(target.readColor(x, 0), x >= c.firstColumn && x <= c.lastColumn ? 0xFFFF0000u : 0u) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, FixedVertexDraw, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
