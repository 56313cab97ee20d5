// HAL (tiled, batched, threaded) against REF (scalar, one thread) on scenes that exercise
// the rules together. The tiers share the arithmetic of interpolation, shading, sampling
// and blending and differ only in traversal and batching, which never reorder the writes
// to one pixel; so the images must agree bit for bit, and the test allows no tolerance.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/primitive.h"

#include <functional>
#include <random>

namespace glow::d3d9::pipeline_test {
namespace {

// Draws the same scenes through two pipelines and compares the resulting colour and depth surfaces
// byte by byte. A scene function receives a pipeline and its pair of surfaces, clears them, fills
// in a device state and issues its draws. It builds its geometry from constants or from a
// generator seeded inside the function, so a second call repeats the same input. The parameterised
// tests run a scene once on the reference tier and once on HAL, on separate surfaces, and compare
// only when both are done. The two pipelines share no surface, so a mismatch comes from how a tier
// drew.
struct Targets {
    Targets(D3DFORMAT color, D3DFORMAT depthFormat, uint32_t w, uint32_t h)
        : target(color, w, h), depth(depthFormat, w, h) {}
    Surface target, depth;
};

using Scene = std::function<void(Pipeline&, Targets&)>;

// With LESS and source-alpha blending, both the colour and the stencil count of a pixel depend on
// the order in which triangles reach it. The stencil is incremented only where the depth test also
// passes, so the packed depth-stencil bytes record how many triangles got through, even where
// their colours happen to agree.
void randomTriangles(Pipeline& p, Targets& t) {
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF202020, 1.0f, 0), S_OK);
    selectDiffuse(*s);
    DWORD* rs = s->renderStates;
    rs[D3DRS_CULLMODE] = D3DCULL_NONE;
    rs[D3DRS_ZFUNC] = D3DCMP_LESS;
    rs[D3DRS_ALPHABLENDENABLE] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    rs[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    rs[D3DRS_STENCILENABLE] = TRUE;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_INCR;
    // The seed must stay fixed and local: the scene runs once per tier, and a generator that kept
    // its state between the runs would give the two pipelines different triangles.
    std::mt19937 random(42);
    // The ranges reach past the 200 x 150 target used by the tests, so many triangles are cut by
    // its edges and some miss it altogether.
    std::uniform_real_distribution<float> x(-40, 240), y(-30, 180), z(0, 1);
    std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFFFF);
    std::vector<ScreenVertex> v;
    for (int i = 0; i < 900; ++i) v.push_back({x(random), y(random), z(random), 1, color(random), 0, 0});
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(p, *s, D3DPT_TRIANGLELIST, 300), S_OK);
}

// Cleared to black, the vertices' colours added up without culling: a pixel lit twice
// or missed shows.
std::unique_ptr<DeviceState> additiveDiffuse(Pipeline& p, Targets& t) {
    auto s = defaultState(t.target, &t.depth);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns the state.
    EXPECT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
    selectDiffuse(*s);
    DWORD* rs = s->renderStates;
    rs[D3DRS_CULLMODE] = D3DCULL_NONE;
    rs[D3DRS_ALPHABLENDENABLE] = TRUE;
    rs[D3DRS_SRCBLEND] = rs[D3DRS_DESTBLEND] = D3DBLEND_ONE;
    return s;
}

