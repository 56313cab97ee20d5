// Fixed-function programs: the texture stages against a plain per-pixel reference, and the
// vertex transform with texture-coordinate routing.
#include "shader_test_support.h"

#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/fixed_function/fixed_function.h"
#include "log/failure_recorder.h"

#include <d3d9.h>

namespace shader_test {
namespace {

using Vec = std::array<float, 4>;

// Texel of stage s at lane l; the sampler also checks it was handed that stage's coordinates.
Vec texel(unsigned sampler, unsigned lane) {
    // Red depends on both the sampler and the lane, so reading the wrong texture or the wrong lane
    // changes the result. Sampler 1 at lane 2 gives red 0.3, green 0.8, blue 0.5 and alpha 0.33.
    return {0.1f * float((lane + sampler) % 8), 0.9f - 0.05f * float(lane), 0.5f, 0.25f + 0.04f * float(lane)};
}

// Takes the place of real textures. It answers from texel(), the same function the reference
// reads, so a difference in output can only come from the stage arithmetic or the routing.
class StageSampler final : public TextureSampler {
public:
    void sample(unsigned sampler, const SampleRequest& request, LaneVec& rgba) override {
        for (unsigned l = 0; l < kLanes; ++l) {
            // The test fills coordinate set s with s + 0.5. Those halves are exact in a float, so
            // comparing with == is sound.
            coordinateSeen[sampler] = request.coord->v[0][l] == float(sampler) + 0.5f;
            const Vec t = texel(sampler, l);
            for (unsigned c = 0; c < 4; ++c) rgba.v[c][l] = t[c];
        }
    }
    // Starts out false, so a stage that is never sampled also fails the check in the test.
    bool coordinateSeen[16] = {};
};

// The alpha changes from lane to lane, which gives the blend operations a different weight in
// each.
Vec diffuseAt(unsigned l) { return {0.2f + 0.05f * float(l), 0.6f, 1.0f - 0.06f * float(l), 0.5f + 0.03f * float(l)}; }
Vec specularAt(unsigned l) { return {0.3f, 0.01f * float(l), 0.2f, 0.7f}; }
const Vec kFactor = {0.25f, 0.5f, 0.75f, 0.4f};   // c0, as fixedPixelConstants would fill it

float sat(float x) { return std::clamp(x, 0.0f, 1.0f); }

// The stage rules, written plainly.
struct Reference {
    // The order matters: the test fills this struct with a brace list of current, temp, diffuse,
    // specular and texture.
    Vec current, temp, diffuse, specular, texture;
    Vec arg(DWORD a) const {
        Vec v;
        // The mask drops the complement and replicate bits, leaving the number of the source
        // register.
        switch (a & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: v = diffuse; break;
        case D3DTA_CURRENT: v = current; break;
        case D3DTA_TEXTURE: v = texture; break;
        case D3DTA_TFACTOR: v = kFactor; break;
        case D3DTA_SPECULAR: v = specular; break;
        case D3DTA_TEMP: v = temp; break;
        default: v = {0, 0, 0, 0}; break;
        }
        // The modifiers can be combined: an alpha of 0.4 with both set gives 0.6 in all four
        // components.
        if (a & D3DTA_ALPHAREPLICATE) v = {v[3], v[3], v[3], v[3]};
        if (a & D3DTA_COMPLEMENT) for (float& x : v) x = 1 - x;
        return v;
    }
    // Computes one component without clamping; stage() clamps afterwards. It takes whole vectors
    // because the blends need an alpha and the dot product needs three channels. Only multiply-add
    // and lerp read a0.
    float op(DWORD o, const Vec& a0, const Vec& a1, const Vec& a2, unsigned c) const {
        const float x = a1[c], y = a2[c];
        switch (o) {
        case D3DTOP_SELECTARG1: return x;
        case D3DTOP_SELECTARG2: return y;
        case D3DTOP_MODULATE: return x * y;
        case D3DTOP_MODULATE2X: return 2 * x * y;
        case D3DTOP_MODULATE4X: return 4 * x * y;
        case D3DTOP_ADD: return x + y;
        // The 0.5 bias lets an argument below one half darken the result: 0.7 and 0.6 give 0.8,
        // while 0.7 and 0.2 give 0.4.
        case D3DTOP_ADDSIGNED: return x + y - 0.5f;
        case D3DTOP_ADDSIGNED2X: return 2 * (x + y - 0.5f);
        case D3DTOP_SUBTRACT: return x - y;
        // For inputs between 0 and 1 this stays within 1: 0.5 and 0.5 give 0.75.
        case D3DTOP_ADDSMOOTH: return x + y - x * y;
        case D3DTOP_BLENDDIFFUSEALPHA: return x * diffuse[3] + y * (1 - diffuse[3]);
        case D3DTOP_BLENDTEXTUREALPHA: return x * texture[3] + y * (1 - texture[3]);
        // This is the alpha from before the stage, since stage() writes its result register last.
        case D3DTOP_BLENDCURRENTALPHA: return x * current[3] + y * (1 - current[3]);
        case D3DTOP_DOTPRODUCT3:
            // Taking 0.5 from each channel and multiplying by 4 equals a dot product of vectors
            // expanded to -1..1. The value does not depend on c, so red, green and blue come out
            // equal.
            return 4 * ((a1[0] - 0.5f) * (a2[0] - 0.5f) + (a1[1] - 0.5f) * (a2[1] - 0.5f) + (a1[2] - 0.5f) * (a2[2] - 0.5f));
        case D3DTOP_MULTIPLYADD: return a0[c] + x * y;
        case D3DTOP_LERP: return a0[c] * x + (1 - a0[c]) * y;
        default: return -100;
        }
    }
    // Every argument is read before the result register is written, so a stage may read the
    // register it is about to replace.
    void stage(const FixedStage& s) {
        Vec result;
        const Vec c0 = arg(s.colorArg0), c1 = arg(s.colorArg1), c2 = arg(s.colorArg2);
        for (unsigned c = 0; c < 3; ++c) result[c] = sat(op(s.colorOp, c0, c1, c2, c));
        // The dot product also fills alpha and the stage's alpha operation is ignored. It has to
        // be tested first, before the alpha operation is looked at.
        if (s.colorOp == D3DTOP_DOTPRODUCT3) result[3] = result[0];
        else if (s.alphaOp == D3DTOP_DISABLE) result[3] = current[3];
        else result[3] = sat(op(s.alphaOp, arg(s.alphaArg0), arg(s.alphaArg1), arg(s.alphaArg2), 3));
        (s.resultArg == D3DTA_TEMP ? temp : current) = result;
    }
};

// The zeroth arguments and the result register come last with defaults, because most cases use
// two-argument operations that write to current.
FixedStage stage(DWORD colorOp, DWORD c1, DWORD c2, DWORD alphaOp, DWORD a1, DWORD a2, DWORD c0 = D3DTA_CURRENT,
                 DWORD a0 = D3DTA_CURRENT, DWORD result = D3DTA_CURRENT) {
    FixedStage s;
    s.colorOp = colorOp; s.colorArg1 = c1; s.colorArg2 = c2; s.colorArg0 = c0;
    s.alphaOp = alphaOp; s.alphaArg1 = a1; s.alphaArg2 = a2; s.alphaArg0 = a0;
    s.resultArg = result;
    // Stages count as having a 2D texture bound unless a test overrides this.
    s.texture = SamplerType::Texture2D;
    return s;
}

// The test places a disabled stage after the last one listed, so a list must leave room for it in
// the key.
struct StageCase {
    const char* name;
    std::vector<FixedStage> stages;
    bool specular;
};

std::vector<StageCase> stageCases() {
    const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR, S = D3DTA_SPECULAR;
    std::vector<StageCase> cases;
    const DWORD kBinaryOps[] = {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_MODULATE2X,
                                D3DTOP_MODULATE4X, D3DTOP_ADD, D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X,
                                D3DTOP_SUBTRACT, D3DTOP_ADDSMOOTH, D3DTOP_BLENDDIFFUSEALPHA,
                                D3DTOP_BLENDTEXTUREALPHA, D3DTOP_BLENDCURRENTALPHA, D3DTOP_DOTPRODUCT3};
    // Colour and alpha share the operation, except for the dot product. There alpha asks for the
    // texture's alpha, which must lose to the dot product's own value.
    for (DWORD op : kBinaryOps)
        cases.push_back({"binary op", {stage(op, T, D, op == D3DTOP_DOTPRODUCT3 ? DWORD(D3DTOP_SELECTARG1) : op, T, D)}, false});
    // Specular is the addend: colour is specular + texture * diffuse, alpha is specular + texture
    // * factor.
    cases.push_back({"multiply-add", {stage(D3DTOP_MULTIPLYADD, T, D, D3DTOP_MULTIPLYADD, T, F, S, S)}, false});
    // The factor is the weight of the first argument. Its red of 0.25 gives 0.25 * texture + 0.75
    // * diffuse.
    cases.push_back({"lerp", {stage(D3DTOP_LERP, T, D, D3DTOP_LERP, T, D, F, F)}, false});
    // Colour is (1 - texture) times the diffuse alpha; alpha is (1 - texture alpha) + 0.4.
    cases.push_back({"complement and alpha replicate",
                     {stage(D3DTOP_MODULATE, T | D3DTA_COMPLEMENT, D | D3DTA_ALPHAREPLICATE, D3DTOP_ADD,
                            T | D3DTA_COMPLEMENT, F)}, false});
    // The second stage reads current, so it sees the first stage's clamped result and not the raw
    // diffuse colour.
    cases.push_back({"two stages through current, specular added",
                     {stage(D3DTOP_MODULATE, T, D, D3DTOP_SELECTARG2, T, D), stage(D3DTOP_ADD, C, T, D3DTOP_MODULATE, C, T)},
                     true});
    // The first stage puts the factor in temp and leaves current as the diffuse colour. The second
    // stage reads both: at lane 0 its alpha is 0.4 + 0.5 = 0.9.
    cases.push_back({"temp register result",
                     {stage(D3DTOP_SELECTARG1, F, D, D3DTOP_SELECTARG1, F, D, C, C, D3DTA_TEMP),
                      stage(D3DTOP_SUBTRACT, D3DTA_TEMP, T, D3DTOP_ADD, D3DTA_TEMP, C)}, false});
    // Neither stage computes an alpha, so the output alpha is the diffuse alpha that current
    // started with.
    cases.push_back({"alpha operation disabled keeps the current alpha",
                     {stage(D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, T, D), stage(D3DTOP_ADD, C, F, D3DTOP_DISABLE, T, D)}, false});
    // The factor written to temp at the end must be dropped. The output is the first stage's
    // result, and the specular colour is added to that.
    cases.push_back({"last stage writing temp leaves current as the output",
                     {stage(D3DTOP_MODULATE, T, D, D3DTOP_ADD, T, D),
                      stage(D3DTOP_SELECTARG1, F, D, D3DTOP_SELECTARG1, F, D, C, C, D3DTA_TEMP)}, true});
    return cases;
}

TEST(FixedFunction, TextureStagesMatchTheReference) {
    for (const StageCase& sc : stageCases()) {
        // The binary cases all share one name, so the operation number is added to tell them apart
        // in a failure message.
        SCOPED_TRACE(std::string(sc.name) + " op " + std::to_string(sc.stages[0].colorOp));
        FixedPixelKey key;
        for (size_t i = 0; i < sc.stages.size(); ++i) key.stages[i] = sc.stages[i];
        // Ends the chain explicitly, so no stage after the listed ones takes part.
        key.stages[sc.stages.size()].colorOp = D3DTOP_DISABLE;
        key.specularAdd = sc.specular;
        auto program = fixedFunctionPixelProgram(key);
        ASSERT_TRUE(program);
        // Compares pointers: an equal key has to return the very same program object, not an
        // equivalent copy.
        EXPECT_EQ(program, fixedFunctionPixelProgram(key));   // cached

        auto batch = makeBatch();
        // The slots follow the order diffuse, specular, then coordinate sets from slot 2 on. All
        // eight sets are filled with their own value, so a stage that reads another stage's set is
        // noticed.
        for (unsigned l = 0; l < kLanes; ++l)
            for (unsigned c = 0; c < 4; ++c) {
                batch->inputs[0].v[c][l] = diffuseAt(l)[c];
                batch->inputs[1].v[c][l] = specularAt(l)[c];
                for (unsigned s = 0; s < 8; ++s) batch->inputs[2 + s].v[c][l] = float(s) + 0.5f;
            }
        ConstantFile constants;
        for (unsigned c = 0; c < 4; ++c) constants.f[0][c] = kFactor[c];
        StageSampler sampler;
        Machine machine;
        ASSERT_EQ(machine.run(*program, constants.view(), &sampler, *batch), S_OK);
        // This also covers stages whose arguments never name the texture, such as SELECTARG2 of
        // the diffuse colour. A bound texture is expected to be sampled there too.
        for (size_t s = 0; s < sc.stages.size(); ++s) EXPECT_TRUE(sampler.coordinateSeen[s]) << "stage " << s;
        for (unsigned l = 0; l < kLanes; ++l) {
            // Before the first stage current holds the diffuse colour and temp is zero. The
            // texture starts empty because the loop sets it ahead of each stage.
            Reference ref{diffuseAt(l), {0, 0, 0, 0}, diffuseAt(l), specularAt(l), {}};
            for (size_t s = 0; s < sc.stages.size(); ++s) {
                ref.texture = texel(unsigned(s), l);
                ref.stage(sc.stages[s]);
            }
            // Specular is added once, after the last stage and with clamping, to red, green and
            // blue. Alpha keeps the value from the stages.
            if (sc.specular) for (unsigned c = 0; c < 3; ++c) ref.current[c] = sat(ref.current[c] + ref.specular[c]);
            // The program may order its arithmetic differently from the reference, so a small
            // rounding difference is allowed.
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_NEAR(batch->outputs[0].v[c][l], ref.current[c], 1e-5f) << "lane " << l << " component " << c;
        }
    }
}

TEST(FixedFunction, UnboundTextureAndDisabledFirstStage) {
    FixedPixelKey key;
    key.stages[0] = stage(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // The stage still names the texture as an argument, but nothing is bound, so the program must
    // supply a fixed colour and not sample.
    key.stages[0].texture = SamplerType::None;
    key.stages[1].colorOp = D3DTOP_DISABLE;
    auto unbound = fixedFunctionPixelProgram(key);
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->info().samplers[0], SamplerType::None);
    FixedPixelKey off;
    // With the very first stage off, no stage runs and the diffuse colour becomes the output.
    off.stages[0].colorOp = D3DTOP_DISABLE;
    auto disabled = fixedFunctionPixelProgram(off);
    ASSERT_TRUE(disabled);
    auto batch = makeBatch();
    // Only lane 0 is filled, so only lane 0 is checked below.
    for (unsigned c = 0; c < 4; ++c) batch->inputs[0].v[c][0] = diffuseAt(0)[c];
    ConstantFile constants;
    Machine machine;
    // The null sampler is deliberate: neither program has a texture to read. Colour is texture +
    // diffuse with a black texture, which leaves the diffuse red unchanged.
    ASSERT_EQ(machine.run(*unbound, constants.view(), nullptr, *batch), S_OK);
    EXPECT_FLOAT_EQ(batch->outputs[0].v[0][0], diffuseAt(0)[0]);   // texture reads as (0, 0, 0, 1)
    EXPECT_FLOAT_EQ(batch->outputs[0].v[3][0], 1.0f);
    // The batch is reused. The alpha left by the first run is 1 and the diffuse alpha at lane 0 is
    // 0.5, so a stale output would not pass.
    ASSERT_EQ(machine.run(*disabled, constants.view(), nullptr, *batch), S_OK);
    for (unsigned c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(batch->outputs[0].v[c][0], diffuseAt(0)[c]);
}

TEST(FixedFunction, OnlyTheInputsTheStagesReadAreDeclared) {
    // Every declared input costs an interpolation per pixel.
    FixedPixelKey textureOnly;
    // Diffuse is named as the second argument, but SELECTARG1 never reads it. The inputs must
    // follow what the operations use, not what the arguments name.
    textureOnly.stages[0] = stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    textureOnly.stages[1].colorOp = D3DTOP_DISABLE;
    auto program = fixedFunctionPixelProgram(textureOnly);
    ASSERT_TRUE(program);
    ASSERT_EQ(program->info().inputs.size(), 1u);
    EXPECT_EQ(program->info().inputs[0].usage, UsageTexCoord);

    FixedPixelKey withSpecular = textureOnly;
    withSpecular.stages[0].alphaOp = D3DTOP_DISABLE;   // passes the diffuse alpha on
    withSpecular.specularAdd = true;
    program = fixedFunctionPixelProgram(withSpecular);
    ASSERT_TRUE(program);
    // One coordinate set, the diffuse colour for its alpha, and the specular colour for the final
    // add.
    EXPECT_EQ(program->info().inputs.size(), 3u);
}

TEST(FixedFunction, UnsupportedStageStateIsRefused) {
    // One entry for each way to be refused here: a colour operation, an alpha operation, and a
    // result register that is neither current nor temp.
    const FixedStage kRefused[] = {
        stage(D3DTOP_PREMODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE),
        stage(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE),
        stage(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
              D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_SPECULAR),
    };
    for (const FixedStage& s : kRefused) {
        // The bad stage is always stage 0, which is why the log line is expected to name that
        // number.
        FixedPixelKey key;
        key.stages[0] = s;
        key.stages[1].colorOp = D3DTOP_DISABLE;
        glow::FailureRecorder failures;
        EXPECT_FALSE(fixedFunctionPixelProgram(key));
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Shader, glow::Reason::Unsupported, "texture stage 0"));
    }
}

TEST(FixedFunction, VertexTransformAndCoordinateRouting) {
    FixedVertexKey key;
    key.hasDiffuse = true;
    key.texCoordSets = 2;
    key.texCoordSize[0] = key.texCoordSize[1] = 2;
    key.stageCount = 3;
    // Stages 0 and 1 swap their sets, so a program that ignores the index and copies set i to
    // stage i fails.
    key.texCoordIndex[0] = 1;
    key.texCoordIndex[1] = 0;
    key.texCoordIndex[2] = 5;   // a set the vertex lacks reads (0, 0, 0, 1)
    auto program = fixedFunctionVertexProgram(key);
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->info().pretransformed);

