// ID3DXEffect on the reference device: parameters by name and handle, passes that set
// state, state put back at End, and values set inside a pass reaching the next draw.
#include "effect_test_device.h"
#include "log/failure_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using glow::effect::testing::Device;

// The tests lean on details of this text. Techniques are found by index in source order: Main is
// 0, the unnamed one 1, FromParameters 2. The initialisers of colour, gain, alphaRef and
// fogDensity are compared as exact values, and the counts of passes, annotations and table
// elements are checked too, so an edit here has to be matched in the expectations below.
const char kEffect[] = R"(
float4x4 mWorld;
float4 colour = {0.25, 0.5, 0.75, 1};
float4 table[4];
float gain : GAIN < string UIName = "Gain"; float UIMax = 4; > = 2;
struct Light { float3 dir; float power; };
Light light;
texture map;
sampler mapSampler = sampler_state { Texture = <map>; MinFilter = Point; MagFilter = Point; AddressU = Wrap; AddressV = Border; };

float4 VS(float4 p : POSITION) : POSITION { return mul(p, mWorld); }
float4 PS() : COLOR { return colour * gain + table[2] + light.power; }
float4 PSTextured(float2 t : TEXCOORD0) : COLOR { return tex2D(mapSampler, t); }

technique Main < string Kind = "test"; >
{
    pass First { VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_2_0 PS();
                 ZEnable = false; CullMode = CW; SrcBlend = SrcAlpha; ColorWriteEnable = Red | Green; }
    pass Second { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSTextured(); AlphaBlendEnable = true; }
}
technique { pass { VertexShader = NULL; PixelShader = NULL; FillMode = Wireframe; } }
int alphaRef = 10;
bool depthOn = false;
float fogDensity = 0.5;
technique FromParameters { pass { AlphaRef = alphaRef; ZEnable = depthOn; FogDensity = fogDensity; } }
)";

// googletest builds a new fixture object for each test, so each starts with its own device and a
// newly compiled kEffect. A value set in one test, such as gain = 3.5, cannot show up in another.
class EffectRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dev.device, nullptr) << "no reference device";
        ID3DXBuffer* errors = nullptr;
        // The size leaves out the literal's terminating zero; the compiler gets only the text.
        HRESULT hr = D3DXCreateEffect(dev.device, kEffect, sizeof kEffect - 1, nullptr, nullptr, 0, nullptr, &effect, &errors);
        ASSERT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        // A clean compile must leave the message buffer null, so a change to kEffect that draws
        // even a warning stops every test of this fixture here.
        ASSERT_EQ(errors, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when effect may still be null. A
        // count of 0 from Release shows that no test left a reference behind. This happens before
        // dev is destroyed, so the effect goes while its device still exists.
        if (effect) {
            EXPECT_EQ(effect->Release(), 0u);
        }
    }
    // Asks the device rather than the effect, so an expectation built on it sees what actually
    // arrived there.
    DWORD renderState(D3DRENDERSTATETYPE s)
    {
        DWORD v = 0;
        dev.device->GetRenderState(s, &v);
        return v;
    }

    Device dev;
    ID3DXEffect* effect = nullptr;
};