// Many small triangles at fractional positions: the tiles they partly cover take the
// rasterizer's 32-bit edge walk, whose coverage must be the scalar walk's.
void smallTriangles(Pipeline& p, Targets& t) {
    auto s = additiveDiffuse(p, t);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(-4, 204), y(-4, 154), offset(-9, 9), z(0, 1);
    std::uniform_int_distribution<uint32_t> color(0, 0x3F3F3F3F);
    std::vector<ScreenVertex> v;
    for (int i = 0; i < 1500; ++i) {
        // Corners lie within 9 pixels of a shared centre, so a triangle spans at most about 18
        // pixels each way: small, yet able to reach across a 16-pixel tile border.
        float cx = x(random), cy = y(random);
        for (int k = 0; k < 3; ++k) v.push_back({cx + offset(random), cy + offset(random), z(random), 1, color(random), 0, 0});
    }
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(p, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
}

// Triangles of a few pixels, the kind a dense mesh is made of, with perspective and a depth
// test: fractional ones; ones on whole pixels, whose edges run through pixel centres where
// the top-left rule decides; slivers a tenth of a pixel thick; and ones astride the 16-pixel
// tiles' corners.
void tinyTriangles(Pipeline& p, Targets& t) {
    auto s = additiveDiffuse(p, t);
    s->renderStates[D3DRS_ZFUNC] = D3DCMP_LESS;
    std::mt19937 random(17);
    // A different rhw at each corner makes interpolation divide by an interpolated 1/w; with rhw 1
    // throughout, as in the scenes above, that division would change nothing.
    std::uniform_real_distribution<float> x(-3, 203), y(-3, 153), offset(-3.5f, 3.5f), z(0, 1), rhw(0.3f, 1);
    std::uniform_int_distribution<int> whole(-4, 4), tile(0, 12);
    std::uniform_int_distribution<uint32_t> color(0, 0x3F3F3F3F);
    std::vector<ScreenVertex> v;
    auto corner = [&](float px, float py) { v.push_back({px, py, z(random), rhw(random), color(random), 0, 0}); };
    for (int i = 0; i < 4000; ++i) {
        float cx = x(random), cy = y(random);
        // The four kinds take turns, 1000 triangles of each, so they are interleaved in one draw
        // and can end up next to one another in a batch.
        switch (i % 4) {
        case 0:
            for (int k = 0; k < 3; ++k) corner(cx + offset(random), cy + offset(random));
            break;
        case 1:
            // Pixel centres lie at whole coordinates in Direct3D 9, so the centre is rounded
            // before whole offsets are added. Offsets from -4 to 4 can also repeat, which gives
            // triangles with two equal corners or three in a line; these have no area and must
            // light nothing.
            cx = std::round(cx), cy = std::round(cy);
            for (int k = 0; k < 3; ++k) corner(cx + float(whole(random)), cy + float(whole(random)));
            break;
        case 2: {
            // The third corner is the middle of the first edge, moved at right angles to it by a
            // tenth of that edge's length. With dx = 6 and dy = 0 the corners are (cx, cy), (cx +
            // 6, cy) and (cx + 3, cy + 0.6), which may pass between pixel centres and cover none.
            float dx = 2 * offset(random), dy = 2 * offset(random);
            corner(cx, cy);
            corner(cx + dx, cy + dy);
            corner(cx + 0.5f * dx - 0.1f * dy, cy + 0.5f * dy + 0.1f * dx);
            break;
        }
        default:
            // The centre is at most 1.75 pixels from a tile corner and the vertices at most 3.5
            // further, so the triangle stays within 5.25 pixels of that corner. Rows 10 to 12
            // start at y = 160 or below, under the 150-row target, so those triangles are expected
            // to draw nothing.
            cx = float(16 * tile(random)) + 0.5f * offset(random), cy = float(16 * tile(random)) + 0.5f * offset(random);
            for (int k = 0; k < 3; ++k) corner(cx + offset(random), cy + offset(random));
        }
    }
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(p, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
}

void texturedPerspectiveMesh(Pipeline& p, Targets& t) {
    auto vs = program("vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_color0 v2\nm4x4 oPos, v0, c0\nmov oT0, v1\nmov oD0, v2\n",
                      shader::Stage::Vertex);
    auto ps = program("ps_2_0\ndcl v0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n",
                      shader::Stage::Pixel);
    ASSERT_TRUE(vs && ps);
    // Seven levels are the full chain of a 64-texel square: 64, 32, 16, 8, 4, 2 and 1.
    Texture texture(D3DFMT_A8R8G8B8, 64, 64, 7);
    // The channels tell mistakes apart. Red alternates between neighbouring texels, green depends
    // on the level alone (level 3 holds 0.5), and blue rises from left to right. A wrong level or
    // a wrong blend of two levels therefore shows in green even where the texel position is right.
    for (unsigned level = 0; level < 7; ++level) {
        Surface& l = texture.level(level);
        for (uint32_t yy = 0; yy < l.image.height; ++yy)
            for (uint32_t xx = 0; xx < l.image.width; ++xx)
                l.write(xx, yy, {float((xx ^ yy) & 1), float(level) / 6.0f, float(xx) / float(l.image.width), 1});
    }
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    s->vertexShader = vs.get();
    s->pixelShader = ps.get();
    s->textures[0] = &texture.view;
    s->samplerStates[0][D3DSAMP_MINFILTER] = s->samplerStates[0][D3DSAMP_MAGFILTER] = D3DTEXF_LINEAR;
    s->samplerStates[0][D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // A floor plane seen in perspective: columns of c0-c3 of a projection with w = z.
    float proj[4][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0.3f, -0.8f}, {0, 0, 1.02f, -0.1f}, {0, 0, 1, 0}};
    // Row r goes to constant register r, because m4x4 takes the dot product of the position with
    // c0 to c3 in turn. A vertex at z = 4.7 gets depth 1.02 * 4.7 - 0.1 = 4.694 and w = 4.7, just
    // inside the far plane, which lies at z = 5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s->vsConstF[r][c] = proj[r][c];
    struct Vertex {
        float x, y, z, u, v;
        DWORD color;
    };
    std::vector<Vertex> grid;
    const int n = 12;
    // The grid runs from z = 0.2 to 6.2 in steps of 0.5, so its last three rows of vertices lie
    // beyond the far plane and the mesh crosses it. The nearest row projects far outside the sides
    // of the view. The texture repeats twice across and six times along, so distant parts shrink
    // it enough to need smaller levels. The colour terms stay within a byte: at most 248 for green
    // and at least 75 for blue.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            grid.push_back({float(i) / n * 4 - 2, -0.5f, 0.2f + float(j) / n * 6, float(i) * 2.0f / n, float(j) * 6.0f / n,
                            D3DCOLOR_ARGB(255, 255, 128 + 10 * i, 255 - 15 * j)});
    std::vector<uint16_t> indices;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // A row holds n + 1 = 13 vertices. For j = 1 and i = 2 the corners are a = 15, b = 16,
            // c = 28 and d = 29. Both triangles wind the same way and share the edge b-c, whose
            // pixels must be drawn by exactly one of them. The largest index is 168, well within
            // 16 bits.
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    // FVF 0 describes no elements, so the layout comes from the declaration that follows. Its
    // offsets 0, 12 and 20 must match the fields of Vertex; change them together.
    bindVertices(*s, grid, 0);
    s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                            {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}};
    s->indices = {reinterpret_cast<const std::byte*>(indices.data()), uint32_t(indices.size() * 2), D3DFMT_INDEX16};
    DrawRequest r;
    r.type = D3DPT_TRIANGLELIST;
    r.indexed = true;
    r.primitiveCount = uint32_t(indices.size() / 3);
    r.numVertices = uint32_t(grid.size());
    ASSERT_EQ(p.draw(*s, r), S_OK);
    // Finishing here completes the draw while the shaders, texture, vertices and indices it was
    // given, which are locals of this function, still exist.
    p.finish();
}

