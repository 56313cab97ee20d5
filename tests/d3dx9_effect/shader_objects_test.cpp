// Shader objects as effect values: shader globals and arrays of them, passes that name one or
// pick one by an expression of parameters as they begin, literal arguments bound to uniform
// parameters, and what the effect reports about the shader a pass picked.
#include "effect_draw_support.h"
#include "effect_test_device.h"
#include "log/failure_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using glow::effect::testing::createEffect;
using glow::effect::testing::Created;
using glow::effect::testing::Device;
using glow::effect::testing::DrawingInto;
using glow::effect::testing::drawQuad;
using glow::effect::testing::Target;

// Every pixel shader returns its own colour, so a drawn pixel says which one ran.
const char kPrelude[] =
    "float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
    "struct Coloured { float4 p : POSITION; float4 c : COLOR0; };\n"
    "Coloured VSBlue(float3 p : POSITION) { Coloured o; o.p = float4(p, 1); o.c = float4(0, 0, 1, 1); return o; }\n"
    "Coloured VSGreen(float3 p : POSITION) { Coloured o; o.p = float4(p, 1); o.c = float4(0, 1, 0, 1); return o; }\n"
    "float4 PSColour(float4 c : COLOR0) : COLOR { return c; }\n"
    "float4 PA() : COLOR { return float4(0.25, 0, 0, 1); }\n"
    "float4 PB() : COLOR { return float4(0.5, 0, 0, 1); }\n"
    "float4 PC() : COLOR { return float4(0.75, 0, 0, 1); }\n"
    "float4 PU(uniform bool dim, uniform int n) : COLOR { return float4(0.125 * n, dim ? 0.5 : 1, 0, 1); }\n"
    "int shaderIndex = 0;\n"
    "float amount = 0;\n"
    "static const int order[3] = {2, 0, 1};\n"
    "int table[3] = {1, 2, 0};\n"
    "int2 pair = {2, 1};\n"
    "PixelShader psArray[3] = { compile ps_2_0 PA(), compile ps_2_0 PB(), compile ps_2_0 PC() };\n"
    "PixelShader ps = compile ps_2_0 PB();\n"
    "PixelShader twice[2] = { compile ps_2_0 PU(false, 1), compile ps_2_0 PU(true, 6) };\n"
    "VertexShader vsArray[2] = { compile vs_2_0 VSBlue(), compile vs_2_0 VSGreen() };\n";

// Ends in a space so that a pixel shader state can be appended directly. VS outputs only a
// position, so it goes with pixel shaders that read no colour.
const char kFixedVS[] = "VertexShader = compile vs_2_0 VS(); ";

// The prelude comes first and the technique last. The compile error test relies on this order when
// it cuts the prelude off its trace text.
std::string withPass(const std::string& pass) { return std::string(kPrelude) + "technique T { pass P { " + pass + " } }\n"; }

