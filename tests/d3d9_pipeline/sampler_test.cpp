// Texture sampling through draws: Direct3D 9's texel-centre mapping, address modes at the
// edges, filters and mip selection.
#include "pipeline_fixture.h"

namespace glow::d3d9::pipeline_test {
namespace {

// Samples textures through whole draws and reads the result from the target, on both tiers. The
// earlier tests bind a texture with selectTexture and map it over a screen quad, whose position
// and size fix where a pixel samples and how many texels it spans. The later ones, for cube maps,
// volumes and explicit levels, go through drawWithCoordinate, which feeds a pixel program one
// constant coordinate. Textures are filled so that a colour tells which texel, face, slice or
// level it came from, and the expected values can be worked out by hand.
class Sampling : public ::testing::TestWithParam<DeviceTier> {
protected:
    Pipeline pipeline{GetParam(), 3};
};

// A texture whose every texel differs.
void fillPattern(Surface& s) {
    // 37 and 53 are odd, so their multiples modulo 256 don't repeat within 256 columns or rows:
    // red identifies the column and green the row. Dividing by 255 gives values that an 8-bit
    // channel stores exactly.
    for (uint32_t y = 0; y < s.image.height; ++y)
        for (uint32_t x = 0; x < s.image.width; ++x)
            s.write(x, y, {float(x * 37 % 256) / 255.0f, float(y * 53 % 256) / 255.0f, float((x + y) * 11 % 256) / 255.0f, 1});
}

TEST_P(Sampling, OneToOneQuadReproducesTheTextureWithPointAndLinearFilters) {
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        Texture texture(D3DFMT_A8R8G8B8, 16, 8);
        fillPattern(texture.level(0));
        Surface target(D3DFMT_A8R8G8B8, 16, 8);
        auto s = defaultState(target);
        selectTexture(*s, texture.view);
        // At one texel per pixel the level of detail is 0, right where magnification and
        // minification meet, so both filters are set. Pixel 0 samples u = 0.5 / 16, the centre of
        // texel 0, where a linear filter gives its neighbours no weight.
        s->samplerStates[0][D3DSAMP_MAGFILTER] = s->samplerStates[0][D3DSAMP_MINFILTER] = filter;
        // Texel centres sit half a pixel from pixel centres: the quad is shifted by -0.5.
        auto quad = screenQuad(-0.5f, -0.5f, 15.5f, 7.5f, 0xFFFFFFFF);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(target.readColor(x, y), texture.level(0).readColor(x, y))
                    << "filter " << filter << " pixel " << x << ", " << y;
    }
}

TEST_P(Sampling, UnshiftedQuadWithLinearFilterAveragesNeighbours) {
    Texture texture(D3DFMT_A32B32G32R32F, 4, 1);
    for (uint32_t x = 0; x < 4; ++x) texture.level(0).write(x, 0, {float(x) / 4.0f, 0, 0, 1});
    Surface target(D3DFMT_A32B32G32R32F, 4, 1);
    auto s = defaultState(target);
    selectTexture(*s, texture.view);
    s->samplerStates[0][D3DSAMP_MAGFILTER] = D3DTEXF_LINEAR;
    // Pixel 0 blends texel 0 with the one to its left. Clamping makes that texel 0 again and gives
    // 0; wrapping would bring in texel 3 and give (0.75 + 0) / 2 = 0.375.
    s->samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_CLAMP;
    auto quad = screenQuad(0, 0, 4, 1, 0xFFFFFFFF);
    bindVertices(*s, quad, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    // Pixel x samples u = x / 4, half-way between texels x - 1 and x (stage results are
    // kept in [0, 1], so the texels hold x / 4).
    const float expected[4] = {0.0f, 0.125f, 0.375f, 0.625f};
    for (uint32_t x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(target.read(x, 0)[0], expected[x]) << x;
}

TEST_P(Sampling, AddressModesAtTheEdges) {
    struct Case {
        DWORD mode;
        int texel[12];   // texel read by pixels 0-11 (texel indices -4..7); -1 = border
    };
    // Pixel 0 has u = -1 + 0.5 * 3 / 12 = -0.875, which is -3.5 texels, the centre of texel -4.
    // MIRROR and MIRRORONCE agree up to pixel 8 and part at pixel 9, texel 5, where one turns back
    // to 2 and the other stays on 3. CLAMP and MIRRORONCE differ only left of zero, in pixels 0 to
    // 2.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
        {D3DTADDRESS_MIRROR, {3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}},
        {D3DTADDRESS_CLAMP, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3}},
        {D3DTADDRESS_BORDER, {-1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1}},
        {D3DTADDRESS_MIRRORONCE, {3, 2, 1, 0, 0, 1, 2, 3, 3, 3, 3, 3}},
    };
    // The border colour is none of the texel colours and has an alpha of its own, so a border read
    // can't pass for a texel.
    const uint32_t colors[4] = {0xFF100000, 0xFF002000, 0xFF000030, 0xFF404040};
    const uint32_t border = 0x80FF00FF;
    for (const Case& c : cases) {
        Texture texture(D3DFMT_A8R8G8B8, 4, 1);
        for (uint32_t x = 0; x < 4; ++x) {
            float rgba[4];
            unpackColor(colors[x], rgba);
            texture.level(0).write(x, 0, {rgba[0], rgba[1], rgba[2], rgba[3]});
        }
        Surface target(D3DFMT_A8R8G8B8, 12, 1);
        auto s = defaultState(target);
        selectTexture(*s, texture.view);
        s->samplerStates[0][D3DSAMP_ADDRESSU] = c.mode;
        s->samplerStates[0][D3DSAMP_BORDERCOLOR] = border;
        // u from -1 to 2 over 12 pixels: pixel x reads texel x - 4.
        auto quad = screenQuad(-0.5f, -0.5f, 11.5f, 0.5f, 0xFFFFFFFF, -1, 0, 2, 1);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        for (int x = 0; x < 12; ++x) {
            uint32_t expected = c.texel[x] < 0 ? border : colors[c.texel[x]];
            EXPECT_EQ(target.readColor(x, 0), expected) << "mode " << c.mode << " pixel " << x;
        }
    }
}

// A quad minifying a mip-mapped texture by 4 picks level 2 with a point mip filter, and
// blends levels with a linear one.
TEST_P(Sampling, MipLevelFollowsTheScreenFootprint) {
    struct Case {
        DWORD mipFilter;
        float quadSize;       // 16-texel texture drawn this many pixels wide
        float expectedRed;    // each level is filled with red = level / 4
    };
    // 16 texels over 4 pixels are 4 per pixel, and log2(4) = 2 selects level 2 with red 2 / 4 =
    // 0.5. D3DTEXF_NONE stays on the top level whatever the footprint. At a whole level of detail
    // the linear filter gives the same result as the point filter.
    const Case cases[] = {
        {D3DTEXF_NONE, 4, 0.0f},
        {D3DTEXF_POINT, 16, 0.0f},
        {D3DTEXF_POINT, 4, 0.5f},     // lod 2
        {D3DTEXF_POINT, 8, 0.25f},    // lod 1
        {D3DTEXF_LINEAR, 16, 0.0f},
        {D3DTEXF_LINEAR, 4, 0.5f},
    };
    for (const Case& c : cases) {
        Texture texture(D3DFMT_A32B32G32R32F, 16, 16, 5);
        // A single colour per level makes the result depend on the level alone, not on where in it
        // the sample falls. The five levels reach red 1.0, still within the range of the stage
        // results.
        for (unsigned level = 0; level < 5; ++level) texture.level(level).fill({float(level) / 4.0f, 0, 0, 1});
        Surface target(D3DFMT_A32B32G32R32F, 16, 16);
        auto s = defaultState(target);
        selectTexture(*s, texture.view);
        s->samplerStates[0][D3DSAMP_MIPFILTER] = c.mipFilter;
        auto quad = screenQuad(0, 0, c.quadSize, c.quadSize, 0xFFFFFFFF);
        bindVertices(*s, quad, kScreenFvf);
        ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
        // Pixel (1, 1) is inside even the smallest quad, 4 pixels wide.
        EXPECT_NEAR(target.read(1, 1)[0], c.expectedRed, 1e-5f) << "mip " << c.mipFilter << " size " << c.quadSize;
    }
}

TEST_P(Sampling, LinearMipFilterBlendsBetweenLevels) {
    Texture texture(D3DFMT_A32B32G32R32F, 16, 16, 5);
    for (unsigned level = 0; level < 5; ++level) texture.level(level).fill({float(level) / 4.0f, 0, 0, 1});
    Surface target(D3DFMT_A32B32G32R32F, 16, 16);
    auto s = defaultState(target);
    selectTexture(*s, texture.view);
    s->samplerStates[0][D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
    // 16 texels over 16 / 2^1.5 pixels: level of detail 1.5.
    float size = 16.0f / std::pow(2.0f, 1.5f);
    auto quad = screenQuad(0, 0, size, size, 0xFFFFFFFF);
    bindVertices(*s, quad, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLEFAN, 2), S_OK);
    // Level of detail 1.5 weighs levels 1 and 2 equally: (0.25 + 0.5) / 2 = 0.375. The tolerance
    // is wider than for whole levels because neither size nor its logarithm is exact in float.
    EXPECT_NEAR(target.read(1, 1)[0], 1.5f / 4.0f, 1e-3f);
}

// A constant texture coordinate over a small quad, read by the given pixel program.
struct TexVertex {
    // The layout must agree with kTex4Fvf: a pretransformed position of four floats, then one
    // coordinate set, which D3DFVF_TEXCOORDSIZE4(0) widens to four floats.
    float x, y, z, rhw;
    float s, t, r, q;
};
constexpr DWORD kTex4Fvf = D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0);

