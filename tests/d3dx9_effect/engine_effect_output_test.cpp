// Effects written the way game engines of the shader-model-2 era wrote theirs (engine_effects/):
// a sprite batch, a bloom extract and combine, a fifteen-tap Gaussian blur, a skinned model
// and a GUI shader. Each must compile within its targets' limits, and draw on both device
// types what its formula gives, worked out here per pixel.
#include "effect_draw_support.h"
#include "effect_test_device.h"

#include "d3dx9/effect/effect_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace glow::effect::testing {
namespace {

constexpr UINT kSize = 32;

std::string effectPath(const char* file)
{
    return (std::filesystem::path(GLOW_SOURCE_DIR) / "tests/d3dx9_effect/engine_effects" / file).string();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The documented limits of the targets these effects use.
struct TargetLimits {
    const char* profile;
    int arithmetic;  // ps: arithmetic slots; vs: all slots
    int texture;     // ps: texture slots
    int temps;
};
constexpr TargetLimits kLimits[] = {{"vs_2_0", 256, 0, 12}, {"ps_2_0", 64, 32, 12}};

TEST(EngineEffects, CompileWithinTheirTargets)
{
    const struct {
        const char* file;
        std::vector<const char*> profiles;  // of its shaders, in order
        const char* boneMatrix = nullptr;   // BONE_MATRIX defined as this
    } effects[] = {
        {"sprite_batch.fx", {"vs_2_0", "ps_2_0"}},
        {"bloom_extract.fx", {"ps_2_0"}},
        {"bloom_combine.fx", {"ps_2_0"}},
        {"gaussian_blur.fx", {"ps_2_0"}},
        {"skinned_model.fx", {"vs_2_0", "ps_2_0"}},
        {"skinned_model.fx", {"vs_2_0", "ps_2_0"}, "float4x4"},
        {"gui.fx", {"vs_2_0", "ps_2_0"}},
    };
    for (const auto& e : effects) {
        SCOPED_TRACE(std::string(e.file) + (e.boneMatrix ? std::string(" with ") + e.boneMatrix : ""));
        CompileOptions options;
        options.fileName = e.file;
        if (e.boneMatrix) options.defines.push_back({"BONE_MATRIX", e.boneMatrix});
        EffectDescription effect;
        std::string diagnostics;
        ASSERT_TRUE(compileEffect(readFile(effectPath(e.file)), options, effect, diagnostics)) << diagnostics;
        EXPECT_EQ(diagnostics.find("error"), std::string::npos) << diagnostics;
        ASSERT_EQ(effect.shaders.size(), e.profiles.size());
        for (size_t i = 0; i < effect.shaders.size(); ++i) {
            const CompiledShader& s = effect.shaders[i];
            ASSERT_STREQ(s.profile->name, e.profiles[i]);
            const TargetLimits& limit = *std::find_if(std::begin(kLimits), std::end(kLimits), [&](const TargetLimits& l) {
                return std::string(l.profile) == e.profiles[i];
            });
            EXPECT_LE(s.arithmeticSlots, limit.arithmetic) << e.profiles[i];
            EXPECT_LE(s.textureSlots, limit.texture) << e.profiles[i];
            EXPECT_LE(s.temps, limit.temps) << e.profiles[i];
        }
    }
}

// A test image: every channel a different pattern over x and y, all in [0, 1].
Colour pattern(UINT x, UINT y)
{
    return {float((x * 5 + y) % 32) / 31.0f, float((y * 3 + x * x) % 32) / 31.0f, float((x + 2 * y) % 7) / 6.0f,
            0.25f + float(x % 4) * 0.25f};
}
Colour otherPattern(UINT x, UINT y)
{
    return {float((x + y) % 9) / 8.0f, float((x * y) % 13) / 12.0f, float(31 - y) / 31.0f, float((3 * x + y) % 5) / 4.0f};
}

// A float texture of size x size filled from a function of the texel.
struct FloatTexture {
    IDirect3DTexture9* texture = nullptr;
    FloatTexture(IDirect3DDevice9* d, UINT size, const std::function<Colour(UINT, UINT)>& texel)
    {
        EXPECT_EQ(d->CreateTexture(size, size, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
        if (!texture) return;
        D3DLOCKED_RECT r;
        EXPECT_EQ(texture->LockRect(0, &r, nullptr, 0), S_OK);
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) {
                const Colour c = texel(x, y);
                std::memcpy(static_cast<char*>(r.pBits) + y * r.Pitch + x * 16, c.data(), 16);
            }
        texture->UnlockRect(0);
    }
    ~FloatTexture()
    {
        if (texture) texture->Release();
    }
    FloatTexture(const FloatTexture&) = delete;
    FloatTexture& operator=(const FloatTexture&) = delete;
};

// An effect from engine_effects/, released at the end of the scope.
struct Effect {
    ID3DXEffect* effect = nullptr;
    Effect(IDirect3DDevice9* d, const char* file, const D3DXMACRO* defines = nullptr)
    {
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCreateEffectFromFileA(d, effectPath(file).c_str(), defines, nullptr, 0, nullptr, &effect, &errors), S_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors) errors->Release();
    }
    ~Effect()
    {
        if (effect) {
            EXPECT_EQ(effect->Release(), 0u);
        }
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    ID3DXEffect* operator->() const { return effect; }
};

// Clears the target to zero, runs the effect's first pass around the draws and reads the target.
std::vector<float> drawPass(IDirect3DDevice9* d, const Effect& effect, IDirect3DVertexDeclaration9* declaration,
                            const std::function<void()>& draws)
{
    Target target(d, kSize);
    DrawingInto into(d, target);
    if (declaration) d->SetVertexDeclaration(declaration);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    if (FAILED(d->BeginScene())) return {};
    effect->Begin(nullptr, 0);
    effect->BeginPass(0);
    draws();
    effect->EndPass();
    effect->End();
    d->EndScene();
    return target.read(d);
}

IDirect3DVertexDeclaration9* declare(IDirect3DDevice9* d, const D3DVERTEXELEMENT9* elements)
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(d->CreateVertexDeclaration(elements, &declaration), S_OK);
    return declaration;
}

Colour times(const Colour& a, const Colour& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }

// A corner of a sprite or GUI rectangle: a position in pixels, a colour and a texture coordinate.
struct ColouredVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
const D3DVERTEXELEMENT9 kColouredElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

// Corner colours, one byte per channel (r, g, b, a) at uv (0, 0), (1, 0) and (0, 1); the
// fourth corner continues them, so both triangles interpolate one affine colour.
struct CornerColours {
    std::array<int, 4> c00, c10, c01;
    int at11(size_t ch) const { return c10[ch] + c01[ch] - c00[ch]; }
    static D3DCOLOR argb(int r, int g, int b, int a) { return D3DCOLOR_ARGB(a, r, g, b); }
    D3DCOLOR corner(int u, int v) const
    {
        std::array<int, 4> c;
        for (size_t ch = 0; ch < 4; ++ch) c[ch] = u && v ? at11(ch) : u ? c10[ch] : v ? c01[ch] : c00[ch];
        return argb(c[0], c[1], c[2], c[3]);
    }
    Colour at(float u, float v) const
    {
        Colour c;
        for (size_t ch = 0; ch < 4; ++ch) c[ch] = (float(c00[ch]) + float(c10[ch] - c00[ch]) * u + float(c01[ch] - c00[ch]) * v) / 255.0f;
        return c;
    }
};

// A 16 x 16 rectangle with its top left corner at (left, top) in the given position units.
void drawRectangle(IDirect3DDevice9* d, float left, float top, const CornerColours& colours)
{
    const float r = left + 16, b = top + 16;
    ColouredVertex q[4] = {{left, top, 0, colours.corner(0, 0), 0, 0},
                           {r, top, 0, colours.corner(1, 0), 1, 0},
                           {r, b, 0, colours.corner(1, 1), 1, 1},
                           {left, b, 0, colours.corner(0, 1), 0, 1}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(ColouredVertex));
}

class EngineEffectDraw : public ::testing::TestWithParam<D3DDEVTYPE> {
protected:
    void SetUp() override
    {
        dev_ = std::make_unique<Device>(GetParam());
        ASSERT_NE(dev_->device, nullptr);
        d = dev_->device;
    }
    void TearDown() override { dev_.reset(); }
    void drawSkinnedModel(const D3DXMACRO* defines);
    std::unique_ptr<Device> dev_;
    IDirect3DDevice9* d = nullptr;
};

// Pixels x, y in [8, 24) show the 16 x 16 texture times the interpolated vertex colour; the
// rest stays clear. Sprite corners are in pixels, the transform maps pixel edges to pixel edges.
TEST_P(EngineEffectDraw, SpriteBatchDrawsTextureTimesVertexColour)
{
    Effect effect(d, "sprite_batch.fx");
    ASSERT_NE(effect.effect, nullptr);
    FloatTexture texture(d, 16, pattern);
    IDirect3DVertexDeclaration9* declaration = declare(d, kColouredElements);
    // Row vectors: clip x = (px - 0.5) / 16 - 1, clip y = 1 - (py - 0.5) / 16.
    const D3DXMATRIX transform(2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1 - 1.0f / kSize, 1 + 1.0f / kSize, 0, 1);
    ASSERT_EQ(effect->SetMatrix("MatrixTransform", &transform), S_OK);
    ASSERT_EQ(effect->SetTexture("SpriteTexture", texture.texture), S_OK);
    const CornerColours colours{{255, 0, 128, 255}, {0, 0, 128, 51}, {255, 255, 128, 255}};
    const std::vector<float> pixels = drawPass(d, effect, declaration, [&] { drawRectangle(d, 8, 8, colours); });
    expectEveryPixel(pixels, kSize, [&](UINT x, UINT y) {
        if (x < 8 || x >= 24 || y < 8 || y >= 24) return Colour{0, 0, 0, 0};
        return times(pattern(x - 8, y - 8), colours.at((float(x) - 7.5f) / 16, (float(y) - 7.5f) / 16));
    }, 2e-5f);
    declaration->Release();
}

// The GUI rectangle's corners sit at pixel centres' half steps, the screen size maps them
// to clip space; the texture times the vertex colour, its alpha scaled by the fade.
TEST_P(EngineEffectDraw, GuiDrawsTintedTextureWithFade)
{
    Effect effect(d, "gui.fx");
    ASSERT_NE(effect.effect, nullptr);
    FloatTexture texture(d, 16, otherPattern);
    IDirect3DVertexDeclaration9* declaration = declare(d, kColouredElements);
    const float screen[2] = {float(kSize), float(kSize)};
    ASSERT_EQ(effect->SetFloatArray("ScreenSize", screen, 2), S_OK);
    ASSERT_EQ(effect->SetFloat("Fade", 0.5f), S_OK);
    ASSERT_EQ(effect->SetTexture("GuiTexture", texture.texture), S_OK);
    const CornerColours colours{{0, 255, 255, 51}, {255, 255, 255, 51}, {0, 0, 255, 255}};
    const std::vector<float> pixels = drawPass(d, effect, declaration, [&] { drawRectangle(d, 7.5f, 7.5f, colours); });
    expectEveryPixel(pixels, kSize, [&](UINT x, UINT y) {
        if (x < 8 || x >= 24 || y < 8 || y >= 24) return Colour{0, 0, 0, 0};
        Colour c = times(otherPattern(x - 8, y - 8), colours.at((float(x) - 7.5f) / 16, (float(y) - 7.5f) / 16));
        c[3] *= 0.5f;
        return c;
    }, 2e-5f);
    declaration->Release();
}

// Full-target passes with no vertex shader: the quad's uv reads texel (x, y) at pixel (x, y).
std::vector<float> drawFullTarget(IDirect3DDevice9* d, const Effect& effect)
{
    IDirect3DVertexDeclaration9* declaration = quadDeclaration(d);
    std::vector<float> pixels = drawPass(d, effect, declaration, [&] { drawPixelCentredQuad(d, kSize); });
    declaration->Release();
    return pixels;
}

float saturate(float f) { return std::min(1.0f, std::max(0.0f, f)); }

TEST_P(EngineEffectDraw, BloomExtractKeepsWhatIsAboveTheThreshold)
{
    Effect effect(d, "bloom_extract.fx");
    ASSERT_NE(effect.effect, nullptr);
    FloatTexture scene(d, kSize, pattern);
    d->SetTexture(0, scene.texture);
    // The threshold keeps its initial value, 0.25.
    const std::vector<float> pixels = drawFullTarget(d, effect);
    d->SetTexture(0, nullptr);
    expectEveryPixel(pixels, kSize, [](UINT x, UINT y) {
        Colour c = pattern(x, y);
        for (float& f : c) f = saturate((f - 0.25f) / 0.75f);
        return c;
    }, 1e-5f);
}

TEST_P(EngineEffectDraw, BloomCombineAddsAdjustedBloomOverDarkenedBase)
{
    Effect effect(d, "bloom_combine.fx");
    ASSERT_NE(effect.effect, nullptr);
    FloatTexture bloom(d, kSize, pattern), base(d, kSize, otherPattern);
    d->SetTexture(0, bloom.texture);
    d->SetTexture(1, base.texture);
    // The bloom intensity keeps its initial 1.25.
    ASSERT_EQ(effect->SetFloat("BaseIntensity", 0.75f), S_OK);
    ASSERT_EQ(effect->SetFloat("BloomSaturation", 0.5f), S_OK);
    ASSERT_EQ(effect->SetFloat("BaseSaturation", 1.5f), S_OK);
    const std::vector<float> pixels = drawFullTarget(d, effect);
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    // grey + s (c - grey) in every channel, alpha included; grey from red, green and blue.
    auto adjust = [](const Colour& c, float s, float intensity) {
        const float grey = 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
        Colour r;
        for (size_t i = 0; i < 4; ++i) r[i] = (grey + s * (c[i] - grey)) * intensity;
        return r;
    };
    expectEveryPixel(pixels, kSize, [&](UINT x, UINT y) {
        const Colour b = adjust(pattern(x, y), 0.5f, 1.25f), s = adjust(otherPattern(x, y), 1.5f, 0.75f);
        Colour out;
        for (size_t i = 0; i < 4; ++i) out[i] = s[i] * (1 - saturate(b[i])) + b[i];
        return out;
    }, 2e-5f);
}

// Fifteen taps with offsets of whole texels, across x from -7 to 7 and across y by -1, 0 or 1,
// normalised Gaussian weights; the sampler wraps.
TEST_P(EngineEffectDraw, GaussianBlurSumsItsWeightedTaps)
{
    Effect effect(d, "gaussian_blur.fx");
    ASSERT_NE(effect.effect, nullptr);
    FloatTexture image(d, kSize, pattern);
    d->SetTexture(0, image.texture);
    constexpr int kTaps = 15;
    std::array<int, kTaps> dx, dy;
    std::array<float, kTaps> weights;
    std::array<D3DXVECTOR4, kTaps> offsets;
    double total = 0;
    for (int k = 0; k < kTaps; ++k) {
        dx[k] = k - 7;
        dy[k] = k % 3 - 1;
        total += std::exp(-double(dx[k] * dx[k]) / 18.0);
    }
    for (int k = 0; k < kTaps; ++k) {
        weights[k] = float(std::exp(-double(dx[k] * dx[k]) / 18.0) / total);
        offsets[k] = D3DXVECTOR4(float(dx[k]) / kSize, float(dy[k]) / kSize, 0, 0);
    }
    ASSERT_EQ(effect->SetVectorArray("SampleOffsets", offsets.data(), kTaps), S_OK);
    ASSERT_EQ(effect->SetFloatArray("SampleWeights", weights.data(), kTaps), S_OK);
    const std::vector<float> pixels = drawFullTarget(d, effect);
    d->SetTexture(0, nullptr);
    expectEveryPixel(pixels, kSize, [&](UINT x, UINT y) {
        Colour sum{};
        for (int k = 0; k < kTaps; ++k) {
            const Colour t = pattern((x + kSize + UINT(dx[k])) % kSize, (y + kSize + UINT(dy[k])) % kSize);
            for (size_t c = 0; c < 4; ++c) sum[c] += weights[k] * t[c];
        }
        return sum;
    }, 2e-5f);
}

// The skinned model as four 16 x 16 squares, one per quarter of the target, each with its own
// bones, weights and normal. Bone j scales x by 1 + j/32 and y by 2 - j/64, shears y by x
// j/128 and moves by (j/64 - 1/2, 1/4 - j/96); the bind positions are worked back from
// where each corner must land, through the blended bone and the view and projection. The
// bones are 4x3 matrices, and then full 4x4 ones.
struct SkinnedVertex {
    float x, y, z, nx, ny, nz, u, v;
    float indices[4], weights[4];
};

struct Square {
    std::array<float, 4> indices, weights;
    std::array<float, 3> normal;
};

D3DXMATRIX bone(int j)
{
    const float sx = 1 + j / 32.0f, sy = 2 - j / 64.0f, k = j / 128.0f, tx = j / 64.0f - 0.5f, ty = 0.25f - j / 96.0f;
    return D3DXMATRIX(sx, k, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1);
}

TEST_P(EngineEffectDraw, SkinnedModelFollowsItsBonesAndLights)
{
    const D3DXMACRO fullBones[] = {{"BONE_MATRIX", "float4x4"}, {nullptr, nullptr}};
    for (const D3DXMACRO* defines : {static_cast<const D3DXMACRO*>(nullptr), fullBones}) {
        SCOPED_TRACE(defines ? "float4x4 bones" : "float4x3 bones");
        drawSkinnedModel(defines);
    }
}

void EngineEffectDraw::drawSkinnedModel(const D3DXMACRO* defines)
{
    Effect effect(d, "skinned_model.fx", defines);
    ASSERT_NE(effect.effect, nullptr);
    FloatTexture diffuse(d, kSize, pattern);
    std::vector<D3DXMATRIX> bones;
    for (int j = 0; j < 58; ++j) bones.push_back(bone(j));
    ASSERT_EQ(effect->SetMatrixArray("Bones", bones.data(), 58), S_OK);
    // View: x -> 2x + 1/2, y -> y/2 - 1/4; projection: x -> x/4, y -> 2y + 1/8. Together
    // x -> x/2 + 1/8 and y -> y - 3/8.
    const D3DXMATRIX view(2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, -0.25f, 0, 1);
    const D3DXMATRIX projection(0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0.125f, 0, 1);
    ASSERT_EQ(effect->SetMatrix("View", &view), S_OK);
    ASSERT_EQ(effect->SetMatrix("Projection", &projection), S_OK);
    ASSERT_EQ(effect->SetTexture("Texture", diffuse.texture), S_OK);
    // The ambient colour keeps its initial (0.2, 0.2, 0.2).
    const Square squares[4] = {
        {{3, 7, 12, 57}, {0.5f, 0.25f, 0.125f, 0.125f}, {0.6f, 0, -0.8f}},
        {{0, 1, 2, 3}, {1, 0, 0, 0}, {0, 0, -1}},
        {{57, 40, 20, 10}, {0.25f, 0.25f, 0.25f, 0.25f}, {1, 0.5f, 0.25f}},
        {{30, 31, 5, 44}, {0.125f, 0.375f, 0.25f, 0.25f}, {-0.5f, 1, -0.5f}},
    };
    struct Blend {
        float sx = 0, sy = 0, k = 0, tx = 0, ty = 0;
    };
    auto blendOf = [&](const Square& s) {
        Blend b;
        for (size_t i = 0; i < 4; ++i) {
            const D3DXMATRIX m = bone(int(s.indices[i]));
            b.sx += s.weights[i] * m._11, b.k += s.weights[i] * m._12, b.sy += s.weights[i] * m._22;
            b.tx += s.weights[i] * m._41, b.ty += s.weights[i] * m._42;
        }
        return b;
    };
    // Per square: the lighting its normal gets, as the vertex shader's formula says.
    std::array<Colour, 4> lighting;
    for (size_t q = 0; q < 4; ++q) {
        const Blend b = blendOf(squares[q]);
        const auto& n = squares[q].normal;
        float m[3] = {n[0] * b.sx, n[0] * b.k + n[1] * b.sy, n[2]};
        const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        for (float& f : m) f /= length;
        const float first = std::max(-m[2], 0.0f), second = std::max(m[0], 0.0f);
        lighting[q] = {0.2f + 0.5f * first, 0.2f + 0.25f * first + 0.25f * second, 0.2f + 0.5f * second, 1};
    }
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 48, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = declare(d, elements);
    const std::vector<float> pixels = drawPass(d, effect, declaration, [&] {
        for (size_t q = 0; q < 4; ++q) {
            const Square& s = squares[q];
            const Blend b = blendOf(s);
            const float left = 16.0f * float(q % 2) - 0.5f, top = 16.0f * float(q / 2) - 0.5f;  // pixel edges
            SkinnedVertex corners[4];
            const float at[4][2] = {{left, top}, {left + 16, top}, {left + 16, top + 16}, {left, top + 16}};
            for (int c = 0; c < 4; ++c) {
                const float clipX = at[c][0] / 16 - 1, clipY = 1 - at[c][1] / 16;
                const float worldX = (clipX - 0.125f) * 2, worldY = clipY + 0.375f;
                const float px = (worldX - b.tx) / b.sx, py = (worldY - b.ty - px * b.k) / b.sy;
                SkinnedVertex& v = corners[c];
                v = {px, py, 0.5f, s.normal[0], s.normal[1], s.normal[2], (at[c][0] + 0.5f) / kSize, (at[c][1] + 0.5f) / kSize,
                     {}, {}};
                std::copy(s.indices.begin(), s.indices.end(), v.indices);
                std::copy(s.weights.begin(), s.weights.end(), v.weights);
            }
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, corners, sizeof(SkinnedVertex));
        }
    });
    expectEveryPixel(pixels, kSize, [&](UINT x, UINT y) { return times(pattern(x, y), lighting[(y / 16) * 2 + x / 16]); }, 2e-5f);
    declaration->Release();
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, EngineEffectDraw, ::testing::Values(D3DDEVTYPE_REF, D3DDEVTYPE_HAL),
                         [](const auto& info) { return info.param == D3DDEVTYPE_REF ? "Ref" : "Hal"; });

}  // namespace
}  // namespace glow::effect::testing