// Draws the effect's first pass over a small target and returns the colour of one pixel.
std::vector<float> drawnColour(IDirect3DDevice9* d, ID3DXEffect* effect)
{
    // The target is 4 pixels on a side, and what is read back holds four floats for each pixel.
    Target target(d, 4);
    std::vector<float> pixels;
    {
        DrawingInto drawing(d, target);
        // With depth testing and culling off, neither the quad's depth nor its winding can keep it
        // from being drawn.
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Clears to zero, alpha included. The colours the cases expect have alpha 1, so a pass
        // that did not draw cannot be taken for a match.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        d->BeginScene();
        effect->Begin(nullptr, 0);
        // A refused pass is neither drawn nor ended, but End and EndScene still run, so Begin and
        // BeginScene stay paired on both paths.
        if (effect->BeginPass(0) == S_OK) {
            drawQuad(d, -1, 1);
            effect->EndPass();
        }
        effect->End();
        d->EndScene();
        pixels = target.read(d);
    }
    // An incomplete read gives an empty vector, which the caller's size check turns into a failure
    // before it indexes the colour.
    if (pixels.size() < 4 * 4 * 4) return {};
    // The pixel in row 1, column 1: (1 * 4 + 1) * 4 = float 20, away from the target's edges.
    const float* p = &pixels[(1 * 4 + 1) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Each case builds its own effect, sets the two parameters the index expressions read, draws, and
// recognises the program by its colour. Elements 0, 1 and 2 of psArray return red 0.25, 0.5 and
// 0.75.
TEST(ShaderObjects, EachFormOfShaderValueDrawsWithTheProgramItNames)
{
    // The pass text with the parameter values to set before drawing, and the colour of the shader
    // those values should pick.
    struct Case {
        std::string pass;
        int shaderIndex;
        float amount;
        std::vector<float> colour;
    };
    const std::string vs = kFixedVS;
    // With table = {1, 2, 0}, a shaderIndex of 1 picks element 2, red 0.75; (2 + 2) % 3 picks
    // element 1, red 0.5. The double subtraction must group from the left: (4 - 1) - 1 = 2 is an
    // element, while 4 - (1 - 1) = 4 is outside the array. PU(true, 6) returns 0.125 * 6 = 0.75 in
    // red and 0.5 in green.
    const Case cases[] = {
        {vs + "PixelShader = (ps);", 0, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = <ps>;", 0, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[2]);", 0, 0, {0.75f, 0, 0, 1}},
        // Indices of literals and static globals fold when compiled: order[1] + 1 is 1.
        {vs + "PixelShader = (psArray[order[1] + 1]);", 2, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[shaderIndex]);", 0, 0, {0.25f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[shaderIndex]);", 1, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[order[shaderIndex]]);", 0, 0, {0.75f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[order[shaderIndex]]);", 2, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[table[shaderIndex]]);", 1, 0, {0.75f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[(shaderIndex + 2) % 3]);", 2, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[shaderIndex - 1 - 1]);", 4, 0, {0.75f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[shaderIndex > 0 ? 0 : 2]);", 1, 0, {0.25f, 0, 0, 1}},
        // A vector's components, by name and at a computed index: pair = {2, 1}.
        {vs + "PixelShader = (psArray[pair.y]);", 0, 0, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[pair[shaderIndex]]);", 0, 0, {0.75f, 0, 0, 1}},
        // A float times two, truncated toward zero: 0.75 picks 1, 1.0 picks 2.
        {vs + "PixelShader = (psArray[(int)(amount * 2)]);", 0, 0.75f, {0.5f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[(int)(amount * 2)]);", 0, 1.0f, {0.75f, 0, 0, 1}},
        {vs + "PixelShader = (psArray[amount * 2]);", 0, 0.75f, {0.5f, 0, 0, 1}},
        // Literal arguments are constants of that one compilation.
        {vs + "PixelShader = compile ps_2_0 PU(true, 3);", 0, 0, {0.375f, 0.5f, 0, 1}},
        {vs + "PixelShader = (twice[shaderIndex]);", 0, 0, {0.125f, 1, 0, 1}},
        {vs + "PixelShader = (twice[shaderIndex]);", 1, 0, {0.75f, 0.5f, 0, 1}},
        {"VertexShader = (vsArray[shaderIndex]); PixelShader = compile ps_2_0 PSColour();", 0, 0, {0, 0, 1, 1}},
        {"VertexShader = (vsArray[shaderIndex]); PixelShader = compile ps_2_0 PSColour();", 1, 0, {0, 1, 0, 1}},
    };
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass + " with shaderIndex " + std::to_string(c.shaderIndex) + ", amount " + std::to_string(c.amount));
        Created e = createEffect(dev.device, withPass(c.pass));
        ASSERT_NE(e.effect, nullptr) << e.errors;
        // Both values are set after the effect is compiled, so an index that reads them has to be
        // worked out when the pass begins.
        ASSERT_EQ(e.effect->SetInt("shaderIndex", c.shaderIndex), S_OK);
        ASSERT_EQ(e.effect->SetFloat("amount", c.amount), S_OK);
        std::vector<float> colour = drawnColour(dev.device, e.effect);
        ASSERT_EQ(colour.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(colour[static_cast<size_t>(i)], c.colour[static_cast<size_t>(i)], 1e-6f) << "channel " << i;
        e.effect->Release();
    }
}

