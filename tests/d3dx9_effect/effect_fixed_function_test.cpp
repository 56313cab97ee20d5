// Fixed-function states in passes: transforms, lights, the material and shader constants
// reach the device at BeginPass and go back at End; values computed from parameters follow
// them; a sampler_state written in a pass binds its sampler; a triangle lit only through
// effect states shows the lighting formula; values of the wrong type are refused naming the
// state.
#include "effect_draw_support.h"
#include "d3dx9/effect/effect_compiler.h"
#include "effect_test_device.h"
#include "log/failure_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using glow::effect::testing::createEffect;
using glow::effect::testing::Created;
using glow::effect::testing::Device;
using glow::effect::testing::Target;

using Floats = std::vector<float>;

// Builds small effects from text, begins their passes and reads the device back to see which
// values arrived and which were restored. The getters flatten transforms, lights, materials and
// registers into float vectors, so a whole value is compared and printed at once. One table drives
// the round trip: set known values, begin, check, end, check the known values again. Other tests
// hold a pass open with PassBegun and change parameters inside it. Known values have to be on the
// device before Begin, and restoring is checked only after End.
D3DMATRIX matrix(const Floats& rowByRow)
{
    D3DMATRIX m{};
    // Number i goes to row i / 4, column i % 4, so index 7 lands in m[1][3]. The list has to hold
    // at least 16 numbers, as the loop reads that many.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = rowByRow[static_cast<size_t>(i)];
    return m;
}

// Undoes matrix(): the result is in the same row-by-row order, so it compares directly with the
// lists the tests write.
Floats transform(IDirect3DDevice9* d, D3DTRANSFORMSTATETYPE state)
{
    D3DMATRIX m{};
    EXPECT_EQ(d->GetTransform(state, &m), S_OK);
    Floats out;
    for (int i = 0; i < 16; ++i) out.push_back(m.m[i / 4][i % 4]);
    return out;
}