TEST_F(EffectRuntime, ParametersByNameAndByHandle)
{
    D3DXHANDLE gain = effect->GetParameterByName(nullptr, "gain");
    ASSERT_NE(gain, nullptr);
    float f = 0;
    EXPECT_EQ(effect->GetFloat(gain, &f), S_OK);
    EXPECT_EQ(f, 2.0f);  // the initialiser
    // D3DXHANDLE is a string pointer type, so a parameter's name can stand where a handle is
    // expected. The value set by name is then read back through the handle, which ties both routes
    // to one parameter.
    EXPECT_EQ(effect->SetFloat("gain", 3.5f), S_OK);
    EXPECT_EQ(effect->GetFloat(gain, &f), S_OK);
    EXPECT_EQ(f, 3.5f);

    D3DXPARAMETER_DESC d;
    ASSERT_EQ(effect->GetParameterDesc("mWorld", &d), S_OK);
    EXPECT_STREQ(d.Name, "mWorld");
    // A float4x4 declared without row_major is stored by columns. Its 64 bytes are 16 floats of 4
    // bytes.
    EXPECT_EQ(d.Class, D3DXPC_MATRIX_COLUMNS);
    EXPECT_EQ(d.Type, D3DXPT_FLOAT);
    EXPECT_EQ(d.Rows, 4u);
    EXPECT_EQ(d.Bytes, 64u);
    ASSERT_EQ(effect->GetParameterDesc("table", &d), S_OK);
    EXPECT_EQ(d.Elements, 4u);
    ASSERT_EQ(effect->GetParameterDesc(gain, &d), S_OK);
    EXPECT_STREQ(d.Semantic, "GAIN");
    EXPECT_EQ(d.Annotations, 2u);

    // Parameters of one type have handles of their own.
    D3DXHANDLE colour = effect->GetParameterByName(nullptr, "colour");
    D3DXHANDLE row = effect->GetParameterByName(nullptr, "table[0]");
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour, row);
    D3DXVECTOR4 one(1, 1, 1, 1), c;
    // table[0] and colour are both float4. If their handles were mixed up, the ones written here
    // would come back as colour's x in place of its initial 0.25.
    EXPECT_EQ(effect->SetVector(row, &one), S_OK);
    EXPECT_EQ(effect->GetVector(colour, &c), S_OK);
    EXPECT_EQ(c.x, 0.25f);

    // Members and elements, by path and by handle.
    D3DXHANDLE power = effect->GetParameterByName(nullptr, "light.power");
    ASSERT_NE(power, nullptr);
    // Two routes to one member, the dotted path from the top and a relative name under the
    // parent's handle, must give the same handle and not merely equal values.
    EXPECT_EQ(power, effect->GetParameterByName(effect->GetParameterByName(nullptr, "light"), "power"));
    EXPECT_EQ(effect->SetFloat(power, 0.5f), S_OK);
    D3DXHANDLE second = effect->GetParameterElement("table", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, effect->GetParameterByName(nullptr, "table[2]"));
    D3DXVECTOR4 v(1, 2, 3, 4);
    EXPECT_EQ(effect->SetVector(second, &v), S_OK);
    D3DXVECTOR4 all[4];
    EXPECT_EQ(effect->GetVectorArray("table", all, 4), S_OK);
    EXPECT_EQ(all[2].z, 3.0f);
    // Element 1 was never written and table has no initialiser, so it must still be zero. Its
    // neighbours were both set, element 0 to ones and element 2 to v, so a write at a wrong offset
    // would show here.
    EXPECT_EQ(all[1].z, 0.0f);

    D3DXMATRIX m;
    // Each cell gets a different number, for example i = 6 puts 6 in row 1, column 2. A matrix
    // that came back transposed would therefore fail the byte comparison, even though the
    // parameter's class is by columns.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
    EXPECT_EQ(effect->SetMatrix("mWorld", &m), S_OK);
    D3DXMATRIX out;
    EXPECT_EQ(effect->GetMatrix("mWorld", &out), S_OK);
    EXPECT_EQ(std::memcmp(&m, &out, sizeof m), 0);

    // Annotations.
    D3DXHANDLE ui = effect->GetAnnotationByName(gain, "UIName");
    LPCSTR name = nullptr;
    ASSERT_EQ(effect->GetString(ui, &name), S_OK);
    EXPECT_STREQ(name, "Gain");
    EXPECT_EQ(effect->GetFloat(effect->GetAnnotationByName(gain, "UIMax"), &f), S_OK);
    EXPECT_EQ(f, 4.0f);

    // What the effect lacks: a null handle and a failed set, with a reason on stderr.
    EXPECT_EQ(effect->GetParameterByName(nullptr, "missing"), nullptr);
    using glow::Area;
    using glow::Reason;
    // Has to exist before the refused calls, since the expectations after them look for what those
    // calls logged.
    glow::FailureRecorder failures;
    EXPECT_EQ(effect->SetFloat("missing", 1.0f), D3DERR_INVALIDCALL);
    EXPECT_TRUE(failures.logged(Area::D3dxEffect, Reason::NotFound, "ID3DXEffect::SetFloat: no parameter named 'missing'"));
    // gain exists but is a float, so the reason is InvalidCall, unlike the NotFound of an unknown
    // name.
    EXPECT_EQ(effect->SetTexture("gain", nullptr), D3DERR_INVALIDCALL);
    EXPECT_TRUE(failures.logged(Area::D3dxEffect, Reason::InvalidCall, "ID3DXEffect::SetTexture: 'gain'"));

    // A caller that repeats a refused call every frame is told once; each new reason still is.
    failures.clear();
    // Seven refused calls leave two messages. 'missing' was already reported before clear(), which
    // empties the recorder but not the effect's memory of what it has said. The null handle is
    // reported in frame 0 and kept quiet in frames 1 and 2. 'absent' is a new name for the same
    // method, so it is reported. Each call still returns its error, reported or not.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(effect->SetFloat("missing", 1.0f), D3DERR_INVALIDCALL);
        EXPECT_EQ(effect->SetVector(nullptr, &v), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(effect->SetFloat("absent", 1.0f), D3DERR_INVALIDCALL);
    std::vector<std::string> said;
    for (const glow::LoggedFailure& f : failures.failures()) said.push_back(f.detail);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "ID3DXEffect::SetVector: null parameter handle (reported once per effect)",
                        "ID3DXEffect::SetFloat: no parameter named 'absent' (reported once per effect)"}))
        << "'missing' was said above already, and SetVector once";
}