// The index expression compiles, but its value fails when the pass begins. The pass must then be
// refused without touching the device, and the effect must remain usable within the same Begin.
TEST(ShaderObjects, AnIndexOutsideItsArrayRefusesThePassAndSaysWhy)
{
    struct Case {
        const char* pass;
        int shaderIndex;
        float amount;
        const char* reason;
    };
    // These cover one past the end, below zero, a failure in the inner array before psArray is
    // reached, a float too large for an int, and a division by zero. The reasons are fragments
    // searched for in the logged failure, so they hold the offending value where there is one.
    const Case cases[] = {
        {"PixelShader = (psArray[shaderIndex]);", 3, 0, "index 3 is outside the 3 shaders"},
        {"PixelShader = (psArray[shaderIndex]);", -1, 0, "index -1 is outside the 3 shaders"},
        {"PixelShader = (psArray[order[shaderIndex]]);", 5, 0, "index 5 is outside an array of 3"},
        {"PixelShader = (psArray[(int)amount]);", 0, 1e20f, "is not an index"},
        {"PixelShader = (psArray[2 / shaderIndex]);", 0, 0, "an int is divided by zero"},
    };
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        Created e = createEffect(d, withPass(kFixedVS + std::string(c.pass)));
        ASSERT_NE(e.effect, nullptr) << e.errors;
        ID3DXEffect* effect = e.effect;
        effect->SetInt("shaderIndex", c.shaderIndex);
        effect->SetFloat("amount", c.amount);
        // Starts from no pixel shader, so that one set by the refused pass would show in the query
        // below.
        ASSERT_EQ(d->SetPixelShader(nullptr), S_OK);
        // Begin itself succeeds even though the index is already bad, because the shader is picked
        // in BeginPass.
        ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
        // Set up just before the call whose failure it has to catch.
        glow::FailureRecorder failures;
        EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);
        EXPECT_TRUE(failures.logged(glow::Area::D3dxEffect, glow::Reason::InvalidCall, c.reason)) << c.reason;
        IDirect3DPixelShader9* current = nullptr;
        d->GetPixelShader(&current);
        EXPECT_EQ(current, nullptr) << "a refused pass sets nothing";
        // GetPixelShader hands out a reference, which has to be given back if a shader is there
        // after all.
        if (current) current->Release();
        EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL) << "no pass began";
        D3DXPASS_DESC desc;
        // The description includes the picked shader's code, so it is refused for the same bad
        // index.
        EXPECT_EQ(effect->GetPassDesc(effect->GetPass(effect->GetTechnique(0), 0), &desc), D3DERR_INVALIDCALL);
        // A value inside the array lets the same pass begin.
        effect->SetInt("shaderIndex", 1);
        // With both parameters at 1 each expression is in range: psArray[1] for the first two,
        // order[1] = 0 for the third, (int)1 = 1 for the fourth and 2 / 1 = 2 for the last.
        effect->SetFloat("amount", 1);
        // There is no new Begin, so this also shows that the refusal left the effect between Begin
        // and End, ready for another pass.
        EXPECT_EQ(effect->BeginPass(0), S_OK);
        EXPECT_EQ(effect->EndPass(), S_OK);
        EXPECT_EQ(effect->End(), S_OK);
        effect->Release();
    }
}

// Returns the shader's code as tokens, or an empty vector for a null shader or a failed size
// query. Callers must check for empty before comparing.
std::vector<DWORD> functionOf(IDirect3DPixelShader9* shader)
{
    UINT bytes = 0;
    // The first call, without a buffer, only asks for the size in bytes; the second fills a buffer
    // of that size, at four bytes a token.
    if (!shader || FAILED(shader->GetFunction(nullptr, &bytes))) return {};
    std::vector<DWORD> tokens(bytes / 4);
    shader->GetFunction(tokens.data(), &bytes);
    return tokens;
}

