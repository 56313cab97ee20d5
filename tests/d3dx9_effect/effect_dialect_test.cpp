// Effects written the way engines of the era wrote them: keywords and states in any case,
// every spelling of texture and sampler objects, annotations of any type, read back through
// the effect and seen on the device.
#include "effect_test_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using glow::effect::testing::Device;

// Shader functions that tests put in front of their own techniques. There is no technique here, so
// each test must add one. The uniform parameter of PSFlag gets its value from the argument in the
// compile expression, which lets a case check how a boolean is spelled there.
const char kShaders[] = "float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                        "float4 PS() : COLOR { return 1; }\n"
                        "float4 PSFlag(uniform bool on) : COLOR { return on ? 1 : 0.5; }\n";

using glow::effect::testing::Created;
// Shortens the call for this file. When creation fails the effect is null and errors tells why, so
// callers assert on it first; on success they release it themselves.
Created create(IDirect3DDevice9* d, const std::string& source) { return glow::effect::testing::createEffect(d, source); }

// Checks the values that arrive on the device rather than just that the text is accepted, since a
// misread word could still compile and set a wrong state.
TEST(EffectDialect, KeywordsStatesAndValuesInAnyCase)
{
    struct Case {
        const char* technique;
        // What the device must report while the pass is active.
        DWORD zenable, cullmode, blend;
    };
    // Besides the case of the words, the rows vary the form: passes without a name, an annotation
    // on a technique, a null vertex shader, and a boolean in capitals as a compile argument.
    const Case cases[] = {
        {"Technique T { Pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS();"
         " ZEnable = True; CullMode = None; AlphaBlendEnable = TRUE; } }",
         D3DZB_TRUE, D3DCULL_NONE, TRUE},
        {"TECHNIQUE T < String Name = \"x\"; > { PASS { VERTEXSHADER = COMPILE vs_2_0 VS(); pixelshader = compile"
         " ps_2_0 PS(); ZENABLE = FALSE; cullmode = NONE; alphablendenable = true; } }",
         D3DZB_FALSE, D3DCULL_NONE, TRUE},
        {"technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS();"
         " zEnable = false; CULLMODE = cw; AlphaBlendEnable = False; } }",
         D3DZB_FALSE, D3DCULL_CW, FALSE},
        {"technique T { pass { VertexShader = Null; PixelShader = compile ps_2_0 PSFlag(TRUE);"
         " ZEnable = FALSE; CullMode = NONE; AlphaBlendEnable = True; } }",
         D3DZB_FALSE, D3DCULL_NONE, TRUE},
    };
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        // Start from the opposite of what the pass sets.
        dev.device->SetRenderState(D3DRS_ZENABLE, c.zenable ? D3DZB_FALSE : D3DZB_TRUE);
        // No row expects D3DCULL_CCW, so a pass that fails to set the cull mode is noticed
        // whichever row is running.
        dev.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        dev.device->SetRenderState(D3DRS_ALPHABLENDENABLE, !c.blend);
        Created e = create(dev.device, std::string(kShaders) + c.technique);
        ASSERT_NE(e.effect, nullptr) << e.errors;
        UINT passes = 0;
        // Begin must come before BeginPass, and it is BeginPass that puts the states on the
        // device. With flags of 0, Begin also saves the device state and End restores it, so the
        // states have to be read before End.
        ASSERT_EQ(e.effect->Begin(&passes, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        // 99 is not an expected value of any of the three states, so a read that fails and writes
        // nothing cannot pass for a right answer.
        DWORD z = 99, cull = 99, blend = 99;
        dev.device->GetRenderState(D3DRS_ZENABLE, &z);
        dev.device->GetRenderState(D3DRS_CULLMODE, &cull);
        dev.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(z, c.zenable);
        EXPECT_EQ(cull, c.cullmode);
        EXPECT_EQ(blend, c.blend);
        e.effect->EndPass();
        e.effect->End();
        e.effect->Release();
    }
}

// A stage argument named like the texture type, in any case, is the texture argument
// (D3DTA_TEXTURE = 2), not the start of a constructor.
TEST(EffectDialect, StageArgumentsNamedLikeATypeAreStateValues)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    for (const char* spelling : {"Texture", "TEXTURE", "texture"}) {
        SCOPED_TRACE(spelling);
        // D3DTA_TEXTURE is the device's default for this argument, so without a different value
        // set first the test would pass even if the effect set nothing.
        dev.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
        // The effect also declares a texture, so the word occurs both as a type and as a state
        // value in one source. ColorArg2 follows to show that parsing goes on correctly after the
        // ambiguous word.
        Created e = create(dev.device, std::string("texture tex;\ntechnique T { pass P { ColorOp[0] = Modulate; ColorArg1[0] = ") +
                                           spelling + "; ColorArg2[0] = Diffuse; } }");
        ASSERT_NE(e.effect, nullptr) << e.errors;
        UINT passes = 0;
        ASSERT_EQ(e.effect->Begin(&passes, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        DWORD arg1 = 99, arg2 = 99;
        dev.device->GetTextureStageState(0, D3DTSS_COLORARG1, &arg1);
        dev.device->GetTextureStageState(0, D3DTSS_COLORARG2, &arg2);
        EXPECT_EQ(arg1, static_cast<DWORD>(D3DTA_TEXTURE));
        EXPECT_EQ(arg2, static_cast<DWORD>(D3DTA_DIFFUSE));
        e.effect->EndPass();
        e.effect->End();
        e.effect->Release();
    }
}

// Each texture spelling with each sampler spelling and each way of naming the texture in
// sampler_state, the texture also named like its type: the pass binds the effect's texture
// to the sampler the shader reads.
TEST(EffectDialect, TextureAndSamplerSpellingsBindTheTexture)
{
    const char* textures[] = {"texture", "texture1D", "texture2D", "Texture2D", "Texture"};
    const char* samplers[] = {"sampler", "sampler2D", "SamplerState"};
    // The second name is spelled like a type, so after "Texture =" the parser meets a word that
    // could start a type but is the name of a parameter.
    const char* names[] = {"tex", "Texture"};
    // The percent sign marks where the name goes: with tex the forms become <tex>, (tex) and tex.
    // Each form needs exactly one, because the replacement below does not check that it was found.
    const char* references[] = {"<%>", "(%)", "%"};
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DTexture9* texture = nullptr;
    // One pixel is enough, as nothing is drawn: the test compares only the pointer. The same
    // texture serves all 90 combinations.
    ASSERT_EQ(dev.device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
    for (const char* t : textures)
        for (const char* s : samplers)
            for (const char* n : names)
                for (const char* r : references) {
                    std::string reference = r;
                    reference.replace(reference.find('%'), 1, n);
                    std::string source = std::string(t) + " " + n + ";\n" + s + " smp = sampler_state { Texture = " + reference +
                                         "; MinFilter = Point; };\n"
                                         "float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                                         "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(smp, uv); }\n"
                                         "technique T { pass { VertexShader = compile vs_2_0 VS();"
                                         " PixelShader = compile ps_2_0 PS(); } }\n";
                    SCOPED_TRACE(source);
                    Created e = create(dev.device, source);
                    ASSERT_NE(e.effect, nullptr) << e.errors;
                    // Clears the stage, so a texture left from an earlier combination cannot be
                    // taken for one bound by this effect.
                    dev.device->SetTexture(0, nullptr);
                    // The name is passed where a handle is expected; D3DX accepts a parameter's
                    // name there and looks it up.
                    ASSERT_EQ(e.effect->SetTexture(n, texture), S_OK);
                    // The number of passes is not needed, so null is given. The results of both
                    // calls are not checked here; if the pass were not applied, the stage would
                    // still be empty and the comparison below would fail.
                    e.effect->Begin(nullptr, 0);
                    e.effect->BeginPass(0);
                    IDirect3DBaseTexture9* bound = nullptr;
                    // The shader has a single sampler, which takes register 0, so stage 0 is the
                    // one to look at. GetTexture adds a reference, which has to be given back once
                    // the pointer has been compared.
                    dev.device->GetTexture(0, &bound);
                    EXPECT_EQ(bound, texture);
                    if (bound) bound->Release();
                    DWORD filter = 0;
                    dev.device->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
                    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));
                    e.effect->EndPass();
                    e.effect->End();
                    // Takes the texture off the device before the next round, so no stage keeps a
                    // reference to it.
                    dev.device->SetTexture(0, nullptr);
                    e.effect->Release();
                }
    // Gives back the reference from CreateTexture, after the last effect that was handed the
    // texture has been released.
    texture->Release();
}