    auto state = std::make_unique<glow::d3d9::DeviceState>();
    // Matrices are stored by row and multiply a row vector from the right, so translation sits in
    // the last row. This one doubles x and then moves by (1, 2, 3).
    state->worlds[0] = {{{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}}};
    // A quarter turn about z: (x, y) becomes (-y, x). It does not commute with the world matrix,
    // so applying the two in the wrong order changes the result.
    state->view = {{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    // Copies z into w and drops the incoming w, so w ends as 6 and a position left undivided can
    // be recognised.
    state->projection = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}}};
    ConstantFile constants;
    // The constants are laid out for a key, so this must be the same key the program was built
    // from.
    fixedVertexConstants(*state, key, constants.f);

    // Position input slot from the program's own declarations.
    unsigned positionSlot = 99, diffuseSlot = 99, set0 = 99, set1 = 99;
    // Slots are looked up by usage, so the test does not depend on the order in which the program
    // declares its inputs. A slot still at 99 was not found.
    for (const InputDecl& in : program->info().inputs) {
        if (in.usage == UsagePosition) positionSlot = in.slot;
        if (in.usage == UsageColor) diffuseSlot = in.slot;
        // With two sets declared, any index other than 0 can only be set 1.
        if (in.usage == UsageTexCoord) (in.usageIndex == 0 ? set0 : set1) = in.slot;
    }
    ASSERT_NE(positionSlot, 99u);
    auto batch = makeBatch();
    const float p[4] = {1, 2, 3, 1};
    // Set 0 starts at 10 and set 1 at 20, so the first component of an output tells which set it
    // came from.
    for (unsigned c = 0; c < 4; ++c) {
        batch->inputs[positionSlot].v[c][0] = p[c];
        batch->inputs[diffuseSlot].v[c][0] = 0.5f;
        batch->inputs[set0].v[c][0] = 10.0f + float(c);
        batch->inputs[set1].v[c][0] = 20.0f + float(c);
    }
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    // p * world = (3, 4, 6, 1); * view = (-4, 3, 6, 1); * projection = (-4, 3, 6, 6).
    const float want[4] = {-4, 3, 6, 6};
    unsigned positionOut = 99, texOut[3] = {99, 99, 99};
    for (const OutputDecl& o : program->info().outputs) {
        if (o.usage == UsagePosition) positionOut = o.slot;
        // For outputs the usage index is the stage number, no longer the number of the vertex's
        // set.
        if (o.usage == UsageTexCoord && o.usageIndex < 3) texOut[o.usageIndex] = o.slot;
    }
    ASSERT_NE(positionOut, 99u);
    for (unsigned c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(batch->outputs[positionOut].v[c][0], want[c]) << c;
    // Stage 0 was given index 1, hence the 20 of set 1; stage 1 gets the 10 of set 0.
    EXPECT_EQ(batch->outputs[texOut[0]].v[0][0], 20.0f);
    EXPECT_EQ(batch->outputs[texOut[1]].v[0][0], 10.0f);
    EXPECT_EQ(batch->outputs[texOut[2]].v[0][0], 0.0f);
    EXPECT_EQ(batch->outputs[texOut[2]].v[3][0], 1.0f);
}