Floats color(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
Floats vec(const D3DVECTOR& v) { return {v.x, v.y, v.z}; }

// Asking for a light that was never set fails in Direct3D 9, so the status check also proves that
// a pass created the light. The failure is not fatal, and the zeroed struct is returned.
D3DLIGHT9 light(IDirect3DDevice9* d, DWORD index)
{
    D3DLIGHT9 l{};
    EXPECT_EQ(d->GetLight(index, &l), S_OK) << "light " << index;
    return l;
}

// Starts from 99, which is neither TRUE nor FALSE, so a call that leaves the variable alone cannot
// pass for an answer. The status is not checked, because the tests also ask about lights that were
// never set.
BOOL lightOn(IDirect3DDevice9* d, DWORD index)
{
    BOOL on = 99;
    d->GetLightEnable(index, &on);
    return on;
}

D3DMATERIAL9 material(IDirect3DDevice9* d)
{
    D3DMATERIAL9 m{};
    d->GetMaterial(&m);
    return m;
}

// Counts in registers of four floats: vertexF(d, 4, 4) returns the 16 floats of c4 to c7 in
// register order.
Floats vertexF(IDirect3DDevice9* d, UINT reg, UINT count = 1)
{
    Floats v(count * 4);
    d->GetVertexShaderConstantF(reg, v.data(), count);
    return v;
}

// The pixel shader's counterpart of vertexF, with the same counting: pixelF(d, 2, 2) gives the 8
// floats of c2 and c3.
Floats pixelF(IDirect3DDevice9* d, UINT reg, UINT count = 1)
{
    Floats v(count * 4);
    d->GetPixelShaderConstantF(reg, v.data(), count);
    return v;
}

// Sixteen different numbers, so a transposed matrix cannot go unnoticed: the second one read would
// be 5 instead of 2.
const Floats kOneToSixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Unlike the matrices the passes write, so a transform still equal to it was not touched, or was
// put back.
const Floats kBeforeMatrix = {7, 0, 0, 0, 0, 7, 0, 0, 0, 0, 7, 0, 1, 2, 3, 1};

// What each family's device values are before Begin: set here, checked again after End.
void transformsBefore(IDirect3DDevice9* d)
{
    const D3DMATRIX m = matrix(kBeforeMatrix);
    // These five are the transforms that the transforms family writes. transformsBack walks the
    // same list, so a transform added here needs adding there too.
    for (auto s : {D3DTS_WORLD, D3DTS_WORLDMATRIX(2), D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE3}) d->SetTransform(s, &m);
}

// Runs after End and expects the five transforms to hold kBeforeMatrix again. The trace prints the
// number of the transform that does not.
void transformsBack(IDirect3DDevice9* d)
{
    for (auto s : {D3DTS_WORLD, D3DTS_WORLDMATRIX(2), D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE3})
        EXPECT_EQ(transform(d, s), kBeforeMatrix) << "transform " << s;
}

// A point light with a range and a position, so it differs from the default directional light in
// type as well as in numbers. Fields not named here stay zero.
D3DLIGHT9 pointLightBefore()
{
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {0.9f, 0.8f, 0.7f, 1};
    l.Position = {4, 5, 6};
    l.Range = 10;
    l.Attenuation0 = 1;
    return l;
}

// Sets and enables light 0 only. Lights 1 and 2 are left unset on purpose, so the pass has to
// create them, which needs a device on which no earlier test set them.
void lightsBefore(IDirect3DDevice9* d)
{
    const D3DLIGHT9 l = pointLightBefore();
    d->SetLight(0, &l);
    d->LightEnable(0, TRUE);
}

// Light 0 must be as lightsBefore left it. The pass moves its range from 10 to 20, so finding 10
// here shows that the restore took place.
void lightsBack(IDirect3DDevice9* d)
{
    const D3DLIGHT9 l = light(d, 0);
    EXPECT_EQ(l.Type, D3DLIGHT_POINT);
    EXPECT_EQ(l.Range, 10.0f);
    EXPECT_EQ(color(l.Diffuse), (Floats{0.9f, 0.8f, 0.7f, 1}));
    EXPECT_EQ(lightOn(d, 0), TRUE);
    // Lights 1 and 2 were never set: they are off again.
    EXPECT_EQ(lightOn(d, 1), FALSE);
    EXPECT_EQ(lightOn(d, 2), FALSE);
}

// Ambient and Emissive stay zero from the braces while the pass sets both, so their return to zero
// is visible too. Setting and checking share this function and cannot drift apart.
D3DMATERIAL9 materialBefore()
{
    D3DMATERIAL9 m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Specular = {0.6f, 0.6f, 0.6f, 1};
    m.Power = 2;
    return m;
}

void materialSet(IDirect3DDevice9* d)
{
    const D3DMATERIAL9 m = materialBefore();
    d->SetMaterial(&m);
}

// Compares field by field with a freshly built materialBefore, so a failure points at the colour
// or power that was not restored.
void materialBack(IDirect3DDevice9* d)
{
    const D3DMATERIAL9 m = material(d), b = materialBefore();
    EXPECT_EQ(color(m.Diffuse), color(b.Diffuse));
    EXPECT_EQ(color(m.Ambient), color(b.Ambient));
    EXPECT_EQ(color(m.Specular), color(b.Specular));
    EXPECT_EQ(color(m.Emissive), color(b.Emissive));
    EXPECT_EQ(m.Power, b.Power);
}

// Enough for four registers. No pass in the table writes 99, so a leftover 99 means the register
// was not written.
const Floats kNines(16, 99.0f);
// Each value here and in kPixelBoolsBefore is the opposite of what the pass writes, so every one
// of the five registers has to change and change back.
const BOOL kVertexBoolsBefore[3] = {FALSE, TRUE, FALSE};
const BOOL kPixelBoolsBefore[2] = {TRUE, FALSE};
const int kIntsBefore[4] = {7, 7, 7, 7};

// Fills just the registers the pass writes: vertex c4 to c7 and c12 to c15, pixel c2 and c3,
// vertex b3 to b5, pixel b0 and b1, vertex i1 and pixel i2. The pass text, this function and
// constantsBack have to name the same ranges.
void constantsBefore(IDirect3DDevice9* d)
{
    d->SetVertexShaderConstantF(4, kNines.data(), 4);
    d->SetVertexShaderConstantF(12, kNines.data(), 4);
    d->SetPixelShaderConstantF(2, kNines.data(), 2);
    d->SetVertexShaderConstantB(3, kVertexBoolsBefore, 3);
    d->SetPixelShaderConstantB(0, kPixelBoolsBefore, 2);
    d->SetVertexShaderConstantI(1, kIntsBefore, 1);
    d->SetPixelShaderConstantI(2, kIntsBefore, 1);
}

// Reads the ranges of constantsBefore again after End.
void constantsBack(IDirect3DDevice9* d)
{
    EXPECT_EQ(vertexF(d, 4, 4), kNines);
    EXPECT_EQ(vertexF(d, 12, 4), kNines);
    EXPECT_EQ(pixelF(d, 2, 2), Floats(8, 99.0f));
    BOOL vb[3] = {}, pb[2] = {};
    d->GetVertexShaderConstantB(3, vb, 3);
    d->GetPixelShaderConstantB(0, pb, 2);
    // Copied into vectors because EXPECT_EQ on plain arrays would compare their addresses, not
    // their contents.
    EXPECT_EQ(std::vector<BOOL>(vb, vb + 3), std::vector<BOOL>(kVertexBoolsBefore, kVertexBoolsBefore + 3));
    EXPECT_EQ(std::vector<BOOL>(pb, pb + 2), std::vector<BOOL>(kPixelBoolsBefore, kPixelBoolsBefore + 2));
    int vi[4] = {}, pi[4] = {};
    d->GetVertexShaderConstantI(1, vi, 1);
    d->GetPixelShaderConstantI(2, pi, 1);
    EXPECT_EQ(std::vector<int>(vi, vi + 4), std::vector<int>(kIntsBefore, kIntsBefore + 4));
    EXPECT_EQ(std::vector<int>(pi, pi + 4), std::vector<int>(kIntsBefore, kIntsBefore + 4));
}

// One row of the round trip: before puts known values on the device, inPass checks what the pass
// wrote, and back checks that the known values returned. They are plain function pointers, so a
// lambda used here cannot capture and has to read everything from the device.
struct Family {
    const char* name;
    const char* effect;
    void (*before)(IDirect3DDevice9*);
    void (*inPass)(IDirect3DDevice9*);
    void (*back)(IDirect3DDevice9*);
};

// The effect texts also vary how a state is written: names in mixed case, and values as <name>,
// (name), a bare name, a list or a constructor. Keep that variety when editing a row, as no other
// column covers it.
const Family kFamilies[] = {
    {"transforms",
     "float4x4 world = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
     "technique T { pass {\n"
     "  WorldTransform[0] = <world>;\n"
     "  worldtransform[2] = (world);\n"
     "  VIEWTRANSFORM = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};\n"
     "  ProjectionTransform = float4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 1, 0, 0, -0.5, 0);\n"
     "  TextureTransform[3] = world;\n"
     "} }\n",
     transformsBefore,
     [](IDirect3DDevice9* d) {
         // A matrix's numbers go row by row: _12 is the second number written.
         EXPECT_EQ(transform(d, D3DTS_WORLD), kOneToSixteen);
         EXPECT_EQ(transform(d, D3DTS_WORLDMATRIX(2)), kOneToSixteen);
         EXPECT_EQ(transform(d, D3DTS_TEXTURE3), kOneToSixteen);
         // Given as a plain list of numbers, with no parameter behind it.
         EXPECT_EQ(transform(d, D3DTS_VIEW), (Floats{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
         EXPECT_EQ(transform(d, D3DTS_PROJECTION), (Floats{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, -0.5f, 0}));
     },
     transformsBack},
    {"lights",
     "float4 spotColour = {0.25, 0.5, 0.75, 1};\n"
     "float3 spotDir = {0, -1, 0};\n"
     "technique T { pass {\n"
     "  LightEnable[1] = TRUE; LightType[1] = SPOT; LightDiffuse[1] = <spotColour>;\n"
     "  LightSpecular[1] = {0.125, 0.25, 0.375, 0.5}; LightAmbient[1] = float4(1, 1.25, 1.5, 1.75) * 0.5;\n"
     "  LightPosition[1] = float3(1, 2, 3); LightDirection[1] = (spotDir); LightRange[1] = 50;\n"
     "  LightFalloff[1] = 1.5; LightAttenuation0[1] = 0.25; LightAttenuation1[1] = 0.125;\n"
     "  LightAttenuation2[1] = 0.0625; LightTheta[1] = 0.5; LightPhi[1] = 1;\n"
     "  LIGHTDIFFUSE[2] = {0.5, 0.5, 0.5, 1};\n"
     "  lightrange[0] = 20;\n"
     "} }\n",
     lightsBefore,
     [](IDirect3DDevice9* d) {
         const D3DLIGHT9 spot = light(d, 1);
         EXPECT_EQ(spot.Type, D3DLIGHT_SPOT);
         EXPECT_EQ(color(spot.Diffuse), (Floats{0.25f, 0.5f, 0.75f, 1}));
         EXPECT_EQ(color(spot.Specular), (Floats{0.125f, 0.25f, 0.375f, 0.5f}));
         // Worked out from the constructor: (1, 1.25, 1.5, 1.75) * 0.5 = (0.5, 0.625, 0.75,
         // 0.875).
         EXPECT_EQ(color(spot.Ambient), (Floats{0.5f, 0.625f, 0.75f, 0.875f}));
         EXPECT_EQ(vec(spot.Position), (Floats{1, 2, 3}));
         EXPECT_EQ(vec(spot.Direction), (Floats{0, -1, 0}));
         // The scalar fields are gathered into one list so that a single comparison covers them.
         // The numbers are exact in binary, so equality is fair.
         EXPECT_EQ((Floats{spot.Range, spot.Falloff, spot.Attenuation0, spot.Attenuation1, spot.Attenuation2,
                           spot.Theta, spot.Phi}),
                   (Floats{50, 1.5f, 0.25f, 0.125f, 0.0625f, 0.5f, 1}));
         EXPECT_EQ(lightOn(d, 1), TRUE);
         // Light 2 was never set: the rest of it is the default light, white along +z.
         const D3DLIGHT9 fresh = light(d, 2);
         EXPECT_EQ(fresh.Type, D3DLIGHT_DIRECTIONAL);
         EXPECT_EQ(color(fresh.Diffuse), (Floats{0.5f, 0.5f, 0.5f, 1}));
         EXPECT_EQ(vec(fresh.Direction), (Floats{0, 0, 1}));
         EXPECT_EQ(color(fresh.Specular), (Floats{0, 0, 0, 0}));
         EXPECT_EQ(color(fresh.Ambient), (Floats{0, 0, 0, 0}));
         EXPECT_EQ(vec(fresh.Position), (Floats{0, 0, 0}));
         EXPECT_EQ(fresh.Range, 0.0f);
         // Giving a light a colour does not switch it on; only LightEnable does, and the pass
         // names that for light 1 alone.
         EXPECT_EQ(lightOn(d, 2), FALSE);
         // Light 0 keeps every field but the range.
         const D3DLIGHT9 point = light(d, 0);
         EXPECT_EQ(point.Range, 20.0f);
         EXPECT_EQ(point.Type, D3DLIGHT_POINT);
         EXPECT_EQ(color(point.Diffuse), (Floats{0.9f, 0.8f, 0.7f, 1}));
         EXPECT_EQ(vec(point.Position), (Floats{4, 5, 6}));
         EXPECT_EQ(point.Attenuation0, 1.0f);
         EXPECT_EQ(lightOn(d, 0), TRUE);
     },
     lightsBack},
    {"colours as lists",
     "technique T { pass { FogColor = {1, 0, 0.2, 1}; TextureFactor = {0, 1, 0, 0.5}; } }\n",
     [](IDirect3DDevice9* d) {
         // Zero differs from both colours the pass writes, and it is the value looked for after
         // End.
         d->SetRenderState(D3DRS_FOGCOLOR, 0);
         d->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
     },
     [](IDirect3DDevice9* d) {
         // 0.2 x 255 = 51 is 0x33; 0.5 x 255 = 127.5 rounds to 0x80.
         DWORD fog = 0, factor = 0;
         d->GetRenderState(D3DRS_FOGCOLOR, &fog);
         d->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
         // A D3DCOLOR holds alpha, red, green and blue from the top byte down, while the list is
         // written red first: {1, 0, 0.2, 1} becomes FF, FF, 00, 33.
         EXPECT_EQ(fog, 0xFFFF0033u);
         EXPECT_EQ(factor, 0x8000FF00u);
     },
     [](IDirect3DDevice9* d) {
         // Starts from 1, so a read that writes nothing is not mistaken for the restored 0.
         DWORD fog = 1, factor = 1;
         d->GetRenderState(D3DRS_FOGCOLOR, &fog);
         d->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
         EXPECT_EQ(fog, 0u);
         EXPECT_EQ(factor, 0u);
     }},
    {"material",
     "float4 paint = {0.5, 0.25, 0.125, 1};\n"
     "technique T { pass { MaterialDiffuse = <paint>; MaterialAmbient = {0.1, 0.2, 0.3, 0.4};"
     " materialemissive = (paint); MaterialPower = 12; } }\n",
     materialSet,
     [](IDirect3DDevice9* d) {
         const D3DMATERIAL9 m = material(d);
         EXPECT_EQ(color(m.Diffuse), (Floats{0.5f, 0.25f, 0.125f, 1}));
         EXPECT_EQ(color(m.Ambient), (Floats{0.1f, 0.2f, 0.3f, 0.4f}));
         // The same parameter feeds MaterialDiffuse as <paint> and this state as (paint), so both
         // spellings must give the same colour.
         EXPECT_EQ(color(m.Emissive), (Floats{0.5f, 0.25f, 0.125f, 1}));
         EXPECT_EQ(m.Power, 12.0f);
         EXPECT_EQ(color(m.Specular), (Floats{0.6f, 0.6f, 0.6f, 1}));  // not named by the pass
     },
     materialBack},
    {"shader constants",
     "float4x4 m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
     "row_major float4x4 r = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
     "float4 v = {0.5, 1.5, 2.5, 3.5};\n"
     "bool3 flags = {true, false, true};\n"
     "technique T { pass {\n"
     "  VertexShaderConstantF[4] = <m>;\n"
     "  VertexShaderConstant4[12] = <r>;\n"
     "  PixelShaderConstantF[2] = v;\n"
     "  pixelshaderconstant1[3] = {9, 8, 7, 6};\n"
     "  VertexShaderConstantB[3] = <flags>;\n"
     "  PixelShaderConstantB[0] = {false, true};\n"
     "  VertexShaderConstantI[1] = int4(5, 0, 1, 0);\n"
     "  PixelShaderConstantI[2] = {3, 1, 2, 0};\n"
     "} }\n",
     constantsBefore,
     [](IDirect3DDevice9* d) {
         // A matrix packed by columns gives one column per register, a row_major one a row.
         EXPECT_EQ(vertexF(d, 4, 4), (Floats{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
         // The same sixteen numbers as c4 to c7 hold, but declared row_major, so the registers
         // carry them in written order.
         EXPECT_EQ(vertexF(d, 12, 4), kOneToSixteen);
         EXPECT_EQ(pixelF(d, 2), (Floats{0.5f, 1.5f, 2.5f, 3.5f}));
         // PixelShaderConstantF[2] = v fills c2 alone, since v is one float4; c3 comes from its
         // own state.
         EXPECT_EQ(pixelF(d, 3), (Floats{9, 8, 7, 6}));
         BOOL vb[3] = {}, pb[2] = {};
         d->GetVertexShaderConstantB(3, vb, 3);
         d->GetPixelShaderConstantB(0, pb, 2);
         // A bool3 takes three registers, one per component: b3, b4 and b5.
         EXPECT_EQ(std::vector<BOOL>(vb, vb + 3), (std::vector<BOOL>{TRUE, FALSE, TRUE}));
         EXPECT_EQ(std::vector<BOOL>(pb, pb + 2), (std::vector<BOOL>{FALSE, TRUE}));
         int vi[4] = {}, pi[4] = {};
         d->GetVertexShaderConstantI(1, vi, 1);
         d->GetPixelShaderConstantI(2, pi, 1);
         // An integer register holds four numbers, so one int4 fills i1 completely.
         EXPECT_EQ(std::vector<int>(vi, vi + 4), (std::vector<int>{5, 0, 1, 0}));
         EXPECT_EQ(std::vector<int>(pi, pi + 4), (std::vector<int>{3, 1, 2, 0}));
     },
     constantsBack},
};

TEST(FixedFunctionStates, EachFamilyArrivesAtBeginPassAndGoesBackAtEnd)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Device dev;  // a fresh device: lights never set are part of the cases
        ASSERT_NE(dev.device, nullptr);
        Created e = createEffect(dev.device, f.effect);
        ASSERT_NE(e.effect, nullptr) << e.errors;
        // Warnings would appear here as well, so the effect texts in the table have to compile
        // without a message.
        EXPECT_EQ(e.errors, "");
        // Has to come before Begin, as these are the values that End must put back.
        f.before(dev.device);
        ASSERT_EQ(e.effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        f.inPass(dev.device);
        e.effect->EndPass();
        ASSERT_EQ(e.effect->End(), S_OK);
        // Looked at only after End, not after EndPass, because End is where the old values are due
        // back.
        f.back(dev.device);
        e.effect->Release();
    }
}

// Begin's flags: shader constants are shader state; transforms, lights and the material are
// put back unless nothing is saved.
TEST(FixedFunctionStates, BeginFlagsDecideWhatEndPutsBack)
{
    // One state from each group: a transform, a light, the material and a shader constant. Each
    // can then be followed separately through the flags.
    const char source[] =
        "technique T { pass { WorldTransform[0] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};"
        " LightDiffuse[0] = {0, 1, 0, 1}; MaterialPower = 40; VertexShaderConstantF[0] = {1, 2, 3, 4}; } }";
    // fixedFunctionBack stands for the transform, the light and the material together, which share
    // one answer in each row; constantsBack stands for c0.
    struct Row {
        DWORD flags;
        bool fixedFunctionBack, constantsBack;
    };
    const Row rows[] = {
        {0, true, true},
        {D3DXFX_DONOTSAVESHADERSTATE, true, false},
        {D3DXFX_DONOTSAVESAMPLERSTATE, true, true},
        {D3DXFX_DONOTSAVESTATE, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        Device dev;
        ASSERT_NE(dev.device, nullptr);
        IDirect3DDevice9* d = dev.device;
        Created e = createEffect(d, source);
        ASSERT_NE(e.effect, nullptr) << e.errors;
        transformsBefore(d);
        lightsBefore(d);
        materialSet(d);
        // One register, so only the first four of the sixteen nines are used.
        d->SetVertexShaderConstantF(0, kNines.data(), 1);
        ASSERT_EQ(e.effect->Begin(nullptr, row.flags), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        EXPECT_EQ(transform(d, D3DTS_WORLD), (Floats{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
        EXPECT_EQ(color(light(d, 0).Diffuse), (Floats{0, 1, 0, 1}));
        EXPECT_EQ(material(d).Power, 40.0f);
        EXPECT_EQ(vertexF(d, 0), (Floats{1, 2, 3, 4}));
        e.effect->EndPass();
        ASSERT_EQ(e.effect->End(), S_OK);
        // Comparing the result of == with the row's flag tests both directions: where the row says
        // false, the old value must not have come back.
        EXPECT_EQ(transform(d, D3DTS_WORLD) == kBeforeMatrix, row.fixedFunctionBack);
        EXPECT_EQ(color(light(d, 0).Diffuse) == (Floats{0.9f, 0.8f, 0.7f, 1}), row.fixedFunctionBack);
        EXPECT_EQ(material(d).Power == 2.0f, row.fixedFunctionBack);
        EXPECT_EQ(vertexF(d, 0) == Floats(4, 99.0f), row.constantsBack);
        e.effect->Release();
    }
}

// An effect on a fresh device with its first pass begun, ended when this goes.
struct PassBegun {
    Device dev;
    Created e;
    // Initialised from dev, so dev has to stay declared above it. Being a member, dev also
    // outlives the destructor's body, which still uses the device.
    IDirect3DDevice9* d = dev.device;
    explicit PassBegun(const char* source)
    {
        // A constructor cannot return a failure, so tests have to check run.e.effect before using
        // anything else.
        if (!d) return;
        e = createEffect(d, source);
        EXPECT_EQ(e.errors, "");
        // If either call is refused, the effect is released and cleared at once. The destructor
        // then does nothing, and the test stops at its own check for null.
        if (e.effect && (FAILED(e.effect->Begin(nullptr, 0)) || FAILED(e.effect->BeginPass(0)))) {
            ADD_FAILURE() << "Begin or BeginPass refused";
            e.effect->Release();
            e.effect = nullptr;
        }
    }
    // Closes in reverse order: the pass, then the effect's Begin, and the effect itself last.
    ~PassBegun()
    {
        if (!e.effect) return;
        e.effect->EndPass();
        e.effect->End();
        // Unbinds the vertex shader so that the device does not keep hold of one after the effect
        // has gone.
        d->SetVertexShader(nullptr);
        e.effect->Release();
    }
    // A copy would end the pass and release the same effect a second time.
    PassBegun(const PassBegun&) = delete;
    PassBegun& operator=(const PassBegun&) = delete;
};

// The registers a constant state fills are those a shader of the same effect reads the
// parameter from, for either packing, also after the parameter changes inside the pass.
TEST(FixedFunctionStates, ShaderConstantStatesFillRegistersAsTheShaderReadsThem)
{
    // The register() marks pin where the shader reads m (c0 to c3) and r (c4 to c7), and the
    // states write the same parameters to c8 and c12. The shader uses both matrices, so both sets
    // of registers are filled.
    const char source[] =
        "float4x4 m : register(c0) = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
        "row_major float4x4 r : register(c4) = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n"
        "float4 VS(float4 p : POSITION) : POSITION { return mul(p, m) + mul(p, r); }\n"
        "technique T { pass { VertexShader = compile vs_2_0 VS(); VertexShaderConstantF[8] = <m>;"
        " VertexShaderConstant4[12] = r; } }\n";
    PassBegun run(source);
    ASSERT_NE(run.e.effect, nullptr) << run.e.errors;
    IDirect3DDevice9* d = run.d;
    ID3DXEffect* effect = run.e.effect;
    // Compares the state's registers with the shader's own rather than with a list, so the two
    // ways of packing must agree whatever the numbers are.
    EXPECT_EQ(vertexF(d, 8, 4), vertexF(d, 0, 4));
    EXPECT_EQ(vertexF(d, 12, 4), vertexF(d, 4, 4));
    EXPECT_EQ(vertexF(d, 8, 1), (Floats{1, 5, 9, 13}));
    EXPECT_EQ(vertexF(d, 12, 1), (Floats{1, 2, 3, 4}));
    // A scale of 2, 3, 4 with a translation in the last row: not symmetric, so rows and columns
    // stay distinguishable.
    D3DXMATRIX other(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);
    ASSERT_EQ(effect->SetMatrix("m", &other), S_OK);
    ASSERT_EQ(effect->SetMatrix("r", &other), S_OK);
    // There is no CommitChanges between the setters and these reads; SetMatrix alone has to update
    // both sets of registers.
    EXPECT_EQ(vertexF(d, 8, 4), vertexF(d, 0, 4));
    EXPECT_EQ(vertexF(d, 12, 4), vertexF(d, 4, 4));
    EXPECT_EQ(vertexF(d, 8, 1), (Floats{2, 0, 0, 5}));   // the first column of m
    EXPECT_EQ(vertexF(d, 15, 1), (Floats{5, 6, 7, 1}));  // the last row of r
}

// A parameter set while the pass is active moves the states that follow it.
TEST(FixedFunctionStates, ParametersSetInsideAPassMoveTheirStates)
{
    // world has no initial value and the others do, so the pass begins with a mixture. Indices 1
    // and 3 make sure the change goes to the right transform and light.
    const char source[] = "float4x4 world; float4 tint = {1, 1, 1, 1}; float range = 5;\n"
                          "technique T { pass { WorldTransform[1] = world; LightSpecular[3] = <tint>;"
                          " LightRange[3] = range; MaterialSpecular = tint; } }";
    PassBegun run(source);
    ASSERT_NE(run.e.effect, nullptr) << run.e.errors;
    IDirect3DDevice9* d = run.d;
    ID3DXEffect* effect = run.e.effect;
    // The parameter's initial value has to arrive first; otherwise the 8 seen later would not show
    // a change.
    EXPECT_EQ(light(d, 3).Range, 5.0f);
    D3DXMATRIX shift(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1);
    const D3DXVECTOR4 tint(0.25f, 0.5f, 0.75f, 1);
    ASSERT_EQ(effect->SetMatrix("world", &shift), S_OK);
    ASSERT_EQ(effect->SetVector("tint", &tint), S_OK);
    ASSERT_EQ(effect->SetFloat("range", 8), S_OK);
    // Read directly after the setters, still inside the pass and with no CommitChanges.
    EXPECT_EQ(transform(d, D3DTS_WORLDMATRIX(1)), (Floats{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}));
    EXPECT_EQ(color(light(d, 3).Specular), (Floats{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(light(d, 3).Range, 8.0f);
    EXPECT_EQ(color(material(d).Specular), (Floats{0.25f, 0.5f, 0.75f, 1}));
}

DWORD renderState(IDirect3DDevice9* d, D3DRENDERSTATETYPE s)
{
    DWORD v = 0;
    d->GetRenderState(s, &v);
    return v;
}

// Direct3D 9 keeps float render states as the bits of a float in a DWORD. Copying the bytes
// recovers the number, where a cast would convert the bit pattern: 1.25 is stored as 0x3FA00000.
float renderFloat(IDirect3DDevice9* d, D3DRENDERSTATETYPE s)
{
    const DWORD bits = renderState(d, s);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Values computed from parameters, for fixed-function and other states alike, follow the
// parameters when they change inside the pass.
TEST(FixedFunctionStates, ValuesComputedFromParametersFollowThem)
{
    // level and k each feed several states of different kinds, so one setter has to refresh a
    // render state, a light and a shader constant together.
    const char source[] =
        "float4x4 world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};\n"
        "float4x4 view = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};\n"
        "float4 c = {0.5, 0.25, 1, 1};\n"
        "float4 tints[2] = {1, 1, 1, 1, 0.5, 0.5, 0.25, 1};\n"
        "float level = 0.5;\n"
        "int k = 3;\n"
        "technique T { pass {\n"
        "  WorldTransform[0] = mul(world, view);\n"
        "  LightDiffuse[0] = c * 0.5;\n"
        "  LightAmbient[0] = tints[1] * level;\n"
        "  LightDirection[0] = -c.zyx;\n"
        "  AlphaRef = level * 200;\n"
        "  FogDensity = level / 2 + 1;\n"
        "  MaterialPower = k / 2;\n"
        "  VertexShaderConstantF[4] = mul(world, view);\n"
        "  PixelShaderConstantF[0] = float4(level, k, 1, 0) * 2;\n"
        "} }\n";
    PassBegun run(source);
    ASSERT_NE(run.e.effect, nullptr) << run.e.errors;
    IDirect3DDevice9* d = run.d;
    // world x view: the scale doubles the translation (1, 2, 3) of the last row.
    EXPECT_EQ(transform(d, D3DTS_WORLD), (Floats{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
    EXPECT_EQ(vertexF(d, 4, 4), (Floats{2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1}));  // its columns
    EXPECT_EQ(color(light(d, 0).Diffuse), (Floats{0.25f, 0.125f, 0.5f, 0.5f}));
    // c.zyx is (1, 0.25, 0.5), and the minus applies to each component.
    EXPECT_EQ(vec(light(d, 0).Direction), (Floats{-1, -0.25f, -0.5f}));
    // tints[1] is the second group of four numbers, (0.5, 0.5, 0.25, 1), here halved by level.
    EXPECT_EQ(color(light(d, 0).Ambient), (Floats{0.25f, 0.25f, 0.125f, 0.5f}));
    EXPECT_EQ(renderState(d, D3DRS_ALPHAREF), 100u);
    // 0.5 / 2 + 1 = 1.25 in floats, unlike the int division behind MaterialPower.
    EXPECT_EQ(renderFloat(d, D3DRS_FOGDENSITY), 1.25f);
    EXPECT_EQ(material(d).Power, 1.0f);  // 3 / 2 of ints is 1
    // (0.5, 3, 1, 0) * 2, with the int k converted to float inside the constructor.
    EXPECT_EQ(pixelF(d, 0), (Floats{1, 6, 2, 0}));
    // Halving level gives AlphaRef 0.25 * 200 = 50 and FogDensity 0.125 + 1 = 1.125. In the pixel
    // constant only the first component moves, since the others do not depend on level.
    ASSERT_EQ(run.e.effect->SetFloat("level", 0.25f), S_OK);
    EXPECT_EQ(renderState(d, D3DRS_ALPHAREF), 50u);
    EXPECT_EQ(renderFloat(d, D3DRS_FOGDENSITY), 1.125f);
    EXPECT_EQ(pixelF(d, 0), (Floats{0.5f, 6, 2, 0}));
    EXPECT_EQ(color(light(d, 0).Ambient), (Floats{0.125f, 0.125f, 0.0625f, 0.25f}));
    // Moves by 1 along z, which view's scale of 2 turns into 2 in the last row.
    const D3DXMATRIX shift(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1);
    ASSERT_EQ(run.e.effect->SetMatrix("world", &shift), S_OK);
    EXPECT_EQ(transform(d, D3DTS_WORLD), (Floats{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 2, 1}));
    // view appears only inside computed values, and that has to count as being used by the
    // technique.
    EXPECT_TRUE(run.e.effect->IsParameterUsed("view", run.e.effect->GetTechnique(0)));
}

// Choices, comparisons, logic, % and indices worked out from parameters, as the pass begins
// (level 0.75, k 1) and after one parameter changes inside it.
TEST(FixedFunctionStates, ValuesComputedWithChoicesComparisonsAndComputedIndices)
{
    // mats[0] is a translation by (5, 6, 7) and mats[1] a scale by 2. picks is a vector of ints,
    // so it can serve as an index itself.
    const std::string prelude =
        "float level = 0.75;\n"
        "int k = 1;\n"
        "float4 tints[3] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};\n"
        "float4x4 mats[2] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};\n"
        "int4 picks = {2, 0, 1, 3};\n";
    using Read = Floats (*)(IDirect3DDevice9*);
    using Change = void (*)(ID3DXEffect*);
    const Read alphaRef = [](IDirect3DDevice9* d) { return Floats{static_cast<float>(renderState(d, D3DRS_ALPHAREF))}; };
    const Change kTwo = [](ID3DXEffect* e) { EXPECT_EQ(e->SetInt("k", 2), S_OK); };
    // One state, how to read it back, its value as the pass begins, the change made inside the
    // pass, and the value after it.
    struct Case {
        const char* state;
        Read read;
        Floats before;
        Change change;
        Floats after;
    };
    // First row: 0.75 > 0.5 chooses 200, and after level becomes 0.25 the same test chooses 100.
    // Most other rows move k from 1 to 2 through kTwo.
    const Case cases[] = {
        {"AlphaRef = level > 0.5 ? 200 : 100;", alphaRef, {200},
         [](ID3DXEffect* e) { EXPECT_EQ(e->SetFloat("level", 0.25f), S_OK); }, {100}},
        {"LightDiffuse[0] = tints[k];", [](IDirect3DDevice9* d) { return color(light(d, 0).Diffuse); }, {0, 1, 0, 1}, kTwo,
         {0, 0, 1, 1}},
        // 1 % 2 picks the scale, 2 % 2 the translation.
        {"WorldTransform[0] = mats[k % 2];", [](IDirect3DDevice9* d) { return transform(d, D3DTS_WORLD); },
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, kTwo, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
        // Neither side of || holds at first: -level; with k 2 the left does: tints[2].z.
        {"FogDensity = (k >= 2 || level < 0.5) ? tints[k].z : -level;",
         [](IDirect3DDevice9* d) { return Floats{renderFloat(d, D3DRS_FOGDENSITY)}; }, {-0.75f}, kTwo, {1}},
        // 7 % 4 is 3; 14 % 4 is 2.
        {"MaterialPower = k * 7 % 4;", [](IDirect3DDevice9* d) { return Floats{material(d).Power}; }, {3}, kTwo, {2}},
        // Component by component: tints[1].xyz = (0, 1, 0) takes y from the first, tints[2].xyz z.
        {"LightDirection[0] = tints[k].xyz > 0.5 ? float3(1, 2, 3) : float3(4, 5, 6);",
         [](IDirect3DDevice9* d) { return vec(light(d, 0).Direction); }, {4, 2, 6}, kTwo, {4, 5, 3}},
        // picks[1] = 0 reads tints[0].w; picks[2] = 1 reads tints[1].w and adds 10.
        {"AlphaRef = tints[picks[k]].w * 100 + picks[k] * 10;", alphaRef, {100}, kTwo, {110}},
        // Row k of the scaling matrix: (0, 2, 0, 0), then (0, 0, 2, 0); !(k == 1) adds 3 for k 2.
        {"FogStart = !(k == 1) * 3 + mats[1][k].y;", [](IDirect3DDevice9* d) { return Floats{renderFloat(d, D3DRS_FOGSTART)}; },
         {2}, kTwo, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The joined string is a temporary, but it lasts until the constructor has returned, and
        // the effect is compiled in there.
        PassBegun run((prelude + "technique T { pass { " + c.state + " } }").c_str());
        ASSERT_NE(run.e.effect, nullptr) << run.e.errors;
        EXPECT_EQ(c.read(run.d), c.before);
        c.change(run.e.effect);
        // The change is not committed explicitly, so the setter has to work the expression out
        // again.
        EXPECT_EQ(c.read(run.d), c.after);
    }
}

// An index outside its array, or an int divided by zero, refuses the pass as it begins,
// saying which state and why, and the pass sets nothing; a change inside a begun pass that
// does the same leaves the state as it was.
TEST(FixedFunctionStates, ValuesThatCannotBeWorkedOutRefuseThePassAndSayWhy)
{
    const std::string prelude =
        "int k = 0;\n"
        "int levels[3] = {10, 20, 30};\n"
        "float4 tints[2] = {1, 0, 0, 1, 0, 1, 0, 1};\n"
        "int4 picks = {1, 2, 3, 4};\n";
    // k is the value that makes the state impossible to work out, and reason is the message
    // BeginPass has to log for it.
    struct Case {
        const char* state;
        int k;
        const char* reason;
    };
    // The rows cover an index past the end, a negative index, a computed vector index (2 + 2 = 4)
    // and a division by zero.
    const Case cases[] = {
        {"AlphaRef = levels[k];", 3, "pass 0: AlphaRef = levels[k]: index 3 is outside an array of 3"},
        {"LightDiffuse[0] = tints[k];", -1, "pass 0: LightDiffuse[0] = tints[k]: index -1 is outside an array of 2"},
        {"FogDensity = picks[k + 2];", 2, "pass 0: FogDensity = picks[k + 2]: index 4 is outside the 4 components of a vector"},
        {"AlphaRef = 100 / k;", 0, "pass 0: AlphaRef = 100 / k: an int is divided by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Device dev;
        ASSERT_NE(dev.device, nullptr);
        IDirect3DDevice9* d = dev.device;
        // AlphaFunc stands before the failing state and ZFunc after it, so the test can tell
        // whether a refused pass wrote its earlier states or carried on to its later ones.
        Created e = createEffect(d, prelude + "technique T { pass { AlphaFunc = Never; " + c.state + " ZFunc = Never; } }");
        ASSERT_NE(e.effect, nullptr) << e.errors;
        // Both start at something other than Never, so a write by the refused pass would show.
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        const D3DLIGHT9 before = pointLightBefore();
        d->SetLight(0, &before);
        // No pass is active yet, so the bad value is accepted here and is reported only when the
        // pass begins.
        ASSERT_EQ(e.effect->SetInt("k", c.k), S_OK);
        ASSERT_EQ(e.effect->Begin(nullptr, 0), S_OK);
        {
            glow::FailureRecorder failures;
            EXPECT_EQ(e.effect->BeginPass(0), D3DERR_INVALIDCALL);
            EXPECT_TRUE(failures.logged(glow::Area::D3dxEffect, glow::Reason::InvalidCall, c.reason));
        }
        EXPECT_EQ(renderState(d, D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_ALWAYS)) << "a refused pass sets nothing";
        EXPECT_EQ(renderState(d, D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
        EXPECT_EQ(color(light(d, 0).Diffuse), color(before.Diffuse));
        // Only the pass was refused. Begin still stands, which is why BeginPass can be tried again
        // below without another Begin.
        EXPECT_EQ(e.effect->EndPass(), D3DERR_INVALIDCALL) << "no pass began";
        // With k 1 every value can be worked out; k set back inside the pass keeps them.
        ASSERT_EQ(e.effect->SetInt("k", 1), S_OK);
        // k = 1 makes each row valid: levels[1] is 20, tints[1] exists, picks[1 + 2] is 4 and 100
        // / 1 is 100.
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        EXPECT_EQ(renderState(d, D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_NEVER));
        // The three states the rows write are remembered now, whichever of them the current row
        // uses.
        const DWORD alphaRef = renderState(d, D3DRS_ALPHAREF), fogDensity = renderState(d, D3DRS_FOGDENSITY);
        const D3DCOLORVALUE diffuse = light(d, 0).Diffuse;
        {
            glow::FailureRecorder failures;
            // The parameter does take the new value, so the call succeeds; only the state that
            // depends on it cannot follow, and that is logged.
            EXPECT_EQ(e.effect->SetInt("k", c.k), S_OK);
            // Adding 8 skips the leading "pass 0: ", since the setter's message starts with the
            // method's name instead.
            EXPECT_TRUE(failures.logged(glow::Area::D3dxEffect, glow::Reason::InvalidCall,
                                        std::string("ID3DXEffect::SetInt: ") + (c.reason + 8) + "; the state keeps its value"));
        }
        EXPECT_EQ(renderState(d, D3DRS_ALPHAREF), alphaRef);
        EXPECT_EQ(renderState(d, D3DRS_FOGDENSITY), fogDensity);
        EXPECT_EQ(color(light(d, 0).Diffuse), color(diffuse));
        e.effect->EndPass();
        EXPECT_EQ(e.effect->End(), S_OK);
        e.effect->Release();
    }
}

// A state that writes a register or a texture a shader also reads from a parameter wins,
// as the pass begins, when the parameter changes inside it and at CommitChanges alike.
TEST(FixedFunctionStates, StatesWinOverTheShadersParametersInEveryOrder)
{
    // The shader reads c from c0 and samples t through s0, while the pass also writes c0 and
    // Texture[0]. Both places therefore have two sources, and the state's value has to come out on
    // top.
    const std::string prelude =
        "float4 c : register(c0) = {1, 1, 1, 1};\n"
        "texture t; texture u;\n"
        "sampler s : register(s0) = sampler_state { Texture = <t>; };\n"
        "float4 VS(float4 p : POSITION) : POSITION { return p * c; }\n"
        "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }\n"
        "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); Texture[0] = <u>; ";
    struct Case {
        const char* state;
        Floats begun, changed;  // c0 as the pass begins (c is 1) and after c is set to 2
    };
    // The first row is constant and must ignore c entirely. The second depends on c, so it moves
    // from 1 * 3 to 2 * 3 but never shows plain c.
    const Case cases[] = {
        {"VertexShaderConstantF[0] = {5, 6, 7, 8};", {5, 6, 7, 8}, {5, 6, 7, 8}},
        {"VertexShaderConstantF[0] = c * 3;", {3, 3, 3, 3}, {6, 6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Device dev;
        ASSERT_NE(dev.device, nullptr);
        IDirect3DDevice9* d = dev.device;
        Created e = createEffect(d, prelude + c.state + " } }");
        ASSERT_NE(e.effect, nullptr) << e.errors;
        // textures[0] goes to t, the shader's texture, and textures[1] to u, the state's, so the
        // pointer found on the device tells which source won.
        IDirect3DTexture9* textures[2] = {};
        for (IDirect3DTexture9*& t : textures)
            ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), S_OK);
        ASSERT_EQ(e.effect->SetTexture("t", textures[0]), S_OK);
        ASSERT_EQ(e.effect->SetTexture("u", textures[1]), S_OK);
        // GetTexture adds a reference, which is dropped straight away. The pointer is used only
        // for comparison, and the textures array keeps the object alive.
        auto bound = [&] {
            IDirect3DBaseTexture9* t = nullptr;
            d->GetTexture(0, &t);
            if (t) t->Release();
            return t;
        };
        ASSERT_EQ(e.effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        EXPECT_EQ(vertexF(d, 0), c.begun);
        EXPECT_EQ(bound(), textures[1]);
        const D3DXVECTOR4 two(2, 2, 2, 2);
        ASSERT_EQ(e.effect->SetVector("c", &two), S_OK);
        // Sets the same texture again, giving the shader's sampler a reason to bind t over u.
        ASSERT_EQ(e.effect->SetTexture("t", textures[0]), S_OK);
        EXPECT_EQ(vertexF(d, 0), c.changed);
        EXPECT_EQ(bound(), textures[1]);
        // The third route by which parameters reach the device; it must not bring back the
        // shader's own values either.
        ASSERT_EQ(e.effect->CommitChanges(), S_OK);
        EXPECT_EQ(vertexF(d, 0), c.changed);
        EXPECT_EQ(bound(), textures[1]);
        e.effect->EndPass();
        e.effect->End();
        e.effect->Release();
        // Released after the effect, which had both set as parameters.
        for (IDirect3DTexture9* t : textures) t->Release();
    }
}

// A state of one number given a longer value takes its first, as a conversion would, and the
// compiler says so as it does for the vector states; a colour takes four.
TEST(FixedFunctionStates, LongerValuesAreCutWithAWarningNamingTheState)
{
    using Read = Floats (*)(IDirect3DDevice9*);
    struct Case {
        const char* state;
        const char* warning;  // null: none
        Read read;
        Floats value;
    };
    // v is (0.25, 0.5, 0.75, 1). A state of one number keeps the first component, so v * 200 gives
    // AlphaRef 50, and a direction keeps three.
    const Case cases[] = {
        {"FogEnd = <v>;", "warning X3206: state 'FogEnd': implicit truncation of vector type",
         [](IDirect3DDevice9* d) { return Floats{renderFloat(d, D3DRS_FOGEND)}; }, {0.25f}},
        {"AlphaRef = v * 200;", "warning X3206: state 'AlphaRef': implicit truncation of vector type",
         [](IDirect3DDevice9* d) { return Floats{static_cast<float>(renderState(d, D3DRS_ALPHAREF))}; }, {50}},
        {"FogDensity = float2(0.5, 1);", "warning X3206: state 'FogDensity': implicit truncation of vector type",
         [](IDirect3DDevice9* d) { return Floats{renderFloat(d, D3DRS_FOGDENSITY)}; }, {0.5f}},
        {"LightDirection[0] = v;", "warning X3206: state 'LightDirection': implicit truncation of vector type",
         [](IDirect3DDevice9* d) { return vec(light(d, 0).Direction); }, {0.25f, 0.5f, 0.75f}},
        // 0.25, 0.5 and 0.75 of 255 round to 64, 128 and 191.
        {"FogColor = <v>;", nullptr,
         [](IDirect3DDevice9* d) {
             // Unpacks the colour into red, green, blue, alpha, the order in which v was written.
             const DWORD c = renderState(d, D3DRS_FOGCOLOR);
             return Floats{static_cast<float>((c >> 16) & 255), static_cast<float>((c >> 8) & 255),
                           static_cast<float>(c & 255), static_cast<float>(c >> 24)};
         },
         {64, 128, 191, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Device dev;
        ASSERT_NE(dev.device, nullptr);
        const std::string source = std::string("float4 v = {0.25, 0.5, 0.75, 1};\ntechnique T { pass { ") + c.state + " } }";
        glow::effect::EffectDescription description;
        std::string diagnostics;
        // Compiled directly first, because the warning is wanted from a compilation that succeeds.
        // The effect is then created separately to see the shortened value on the device.
        EXPECT_TRUE(glow::effect::compileEffect(source, {}, description, diagnostics)) << diagnostics;
        // The colour row has no warning text, so for it the code X3206 must be absent altogether.
        if (c.warning) EXPECT_NE(diagnostics.find(c.warning), std::string::npos) << diagnostics;
        else EXPECT_EQ(diagnostics.find("X3206"), std::string::npos) << diagnostics;
        Created e = createEffect(dev.device, source);
        ASSERT_NE(e.effect, nullptr) << e.errors;
        ASSERT_EQ(e.effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        EXPECT_EQ(c.read(dev.device), c.value);
        e.effect->EndPass();
        e.effect->End();
        e.effect->Release();
    }
}

TEST(FixedFunctionStates, SamplerStateWrittenInAPassBindsItsSampler)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
    // The keyword has to work in either case, and both rounds use the same texture and device.
    for (const char* keyword : {"sampler_state", "SAMPLER_STATE"}) {
        SCOPED_TRACE(keyword);
        Created e = createEffect(d, std::string("texture tex;\ntechnique T { pass { Sampler[1] = ") + keyword +
                                        " { Texture = <tex>; MinFilter = Point; MagFilter = Linear; AddressU = Mirror; }; } }");
        ASSERT_NE(e.effect, nullptr) << e.errors;
        ASSERT_EQ(e.effect->SetTexture("tex", texture), S_OK);
        // Each setting is different from what the pass writes, so both its arrival and its return
        // can be seen.
        d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTexture(1, nullptr);
        auto sampler = [&](D3DSAMPLERSTATETYPE s) {
            // 99 is none of the values compared below, so a read that fails without writing cannot
            // match.
            DWORD v = 99;
            d->GetSamplerState(1, s, &v);
            return v;
        };
        auto bound = [&] {
            IDirect3DBaseTexture9* t = nullptr;
            d->GetTexture(1, &t);
            if (t) t->Release();
            return t;
        };
        ASSERT_EQ(e.effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        EXPECT_EQ(bound(), texture);
        EXPECT_EQ(sampler(D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
        EXPECT_EQ(sampler(D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(sampler(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_MIRROR));
        e.effect->EndPass();
        ASSERT_EQ(e.effect->End(), S_OK);
        // Nothing was bound to sampler 1 before Begin, so restoring means unbinding the texture.
        EXPECT_EQ(bound(), nullptr);
        EXPECT_EQ(sampler(D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
        EXPECT_EQ(sampler(D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
        EXPECT_EQ(sampler(D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
        e.effect->Release();
    }
    texture->Release();
}

// A triangle lit only through effect states. In camera space (the transforms below have no
// rotation) the normal is (0, 0, -1) and the light shines along (0, 0.8, 0.6), so N.L = 0.6;
// the colour is emissive + ambient material x (global 0 + light ambient) + diffuse material
// x light diffuse x 0.6, and alpha the diffuse material's.
TEST(FixedFunctionStates, TriangleLitThroughEffectStates)
{
    // The passes' texture stage settings hand the lit diffuse colour through unchanged and switch
    // stage 1 off, so the target receives the lighting result itself. Both shaders are NULL to
    // select the fixed-function pipeline.
    const char source[] =
        "float4x4 world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1};\n"
        "float4x4 view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.75, 1};\n"
        "float4 paint = {0.5, 0.25, 1, 0.75};\n"
        "technique T { pass {\n"
        "  VertexShader = NULL; PixelShader = NULL;\n"
        "  WorldTransform[0] = <world>; ViewTransform = (view);\n"
        "  ProjectionTransform = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};\n"
        "  Lighting = TRUE; Ambient = 0; SpecularEnable = FALSE; CullMode = None; ZEnable = FALSE;\n"
        "  LightEnable[0] = TRUE; LightType[0] = DIRECTIONAL; LightDirection[0] = {0, 0.8, 0.6};\n"
        "  LightDiffuse[0] = {1, 0.8, 0.5, 1}; LightAmbient[0] = {0.5, 0.5, 0.5, 1};\n"
        "  LightSpecular[0] = {0, 0, 0, 0};\n"
        "  MaterialDiffuse = paint; MaterialAmbient = {0.2, 0.4, 0.1, 1}; MaterialEmissive = {0.05, 0, 0.1, 0};\n"
        "  ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;\n"
        "  ColorOp[1] = Disable;\n"
        "} }\n";
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    Created e = createEffect(d, source);
    ASSERT_NE(e.effect, nullptr) << e.errors;
    const UINT size = 16;
    // Declared outside the block so that the pixels outlive the target, which is destroyed before
    // the effect is released.
    std::vector<float> pixels;
    {
        Target target(d, size);
        IDirect3DSurface9* old = nullptr;
        d->GetRenderTarget(0, &old);
        d->SetRenderTarget(0, target.surface);
        D3DVIEWPORT9 vp = {0, 0, size, size, 0, 1};
        d->SetViewport(&vp);
        // The format must match Vertex below: three floats of position, then three of normal.
        // There is no vertex colour, so the lighting takes its colours from the material.
        d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        // World x + 0.5, view z + 0.75, projection x, y and z halved: the corners land at
        // clip (0, -0.75), (0, 0.75) and (1, 0), at depth 0.25.
        struct Vertex {
            float x, y, z, nx, ny, nz;
        };
        const Vertex triangle[3] = {{-0.5f, -1.5f, -0.25f, 0, 0, -1}, {-0.5f, 1.5f, -0.25f, 0, 0, -1},
                                    {1.5f, 0, -0.25f, 0, 0, -1}};
        // Cleared to zero in all four channels, alpha included, so an uncovered pixel can be
        // compared exactly.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(d->BeginScene(), S_OK);
        ASSERT_EQ(e.effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(e.effect->BeginPass(0), S_OK);
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), S_OK);
        e.effect->EndPass();
        e.effect->End();
        d->EndScene();
        pixels = target.read(d);
        d->SetRenderTarget(0, old);
        if (old) old->Release();
    }
    ASSERT_EQ(pixels.size(), size * size * 4);
    // Pixels lie row by row with four floats each: (10, 7) starts at (7 * 16 + 10) * 4 = 488.
    auto pixel = [&](UINT x, UINT y) {
        const float* p = &pixels[(y * size + x) * 4];
        return std::array<float, 4>{p[0], p[1], p[2], p[3]};
    };
    // Pixel (10, 7) has its centre at clip (0.3125, 0.0625): inside the triangle.
    //   red   0.05 + 0.2 x 0.5 + 0.5  x 1   x 0.6 = 0.45
    //   green 0    + 0.4 x 0.5 + 0.25 x 0.8 x 0.6 = 0.32
    //   blue  0.1  + 0.1 x 0.5 + 1    x 0.5 x 0.6 = 0.45
    const std::array<float, 4> lit = pixel(10, 7), expected = {0.45f, 0.32f, 0.45f, 0.75f};
    // A small tolerance is needed because 0.8, 0.6 and several of the colours have no exact float
    // form.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(lit[static_cast<size_t>(c)], expected[static_cast<size_t>(c)], 1e-3f) << c;
    // Pixel (6, 7) at clip x -0.1875 is left of the moved triangle; pixel (10, 1) at clip
    // y 0.8125 is above the halved one.
    EXPECT_EQ(pixel(6, 7), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(10, 1), (std::array<float, 4>{0, 0, 0, 0}));
    e.effect->Release();
}

// Compiles one faulty state at a time and expects no effect, with a message giving the error code
// and, in most rows, the state's name.
TEST(FixedFunctionStates, ValuesOfTheWrongTypeAreRefusedNamingTheState)
{
    struct Case {
        const char* pass;
        const char* error;
    };
    // The rows cover wrong types, lists of the wrong length, unknown names, numbers and indices
    // out of range, and operations a computed value may not use. The messages are matched word for
    // word, so rewording one in the compiler means changing it here.
    const Case cases[] = {
        {"WorldTransform[0] = <dir>;", "error X3017: state 'WorldTransform': cannot implicitly convert from 'float3' to 'float4x4'"},
        {"WorldTransform[1] = float3x3(1, 0, 0, 0, 1, 0, 0, 0, 1) * 2;",
         "error X3017: state 'WorldTransform': cannot implicitly convert from 'float3x3' to 'float4x4'"},
        {"ViewTransform = dir;", "error X3017: state 'ViewTransform': cannot implicitly convert from 'float3' to 'float4x4'"},
        {"LightDiffuse[0] = (dir);", "error X3017: state 'LightDiffuse': cannot implicitly convert from 'float3' to 'float4'"},
        {"LightDirection[0] = world;", "error X3017: state 'LightDirection': cannot implicitly convert from 'float4x4' to 'float3'"},
        {"MaterialAmbient = {1, 2, 3};", "error X3017: state 'MaterialAmbient' takes a float4 (4 numbers), not a list of 3"},
        {"ProjectionTransform = {1, 0, 0, 1};", "error X3017: state 'ProjectionTransform' takes a float4x4 (16 numbers), not a list of 4"},
        {"MaterialPower = tex;", "error X3017: state 'MaterialPower': cannot implicitly convert from 'texture' to 'float'"},
        {"LightType[0] = 7;", "error X3004: state 'LightType' takes POINT, SPOT or DIRECTIONAL (1, 2 or 3)"},
        {"LightType[0] = Sun;", "error X3004: 'Sun' is not a parameter or a value of state 'LightType'"},
        {"TextureTransform[8] = world;", "error X3000: state 'TextureTransform' has indices 0 to 7, not 8"},
        {"VertexShaderConstant4[0] = dir;", "error X3017: state 'VertexShaderConstant4' fills 4 registers; a 'float3' fills 1 register"},
        {"WorldTransform[0] = transpose(world);",
         "error X3039: state 'WorldTransform': a value computed from parameters may use numbers, parameters and their "
         "elements, + - * / %, comparisons, ! && ||, ?:, constructors, casts, swizzles and mul only"},
        {"WorldTransform[0] = mats[2];", "error X3504: array index out of bounds"},
        // Parts that read no parameter are worked out as the effect compiles; << is not worked out.
        {"AlphaRef = (int)dir.x + 1 / 0;", "error X4008: an int is divided by zero"},
        {"AlphaRef = (int)dir.x << 1;",
         "error X3039: state 'AlphaRef': a value computed from parameters may use numbers, parameters and their "
         "elements, + - * / %, comparisons, ! && ||, ?:, constructors, casts, swizzles and mul only"},
        {"LightDirection[0] = mul(world, world);",
         "error X3017: state 'LightDirection': cannot implicitly convert from 'float4x4' to 'float3'"},
        {"PixelShaderConstantF[0] = tex;", "error X3017: state 'PixelShaderConstantF': a 'texture' does not fill shader constants"},
    };
    // One device serves the whole table, since a refused effect never begins a pass and so leaves
    // no state behind.
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        // The same four parameters are declared for each row, so dir, world, mats and tex have
        // known types and the fault lies in the state alone.
        Created e = createEffect(dev.device, std::string("float3 dir; float4x4 world; float4x4 mats[2]; texture tex;\ntechnique T { pass { ") +
                                                 c.pass + " } }");
        EXPECT_EQ(e.effect, nullptr);
        // Reached only if an effect was created against expectation; releasing it keeps the later
        // rows unaffected.
        if (e.effect) e.effect->Release();
        // Searches for the message instead of comparing the whole text, so a source position or
        // further messages around it do no harm.
        EXPECT_NE(e.errors.find(c.error), std::string::npos) << e.errors;
    }
}

}  // namespace