// The four corners carry the same coordinate, so it has no gradient across the screen and the
// pixels of the quad sample the same point. target must be the surface that s was set up with,
// since the result is read from it. s keeps a pointer to ps after the call, so the program has to
// outlive any further draw with that state.
Color drawWithCoordinate(Pipeline& pipeline, DeviceState& s, Surface& target, const shader::Program& ps,
                         std::array<float, 4> coord) {
    s.pixelShader = &ps;
    std::vector<TexVertex> v;
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}})
        v.push_back({x, y, 0.5f, 1, coord[0], coord[1], coord[2], coord[3]});
    bindVertices(s, v, kTex4Fvf);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // Color can't do.
    EXPECT_EQ(drawPrimitives(pipeline, s, D3DPT_TRIANGLEFAN, 2), S_OK);
    return target.read(0, 0);
}

TEST_P(Sampling, CubeMapFaceFromTheMajorAxis) {
    auto ps = program("ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n", shader::Stage::Pixel);
    ASSERT_TRUE(ps);
    std::vector<std::unique_ptr<Surface>> faces;
    std::vector<Image> images;
    for (int f = 0; f < 6; ++f) {
        // Holding the surfaces by pointer keeps them in place while the vector grows. With one
        // texel per face, the colour shows only which face was chosen.
        faces.push_back(std::make_unique<Surface>(D3DFMT_A32B32G32R32F, 1, 1));
        faces.back()->fill({float(f) / 8.0f, 0, 0, 1});
        images.push_back(faces.back()->image);
    }
    TextureImage cube{D3DRTYPE_CUBETEXTURE, 1, 6, 1, images};
    // Listed in Direct3D's face order, +X, -X, +Y, -Y, +Z, -Z. The major axis has length 1 and the
    // others at most 0.4, so each direction points clearly at one face.
    const std::array<float, 4> directions[6] = {{1, 0.2f, -0.3f, 0}, {-1, 0.1f, 0.2f, 0}, {0.3f, 1, 0.1f, 0},
                                                {0.2f, -1, -0.4f, 0}, {0.1f, 0.3f, 1, 0}, {-0.2f, 0.1f, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        s->textures[0] = &cube;
        EXPECT_FLOAT_EQ(drawWithCoordinate(pipeline, *s, target, *ps, directions[f])[0], float(f) / 8.0f) << "face " << f;
    }
}

TEST_P(Sampling, VolumeTextureSlices) {
    auto ps = program("ps_2_0\ndcl t0.xyz\ndcl_volume s0\ntexld r0, t0, s0\nmov oC0, r0\n", shader::Stage::Pixel);
    ASSERT_TRUE(ps);
    // 2 x 2 x 2 texels, slice after slice.
    Surface slices(D3DFMT_A32B32G32R32F, 2, 4);
    // The slices are stacked in one surface 4 rows high: slice 1 begins at row 1 * 2 + 0 = 2. Each
    // texel stores its own x, y and z as its colour.
    for (uint32_t z = 0; z < 2; ++z)
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) slices.write(x, z * 2 + y, {float(x), float(y), float(z), 1});
    Image level = slices.image;
    // The height is that of one slice; left at 4, it would describe the whole stack as a single
    // slice.
    level.height = 2;
    TextureImage volume{D3DRTYPE_VOLUMETEXTURE, 1, 1, 2, std::span<const Image>(&level, 1)};
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        s->textures[0] = &volume;
        s->samplerStates[0][D3DSAMP_MINFILTER] = s->samplerStates[0][D3DSAMP_MAGFILTER] = filter;
        s->samplerStates[0][D3DSAMP_ADDRESSU] = s->samplerStates[0][D3DSAMP_ADDRESSV] =
            s->samplerStates[0][D3DSAMP_ADDRESSW] = D3DTADDRESS_CLAMP;
        // With two texels along an axis the centres are at 0.25 and 0.75, so this reads texel (1,
        // 0, 1) under either filter.
        Color at = drawWithCoordinate(pipeline, *s, target, *ps, {0.75f, 0.25f, 0.75f, 0});
        EXPECT_TRUE(closeTo(at, {1, 0, 1, 1})) << "filter " << filter;
        // The middle of the volume touches all eight texels. Linear filtering averages them to 0.5
        // per axis, while point filtering takes 0.5 * 2 = 1.0 as texel 1 on each axis.
        Color between = drawWithCoordinate(pipeline, *s, target, *ps, {0.5f, 0.5f, 0.5f, 0});
        EXPECT_TRUE(closeTo(between, filter == D3DTEXF_LINEAR ? Color{0.5f, 0.5f, 0.5f, 1} : Color{1, 1, 1, 1}))
            << "filter " << filter;
    }
}