void alphaTestedGlyphQuads(Pipeline& p, Targets& t) {
    Texture glyphs(D3DFMT_A8, 32, 32);
    for (uint32_t yy = 0; yy < 32; ++yy)
        for (uint32_t xx = 0; xx < 32; ++xx) glyphs.level(0).write(xx, yy, {0, 0, 0, float((xx * 7 + yy * 3) % 17) / 16.0f});
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET, 0xFF404080, 1.0f, 0), S_OK);
    DWORD* st = s->stageStates[0];
    st[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    st[D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
    s->textures[0] = &glyphs.view;
    s->samplerStates[0][D3DSAMP_MINFILTER] = s->samplerStates[0][D3DSAMP_MAGFILTER] = D3DTEXF_LINEAR;
    // The scene neither tests nor clears depth, so the later comparison of the depth surfaces
    // checks that a tier does not write them unasked.
    s->renderStates[D3DRS_ZENABLE] = FALSE;
    s->renderStates[D3DRS_ALPHATESTENABLE] = TRUE;
    // The reference value 8 falls between a texel alpha of 0 and the next step, 1/16, which is
    // about 16 of 255. Zero texels fail and other whole texels pass, while filtering between them
    // produces values on both sides of the limit.
    s->renderStates[D3DRS_ALPHAREF] = 0x08;
    s->renderStates[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
    s->renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
    s->renderStates[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    s->renderStates[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    std::vector<ScreenVertex> v;
    for (int i = 0; i < 40; ++i) {
        // The quads form ten columns and four rows: i = 37 is column 7, row 3, and starts at
        // (136.8, 101.5). The steps of 19.3 and 33.1 exceed the quad size of 17.5 x 29, so the
        // quads do not overlap, and their fractional parts place each column differently against
        // the pixels.
        float x0 = float(i % 10) * 19.3f + 1.7f, y0 = float(i / 10) * 33.1f + 2.2f;
        auto q = screenQuad(x0, y0, x0 + 17.5f, y0 + 29.0f, 0xFFFFFF00, 0.1f * float(i % 3), 0, 0.8f, 0.9f);
        v.insert(v.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(p, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
}

void clearsWithRectanglesBetweenDraws(Pipeline& p, Targets& t) {
    auto s = defaultState(t.target, &t.depth);
    // The first two rectangles overlap, and the third sticks out on the left and at the bottom, so
    // it has to be cut to the target before anything is written.
    const D3DRECT rects[] = {{10, 10, 70, 50}, {60, 40, 150, 140}, {-5, 100, 30, 400}};
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
    selectDiffuse(*s);
    s->renderStates[D3DRS_ALPHABLENDENABLE] = TRUE;
    s->renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s->renderStates[D3DRS_DESTBLEND] = D3DBLEND_ONE;
    auto quad = screenQuad(5.5f, 7.25f, 180.75f, 120.5f, 0xFF102030);
    bindVertices(*s, quad, kScreenFvf);
    ASSERT_EQ(p.draw(*s, {D3DPT_TRIANGLEFAN, 2, false, 0, 0, 0, 0, 0}), S_OK);
    // This clear must take effect between the two additive draws. If it ran before the first, that
    // draw's red and blue would be left on top of the green inside the rectangles.
    ASSERT_EQ(p.clear(*s, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), S_OK);
    ASSERT_EQ(p.draw(*s, {D3DPT_TRIANGLEFAN, 2, false, 0, 0, 0, 0, 0}), S_OK);
    // Clear is limited by the viewport as well, here x from 20 to 120 and y from 30 to 90. The
    // first rectangle shrinks to 20-70 by 30-50, the second to 60-120 by 40-90, and the third,
    // which starts at y = 100, clears nothing.
    s->viewport = {20, 30, 100, 60, 0, 1};
    ASSERT_EQ(p.clear(*s, rects, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), S_OK);
    p.finish();
}

// Draws of overlapping triangles in turn with blend modes that do not commute (over,
// reverse subtract, multiply, add), a rectangle cleared between some of them.
void blendModesInTurn(Pipeline& p, Targets& t) {
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF406080, 1.0f, 0), S_OK);
    selectDiffuse(*s);
    DWORD* rs = s->renderStates;
    rs[D3DRS_CULLMODE] = D3DCULL_NONE;
    rs[D3DRS_ZENABLE] = FALSE;
    rs[D3DRS_ALPHABLENDENABLE] = TRUE;
    struct Blend {
        DWORD op, src, dest;
    };
    const Blend blends[] = {{D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                            {D3DBLENDOP_REVSUBTRACT, D3DBLEND_ONE, D3DBLEND_ONE},
                            {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                            {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-20, 220), y(-20, 170);
    std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFFFF);
    std::vector<ScreenVertex> v;
    for (int i = 0; i < 3 * 160; ++i) v.push_back({x(random), y(random), 0.5f, 1, color(random), 0, 0});
    bindVertices(*s, v, kScreenFvf);
    const D3DRECT rect[] = {{30, 20, 120, 90}};
    // The twelve draws reuse the same 160 triangles and go through the four blends three times.
    // The state object is changed in place between draws, so a draw has to be carried out with the
    // values that were set when it was issued.
    for (int draw = 0; draw < 12; ++draw) {
        const Blend& b = blends[draw % 4];
        rs[D3DRS_BLENDOP] = b.op;
        rs[D3DRS_SRCBLEND] = b.src;
        rs[D3DRS_DESTBLEND] = b.dest;
        ASSERT_EQ(drawPrimitives(p, *s, D3DPT_TRIANGLELIST, 160), S_OK);
        // True for draws 2 and 7 only. The clear colour differs each time: 40 * 2 = 0x50 gives
        // plain blue, while 40 * 7 = 0x118 carries into green and gives 0xFF000118.
        if (draw % 5 == 2) {
            ASSERT_EQ(p.clear(*s, rect, D3DCLEAR_TARGET, 0xFF000000 | 40u * draw, 1.0f, 0), S_OK);
        }
    }
}

void nearPlaneCrossingMesh(Pipeline& p, Targets& t) {
    struct Vertex {
        float x, y, z;
        DWORD color;
    };
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    selectDiffuse(*s);
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    // A perspective projection (row-vector convention) looking down +z.
    D3DMATRIX proj{};
    proj.m[0][0] = 1.0f;
    proj.m[1][1] = 1.3f;
    // With these terms depth is (z - 0.1) / 0.9 and w is z, which puts the near plane at z = 0.1
    // and the far plane at z = 1.
    proj.m[2][2] = 1.0f / (1 - 0.1f);
    proj.m[2][3] = 1;
    proj.m[3][2] = -0.1f / (1 - 0.1f);
    s->projection = proj;
    // The first triangle has two corners behind the eye, where w is negative, so it must be
    // clipped before dividing by w. The second has one corner at z = 0.05, in front of the eye but
    // before the near plane. Both also reach past the far plane, with corners at z = 4 and z = 3,
    // and so are cut at both ends.
    std::vector<Vertex> v = {{-3, -1, -0.5f, 0xFFFF0000}, {3, -1, -0.5f, 0xFF00FF00}, {0, 1.5f, 4, 0xFF0000FF},
                             {-1, 2, 0.05f, 0xFFFFFFFF}, {2, -2, 3, 0xFF808080}, {1, 1, 0.5f, 0xFF00FFFF}};
    bindVertices(*s, v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(drawPrimitives(p, *s, D3DPT_TRIANGLELIST, 2), S_OK);
}

// Wireframe and point-filled triangles over each other, then textured sprites of many
// sizes, fogged by depth and written through the sRGB curve.
void outlinesAndSprites(Pipeline& p, Targets& t) {
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101010, 1.0f, 0), S_OK);
    selectDiffuse(*s);
    DWORD* rs = s->renderStates;
    rs[D3DRS_CULLMODE] = D3DCULL_NONE;
    rs[D3DRS_SRGBWRITEENABLE] = TRUE;
    rs[D3DRS_FOGENABLE] = TRUE;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_EXP2;
    // Render states are DWORDs, and float states travel in them as raw bits. A plain conversion
    // would store the integer 1, which read back as a float is almost zero.
    rs[D3DRS_FOGDENSITY] = floatBits(1.3f);
    rs[D3DRS_FOGCOLOR] = 0xFF4060A0;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-20, 220), y(-20, 170), z(0, 1), size(0.5f, 40);
    std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFFFF);
    std::vector<ScreenVertex> v;
    for (int i = 0; i < 600; ++i) v.push_back({x(random), y(random), z(random), 1, color(random), 0, 0});
    bindVertices(*s, v, kScreenFvf);
    rs[D3DRS_FILLMODE] = D3DFILL_WIREFRAME;
    ASSERT_EQ(p.draw(*s, {D3DPT_TRIANGLELIST, 100, false, 0, 0, 0, 0, 0}), S_OK);
    rs[D3DRS_FILLMODE] = D3DFILL_POINT;
    rs[D3DRS_POINTSIZE] = floatBits(3);
    // Starts at vertex 300, so the points use the second half of the 600 vertices and the
    // wireframe the first.
    ASSERT_EQ(p.draw(*s, {D3DPT_TRIANGLELIST, 100, false, 300, 0, 0, 0, 0}), S_OK);

    Texture texture(D3DFMT_A8R8G8B8, 16, 16);
    // Red follows u and green follows v, so a sprite with flipped or shifted coordinates changes
    // colour; blue alternates between neighbouring texels.
    for (uint32_t j = 0; j < 16; ++j)
        for (uint32_t i = 0; i < 16; ++i) texture.level(0).write(i, j, {float(i) / 15, float(j) / 15, float((i ^ j) & 1), 1});
    struct SizedVertex {
        float x, y, z, rhw;
        float size;
        DWORD color;
        float u, v;
    };
    std::vector<SizedVertex> points;
    for (int i = 0; i < 80; ++i) points.push_back({x(random), y(random), z(random), 1, size(random), color(random), 0, 0});
    // The shader turns pixel positions into clip space for a 200 x 150 target: x = 50 becomes 0.01
    // * 50 - 1 = -0.5, and y = 75 becomes about 0. The mad also writes z and w, so the mov after
    // it must follow to restore them from the vertex. The scale constants depend on the target
    // size the tests use.
    auto vs = program("vs_3_0\ndcl_position v0\ndcl_psize v1\ndcl_color v2\ndcl_texcoord v3\n"
                      "dcl_position o0\ndcl_psize o1\ndcl_color o2\ndcl_texcoord o3\n"
                      "def c0, 0.01, -0.013333, 0, 0\ndef c1, -1, 1, 0, 1\n"
                      "mad o0, v0, c0.xyzz, c1\nmov o0.zw, v0\nmov o1, v1\nmov o2, v2\nmov o3, v3\n",
                      shader::Stage::Vertex);
    ASSERT_TRUE(vs);
    s->vertexShader = vs.get();
    s->vertexDeclaration = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                            {0, 16, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_PSIZE, 0},
                            {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}};
    s->streams[0] = {reinterpret_cast<const std::byte*>(points.data()), uint32_t(points.size() * sizeof(SizedVertex)), 0,
                     sizeof(SizedVertex), 1};
    DWORD* st = s->stageStates[0];
    st[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s->textures[0] = &texture.view;
    s->samplerStates[0][D3DSAMP_MAGFILTER] = s->samplerStates[0][D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    // The points carry texture coordinates of 0, 0; this state replaces them with coordinates that
    // run across each sprite. Without it a sprite would sample the texture at a single place.
    rs[D3DRS_POINTSPRITEENABLE] = TRUE;
    ASSERT_EQ(drawPrimitives(p, *s, D3DPT_POINTLIST, uint32_t(points.size())), S_OK);
}

// A sphere through the fixed-function vertex pipeline: blended between two world matrices
// by latitude, lit by a point and a spot light with local-viewer highlights, and textured
// through sphere-map coordinates.
void litBlendedSphere(Pipeline& p, Targets& t) {
    struct Vertex {
        float x, y, z, weight, nx, ny, nz;
    };
    std::vector<Vertex> v;
    const int rings = 16, segments = 24;
    // Both loops include their end value: 17 rings of 25 vertices. The last vertex of a ring
    // repeats the place of the first to close the seam. At the first ring all vertices coincide,
    // so half the triangles there have no area.
    for (int r = 0; r <= rings; ++r)
        for (int g = 0; g <= segments; ++g) {
            const float theta = 3.14159265f * float(r) / rings, phi = 6.2831853f * float(g) / segments;
            // The sphere has radius 1 and its centre at the origin, so the normal is also the
            // position.
            const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
            v.push_back({nx, ny, nz, float(r) / rings, nx, ny, nz});
        }
    std::vector<uint16_t> indices;
    for (int r = 0; r < rings; ++r)
        for (int g = 0; g < segments; ++g) {
            uint16_t a = uint16_t(r * (segments + 1) + g), b = uint16_t(a + 1), c = uint16_t(a + segments + 1),
                     d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    Texture texture(D3DFMT_A8R8G8B8, 16, 16);
    for (uint32_t yy = 0; yy < 16; ++yy)
        for (uint32_t xx = 0; xx < 16; ++xx) texture.level(0).write(xx, yy, {float(xx) / 15, float(yy) / 15, 0.5f, 1});
    auto s = defaultState(t.target, &t.depth);
    ASSERT_EQ(p.clear(*s, {}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101020, 1.0f, 0), S_OK);
    DWORD* rs = s->renderStates;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_SPECULARENABLE] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    // The second world matrix stretches x by 1.3, which leaves transformed normals at other
    // lengths than 1 and would distort the lighting if they were not normalised.
    rs[D3DRS_NORMALIZENORMALS] = TRUE;
    rs[D3DRS_AMBIENT] = 0x00202020;
    rs[D3DRS_VERTEXBLEND] = D3DVBF_1WEIGHTS;
    rs[D3DRS_ZFUNC] = D3DCMP_LESS;
    s->stageStates[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    s->stageStates[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s->stageStates[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s->stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_SPHEREMAP;
    s->textures[0] = &texture.view;
    s->samplerStates[0][D3DSAMP_MINFILTER] = s->samplerStates[0][D3DSAMP_MAGFILTER] = D3DTEXF_LINEAR;
    s->worlds[0].m[3][2] = 3;
    // Copied after the move to z = 3, so both matrices place the sphere there and differ only in
    // the two entries set next.
    s->worlds[1] = s->worlds[0];
    s->worlds[1].m[0][0] = 1.3f;   // the lower half widens
    s->worlds[1].m[3][1] = -0.2f;
    // Perspective: x and y over z.
    s->projection = {};
    s->projection.m[0][0] = 1.5f;
    s->projection.m[1][1] = 2.0f;
    // Depth is 1.1 * z - 0.5 with w = z, so the visible range is about 0.45 to 5. The sphere, from
    // z = 2 to 4, fits inside without clipping.
    s->projection.m[2][2] = 1.1f;
    s->projection.m[2][3] = 1;
    s->projection.m[3][2] = -0.5f;
    s->material.Diffuse = {0.9f, 0.8f, 0.7f, 1};
    s->material.Ambient = {1, 1, 1, 1};
    s->material.Specular = {1, 1, 1, 1};
    s->material.Power = 12;
    // Fields not set below stay zero. A light therefore needs a nonzero attenuation term, since
    // its intensity is divided by their sum.
    D3DLIGHT9 point{}, spot{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1, 0.6f, 0.3f, 1};
    point.Specular = {1, 1, 1, 1};
    point.Position = {-2, 2, 0};
    point.Range = 20;
    point.Attenuation0 = 0.5f;
    point.Attenuation1 = 0.1f;
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = {0.3f, 0.5f, 1, 1};
    spot.Specular = {0.5f, 0.5f, 1, 1};
    spot.Position = {2, -1, 0};
    // From (2, -1, 0) this direction passes through (0.5, -0.25, 3), inside the sphere around (0,
    // 0, 3), so the edge of the cone falls on its surface.
    spot.Direction = {-0.5f, 0.25f, 1};
    spot.Range = 20;
    spot.Attenuation0 = 1;
    spot.Theta = 0.3f;
    spot.Phi = 0.9f;
    spot.Falloff = 1.5f;
    s->lights = {point, spot};
    s->enabledLights = 2;
    bindVertices(*s, v, D3DFVF_XYZB1 | D3DFVF_NORMAL);
    s->indices = {reinterpret_cast<const std::byte*>(indices.data()), uint32_t(indices.size() * 2), D3DFMT_INDEX16};
    DrawRequest r;
    r.type = D3DPT_TRIANGLELIST;
    r.indexed = true;
    r.primitiveCount = uint32_t(indices.size() / 3);
    r.numVertices = uint32_t(v.size());
    ASSERT_EQ(p.draw(*s, r), S_OK);
    p.finish();
}

struct SceneCase {
    const char* name;
    Scene draw;
    D3DFORMAT color, depth;
};

// Empty when the two surfaces hold the same bytes, else where they first differ.
std::string firstDifference(const Surface& a, const Surface& b) {
    // Both surfaces must have the same format and size, since only a's size and pitch are used.
    // The count is in bytes, not pixels. The position comes from the first differing byte: with a
    // pitch of 800 and 4 bytes per pixel, byte 1605 is pixel 1 of row 2.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < a.memory.size(); ++i)
        if (a.memory[i] != b.memory[i] && differing++ == 0) first = i;
    if (differing == 0) return "";
    return std::to_string(differing) + " bytes differ, first at pixel " +
           std::to_string(first % a.image.pitch / (formatInfo(a.image.format)->bitsPerElement / 8)) + ", " +
           std::to_string(first / a.image.pitch);
}

class HalMatchesRef : public ::testing::TestWithParam<unsigned> {};

TEST_P(HalMatchesRef, EveryScene) {
    // Float targets keep small differences in arithmetic that rounding to 8 bits would hide, and
    // the depth formats vary so that several storage layouts are compared.
    const SceneCase scenes[] = {
        {"random triangles", randomTriangles, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"small triangles", smallTriangles, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"tiny triangles", tinyTriangles, D3DFMT_A32B32G32R32F, D3DFMT_D24S8},
        {"textured perspective mesh", texturedPerspectiveMesh, D3DFMT_A32B32G32R32F, D3DFMT_D16},
        {"alpha-tested glyph quads", alphaTestedGlyphQuads, D3DFMT_X8R8G8B8, D3DFMT_D24X8},
        {"clears between draws", clearsWithRectanglesBetweenDraws, D3DFMT_A8R8G8B8, D3DFMT_D32},
        {"near plane crossing", nearPlaneCrossingMesh, D3DFMT_A16B16G16R16F, D3DFMT_D24S8},
        {"outlines and sprites", outlinesAndSprites, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"lit blended sphere", litBlendedSphere, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"blend modes in turn", blendModesInTurn, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
    };
    for (const SceneCase& scene : scenes) {
        Targets ref(scene.color, scene.depth, 200, 150), hal(scene.color, scene.depth, 200, 150);
        Pipeline reference(DeviceTier::Reference), fast(DeviceTier::Hal, GetParam());
        scene.draw(reference, ref);
        scene.draw(fast, hal);
        EXPECT_EQ(firstDifference(ref.target, hal.target), "") << scene.name;
        EXPECT_EQ(firstDifference(ref.depth, hal.depth), "") << scene.name;
        // A scene that draws nothing would pass trivially.
        uint32_t first = ref.target.readColor(0, 0);
        bool varied = false;
        for (uint32_t y = 0; y < 150 && !varied; ++y)
            for (uint32_t x = 0; x < 200 && !varied; ++x) varied = ref.target.readColor(x, y) != first;
        EXPECT_TRUE(varied) << scene.name;
    }
}

// Scenes far over a small byte budget are drawn in pieces as they are queued, in the middle
// of a draw too; with blending and stencil counting, any reordering would show. A scene
// never queues more than the budget plus the one triangle that crossed it.
TEST_P(HalMatchesRef, ScenesDrawnInPiecesOverTheirBudget) {
    const SceneCase scenes[] = {
        {"random triangles", randomTriangles, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"small triangles", smallTriangles, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"tiny triangles", tinyTriangles, D3DFMT_A32B32G32R32F, D3DFMT_D24S8},
        {"blend modes in turn", blendModesInTurn, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
        {"lit blended sphere", litBlendedSphere, D3DFMT_A8R8G8B8, D3DFMT_D24S8},
    };
    // 200 x 150 takes 16-pixel tiles: 13 x 10 of them, an 8-byte command each at most.
    const size_t oneTriangle = sizeof(Triangle) + 13 * 10 * 8;
    for (size_t budget : {size_t(12) << 10, size_t(64) << 10})
        for (const SceneCase& scene : scenes) {
            Targets ref(scene.color, scene.depth, 200, 150), hal(scene.color, scene.depth, 200, 150);
            Pipeline reference(DeviceTier::Reference), fast(DeviceTier::Hal, GetParam(), budget);
            scene.draw(reference, ref);
            scene.draw(fast, hal);
            // Draws what is still queued below the budget; the surfaces are complete only after
            // this.
            fast.finish();
            std::string where = std::string(scene.name) + ", budget " + std::to_string(budget);
            EXPECT_EQ(firstDifference(ref.target, hal.target), "") << where;
            EXPECT_EQ(firstDifference(ref.depth, hal.depth), "") << where;
            // Reaching the budget shows that the scene was large enough to be split; without this
            // check a scene that fits whole would pass and prove nothing.
            EXPECT_GE(fast.peakSceneBytes(), budget) << where;
            EXPECT_LT(fast.peakSceneBytes(), budget + oneTriangle) << where;
        }
}

// One thread checks the tiled and batched path by itself, and seven add the sharing of work
// between threads.
INSTANTIATE_TEST_SUITE_P(Threads, HalMatchesRef, ::testing::Values(1u, 7u));

}  // namespace
}  // namespace glow::d3d9::pipeline_test