// Asks the same question in three ways, through the pass description, the device while the pass is
// active, and the effect's own getters, and expects one answer. The parameter changes between
// rounds, so an answer kept from an earlier round would fail.
TEST(ShaderObjects, PassDescriptionDeviceAndQueriesAgreeOnThePickedShader)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    Created e = createEffect(d, withPass(std::string(kFixedVS) + "PixelShader = (psArray[order[shaderIndex]]);"));
    ASSERT_NE(e.effect, nullptr) << e.errors;
    ID3DXEffect* effect = e.effect;
    D3DXHANDLE array = effect->GetParameterByName(nullptr, "psArray");
    D3DXHANDLE pass = effect->GetPass(effect->GetTechnique(0), 0);
    ASSERT_NE(array, nullptr);
    // The three elements are three programs, each its own device object.
    IDirect3DPixelShader9* element[3] = {};
    // Each successful call gives a reference that the test holds until the loop that releases the
    // elements. Holding them keeps the pointers valid for the comparisons in between.
    for (UINT k = 0; k < 3; ++k) {
        ASSERT_EQ(effect->GetPixelShader(effect->GetParameterElement(array, k), &element[k]), S_OK);
        ASSERT_NE(element[k], nullptr);
    }
    EXPECT_NE(element[0], element[1]);
    EXPECT_NE(element[1], element[2]);
    // order = {2, 0, 1}: shaderIndex i picks element order[i].
    const int order[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("shaderIndex " + std::to_string(i));
        ASSERT_EQ(effect->SetInt("shaderIndex", i), S_OK);
        // The elements picked are 2, 0 and 1 in turn, so going straight from shaderIndex to the
        // array would miss in each round.
        IDirect3DPixelShader9* picked = element[order[i]];
        D3DXPASS_DESC desc;
        // Asked before Begin, so the description has to follow the parameter's current value
        // rather than the last pass that ran.
        ASSERT_EQ(effect->GetPassDesc(pass, &desc), S_OK);
        ASSERT_NE(desc.pPixelShaderFunction, nullptr);
        // The three programs are of one length and differ in their constant.
        std::vector<DWORD> expected = functionOf(picked);
        // An empty expectation would make the comparison below hold for any code, so it is ruled
        // out first.
        ASSERT_FALSE(expected.empty());
        // The description gives a pointer without a length, so the length is taken from the code
        // the device reports for the expected shader.
        EXPECT_EQ(std::vector<DWORD>(desc.pPixelShaderFunction, desc.pPixelShaderFunction + expected.size()), expected);
        ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(effect->BeginPass(0), S_OK);
        IDirect3DPixelShader9* current = nullptr;
        d->GetPixelShader(&current);
        // Compares the objects themselves: the pass must set the very shader the element's getter
        // returned, not a second one made from the same code.
        EXPECT_EQ(current, picked);
        if (current) current->Release();
        effect->EndPass();
        effect->End();
    }
    for (IDirect3DPixelShader9* s : element) s->Release();

    // The index's parameters count as used; the plain object answers as itself.
    EXPECT_TRUE(effect->IsParameterUsed("shaderIndex", effect->GetTechnique(0)));
    EXPECT_TRUE(effect->IsParameterUsed("psArray", effect->GetTechnique(0)));
    // The prelude declares amount, but nothing in this pass reads it, so being declared is not
    // enough to count as used.
    EXPECT_FALSE(effect->IsParameterUsed("amount", effect->GetTechnique(0)));
    IDirect3DPixelShader9* single = nullptr;
    ASSERT_EQ(effect->GetPixelShader("ps", &single), S_OK);
    EXPECT_NE(single, nullptr);
    if (single) single->Release();
    IDirect3DVertexShader9* vertex = nullptr;
    // An element can be named by its path in a string as well as by a handle from
    // GetParameterElement.
    EXPECT_EQ(effect->GetVertexShader("vsArray[1]", &vertex), S_OK);
    EXPECT_NE(vertex, nullptr);
    if (vertex) vertex->Release();
    // Not a shader of that kind, or the whole array rather than an element.
    EXPECT_EQ(effect->GetVertexShader("ps", &vertex), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->GetPixelShader("psArray", &single), D3DERR_INVALIDCALL);
    // A float parameter is not a shader of either kind, so the getter refuses it too.
    EXPECT_EQ(effect->GetPixelShader("amount", &single), D3DERR_INVALIDCALL);
    // A count of zero shows that the test and the calls it made left no reference to the effect
    // behind.
    EXPECT_EQ(effect->Release(), 0u);
}