TEST_P(Sampling, ExplicitLevelBiasAndMaxMipLevel) {
    auto lodRead = program("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ntexldl r0, v0, s0\nmov oC0, r0\n", shader::Stage::Pixel);
    ASSERT_TRUE(lodRead);
    struct Case {
        float lod, bias;
        DWORD maxMipLevel, mipFilter;
        float expected;   // level / 8
    };
    // texldl takes the level from the coordinate's fourth component, and the bias is added to it:
    // 1 + 1 reads level 2. The point filter goes to the nearest level, 2.6 to 3, and 9 stops at
    // the last, 4. maxMipLevel is a lower bound, not an offset: level 2 stays 2 with a bound of 1
    // but becomes 3 with a bound of 3.
    const Case cases[] = {
        {0, 0, 0, D3DTEXF_POINT, 0},      {2, 0, 0, D3DTEXF_POINT, 2},      {2.6f, 0, 0, D3DTEXF_POINT, 3},
        {1, 1, 0, D3DTEXF_POINT, 2},      {0, 0, 3, D3DTEXF_POINT, 3},      {9, 0, 0, D3DTEXF_POINT, 4},
        {1.25f, 0, 0, D3DTEXF_LINEAR, 1.25f}, {-3, 0, 1, D3DTEXF_LINEAR, 1},
        {2, 0, 1, D3DTEXF_POINT, 2},      {2, 0, 3, D3DTEXF_POINT, 3},      {0.5f, 0, 2, D3DTEXF_LINEAR, 2},
    };
    for (const Case& c : cases) {
        Texture texture(D3DFMT_A32B32G32R32F, 16, 16, 5);
        for (unsigned level = 0; level < 5; ++level) texture.level(level).fill({float(level) / 8.0f, 0, 0, 1});
        Surface target(D3DFMT_A32B32G32R32F, 2, 2);
        auto s = defaultState(target);
        s->textures[0] = &texture.view;
        s->samplerStates[0][D3DSAMP_MIPFILTER] = c.mipFilter;
        // Sampler states are DWORDs, and this one carries the bit pattern of a float. Converting
        // the value instead would turn a bias of 1.0 into the integer 1, which reads back as a
        // float close to zero.
        s->samplerStates[0][D3DSAMP_MIPMAPLODBIAS] = floatBits(c.bias);
        s->samplerStates[0][D3DSAMP_MAXMIPLEVEL] = c.maxMipLevel;
        Color at = drawWithCoordinate(pipeline, *s, target, *lodRead, {0.5f, 0.5f, 0, c.lod});
        // expected is a level number, so it is divided by 8 to match the red written into that
        // level.
        EXPECT_NEAR(at[0], c.expected / 8.0f, 1e-5f) << "lod " << c.lod << " bias " << c.bias << " max " << c.maxMipLevel;
    }
}

// The suffix in a test's name shows which tier failed.
INSTANTIATE_TEST_SUITE_P(Tiers, Sampling, ::testing::Values(DeviceTier::Reference, DeviceTier::Hal),
                         [](const auto& info) { return info.param == DeviceTier::Hal ? "Hal" : "Ref"; });

}  // namespace
}  // namespace glow::d3d9::pipeline_test