// The samplers differ in how they are written: cs2 has its block straight after the name, without
// the sampler_state keyword, and the three texture references use the three allowed forms. All
// three are read by the shader, so the block form has to work in a compile too.
TEST(EffectDialect, VolumeCubeAndBlockSamplersKeepTheirKinds)
{
    const char source[] = "texture3D vol; textureCUBE cube; TextureCube cube2;\n"
                          "sampler3D vs = sampler_state { Texture = <vol>; };\n"
                          "samplerCUBE cs = sampler_state { Texture = (cube); };\n"
                          "samplerCUBE cs2 { Texture = cube2; };\n"
                          "float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
                          "float4 PS(float3 uv : TEXCOORD0) : COLOR { return tex3D(vs, uv) + texCUBE(cs, uv) + texCUBE(cs2, uv); }\n"
                          "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    Created e = create(dev.device, source);
    ASSERT_NE(e.effect, nullptr) << e.errors;
    const std::pair<const char*, D3DXPARAMETER_TYPE> kinds[] = {
        {"vol", D3DXPT_TEXTURE3D}, {"cube", D3DXPT_TEXTURECUBE}, {"cube2", D3DXPT_TEXTURECUBE},
        {"vs", D3DXPT_SAMPLER3D}, {"cs", D3DXPT_SAMPLERCUBE}, {"cs2", D3DXPT_SAMPLERCUBE}};
    for (const auto& [name, type] : kinds) {
        D3DXPARAMETER_DESC desc{};
        // A null parent means a search among the top-level parameters. An unknown name would fail
        // at the description call, with the name printed.
        ASSERT_EQ(e.effect->GetParameterDesc(e.effect->GetParameterByName(nullptr, name), &desc), S_OK) << name;
        EXPECT_EQ(desc.Type, type) << name;
    }
    e.effect->Release();
}

