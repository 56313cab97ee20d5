// Small effects drawn over a 32x32 float target on both device types: every pixel must hold
// what its program says for uv at the pixel's centre. The rows are shapes the compiler or
// the device once got wrong: literals in moved or permuted lanes, a loop's dead stores, a
// loop inside a branch on data, def values whose bits look like other tokens.
#include "effect_draw_support.h"
#include "effect_test_device.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace glow::effect::testing {
namespace {

struct Row {
    const char* name;
    const char* pixel;    // defines PS
    const char* vertex;   // defines VS
    const char* profile;  // of the pixel shader; the vertex shader's model matches it
    std::function<Colour(float u, float v)> expected;
};

constexpr const char* kPassThrough =
    "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float2 ot : TEXCOORD0)"
    " { op = p; ot = t; }\n";

// A function with out parameters called in a loop inside a branch on data; none of it
// changes v2.
constexpr const char* kCallInLoopInBranch =
    "float2 fn0(out float2 p0, float p1, float2 p2) { p0 = 0.5; return float2(-1.0, 1.5); }\n"
    "float4 PS(float2 uv : TEXCOORD0) : COLOR0 {\n"
    "    float2 v0 = 0.5, v1 = 0.5; float3 v2 = 0.5;\n"
    "    if (0.5 <= uv.y) { %LOOP% for (int i = 0; i < 1; i++) v1 = fn0(v0, v2.z, 0.5); }\n"
    "    return float4(v2, 1.5);\n"
    "}\n";

std::string withLoopAttribute(const char* source, const char* attribute)
{
    std::string s = source;
    s.replace(s.find("%LOOP%"), 6, attribute);
    return s;
}

const std::string kCallInLoop = withLoopAttribute(kCallInLoopInBranch, "");
const std::string kCallInRepLoop = withLoopAttribute(kCallInLoopInBranch, "[loop]");

constexpr const char* kArrayInBranch =
    "float4 PS(float2 uv : TEXCOORD0) : COLOR0 {\n"
    "    float A[2]; A[0] = 0.25; A[1] = 0.25;\n"
    "    if (uv.x > 0.5) { %LOOP% for (int i = 0; i < 2; i++) A[i] = uv.y; }\n"
    "    return float4(A[0], A[1], 0, 1);\n"
    "}\n";
const std::string kArrayLoop = withLoopAttribute(kArrayInBranch, "");
const std::string kArrayUnrolled = withLoopAttribute(kArrayInBranch, "[unroll]");

Colour arrayInBranch(float u, float v) { return u > 0.5f ? Colour{v, v, 0, 1} : Colour{0.25f, 0.25f, 0, 1}; }

const Row kRows[] = {
    // 0.99999988 is 0x3F7FFFFE: a def value whose low half is the comment opcode.
    {"def value with comment bits", "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(0.99999988, uv, 1.0); }",
     kPassThrough, "ps_3_0", [](float u, float v) { return Colour{0.99999988f, u, v, 1}; }},
    {"def value with comment bits in the vertex shader", "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv, 0, 1); }",
     "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float2 ot : TEXCOORD0)"
     " { op = p; ot = t * 0.99999988; }\n",
     "ps_3_0", [](float u, float v) { return Colour{u * 0.99999988f, v * 0.99999988f, 0, 1}; }},

    // Literal operands whose result lanes move.
    {"literal under a write mask from .y",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float4 v = 0.5; v.yz = uv + float2(-0.75, 0.25); return v; }",
     kPassThrough, "ps_3_0", [](float u, float v) { return Colour{0.5f, u - 0.75f, v + 0.25f, 0.5f}; }},
    {"literal under a write mask from .y, model 2",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float4 v = 0.5; v.yz = uv + float2(-0.75, 0.25); return v; }",
     kPassThrough, "ps_2_0", [](float u, float v) { return Colour{0.5f, u - 0.75f, v + 0.25f, 0.5f}; }},
    {"literal under a permuted write mask",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float2 w = 0.5; w.yx = uv.x * float2(3.0, 0.75); return float4(w, 0, 1); }",
     kPassThrough, "ps_3_0", [](float u, float) { return Colour{0.75f * u, 3 * u, 0, 1}; }},
    {"literal in the middle of a constructor",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(0.5, float2(3.0, -0.75) * uv, 0.5); }", kPassThrough,
     "ps_3_0", [](float u, float v) { return Colour{0.5f, 3 * u, -0.75f * v, 0.5f}; }},
    {"literal in the upper half of a constructor",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv + float2(0.1, 0.2), uv - float2(0.3, 0.4)); }",
     kPassThrough, "ps_3_0", [](float u, float v) { return Colour{u + 0.1f, v + 0.2f, u - 0.3f, v - 0.4f}; }},
    {"literal in the upper half of a constructor, model 2",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv + float2(0.1, 0.2), uv - float2(0.3, 0.4)); }",
     kPassThrough, "ps_2_0", [](float u, float v) { return Colour{u + 0.1f, v + 0.2f, u - 0.3f, v - 0.4f}; }},
    {"literal in the upper half of a vertex shader's constructor",
     "float4 PS(float4 q : TEXCOORD0) : COLOR0 { return q; }",
     "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float4 ot : TEXCOORD0)"
     " { op = p; ot = float4(t + float2(0.1, 0.2), t - float2(0.3, 0.4)); }\n",
     "ps_3_0", [](float u, float v) { return Colour{u + 0.1f, v + 0.2f, u - 0.3f, v - 0.4f}; }},

    // Registers of values a rep loop stores but nothing reads afterwards.
    {"dead store in a rep loop beside a carried value",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 {\n"
     "    float d = 0.5; float4 k = uv.xyxy;\n"
     "    [loop] for (int i = 0; i < 1; i++) d = abs(k.y);\n"
     "    return k;\n"
     "}\n",
     kPassThrough, "ps_3_0", [](float u, float v) { return Colour{u, v, u, v}; }},
    {"out parameters in a rep loop inside a branch", kCallInRepLoop.c_str(), kPassThrough, "ps_3_0",
     [](float, float) { return Colour{0.5f, 0.5f, 0.5f, 1.5f}; }},
    {"out parameters in a loop inside a branch", kCallInLoop.c_str(), kPassThrough, "ps_3_0",
     [](float, float) { return Colour{0.5f, 0.5f, 0.5f, 1.5f}; }},

    // Vectors of different lengths meet at the shorter one.
    {"dot of a four- and a three-component vector",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { float4 a = float4(uv, 0.5, 2); return dot(a, float3(1, 2, 4)); }",
     kPassThrough, "ps_2_0", [](float u, float v) { float d = u + 2 * v + 2; return Colour{d, d, d, d}; }},
    {"distance between a four- and a two-component vector",
     "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return distance(float4(uv, 0.5, 2), float2(0.25, 0.5)); }",
     kPassThrough, "ps_3_0",
     [](float u, float v) { float d = std::sqrt((u - 0.25f) * (u - 0.25f) + (v - 0.5f) * (v - 0.5f)); return Colour{d, d, d, d}; }},

    // Toward zero in a vertex shader, at the corners: -3.5, -0.5 and -4.25 below zero, -4
    // a whole negative number, 4.5, 7.5 and 2 above.
    {"truncation toward zero in a vertex shader",
     "float4 PS(float4 q : TEXCOORD0) : COLOR0 { return q; }",
     "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float4 ot : TEXCOORD0) {\n"
     "    op = p; ot = float4(trunc(t * 8 - float2(3.5, 0.5)), (int)(t.x * 6 - 4), (int)(t.y * -5 + 0.75));\n"
     "}\n",
     "ps_2_0", [](float u, float v) { return Colour{-3 + 7 * u, 7 * v, -4 + 6 * u, -4 * v}; }},

    // A constant trip count inside a branch on data still unrolls.
    {"loop indexing an array inside a branch", kArrayLoop.c_str(), kPassThrough, "ps_3_0", arrayInBranch},
    {"unrolled loop indexing an array inside a branch", kArrayUnrolled.c_str(), kPassThrough, "ps_3_0", arrayInBranch},
};

