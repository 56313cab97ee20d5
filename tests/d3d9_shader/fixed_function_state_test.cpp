// Keys for the fixed-function programs, read from the device state.
#include "shader_test_support.h"

#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/fixed_function/fixed_function.h"
#include "log/failure_recorder.h"

#include <d3d9.h>

namespace shader_test {
namespace {

using glow::d3d9::DeviceState;

// Gives each test its own state holding Direct3D's default stage setup: stage 0 multiplies the
// texture by the current colour and takes the texture's alpha, stages 1 to 7 are off, and stage i
// reads coordinate set i. Tests change single entries from there, so whatever a key shows beyond
// this comes from the test's own lines.
std::unique_ptr<DeviceState> defaultState() {
    auto state = std::make_unique<DeviceState>();
    state->renderStates[D3DRS_LIGHTING] = TRUE;
    for (unsigned i = 0; i < 8; ++i) {
        DWORD* s = state->stageStates[i];
        s[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = i;
    }
    return state;
}

TEST(FixedFunctionState, VertexKeyFromTheFvf) {
    auto state = defaultState();
    // Only set 1 carries size bits. Set 0 leaves them zero, which in an FVF means two components,
    // so the sizes come out as 2 and 3.
    state->fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
    // Moves stage 0 off its default set 0. Stage 1 keeps its default index 1, so both stages end
    // up reading set 1.
    state->stageStates[0][D3DTSS_TEXCOORDINDEX] = 1;
    FixedVertexKey key;
    std::string reason;
    ASSERT_EQ(fixedVertexKeyFromState(*state, key, reason), S_OK) << reason;   // lighting does not apply
    EXPECT_TRUE(key.pretransformed);
    EXPECT_TRUE(key.hasDiffuse);
    EXPECT_FALSE(key.hasSpecular);
    EXPECT_EQ(key.texCoordSets, 2);
    EXPECT_EQ(key.texCoordSize[0], 2);
    EXPECT_EQ(key.texCoordSize[1], 3);
    EXPECT_EQ(key.stageCount, 2);   // one stage in use, but two sets for a pixel shader
    EXPECT_EQ(key.texCoordIndex[0], 1);
    EXPECT_EQ(key.texCoordIndex[1], 1);
}

TEST(FixedFunctionState, VertexKeyFromADeclaration) {
    auto state = defaultState();
    state->renderStates[D3DRS_LIGHTING] = FALSE;
    // The usage index decides what an element is, not its place in the list: colour index 1 is the
    // specular colour, so hasDiffuse must stay false.
    state->vertexDeclaration = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
        {1, 0, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
    };
    FixedVertexKey key;
    std::string reason;
    ASSERT_EQ(fixedVertexKeyFromState(*state, key, reason), S_OK) << reason;
    EXPECT_FALSE(key.pretransformed);
    EXPECT_FALSE(key.hasDiffuse);
    EXPECT_TRUE(key.hasSpecular);
    // The count is the highest set index plus one. The lone set has index 2, which gives 3
    // although sets 0 and 1 are absent.
    EXPECT_EQ(key.texCoordSets, 3);
    EXPECT_EQ(key.texCoordSize[2], 1);
    // Building the program as well shows that a key with gaps in its sets is usable, not just
    // readable.
    EXPECT_TRUE(fixedFunctionVertexProgram(key));
}

TEST(FixedFunctionState, VertexStateBeyondThePipelineIsRefused) {
    using glow::Reason;
    // The change is a plain function pointer, so the lambdas below cannot capture anything.
    struct Case { const char* name; void (*change)(DeviceState&); Reason kind; const char* reason; };
    const Case kCases[] = {
        {"tweening", [](DeviceState& s) { s.renderStates[D3DRS_VERTEXBLEND] = D3DVBF_TWEENING; }, Reason::Unsupported,
         "tweening"},
        {"blend weights the vertex lacks", [](DeviceState& s) { s.renderStates[D3DRS_VERTEXBLEND] = D3DVBF_1WEIGHTS; },
         Reason::InvalidCall, "the vertex has 0"},
        {"unknown generation mode", [](DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = 0x50000; },
         Reason::InvalidCall, "generation mode 5"},
        {"generation for pre-transformed vertices", [](DeviceState& s) {
             // Replaces the base format set in the loop, which works because the change is applied
             // after it.
             s.fvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
             s.stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEPOSITION; }, Reason::InvalidCall,
         "pre-transformed"},
        {"unknown transform flags", [](DeviceState& s) { s.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS] = 5; },
         Reason::InvalidCall, "D3DTSS_TEXTURETRANSFORMFLAGS 5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto state = defaultState();
        // This format has no blend weights, which is what makes the one-weight case report that
        // the vertex has 0.
        state->fvf = D3DFVF_XYZ | D3DFVF_TEX1;
        c.change(*state);
        FixedVertexKey key;
        std::string reason;
        glow::FailureRecorder failures;
        // Both kinds of refusal return the same code; only the logged reason tells unsupported
        // from invalid.
        EXPECT_EQ(fixedVertexKeyFromState(*state, key, reason), D3DERR_INVALIDCALL);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Pipeline, c.kind, c.reason)) << c.name;
    }
}

TEST(FixedFunctionState, PixelKeyStopsAtTheFirstDisabledStage) {
    auto state = defaultState();
    glow::d3d9::TextureImage cube;
    cube.type = D3DRTYPE_CUBETEXTURE;
    // The state keeps just the address, so the image has to live until the key is read. Stage 0
    // stays without a texture and must come out as None.
    state->textures[1] = &cube;
    // Turning stage 1 on makes the chain run through stages 0 and 1 and stop at stage 2.
    state->stageStates[1][D3DTSS_COLOROP] = D3DTOP_ADD;
    state->stageStates[1][D3DTSS_RESULTARG] = D3DTA_TEMP;
    state->stageStates[3][D3DTSS_COLOROP] = D3DTOP_ADD;   // after a disabled stage: ignored
    state->renderStates[D3DRS_SPECULARENABLE] = TRUE;
    FixedPixelKey key;
    std::string reason;
    ASSERT_EQ(fixedPixelKeyFromState(*state, key, reason), S_OK);
    EXPECT_EQ(key.stages[0].texture, SamplerType::None);
    EXPECT_EQ(key.stages[1].texture, SamplerType::Cube);
    EXPECT_EQ(key.stages[1].resultArg, DWORD(D3DTA_TEMP));
    EXPECT_EQ(key.stages[2].colorOp, DWORD(D3DTOP_DISABLE));
    // The leftover operation in stage 3 must not reach the key, otherwise states that draw the
    // same would get different keys.
    EXPECT_EQ(key.stages[3], FixedStage{});
    EXPECT_TRUE(key.specularAdd);
    auto program = fixedFunctionPixelProgram(key);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->info().samplers[1], SamplerType::Cube);
}

}  // namespace
}  // namespace shader_test