// These mistakes can be seen without knowing a parameter's value, so creating the effect must fail
// with a message. An index that depends on a parameter is left to the pass instead, as the
// out-of-range test shows.
TEST(ShaderObjects, ShaderValuesThatCannotWorkAreCompileErrors)
{
    struct Case {
        std::string source;
        const char* error;
    };
    const std::string vs = kFixedVS;
    // A constant index is checked here even through the static array: order[3] is outside order
    // itself. The name table without an index is an array, not a value to index with. In the last
    // source the bad shader is a global the pass does not use, and it is an error all the same.
    const Case cases[] = {
        {withPass("VertexShader = (psArray[0]);"), "error X3000: 'psArray' holds pixel shaders"},
        {withPass(vs + "PixelShader = (psArray[3]);"), "error X3504: array index out of bounds"},
        {withPass(vs + "PixelShader = (psArray[order[3]]);"), "error X3504: array index out of bounds"},
        {withPass(vs + "PixelShader = (psArray);"), "error X3000: 'psArray' is an array of shaders; name one of them"},
        {withPass(vs + "PixelShader = (ps[0]);"), "error X3000: 'ps' is not an array"},
        {withPass(vs + "PixelShader = (amount);"), "error X3004: 'amount' is not a compiled shader"},
        {withPass(vs + "PixelShader = (psArray[nowhere]);"), "error X3004: undeclared identifier 'nowhere'"},
        {withPass(vs + "PixelShader = (psArray[table]);"),
         "error X3000: an effect state can only work out int, bool and float values of parameters here"},
        {std::string(kPrelude) + "PixelShader few[3] = { compile ps_2_0 PA(), compile ps_2_0 PB() };\n"
                                 "technique T { pass { PixelShader = (few[shaderIndex]); } }\n",
         "error X3017: 'few': initializer does not match type"},
        {std::string(kPrelude) + "VertexShader wrong = compile ps_2_0 PA();\n"
                                 "technique T { pass { PixelShader = (ps); } }\n",
         "error X3000: 'ps_2_0' is not a vertex shader target"},
    };
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    for (const Case& c : cases) {
        // The sizeof counts the terminating null, so one less is the length of the prelude's text.
        // The trace then shows only what differs; each source must start with kPrelude for this to
        // work.
        SCOPED_TRACE(c.source.substr(sizeof kPrelude - 1));
        Created e = createEffect(dev.device, c.source);
        EXPECT_EQ(e.effect, nullptr);
        EXPECT_NE(e.errors.find(c.error), std::string::npos) << e.errors;
        // Reached with an effect only when one was wrongly created; the failure is already
        // recorded, and the effect is released so the loop can go on.
        if (e.effect) e.effect->Release();
    }
}