TEST(EffectDialect, AnnotationsOfAnyTypeAndCaseAreReadable)
{
    // Type words vary in case while annotation names are looked up below exactly as written here.
    // UIMin is a float given as the integer 0, so reading it also checks the conversion. Both
    // parameters have an initial value after the annotations, which must not be lost.
    const std::string source = std::string(kShaders) +
        "float4 tint : COLOR <String uiname=\"Tint\";> = {1, 1, 1, 1};\n"
        "float k <string UIWidget=\"slider\"; float UIMin=0; FLOAT UIMax = 2.5; INT Steps = 3; Bool Log = true;> = 0.5;\n"
        "Technique Main < STRING Script = \"go\"; > { pass P < String Note = \"first\"; >"
        " { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    Created e = create(dev.device, source);
    ASSERT_NE(e.effect, nullptr) << e.errors;
    ID3DXEffect* fx = e.effect;
    // Works for parameters, techniques and passes alike, as all of them can own annotations. A
    // missing annotation or a failed read gives "?", so the comparison fails with a readable value
    // instead of a null pointer being turned into a string.
    auto text = [&](D3DXHANDLE owner, const char* name) {
        LPCSTR s = nullptr;
        return SUCCEEDED(fx->GetString(fx->GetAnnotationByName(owner, name), &s)) && s ? std::string(s) : std::string("?");
    };
    D3DXHANDLE tint = fx->GetParameterByName(nullptr, "tint"), k = fx->GetParameterByName(nullptr, "k");
    EXPECT_EQ(text(tint, "uiname"), "Tint");
    EXPECT_EQ(text(k, "UIWidget"), "slider");
    // Starts at -1 because the first expected value is 0: a call that wrote nothing would
    // otherwise look right.
    float f = -1;
    EXPECT_EQ(fx->GetFloat(fx->GetAnnotationByName(k, "UIMin"), &f), S_OK);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(fx->GetFloat(fx->GetAnnotationByName(k, "UIMax"), &f), S_OK);
    EXPECT_EQ(f, 2.5f);
    INT n = 0;
    EXPECT_EQ(fx->GetInt(fx->GetAnnotationByName(k, "Steps"), &n), S_OK);
    EXPECT_EQ(n, 3);
    BOOL b = FALSE;
    EXPECT_EQ(fx->GetBool(fx->GetAnnotationByName(k, "Log"), &b), S_OK);
    EXPECT_TRUE(b);
    D3DXHANDLE main = fx->GetTechniqueByName("Main");
    EXPECT_EQ(text(main, "Script"), "go");
    EXPECT_EQ(text(fx->GetPass(main, 0), "Note"), "first");
    // D3DXVECTOR4 is four floats in a row, so the array can stand in for it. The last component is
    // checked because it shows that the whole initialiser after the annotation was read.
    float value[4] = {};
    EXPECT_EQ(fx->GetVector(tint, reinterpret_cast<D3DXVECTOR4*>(value)), S_OK);
    EXPECT_EQ(value[3], 1.0f);
    fx->Release();
}

// In the second use the arguments are macros themselves. The parameters of TECH do not stand next
// to ##, so the arguments are expanded first: the name becomes Green and the shader PSGreen. The
// ps in ps_2_0 is part of a longer word and is not replaced.
TEST(EffectDialect, TechniquesMadeByMacros)
{
    const std::string source = std::string(kShaders) +
        "float4 PSGreen() : COLOR { return float4(0, 1, 0, 1); }\n"
        "#define TECH(name, ps) technique name { pass { VertexShader = compile vs_2_0 VS(); "
        "PixelShader = compile ps_2_0 ps(); } }\n"
        "#define PASTE(a, b) a##b\n"
        "TECH(White, PS)\n"
        "TECH(PASTE(Gr, een), PASTE(PS, Green))\n";
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    Created e = create(dev.device, source);
    ASSERT_NE(e.effect, nullptr) << e.errors;
    for (const char* name : {"White", "Green"}) {
        D3DXHANDLE t = e.effect->GetTechniqueByName(name);
        ASSERT_NE(t, nullptr) << name;
        // Finding the technique shows that its name was pasted correctly; validating it also shows
        // that its shaders were compiled and suit the device.
        EXPECT_EQ(e.effect->ValidateTechnique(t), S_OK) << name;
    }
    e.effect->Release();
}

}  // namespace