TEST_F(EffectRuntime, TechniquesAndPasses)
{
    D3DXHANDLE main = effect->GetTechniqueByName("Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(effect->GetTechnique(0), main);
    D3DXTECHNIQUE_DESC t;
    ASSERT_EQ(effect->GetTechniqueDesc(main, &t), S_OK);
    EXPECT_EQ(t.Passes, 2u);
    EXPECT_EQ(t.Annotations, 1u);
    D3DXPASS_DESC p;
    ASSERT_EQ(effect->GetPassDesc(effect->GetPassByName(main, "Second"), &p), S_OK);
    ASSERT_NE(p.pVertexShaderFunction, nullptr);
    // The first token of shader bytecode holds the kind and version: 0xFFFE marks a vertex shader,
    // 0xFFFF a pixel shader, and 0x0200 is model 2.0, as pass Second asks for in both.
    EXPECT_EQ(p.pVertexShaderFunction[0], 0xFFFE0200u);
    EXPECT_EQ(p.pPixelShaderFunction[0], 0xFFFF0200u);
    EXPECT_NE(effect->GetTechnique(1), nullptr);  // the unnamed one
    EXPECT_EQ(effect->GetTechniqueByName("Nope"), nullptr);

    UINT passes = 0;
    ASSERT_EQ(effect->SetTechnique(main), S_OK);
    ASSERT_EQ(effect->Begin(&passes, 0), S_OK);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(effect->Pass(0), S_OK);
    EXPECT_EQ(renderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(renderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    // Red is bit 1 and Green is bit 2, so the two names joined by | in the effect must arrive as
    // 3.
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), 3u);
    ASSERT_EQ(effect->Pass(1), S_OK);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), 1u);
    DWORD filter = 0, address = 0;
    dev.device->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
    dev.device->GetSamplerState(0, D3DSAMP_ADDRESSV, &address);
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));  // applied without a texture bound
    EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_BORDER));
    // Main has passes 0 and 1, so index 2 is the first one out of range. The refusal does not end
    // the Begin, and End must still succeed.
    EXPECT_EQ(effect->Pass(2), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->End(), S_OK);

    // States that name parameters follow their values, also while the pass is active.
    ASSERT_EQ(effect->SetTechnique("FromParameters"), S_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
    ASSERT_EQ(effect->Pass(0), S_OK);
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 10u);
    EXPECT_EQ(renderState(D3DRS_ZENABLE), 0u);
    // Float render states travel as the raw bits of the float in a DWORD. The bytes are copied
    // back because a numeric cast would convert the integer instead of recovering 0.5.
    DWORD density = renderState(D3DRS_FOGDENSITY);
    float f;
    std::memcpy(&f, &density, 4);
    EXPECT_EQ(f, 0.5f);
    // No pass is started again between this call and the next read; setting the parameter alone
    // has to move the device's state from 10 to 200.
    EXPECT_EQ(effect->SetInt("alphaRef", 200), S_OK);
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 200u);
    EXPECT_EQ(effect->End(), S_OK);

    // This technique has no name to select it by, so its handle comes from its index.
    ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(1)), S_OK);
    ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
    ASSERT_EQ(effect->BeginPass(0), S_OK);
    EXPECT_EQ(renderState(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_WIREFRAME));
    EXPECT_EQ(effect->EndPass(), S_OK);
    EXPECT_EQ(effect->End(), S_OK);
}