// The basic effect beside the listings, drawn once per ShaderIndex into its own column.
TEST(ShaderObjects, BasicEffectDrawsEachVariantItsIndexPicks)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    std::ifstream in(std::string(GLOW_SOURCE_DIR) + "/tests/d3dx9_effect/listings/basic.fx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Created e = createEffect(d, text.str());
    ASSERT_NE(e.effect, nullptr) << e.errors;
    ID3DXEffect* effect = e.effect;

    // A 1 x 1 texture of (102, 204, 255) / 255 = (0.4, 0.8, 1).
    IDirect3DTexture9* texture = nullptr;
    // The texture has one level of one texel, so a single DWORD written through the lock fills it
    // and the row pitch plays no part.
    ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
    D3DLOCKED_RECT r;
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, 0), S_OK);
    *static_cast<DWORD*>(r.pBits) = D3DCOLOR_ARGB(255, 102, 204, 255);
    texture->UnlockRect(0);

    D3DXMATRIX identity;
    // An identity matrix lets the quad's positions below be given directly in clip space.
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR4 diffuse(0.5f, 0.75f, 0.25f, 1), fogColour(1, 0, 0, 0), fogVector(0, 0, 1, 0.25f);
    ASSERT_EQ(effect->SetMatrix("WorldViewProj", &identity), S_OK);
    ASSERT_EQ(effect->SetVector("DiffuseColor", &diffuse), S_OK);
    // Passes just the three floats x, y and z, starting at the vector's first member; the fourth
    // component is not sent.
    ASSERT_EQ(effect->SetFloatArray("FogColor", &fogColour.x, 3), S_OK);
    ASSERT_EQ(effect->SetVector("FogVector", &fogVector), S_OK);
    ASSERT_EQ(effect->SetTexture("Texture", texture), S_OK);

    // The layout must match the declaration below: position at byte 0, colour at 12, texture
    // coordinates at 16. The size of the struct is also the stride of the draw.
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    };
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), S_OK);
    // Vertex colour (255, 51, 102) / 255 = (1, 0.2, 0.4); z = 0.5 makes the fog amount
    // dot((x, y, 0.5, 1), (0, 0, 1, 0.25)) = 0.75 everywhere.
    const D3DCOLOR vertexColour = D3DCOLOR_ARGB(255, 255, 51, 102);

    // Serves as both the number of variants and the target's side, so each variant's column is one
    // pixel wide.
    const int kVariants = 8;
    Target target(d, kVariants);
    std::vector<float> pixels;
    {
        DrawingInto drawing(d, target);
        d->SetVertexDeclaration(declaration);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        d->BeginScene();
        // One Begin spans all the variants. The index is set between passes, before BeginPass,
        // because that is where the shaders are picked; set after it, the new value would come too
        // late for that pass.
        ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
        for (int index = 0; index < kVariants; ++index) {
            ASSERT_EQ(effect->SetInt("ShaderIndex", index), S_OK);
            ASSERT_EQ(effect->BeginPass(0), S_OK);
            // Column `index` of the target, from clip x -1 + index / 4 to -1 + (index + 1) / 4.
            float x0 = -1 + index * 0.25f, x1 = x0 + 0.25f;
            // The corners run around the quad from bottom right, as the triangle fan needs. For
            // index 3 the column goes from x0 = -0.25 to x1 = 0.
            Vertex quad[4] = {{x1, -1, 0.5f, vertexColour, 1, 1}, {x0, -1, 0.5f, vertexColour, 0, 1},
                              {x0, 1, 0.5f, vertexColour, 0, 0}, {x1, 1, 0.5f, vertexColour, 1, 0}};
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
            effect->EndPass();
        }
        effect->End();
        d->EndScene();
        pixels = target.read(d);
    }
    // Checked before the pointer arithmetic below: 8 * 8 pixels of four floats are 256 values.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kVariants * kVariants * 4));

    // colour = DiffuseColor (0.5, 0.75, 0.25), times the vertex colour (1, 0.2, 0.4) and the
    // texel (0.4, 0.8, 1) where the variant reads them; fog then takes rgb three quarters of
    // the way to FogColor (1, 0, 0): rgb + 0.75 (fog - rgb).
    const float expected[kVariants][4] = {
        {0.5f, 0.75f, 0.25f, 1},     // plain colour
        {0.875f, 0.1875f, 0.0625f, 1},  // with fog
        {0.5f, 0.15f, 0.1f, 1},      // vertex colour
        {0.875f, 0.0375f, 0.025f, 1},
        {0.2f, 0.6f, 0.25f, 1},      // texture
        {0.8f, 0.15f, 0.0625f, 1},
        {0.2f, 0.12f, 0.1f, 1},      // texture times vertex colour
        {0.8f, 0.03f, 0.025f, 1},
    };
    // Each odd row is the fogged form of the row before it. For index 7, the unfogged colour is
    // (0.5 * 1 * 0.4, 0.75 * 0.2 * 0.8, 0.25 * 0.4 * 1) = (0.2, 0.12, 0.1), and fog makes it (0.2
    // + 0.75 * 0.8, 0.12 * 0.25, 0.1 * 0.25) = (0.8, 0.03, 0.025).
    for (int index = 0; index < kVariants; ++index) {
        SCOPED_TRACE("ShaderIndex " + std::to_string(index));
        // Row 4, in the middle of the target, at the variant's own column: for index 3 this is
        // float (4 * 8 + 3) * 4 = 140.
        const float* p = &pixels[static_cast<size_t>((4 * kVariants + index) * 4)];
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[index][c], 2e-3f) << "channel " << c;
    }
    declaration->Release();
    texture->Release();
    EXPECT_EQ(effect->Release(), 0u);
}

}  // namespace