TEST(FixedFunction, PretransformedPositionsPassThrough) {
    // The key has neither colours nor coordinate sets, so the colour outputs have to be filled
    // with defaults.
    FixedVertexKey key;
    key.pretransformed = true;
    auto program = fixedFunctionVertexProgram(key);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->info().pretransformed);
    ASSERT_FALSE(program->info().inputs.empty());
    EXPECT_EQ(program->info().inputs[0].usage, UsagePositionT);
    auto batch = makeBatch();
    const unsigned slot = program->info().inputs[0].slot;
    const float p[4] = {100.5f, 20.25f, 0.5f, 0.125f};
    for (unsigned c = 0; c < 4; ++c) batch->inputs[slot].v[c][0] = p[c];
    ConstantFile constants;
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    // Compared exactly, w included: a pre-transformed position is copied without arithmetic. The
    // outputs are expected in the order position, diffuse, specular.
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(batch->outputs[0].v[c][0], p[c]);
    // Missing diffuse is opaque white, missing specular transparent black.
    EXPECT_EQ(batch->outputs[1].v[0][0], 1.0f);
    EXPECT_EQ(batch->outputs[2].v[3][0], 0.0f);
}

TEST(FixedFunction, PixelConstantsFromTheTextureFactor) {
    float c[1][4];
    // A D3DCOLOR holds alpha, red, green and blue from the top byte down, while the constant is
    // red first. 80 is alpha, FF red, 40 green and 00 blue, each divided by 255.
    fixedPixelConstants(0x80FF4000, c);
    EXPECT_FLOAT_EQ(c[0][0], 1.0f);
    EXPECT_FLOAT_EQ(c[0][1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[0][2], 0.0f);
    EXPECT_FLOAT_EQ(c[0][3], 128.0f / 255.0f);
}

}  // namespace
}  // namespace shader_test