TEST_F(EffectRuntime, EndRestoresWhatBeginSavedPerFlags)
{
    IDirect3DDevice9* d = dev.device;
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    const float before[4] = {9, 8, 7, 6};
    d->SetPixelShaderConstantF(0, before, 1);
    ASSERT_EQ(effect->SetTechnique("Main"), S_OK);

    // The flags given to Begin and, for each group of state, whether End must bring back the value
    // the device held before Begin.
    struct Row {
        DWORD flags;
        bool renderRestored, shaderRestored, samplerRestored;
    };
    const Row rows[] = {
        {0, true, true, true},
        {D3DXFX_DONOTSAVESHADERSTATE, true, false, true},
        {D3DXFX_DONOTSAVESAMPLERSTATE, true, true, false},
        {D3DXFX_DONOTSAVESTATE, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // Set again for each row, because a row that skips saving leaves the effect's own values
        // on the device and would spoil the next comparison.
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetPixelShaderConstantF(0, before, 1);
        d->SetPixelShader(nullptr);
        ASSERT_EQ(effect->Begin(nullptr, row.flags), S_OK);
        // Both passes are needed to disturb all three groups: First turns ZENABLE off and loads
        // shader constants, and Second samples through mapSampler, whose Point filter replaces
        // LINEAR on sampler 0.
        effect->Pass(0);
        effect->Pass(1);
        ASSERT_EQ(effect->End(), S_OK);
        // Comparing with a bool tests both directions: a group that is saved must come back, and a
        // group that is not saved must keep what the passes set.
        EXPECT_EQ(renderState(D3DRS_ZENABLE) == D3DZB_TRUE, row.renderRestored);
        float now[4];
        d->GetPixelShaderConstantF(0, now, 1);
        EXPECT_EQ(now[0] == 9.0f, row.shaderRestored);
        IDirect3DPixelShader9* ps = nullptr;
        d->GetPixelShader(&ps);
        EXPECT_EQ(ps == nullptr, row.shaderRestored);
        // GetPixelShader adds a reference to the shader it hands out, so it is given back here.
        if (ps) ps->Release();
        DWORD filter = 0;
        d->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
        EXPECT_EQ(filter == D3DTEXF_LINEAR, row.samplerRestored);
    }
    // The last row restores nothing, so the effect's shaders are still set at this point. They are
    // unbound before TearDown releases the effect.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
}

TEST_F(EffectRuntime, ValuesSetDuringAPassReachTheDevice)
{
    IDirect3DDevice9* d = dev.device;
    // No technique is chosen first: the test relies on a new effect starting with Main, whose
    // first pass uses colour and mWorld.
    ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
    ASSERT_EQ(effect->Pass(0), S_OK);
    // PS computes colour * gain + table[2] + light.power: find colour's register from the
    // value it holds now, then change it and watch the same register.
    float regs[8][4];
    d->GetPixelShaderConstantF(0, &regs[0][0], 8);
    // The compiler picks the registers, so colour's is searched for among the first eight and not
    // assumed. If none holds 0.25, 0.5, 0.75, the value stays -1 and the assertion below stops the
    // test before it is used as an index.
    int colourReg = -1;
    for (int r = 0; r < 8; ++r)
        if (regs[r][0] == 0.25f && regs[r][1] == 0.5f && regs[r][2] == 0.75f) colourReg = r;
    ASSERT_GE(colourReg, 0);
    D3DXVECTOR4 red(1, 0, 0, 1);
    ASSERT_EQ(effect->SetVector("colour", &red), S_OK);
    // regs[0] is only a buffer here; the register read is colourReg, whichever that is.
    d->GetPixelShaderConstantF(static_cast<UINT>(colourReg), regs[0], 1);
    EXPECT_EQ(regs[0][0], 1.0f);
    EXPECT_EQ(regs[0][1], 0.0f);
    // The world matrix reaches the vertex shader transposed into column registers.
    D3DXMATRIX m;
    // With everything else zero, the single 5 shows where a cell ends up.
    std::memset(&m, 0, sizeof m);
    m.m[0][1] = 5;  // row 0, column 1
    ASSERT_EQ(effect->SetMatrix("mWorld", &m), S_OK);
    float columns[4][4];
    d->GetVertexShaderConstantF(0, &columns[0][0], 4);
    // Row 0, column 1 must arrive in register 1, component 0. Sent without transposing, the 5
    // would be in columns[0][1]. mWorld is the only parameter VS uses, and it is expected in
    // registers 0 to 3.
    EXPECT_EQ(columns[1][0], 5.0f);
    EXPECT_EQ(effect->End(), S_OK);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
}

// Before a reset the effect lets go of video-memory textures, so the device can reset;
// managed textures stay bound to their parameters.
TEST_F(EffectRuntime, LostDeviceDropsOnlyDefaultPoolTextures)
{
    IDirect3DDevice9* d = dev.device;
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), S_OK);
    ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), S_OK);
    IDirect3DBaseTexture9* held = nullptr;

    // The same steps run for both pools: after OnLostDevice the parameter must read null for the
    // render target in the default pool, but still return the managed texture.
    for (IDirect3DTexture9* texture : {target, managed}) {
        ASSERT_EQ(effect->SetTexture("map", texture), S_OK);
        ASSERT_EQ(effect->OnLostDevice(), S_OK);
        ASSERT_EQ(effect->GetTexture("map", &held), S_OK);
        EXPECT_EQ(held, texture == target ? nullptr : static_cast<IDirect3DBaseTexture9*>(managed));
        // GetTexture returns a counted reference. Keeping it would make the managed texture's
        // final count below nonzero.
        if (held) held->Release();
        EXPECT_EQ(effect->OnResetDevice(), S_OK);
    }
    // The effect still holds the managed texture from the loop. Clearing the parameter drops that
    // reference, so the two Release calls below can reach 0 and show that nothing else was kept.
    ASSERT_EQ(effect->SetTexture("map", nullptr), S_OK);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(managed->Release(), 0u);
}