std::string effectSource(const Row& row)
{
    const bool model3 = std::string(row.profile) == "ps_3_0";
    return std::string("texture T;\n"
                       "sampler S = sampler_state { Texture = <T>; MinFilter = Point; MagFilter = Point; MipFilter = None; };\n") +
           row.pixel + "\n" + row.vertex + "technique Main { pass P0 { VertexShader = compile " +
           (model3 ? "vs_3_0" : "vs_2_0") + " VS(); PixelShader = compile " + row.profile + " PS(); } }\n";
}

// Draws the effect's only pass over the whole target; the pixels, or empty when the effect
// is refused.
std::vector<float> draw(IDirect3DDevice9* d, const std::string& source, std::string& errors)
{
    constexpr UINT kSize = 32;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    const HRESULT hr = D3DXCreateEffect(d, source.data(), UINT(source.size()), nullptr, nullptr, 0, nullptr, &effect, &messages);
    if (messages) {
        errors = static_cast<const char*>(messages->GetBufferPointer());
        messages->Release();
    }
    if (FAILED(hr)) return {};
    std::vector<float> pixels;
    {
        Target target(d, kSize);
        IDirect3DVertexDeclaration9* decl = quadDeclaration(d);
        IDirect3DSurface9* old = nullptr;
        d->GetRenderTarget(0, &old);
        d->SetRenderTarget(0, target.surface);
        D3DVIEWPORT9 vp = {0, 0, kSize, kSize, 0, 1};
        d->SetViewport(&vp);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (SUCCEEDED(d->BeginScene())) {
            effect->Begin(nullptr, 0);
            effect->BeginPass(0);
            d->SetVertexDeclaration(decl);
            drawPixelCentredQuad(d, kSize);
            effect->EndPass();
            effect->End();
            d->EndScene();
            pixels = target.read(d);
        }
        d->SetRenderTarget(0, old);
        if (old) old->Release();
        decl->Release();
    }
    effect->Release();
    return pixels;
}

class EffectOutput : public ::testing::TestWithParam<D3DDEVTYPE> {};

TEST_P(EffectOutput, EveryPixelHoldsWhatTheProgramSays)
{
    constexpr UINT kSize = 32;
    Device dev(GetParam());
    ASSERT_NE(dev.device, nullptr);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::string errors;
        const std::vector<float> pixels = draw(dev.device, effectSource(row), errors);
        if (pixels.size() != kSize * kSize * 4) {
            ADD_FAILURE() << "not drawn: " << errors;
            continue;
        }
        expectEveryPixel(pixels, kSize, [&](UINT x, UINT y) { return row.expected((float(x) + 0.5f) / kSize, (float(y) + 0.5f) / kSize); },
                         1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, EffectOutput, ::testing::Values(D3DDEVTYPE_REF, D3DDEVTYPE_HAL),
                         [](const auto& info) { return info.param == D3DDEVTYPE_REF ? "Ref" : "Hal"; });

}  // namespace
}  // namespace glow::effect::testing
