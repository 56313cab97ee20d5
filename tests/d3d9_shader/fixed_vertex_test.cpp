// The fixed-function vertex program against the documented formulas: lighting of each light
// type, the material sources, specular highlights, vertex blending, generated and transformed
// texture coordinates and the vertex fog factor. Each case runs the program the device
// state selects on one vertex and reads the outputs.
#include "shader_test_support.h"

#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/fixed_function/fixed_function.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"
#include "log/failure_recorder.h"

#include <d3d9.h>

#include <array>
#include <functional>
#include <numbers>

namespace shader_test {
namespace {

using glow::d3d9::DeviceState;
using Vec = std::array<float, 4>;

// The braces zero the whole matrix first, so only the diagonal has to be set.
D3DMATRIX identity() {
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
    return m;
}

// The offset goes in the last row because positions are row vectors multiplied from the left; in
// the last column it would change w instead.
D3DMATRIX translation(float x, float y, float z) {
    D3DMATRIX m = identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The last diagonal entry stays 1, so w is untouched and the scale is a real change of size.
D3DMATRIX scaling(float s) {
    D3DMATRIX m = identity();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// One vertex: the elements it carries, by usage.
struct Element {
    // Usage and index pair the element with a program input. The type goes into the declaration,
    // while the value is already expanded to the four floats the program would see.
    BYTE usage, index, type;
    Vec value;
};

// Device state with the documented defaults, identity matrices and lighting on, and one
// vertex to run through the program it selects.
struct Scene {
    // Every case starts from a state the pipeline accepts, so a test sets just what it is about.
    // The constructor also fills the capabilities the key reader checks against.
    Scene() : state(std::make_unique<DeviceState>()) {
        DWORD* rs = state->renderStates;
        rs[D3DRS_LIGHTING] = TRUE;
        rs[D3DRS_COLORVERTEX] = TRUE;
        rs[D3DRS_LOCALVIEWER] = TRUE;
        rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
        rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
        // Render states are DWORDs, so a float is stored by its bit pattern; converting the value
        // would store the integer 1 instead.
        rs[D3DRS_FOGEND] = std::bit_cast<DWORD>(1.0f);
        rs[D3DRS_FOGDENSITY] = std::bit_cast<DWORD>(1.0f);
        for (unsigned i = 0; i < 8; ++i) {
            state->stageStates[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            state->stageStates[i][D3DTSS_TEXCOORDINDEX] = i;
            state->textureTransforms[i] = identity();
        }
        // Every world matrix is set, not just the first, because indexed blending can name any of
        // them.
        for (auto& w : state->worlds) w = identity();
        state->view = state->projection = identity();
        state->material.Diffuse = {1, 1, 1, 1};
        namespace fv = glow::d3d9::shader::fixed_vertex;
        // The limits come from the pipeline's own constants, so the tests follow along when those
        // change.
        caps.VertexProcessingCaps = fv::kVertexProcessingCaps;
        caps.MaxActiveLights = fv::kMaxActiveLights;
        caps.MaxVertexBlendMatrices = fv::kMaxVertexBlendMatrices;
        caps.MaxVertexBlendMatrixIndex = fv::kMaxVertexBlendMatrixIndex;
        caps.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGRANGE;
        caps.TextureCaps = D3DPTEXTURECAPS_PROJECTED;
        // The state points at this object's own member, so a Scene must stay where it was built.
        // Tests may still edit the capabilities up to the call of run().
        state->deviceCaps = &caps;
    }

    // Keeps the enabled count equal to the list length, so each light that is added is also
    // switched on.
    void addLight(const D3DLIGHT9& light) {
        state->lights.push_back(light);
        state->enabledLights = unsigned(state->lights.size());
    }

    // Runs the vertex; false (with the reason logged) when the state is refused.
    bool run() {
        // The declaration is rebuilt on every run, so elements a test added or retyped are seen.
        // All offsets can be 0 because no vertex buffer is read; the values go straight into the
        // input registers.
        state->vertexDeclaration.clear();
        for (const Element& e : vertex)
            state->vertexDeclaration.push_back({0, 0, e.type, D3DDECLMETHOD_DEFAULT, e.usage, e.index});
        FixedVertexKey key;
        std::string reason;
        // A refused state is an ordinary false, which some tests expect. A key that is accepted
        // but yields no program is a test failure of its own.
        if (FAILED(fixedVertexKeyFromState(*state, key, reason))) return false;
        program = fixedFunctionVertexProgram(key);
        EXPECT_TRUE(program);
        if (!program) return false;
        ConstantFile constants;
        // Filled from the same key as the program, since the key decides which constants the
        // program reads.
        fixedVertexConstants(*state, key, constants.f);
        batch = makeBatch();
        // Inputs are matched by usage and index, so the slot order is left to the program. Only
        // lane 0 is written, and output() reads only lane 0.
        for (const InputDecl& in : program->info().inputs)
            for (const Element& e : vertex)
                if (e.usage == in.usage && e.index == in.usageIndex)
                    for (unsigned c = 0; c < 4; ++c) batch->inputs[in.slot].v[c][0] = e.value[c];
        Machine machine;
        return machine.run(*program, constants.view(), nullptr, *batch) == S_OK;
    }

    // Valid only after run() has got as far as running a program, because it reads the program and
    // batch kept from that run. An output the program lacks fails the test and reads as zeros.
    Vec output(BYTE usage, BYTE index = 0) const {
        for (const OutputDecl& o : program->info().outputs)
            if (o.usage == usage && o.usageIndex == index)
                return {batch->outputs[o.slot].v[0][0], batch->outputs[o.slot].v[1][0], batch->outputs[o.slot].v[2][0],
                        batch->outputs[o.slot].v[3][0]};
        ADD_FAILURE() << "no output of usage " << int(usage) << " index " << int(index);
        return {};
    }
    Vec diffuse() const { return output(D3DDECLUSAGE_COLOR, 0); }
    Vec specular() const { return output(D3DDECLUSAGE_COLOR, 1); }

    std::unique_ptr<DeviceState> state;
    D3DCAPS9 caps = {};   // what the default profile reports for the vertex pipeline
    std::vector<Element> vertex;
    // Kept after the run so that output() can find which slot holds which usage.
    std::shared_ptr<const Program> program;
    std::unique_ptr<Batch> batch;
};

// The position gets w = 1 so that translations apply to it.
Element position(float x, float y, float z) { return {D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, {x, y, z, 1}}; }
// The normal has w = 0, as a direction has no position to translate.
Element normal(float x, float y, float z) { return {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, {x, y, z, 0}}; }
// The colour is given as red, green, blue, alpha floats, the form a D3DCOLOR element has once it
// is loaded.
Element color(BYTE index, Vec c) { return {D3DDECLUSAGE_COLOR, index, D3DDECLTYPE_D3DCOLOR, c}; }

// The direction is the way the light travels, so (0, 0, 1) lights a surface whose normal is (0, 0,
// -1). Ambient and specular stay zero from the braces.
D3DLIGHT9 directional(float x, float y, float z, D3DCOLORVALUE diffuse) {
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Direction = {x, y, z};
    l.Diffuse = diffuse;
    return l;
}

// The three factors form 1 / (a0 + a1 * d + a2 * d * d) at distance d, and beyond the range the
// light gives nothing. At least one factor must be non-zero for a finite result.
D3DLIGHT9 point(float x, float y, float z, D3DCOLORVALUE diffuse, float a0, float a1, float a2, float range) {
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_POINT;
    l.Position = {x, y, z};
    l.Diffuse = diffuse;
    l.Attenuation0 = a0;
    l.Attenuation1 = a1;
    l.Attenuation2 = a2;
    l.Range = range;
    return l;
}

::testing::AssertionResult matches(const Vec& actual, const Vec& expected, float tolerance = 1e-5f) {
    // The comparison is written as "not within tolerance" so that a NaN fails; testing for a
    // difference above the tolerance would let it pass.
    for (unsigned c = 0; c < 4; ++c)
        if (!(std::fabs(actual[c] - expected[c]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                                                 << actual[3] << ") != (" << expected[0] << ", " << expected[1] << ", "
                                                 << expected[2] << ", " << expected[3] << ")";
    return ::testing::AssertionSuccess();
}

const float kRoot2 = std::numbers::sqrt2_v<float>;

// Diffuse output of one light on a vertex with a normal facing the viewer (0, 0, -1), the
// material white with alpha 1: Cd * Ld * (N . L) * attenuation * spot.
TEST(FixedVertex, DiffuseOfEachLightType) {
    // The tint has three different channels, so swapped colour channels show up.
    const D3DCOLORVALUE white = {1, 1, 1, 1}, tint = {0.9f, 0.6f, 0.3f, 1};
    // Built from a point light with constant attenuation 1, so the cone is the only thing that
    // dims it. It sits one unit in front of the origin and shines along +z.
    D3DLIGHT9 spot = point(0, 0, -1, white, 1, 0, 0, 100);
    spot.Type = D3DLIGHT_SPOT;
    spot.Direction = {0, 0, 1};
    spot.Theta = std::numbers::pi_v<float> / 3;       // inner cone half angle 30 degrees
    spot.Phi = 2 * std::numbers::pi_v<float> / 3;     // outer cone half angle 60 degrees
    spot.Falloff = 1;
    D3DLIGHT9 spotFalloff2 = spot;
    spotFalloff2.Falloff = 2;
    // The vertex at (2, 0, 1) sees the spot at 45 degrees off its axis: rho = cos 45.
    const float rho = 1 / kRoot2, cosTheta = std::cos(std::numbers::pi_v<float> / 6), cosPhi = 0.5f;
    // The fade runs from 0 at the outer cone to 1 at the inner one: (0.7071 - 0.5) / (0.8660 -
    // 0.5) is about 0.566. Falloff is the exponent, so a falloff of 2 gives about 0.320.
    const float fade = (rho - cosPhi) / (cosTheta - cosPhi);
    struct Case {
        const char* name;
        D3DLIGHT9 light;
        Vec at;
        float expected;      // times the light's colour
        D3DCOLORVALUE colour;
    };
    // The 45 degree direction (0, -1, 1) is not unit length, so 1 / sqrt 2 comes out only if the
    // program normalizes it. The vertex at (4, 0, 1) sees the spot at cosine 2 / sqrt 20, about
    // 0.447, just under the outer cone's 0.5.
    const Case cases[] = {
        {"directional head on", directional(0, 0, 1, tint), {0, 0, 1}, 1, tint},
        {"directional at 45 degrees", directional(0, -1, 1, tint), {0, 0, 1}, 1 / kRoot2, tint},
        {"directional from behind", directional(0, 0, -1, tint), {0, 0, 1}, 0, tint},
        // d = 2: 1 / (1 + 0.5 * 2 + 0.25 * 4)
        {"point attenuated", point(0, 0, -1, tint, 1, 0.5f, 0.25f, 10), {0, 0, 1}, 1.0f / 3, tint},
        {"point beyond its range", point(0, 0, -1, tint, 1, 0.5f, 0.25f, 1.5f), {0, 0, 1}, 0, tint},
        // Off to the side: N . L = cos 45, d = 2 sqrt 2, attenuation 1 / d.
        {"point off axis", point(0, 0, -1, white, 0, 1, 0, 10), {2, 0, 1}, (1 / kRoot2) / (2 * kRoot2), white},
        {"spot on its axis", spot, {0, 0, 1}, 1, white},
        {"spot between the cones", spot, {2, 0, 1}, (1 / kRoot2) * fade, white},
        {"spot between the cones, falloff 2", spotFalloff2, {2, 0, 1}, (1 / kRoot2) * fade * fade, white},
        {"spot outside the outer cone", spot, {4, 0, 1}, 0, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.addLight(c.light);
        scene.vertex = {position(c.at[0], c.at[1], c.at[2]), normal(0, 0, -1)};
        ASSERT_TRUE(scene.run());
        // Alpha stays 1 even where no light arrives: it is the alpha of the diffuse source and
        // lighting does not scale it.
        EXPECT_TRUE(matches(scene.diffuse(), {c.colour.r * c.expected, c.colour.g * c.expected, c.colour.b * c.expected, 1}));
    }
}

// Emissive + ambient source * (global ambient + light ambient) + diffuse source * diffuse sum,
// with each colour taken from the material or the vertex as the sources say.
TEST(FixedVertex, MaterialSourcesAmbientAndEmissive) {
    // These differ from the material's colours in every channel, so taking a colour from the wrong
    // source cannot pass by chance.
    const Vec vertexDiffuse = {0.5f, 0.25f, 1, 0.75f}, vertexSpecular = {0.2f, 0.4f, 0.6f, 0.5f};
    D3DMATERIAL9 m{};
    m.Diffuse = {0.8f, 0.6f, 0.4f, 0.3f};
    m.Ambient = {1, 0.5f, 0.25f, 1};
    m.Emissive = {0.1f, 0.05f, 0, 0};
    // Shines straight onto the normal, so N . L is 1 and the diffuse sum is simply 0.5 per
    // channel.
    D3DLIGHT9 light = directional(0, 0, 1, {0.5f, 0.5f, 0.5f, 1});
    light.Ambient = {0.2f, 0.2f, 0.2f, 1};
    const float ga = float(0x40) / 255.0f;   // D3DRS_AMBIENT 0x00404040
    // The last three vectors are the colours the sources should resolve to, so the expected value
    // is computed without repeating the selection logic.
    struct Case {
        const char* name;
        BOOL colorVertex;
        DWORD diffuse, ambient, emissive;
        Vec Cd, Ca, Ce;
    };
    const Vec mD = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a}, mA = {m.Ambient.r, m.Ambient.g, m.Ambient.b, 1},
              mE = {m.Emissive.r, m.Emissive.g, m.Emissive.b, 0};
    // With everything from the material, red is 0.1 + 1 * (0.251 + 0.2) + 0.8 * 0.5, about 0.951.
    // The last case names vertex colours in every source, but the switch is off, so it must give
    // the same result as the first.
    const Case cases[] = {
        {"all from the material", TRUE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_MATERIAL, mD, mA, mE},
        {"diffuse from the vertex diffuse", TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, vertexDiffuse, mA, mE},
        {"ambient from the vertex specular", TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR2, D3DMCS_MATERIAL, mD, vertexSpecular, mE},
        {"emissive from the vertex diffuse", TRUE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR1, mD, mA, vertexDiffuse},
        {"vertex colours off", FALSE, D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_COLOR1, mD, mA, mE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        DWORD* rs = scene.state->renderStates;
        rs[D3DRS_AMBIENT] = 0x00404040;
        rs[D3DRS_COLORVERTEX] = c.colorVertex;
        rs[D3DRS_DIFFUSEMATERIALSOURCE] = c.diffuse;
        rs[D3DRS_AMBIENTMATERIALSOURCE] = c.ambient;
        rs[D3DRS_EMISSIVEMATERIALSOURCE] = c.emissive;
        scene.state->material = m;
        scene.addLight(light);
        // Both vertex colours are present in every case, so only the render states can decide
        // whether they are used.
        scene.vertex = {position(0, 0, 1), normal(0, 0, -1), color(0, vertexDiffuse), color(1, vertexSpecular)};
        ASSERT_TRUE(scene.run());
        Vec expected;
        // The clamp matters: with emissive from the vertex diffuse, red adds up to 0.5 + 0.451 +
        // 0.4 = 1.351 and must come out as 1.
        for (unsigned k = 0; k < 3; ++k) expected[k] = std::min(1.0f, c.Ce[k] + c.Ca[k] * (ga + 0.2f) + c.Cd[k] * 0.5f);
        expected[3] = c.Cd[3];   // the diffuse alpha is the diffuse source's
        EXPECT_TRUE(matches(scene.diffuse(), expected));
    }
}

// Cs * Ls * (N . H)^power, H halfway between the light and the eye direction: toward the
// eye point with a local viewer, along -z without one.
TEST(FixedVertex, SpecularWithAndWithoutALocalViewer) {
    // Light and eye are 45 degrees apart in the oblique cases with the normal along one of them,
    // so the halfway vector is 22.5 degrees, or pi / 8, from the normal.
    const float cos22 = std::cos(std::numbers::pi_v<float> / 8);
    struct Case {
        const char* name;
        BOOL localViewer;
        Vec at;
        D3DVECTOR direction;
        float power, expected;
    };
    // At (1, 0, 1) a local viewer looks along (-1, 0, -1), 45 degrees off the normal, while a
    // distant viewer still looks straight on and gives 1. At power 10 the oblique highlight is
    // about 0.453. A light behind the surface gives none, even though a formula built on H alone
    // might.
    const Case cases[] = {
        {"head on", FALSE, {0, 0, 1}, {0, 0, 1}, 10, 1},
        {"light at 45 degrees, distant viewer", FALSE, {0, 0, 1}, {0, -1, 1}, 10, std::pow(cos22, 10.0f)},
        {"off-centre vertex, distant viewer", FALSE, {1, 0, 1}, {0, 0, 1}, 10, 1},
        {"off-centre vertex, local viewer", TRUE, {1, 0, 1}, {0, 0, 1}, 10, std::pow(cos22, 10.0f)},
        {"power 1", TRUE, {1, 0, 1}, {0, 0, 1}, 1, cos22},
        {"light behind the surface", FALSE, {0, 0, 1}, {0, 0, -1}, 10, 0},
        {"a power past 128", TRUE, {1, 0, 1}, {0, 0, 1}, 200, std::pow(cos22, 200.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        DWORD* rs = scene.state->renderStates;
        // Without this state no highlight is computed at all.
        rs[D3DRS_SPECULARENABLE] = TRUE;
        rs[D3DRS_LOCALVIEWER] = c.localViewer;
        // The specular source still names the vertex's second colour, but this vertex has none, so
        // the material's colour is expected to be used.
        scene.state->material.Specular = {0.5f, 1, 0.25f, 0.75f};
        scene.state->material.Power = c.power;
        // The diffuse colour is black, so any light that shows up comes from the specular term.
        D3DLIGHT9 light = directional(c.direction.x, c.direction.y, c.direction.z, {0, 0, 0, 1});
        light.Specular = {1, 0.5f, 1, 1};
        scene.addLight(light);
        scene.vertex = {position(c.at[0], c.at[1], c.at[2]), normal(0, 0, -1)};
        ASSERT_TRUE(scene.run());
        // Each channel is material times light: 0.5 * 1, 1 * 0.5 and 0.25 * 1. Alpha is the
        // material's 0.75 and does not shrink with the highlight. The tolerance shrinks with the
        // expected value, down to a floor of 2e-7.
        EXPECT_TRUE(matches(scene.specular(), {0.5f * c.expected, 0.5f * c.expected, 0.25f * c.expected, 0.75f},
                            2e-5f * std::max(c.expected, 0.01f)));
    }
}

// Normals move to camera space by the inverse transpose of world x view; only
// D3DRS_NORMALIZENORMALS makes them unit length again. Two lights add, and the sum saturates.
TEST(FixedVertex, NormalsAndTheSumOfLights) {
    struct Case {
        const char* name;
        float worldScale, normalLength;
        BOOL normalize;
        unsigned lights;
        float expected;   // of the red channel, light red 0.2
    };
    // A normal of length 2 doubles N . L, giving 0.4. Doubling the world halves the normal under
    // the inverse transpose, giving 0.1; a program that used the world matrix itself would give
    // 0.4. Six lights add up to 1.2 and are clamped to 1.
    const Case cases[] = {
        {"unit normal", 1, 1, FALSE, 1, 0.2f},
        {"long normal, kept", 1, 2, FALSE, 1, 0.4f},
        {"long normal, normalized", 1, 2, TRUE, 1, 0.2f},
        {"world scaled by 2, kept", 2, 1, FALSE, 1, 0.1f},
        {"world scaled by 2, normalized", 2, 1, TRUE, 1, 0.2f},
        {"six lights saturate", 1, 1, FALSE, 6, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.state->renderStates[D3DRS_NORMALIZENORMALS] = c.normalize;
        // Scaling the vertex position as well has no effect on the result, because a directional
        // light does not depend on it.
        scene.state->worlds[0] = scaling(c.worldScale);
        for (unsigned i = 0; i < c.lights; ++i) scene.addLight(directional(0, 0, 1, {0.2f, 0, 0, 1}));
        scene.vertex = {position(0, 0, 1), normal(0, 0, -c.normalLength)};
        ASSERT_TRUE(scene.run());
        EXPECT_NEAR(scene.diffuse()[0], c.expected, 1e-5f);
    }
}

// Blended positions: sum of w_i (p x world_i x view), the last weight 1 - the others; with
// indices, the matrices the vertex names.
TEST(FixedVertex, VertexBlending) {
    // Weights and indices are whole elements, so a case chooses their type as well as their
    // values.
    struct Case {
        const char* name;
        DWORD blend;
        BOOL indexed;
        Element weights, indices;
        Vec expected;
    };
    // A filler so that each case can list an indices element. It is a texture coordinate and has
    // no part in the blending.
    const Element noIndices = {D3DDECLUSAGE_TEXCOORD, 7, D3DDECLTYPE_FLOAT1, {}};
    // World i moves by (i + 1) along x and i along y; the vertex is at (0, 0, 1).
    const Case cases[] = {
        {"one weight", D3DVBF_1WEIGHTS, FALSE, {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT1, {0.25f}}, noIndices,
         {0.25f * 1 + 0.75f * 2, 0.75f * 1, 1, 1}},
        {"three weights", D3DVBF_3WEIGHTS, FALSE,
         {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT3, {0.1f, 0.2f, 0.3f}}, noIndices,
         {0.1f * 1 + 0.2f * 2 + 0.3f * 3 + 0.4f * 4, 0.2f * 1 + 0.3f * 2 + 0.4f * 3, 1, 1}},
        {"indexed, one weight", D3DVBF_1WEIGHTS, TRUE, {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT1, {0.25f}},
         {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, {7, 12, 0, 0}}, {0.25f * 8 + 0.75f * 13, 0.25f * 7 + 0.75f * 12, 1, 1}},
        // D3DCOLOR indices arrive as b, g, r, a bytes over 255: the first index is the blue byte.
        {"indexed, colour-typed indices", D3DVBF_1WEIGHTS, TRUE, {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT1, {0.5f}},
         {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_D3DCOLOR, {20 / 255.0f, 5 / 255.0f, 9 / 255.0f, 0}},
         {0.5f * 10 + 0.5f * 6, 0.5f * 9 + 0.5f * 5, 1, 1}},
        {"indexed, no weights", D3DVBF_0WEIGHTS, TRUE, {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT1, {0.5f}},
         {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, {4, 0, 0, 0}}, {5, 4, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // Lighting is off because only the position is under test and the vertex has no normal.
        scene.state->renderStates[D3DRS_LIGHTING] = FALSE;
        scene.state->renderStates[D3DRS_VERTEXBLEND] = c.blend;
        scene.state->renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] = c.indexed;
        // Each matrix moves the vertex somewhere else, so a wrong index or weight always shows in
        // the position.
        for (unsigned i = 0; i < glow::d3d9::kWorldMatrixCount; ++i)
            scene.state->worlds[i] = translation(float(i + 1), float(i), 0);
        scene.vertex = {position(0, 0, 1), c.weights, c.indices};
        ASSERT_TRUE(scene.run());
        // View and projection are identity, so the output position is the blended world position
        // itself.
        EXPECT_TRUE(matches(scene.output(D3DDECLUSAGE_POSITION), c.expected));
    }
}

// Generated coordinates for a known position and normal, then the stage's texture matrix.
TEST(FixedVertex, GeneratedAndTransformedCoordinates) {
    D3DMATRIX scaleShift = identity();   // 2D sets translate through the third row
    // With the shift below, (0.25, 0.5) becomes (0.25 * 2 + 0.1, 0.5 * 2 + 0.2) = (0.6, 1.2). The
    // third row acts as a translation because a two-component set is extended with a 1 in third
    // place.
    scaleShift.m[0][0] = scaleShift.m[1][1] = 2;
    scaleShift.m[2][0] = 0.1f;
    scaleShift.m[2][1] = 0.2f;
    D3DMATRIX project = identity();      // w = z / 2 + 1
    // The camera-space position has z = 2, so w becomes 2 * 0.5 + 1 = 2.
    project.m[2][3] = 0.5f;
    project.m[3][3] = 1;
    const Element uv = {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, {0.25f, 0.5f, 0, 1}};
    D3DMATRIX shift1D = identity();      // 1D sets translate through the second row
    // The same idea one row higher: 0.25 + 1 * 0.3 = 0.55.
    shift1D.m[1][0] = 0.3f;
    const Element u = {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT1, {0.25f, 0, 0, 1}};
    // The third component is 2 so that it can serve as the divisor in the projected cases.
    const Element uvw = {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT3, {0.25f, 0.5f, 2, 1}};
    // The index holds the generation mode, or 0 to pass set 0 through. The coordinates are on the
    // vertex in every case and must be ignored when a mode generates them.
    struct Case {
        const char* name;
        DWORD index, flags;
        D3DMATRIX matrix;
        Element coordinates;
        BOOL localViewer;
        Vec expected;
    };
    // The vertex: at (0, 0, 2), normal (0, 0.6, -0.8) toward the viewer and up.
    // Distant viewer: E = (0, 0, -1), N . E = 0.8, R = 1.6 N - E = (0, 0.96, -0.28).
    // Local viewer: E = -p / |p| = (0, 0, -1) too at this position; at (1.5, 0, 2) E = (-0.6, 0, -0.8).
    // Sphere map of R: R - (0, 0, 1) = (0, 0.96, -1.28), m = 2 * 1.6; u = 0.5, v = 0.5 - 0.96 / 3.2.
    const Case cases[] = {
        {"camera-space normal", D3DTSS_TCI_CAMERASPACENORMAL, 0, identity(), uv, FALSE, {0, 0.6f, -0.8f, 1}},
        {"camera-space position", D3DTSS_TCI_CAMERASPACEPOSITION, 0, identity(), uv, FALSE, {0, 0, 2, 1}},
        {"reflection, distant viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0, identity(), uv, FALSE,
         {0, 0.96f, -0.28f, 1}},
        {"sphere map", D3DTSS_TCI_SPHEREMAP, 0, identity(), uv, FALSE, {0.5f, 0.2f, 0, 1}},
        {"2D set, scaled and shifted", 0, D3DTTFF_COUNT2, scaleShift, uv, FALSE, {0.6f, 1.2f, 0, 0}},
        {"1D set shifted", 0, D3DTTFF_COUNT1, shift1D, u, FALSE, {0.55f, 0, 0, 0}},
        {"3D set projected", 0, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, identity(), uvw, FALSE, {0.25f, 0.5f, 0, 2}},
        {"position through a projective matrix", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED,
         project, uv, FALSE, {0, 0, 2, 2}},
        {"untransformed set projected by its last component", 0, D3DTTFF_PROJECTED, identity(), uvw, FALSE,
         {0.25f, 0.5f, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.state->renderStates[D3DRS_LIGHTING] = FALSE;
        scene.state->renderStates[D3DRS_LOCALVIEWER] = c.localViewer;
        scene.state->stageStates[0][D3DTSS_TEXCOORDINDEX] = c.index;
        scene.state->stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = c.flags;
        scene.state->textureTransforms[0] = c.matrix;
        // The normal is already unit length (0.36 + 0.64 = 1), so the expected vectors need no
        // normalizing.
        scene.vertex = {position(0, 0, 2), normal(0, 0.6f, -0.8f), c.coordinates};
        ASSERT_TRUE(scene.run());
        EXPECT_TRUE(matches(scene.output(D3DDECLUSAGE_TEXCOORD, 0), c.expected));
    }
}

TEST(FixedVertex, ReflectionTowardALocalViewer) {
    // At (1.5, 0, 2) facing the viewer: E = (-0.6, 0, -0.8), N = (0, 0, -1), N . E = 0.8,
    // R = 1.6 N - E = (0.6, 0, -0.8).
    Scene scene;
    scene.state->renderStates[D3DRS_LIGHTING] = FALSE;
    // The local viewer is on from the Scene constructor. A distant viewer would give E = (0, 0,
    // -1) and R = (0, 0, -1), so the two modes cannot be confused here.
    scene.state->stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
    scene.vertex = {position(1.5f, 0, 2), normal(0, 0, -1)};
    ASSERT_TRUE(scene.run());
    EXPECT_TRUE(matches(scene.output(D3DDECLUSAGE_TEXCOORD, 0), {0.6f, 0, -0.8f, 1}));
}

// The fog factor, 1 for no fog: linear (end - d) / (end - start), exp e^-(d density),
// exp2 e^-(d density)^2, d the camera-space z or, with range fog, the distance.
TEST(FixedVertex, VertexFogFactor) {
    struct Case {
        const char* name;
        DWORD mode;
        BOOL range;
        Vec at;
        float expected;
    };
    // Start is 1, end 5 and density 0.25. At z = 2 linear fog gives (5 - 2) / 4 = 0.75; at z = 0.5
    // it would be 1.125 and is clamped to 1. The point (3, 0, 4) is 5 away but only 4 deep, so
    // range fog gives 0 where z gives 0.25. Squared by range, the exponent is (5 * 0.25)^2 =
    // 1.5625.
    const Case cases[] = {
        {"linear", D3DFOG_LINEAR, FALSE, {3, 0, 2}, 0.75f},
        {"linear past the end", D3DFOG_LINEAR, FALSE, {0, 0, 6}, 0},
        {"linear before the start", D3DFOG_LINEAR, FALSE, {0, 0, 0.5f}, 1},
        {"linear by range", D3DFOG_LINEAR, TRUE, {3, 0, 4}, 0},
        {"linear by z at the same point", D3DFOG_LINEAR, FALSE, {3, 0, 4}, 0.25f},
        {"exp", D3DFOG_EXP, FALSE, {0, 0, 2}, std::exp(-0.5f)},
        {"exp2", D3DFOG_EXP2, FALSE, {0, 0, 2}, std::exp(-0.25f)},
        {"exp2 by range", D3DFOG_EXP2, TRUE, {3, 0, 4}, std::exp(-1.5625f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        DWORD* rs = scene.state->renderStates;
        rs[D3DRS_LIGHTING] = FALSE;
        rs[D3DRS_FOGENABLE] = TRUE;
        rs[D3DRS_FOGVERTEXMODE] = c.mode;
        rs[D3DRS_RANGEFOGENABLE] = c.range;
        // These three are floats kept as bit patterns in DWORD states.
        rs[D3DRS_FOGSTART] = std::bit_cast<DWORD>(1.0f);
        rs[D3DRS_FOGEND] = std::bit_cast<DWORD>(5.0f);
        rs[D3DRS_FOGDENSITY] = std::bit_cast<DWORD>(0.25f);
        scene.vertex = {position(c.at[0], c.at[1], c.at[2])};
        ASSERT_TRUE(scene.run());
        // The factor travels in the first component of the fog output.
        EXPECT_NEAR(scene.output(D3DDECLUSAGE_FOG)[0], c.expected, 1e-5f);
    }
}

TEST(FixedVertex, PretransformedFogComesFromTheSpecularAlpha) {
    Scene scene;
    scene.state->renderStates[D3DRS_FOGENABLE] = TRUE;
    // A vertex fog mode is set on purpose: it must have no effect, as a pre-transformed vertex has
    // no camera-space depth to compute fog from.
    scene.state->renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
    scene.vertex = {{D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4, {10, 20, 0.5f, 1}}, color(1, {0, 0, 0, 0.375f})};
    ASSERT_TRUE(scene.run());
    // The alpha is passed on without arithmetic, and 0.375 is exact in a float, so the values are
    // compared exactly.
    EXPECT_EQ(scene.output(D3DDECLUSAGE_FOG)[0], 0.375f);
}

// What the caps do not offer is refused, the log line naming the state.
TEST(FixedVertex, StateTheCapsDoNotOfferIsRefused) {
    using Change = std::function<void(Scene&)>;
    // The change is a std::function here because some cases capture the helper below. The kind
    // defaults to Unsupported; cases that exceed a limit or contradict the vertex name their own.
    struct Case {
        const char* name;
        Change change;
        const char* named;
        glow::Reason kind = glow::Reason::Unsupported;
    };
    // Appends to the three elements each case starts with, so the weights land at vertex[3] and
    // the indices at vertex[4]. One case below relies on that position.
    auto blendVertex = [](Scene& s) {
        s.vertex.push_back({D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT3, {0.5f, 0.25f, 0}});
        s.vertex.push_back({D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, {}});
    };
    // The pattern is to take one capability away and then turn on the state that needs it, leaving
    // the rest offered so that nothing else is the cause of the refusal.
    const Case cases[] = {
        {"too many lights", [](Scene& s) { s.caps.MaxActiveLights = 1; s.addLight(directional(0, 0, 1, {}));
                                           // Two lights are enabled against a limit of one.
                                           s.addLight(directional(0, 0, 1, {})); }, "MaxActiveLights",
         glow::Reason::LimitExceeded},
        {"directional lights", [](Scene& s) { s.caps.VertexProcessingCaps &= ~D3DVTXPCAPS_DIRECTIONALLIGHTS;
                                              s.addLight(directional(0, 0, 1, {})); }, "D3DRS_LIGHTING"},
        {"positional lights", [](Scene& s) { s.caps.VertexProcessingCaps &= ~D3DVTXPCAPS_POSITIONALLIGHTS;
                                             s.addLight(point(0, 0, 0, {}, 1, 0, 0, 1)); }, "D3DRS_LIGHTING"},
        {"local viewer", [](Scene& s) { s.caps.VertexProcessingCaps &= ~D3DVTXPCAPS_LOCALVIEWER;
                                        // Specular is switched on because the highlight is what
                                        // uses the local viewer; the viewer state itself is
                                        // already set by the constructor.
                                        s.state->renderStates[D3DRS_SPECULARENABLE] = TRUE; }, "D3DRS_LOCALVIEWER"},
        {"material source", [](Scene& s) { s.caps.VertexProcessingCaps &= ~D3DVTXPCAPS_MATERIALSOURCE7; },
         "D3DRS_DIFFUSEMATERIALSOURCE"},
        {"coordinate generation", [](Scene& s) { s.caps.VertexProcessingCaps &= ~D3DVTXPCAPS_TEXGEN;
             // Only the generation mode is set; the set number in the low bits stays 0.
             s.state->stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACENORMAL; }, "D3DTSS_TEXCOORDINDEX"},
        {"sphere map", [](Scene& s) { s.caps.VertexProcessingCaps &= ~D3DVTXPCAPS_TEXGEN_SPHEREMAP;
             s.state->stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_SPHEREMAP; }, "D3DTSS_TCI_SPHEREMAP"},
        {"blend matrices", [&](Scene& s) { blendVertex(s); s.caps.MaxVertexBlendMatrices = 2;
             // Two weights need three matrices, because the last weight is implied, and that is
             // one more than the limit of 2.
             s.state->renderStates[D3DRS_VERTEXBLEND] = D3DVBF_2WEIGHTS; }, "D3DRS_VERTEXBLEND",
         glow::Reason::LimitExceeded},
        {"more weights than the vertex has", [&](Scene& s) { blendVertex(s);
             // Three weights are asked for, but the retyped element holds two. The capabilities
             // allow it, so this is an invalid call and not an unsupported feature.
             s.state->renderStates[D3DRS_VERTEXBLEND] = D3DVBF_3WEIGHTS; s.vertex[3].type = D3DDECLTYPE_FLOAT2; },
         "D3DRS_VERTEXBLEND", glow::Reason::InvalidCall},
        {"tweening", [](Scene& s) { s.state->renderStates[D3DRS_VERTEXBLEND] = D3DVBF_TWEENING; }, "D3DVBF_TWEENING"},
        {"indexed blending", [&](Scene& s) { blendVertex(s); s.caps.MaxVertexBlendMatrixIndex = 0;
             // A highest matrix index of 0 means that indexed blending is not offered, whatever
             // indices the vertex has.
             s.state->renderStates[D3DRS_VERTEXBLEND] = D3DVBF_1WEIGHTS;
             s.state->renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] = TRUE; }, "D3DRS_INDEXEDVERTEXBLENDENABLE"},
        {"vertex fog", [](Scene& s) { s.caps.RasterCaps &= ~D3DPRASTERCAPS_FOGVERTEX;
             s.state->renderStates[D3DRS_FOGENABLE] = TRUE;
             s.state->renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_EXP; }, "D3DRS_FOGVERTEXMODE"},
        {"range fog", [](Scene& s) { s.caps.RasterCaps &= ~D3DPRASTERCAPS_FOGRANGE;
             // Vertex fog itself is still offered, so the refusal has to name the range state and
             // not the fog mode.
             s.state->renderStates[D3DRS_FOGENABLE] = TRUE; s.state->renderStates[D3DRS_RANGEFOGENABLE] = TRUE;
             s.state->renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_EXP; }, "D3DRS_RANGEFOGENABLE"},
        {"projected coordinates", [](Scene& s) { s.caps.TextureCaps &= ~D3DPTEXTURECAPS_PROJECTED;
             s.state->stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT3 | D3DTTFF_PROJECTED; },
         "D3DTTFF_PROJECTED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // The order of these elements is fixed by the case that edits vertex[3]. The colour is
        // needed too: it gives the material source case a vertex colour to refer to.
        scene.vertex = {position(0, 0, 1), normal(0, 0, -1), color(0, {1, 1, 1, 1})};
        // Runs after the vertex is set up and before run(), which rebuilds the declaration and
        // reads the edited capabilities.
        c.change(scene);
        glow::FailureRecorder failures;
        EXPECT_FALSE(scene.run());
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Pipeline, c.kind, c.named)) << c.name;
    }
}

}  // namespace
}  // namespace shader_test