TEST(EffectFiles, MissingFileAndSyntaxError)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    ID3DXEffect* effect = nullptr;
    // A deliberately bad, non-null start value: the null check below passes only if the call
    // itself writes null. The pointer must not be used before that.
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
    // 0x80070002 is the Win32 error "file not found" wrapped as an HRESULT.
    EXPECT_EQ(D3DXCreateEffectFromFileA(dev.device, "no_such_effect.fx", nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, &errors),
              static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(effect, nullptr);

    const char bad[] = "float4 PS() : COLOR { return 1 }\ntechnique T { pass { PixelShader = compile ps_2_0 PS(); } }\n";
    EXPECT_EQ(D3DXCreateEffect(dev.device, bad, sizeof bad - 1, nullptr, nullptr, 0, nullptr, &effect, &errors), D3DXERR_INVALIDDATA);
    ASSERT_NE(errors, nullptr);
    std::string text = static_cast<const char*>(errors->GetBufferPointer());
    // Column 32, counted from 1, is the closing brace, the first token that cannot follow "return
    // 1" without a semicolon. Source passed in memory is given the file name "memory".
    EXPECT_NE(text.find("memory(1,32): error X3000: syntax error"), std::string::npos) << text;
    errors->Release();
}

// An effect without a pass to run cannot draw: it is refused when created, with the reason
// in the compiler's text, rather than accepted to fail on every frame.
TEST(EffectFiles, EffectsWithNothingToDrawAreRefused)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    const struct {
        const char* source;
        const char* text;
    } cases[] = {
        {"", "memory(1,1): error X3093: the effect has no technique"},
        {"float4 gain = 1;\n", "memory(1,1): error X3093: the effect has no technique"},
        {"technique A { }\ntechnique B { }\n", "memory(1,1): error X3093: no technique of the effect has a pass"},
    };
    // An empty source and one with only a parameter both lack a technique; two techniques without
    // passes get a different text. None of these faults belongs to one place in the source, and
    // all are reported at 1,1.
    for (const auto& c : cases) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCreateEffect(dev.device, c.source, static_cast<UINT>(std::strlen(c.source)), nullptr, nullptr, 0,
                                   nullptr, &effect, &errors),
                  D3DXERR_INVALIDDATA)
            << c.source;
        EXPECT_EQ(effect, nullptr);
        ASSERT_NE(errors, nullptr) << c.source;
        std::string text = static_cast<const char*>(errors->GetBufferPointer());
        // rfind with position 0 can match only at the start, so the message must open with this
        // text and not just contain it.
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        errors->Release();
    }
    // One technique with a pass is enough.
    const char one[] = "technique A { }\ntechnique B { pass { } }\n";
    ID3DXEffect* effect = nullptr;
    // Technique A is still empty here and B's pass sets nothing, yet the effect is accepted. The
    // message pointer is null, which a caller that does not want the text may pass.
    ASSERT_EQ(D3DXCreateEffect(dev.device, one, sizeof one - 1, nullptr, nullptr, 0, nullptr, &effect, nullptr), S_OK);
    effect->Release();
}

// A successful create still hands back what the compiler had to say, and nothing when it
// had nothing to say.
TEST(EffectFiles, WarningsOfASuccessfulCreateReachTheCaller)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    const struct {
        const char* source;
        const char* warning;  // null: no buffer
    } cases[] = {
        {"float4 v = {0.25, 0.5, 0.75, 1};\ntechnique T { pass { FogEnd = <v>; } }\n",
         "warning X3206: state 'FogEnd': implicit truncation of vector type"},
        {"float v = 0.25;\ntechnique T { pass { FogEnd = <v>; } }\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ID3DXEffect* effect = nullptr;
        // Starts non-null so that the case without a warning proves the call cleared it.
        ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
        ASSERT_EQ(D3DXCreateEffect(dev.device, c.source, static_cast<UINT>(std::strlen(c.source)), nullptr, nullptr, 0,
                                   nullptr, &effect, &errors),
                  S_OK);
        ASSERT_NE(effect, nullptr);
        // The effect goes first, while the messages are read afterwards: the buffer is an object
        // of its own and has to outlive the effect.
        effect->Release();
        // FogEnd takes one float. The float4 in the first case loses three components and earns a
        // warning; the plain float fits, so there must be no buffer at all, and nothing to read.
        if (!c.warning) {
            EXPECT_EQ(errors, nullptr);
            continue;
        }
        ASSERT_NE(errors, nullptr);
        std::string text = static_cast<const char*>(errors->GetBufferPointer());
        EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        // The text of a successful create must not contain the word "error" anywhere.
        EXPECT_EQ(text.find("error"), std::string::npos) << text;
        errors->Release();
    }
}

TEST(EffectFiles, TheDemoEffectOffersItsContract)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The relative name means the test needs hlsl.fx to be reachable from where it runs.
    HRESULT hr = D3DXCreateEffectFromFileA(dev.device, "hlsl.fx", nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, &errors);
    ASSERT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    D3DXHANDLE t = effect->GetTechniqueByName("TShader");
    D3DXTECHNIQUE_DESC desc;
    ASSERT_EQ(effect->GetTechniqueDesc(t, &desc), S_OK);
    // Five is a minimum. The loop below inspects passes 0 to 4, so further passes may be added
    // without breaking the test.
    EXPECT_GE(desc.Passes, 5u);
    for (const char* name : {"weight", "SrcMap", "SrcMap2", "mWVP", "vLightDir", "vEyePos", "vCol", "MAP_WIDTH", "MAP_HEIGHT",
                             "offsetX", "offsetY"})
        EXPECT_NE(effect->GetParameterByName(nullptr, name), nullptr) << name;
    D3DXPARAMETER_DESC p;
    ASSERT_EQ(effect->GetParameterDesc("weight", &p), S_OK);
    EXPECT_EQ(p.Elements, 8u);
    EXPECT_EQ(p.Columns, 4u);
    ASSERT_EQ(effect->GetParameterDesc("SrcMap", &p), S_OK);
    EXPECT_EQ(p.Type, D3DXPT_TEXTURE);
    D3DXVECTOR4 w[8];
    EXPECT_EQ(effect->SetVectorArray("weight", w, 8), S_OK);
    D3DXVECTOR4 offset(0.0625f, 0, 0, 0);
    EXPECT_EQ(effect->SetVector("offsetX", &offset), S_OK);
    EXPECT_EQ(effect->SetFloat("MAP_WIDTH", 128.0f), S_OK);
    for (UINT i = 0; i < 5; ++i) {
        D3DXPASS_DESC pass;
        ASSERT_EQ(effect->GetPassDesc(effect->GetPass(t, i), &pass), S_OK);
        ASSERT_NE(pass.pPixelShaderFunction, nullptr);
        EXPECT_EQ(pass.pPixelShaderFunction[0], 0xFFFF0200u) << "pass " << i << " is ps_2_0";
        // A pass may come without a vertex shader, so the version is checked only where there is
        // one. The pixel shader is required in each of the five.
        if (pass.pVertexShaderFunction) {
            EXPECT_EQ(pass.pVertexShaderFunction[0], 0xFFFE0101u) << "pass " << i << " is vs_1_1";
        }
    }
    EXPECT_EQ(effect->Release(), 0u);
}

}  // namespace
