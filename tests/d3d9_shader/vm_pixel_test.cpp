// Pixel programs: quads and derivatives, the sampler call, texkill, depth output.
#include "shader_test_support.h"

#include <algorithm>
#include <array>

namespace shader_test {
namespace {

// Returns the coordinates as the colour and records the last request.
class RecordingSampler final : public TextureSampler {
public:
    // Answers with the value the test put in `usesLod` and notes which unit was asked about.
    // `askedUnit` starts at 99, so a run that never asks can't be mistaken for one that asked
    // about unit 3.
    bool usesLevelOfDetail(unsigned sampler) override {
        askedUnit = sampler;
        return usesLod;
    }
    // Copies what the request points to, so the test can compare coordinates, gradients and levels
    // after `run` has returned. The counter shows whether the batch came in one call or several.
    void sample(unsigned sampler, const SampleRequest& request, LaneVec& rgba) override {
        ++calls;
        unit = sampler;
        mask = request.mask;
        mode = request.mode;
        coord = *request.coord;
        // Gradients count as given when both pointers are set; with one missing, `ddx` and `ddy`
        // keep their zeros.
        hasGradients = request.ddx && request.ddy;
        if (hasGradients) { ddx = *request.ddx; ddy = *request.ddy; }
        // -99 stands for a request without a level array. The quad inputs put 2 in v0.w, so a real
        // bias or level can't be confused with it.
        for (unsigned l = 0; l < kLanes; ++l) lod[l] = request.lod ? request.lod[l] : -99.0f;
        rgba = coord;
    }
    int calls = 0;
    unsigned unit = 0;
    LaneMask mask = 0;
    LodMode mode = LodMode::Gradients;
    LaneVec coord{}, ddx{}, ddy{};
    bool hasGradients = false;
    float lod[kLanes] = {};
    bool usesLod = true;   // the answer to usesLevelOfDetail
    unsigned askedUnit = 99;
};

// Lane l sits at (x, y) = (2 * quad + l % 2, l / 2 % 2); v0 = (x*x, 3y, x + y, 2).
void fillQuadInputs(Batch& batch, unsigned slot) {
    // Four lanes make one quad: bit 0 of the lane picks the column, bit 1 the row, and the rest
    // the quad, two pixels further right. Lane 6 is in quad 1 with x = 2 and y = 1, so v0 = (4, 3,
    // 3, 2).
    for (unsigned l = 0; l < kLanes; ++l) {
        const float x = float(2 * (l / 4) + (l & 1)), y = float((l >> 1) & 1);
        // The square makes the horizontal difference depend on the quad: 1 - 0 = 1 in the first
        // and 9 - 4 = 5 in the second. A derivative taken from the wrong quad therefore shows up.
        batch.inputs[slot].v[0][l] = x * x;
        batch.inputs[slot].v[1][l] = 3 * y;
        batch.inputs[slot].v[2][l] = x + y;
        batch.inputs[slot].v[3][l] = 2.0f;
    }
}

// Must stay the same formula as the x in `fillQuadInputs`, since the tests compute their expected
// values from it.
float quadX(unsigned l) { return float(2 * (l / 4) + (l & 1)); }

TEST(VmPixel, DerivativesComeFromTheQuadNeighbours) {
    auto program = build("ps_3_0\ndcl_texcoord0 v0\ndsx r0, v0\ndsy r1, v0\nmov oC0, r0\nmov oC1, r1\n", Stage::Pixel);
    ASSERT_TRUE(program);
    auto batch = makeBatch();
    fillQuadInputs(*batch, 0);
    batch->live = 0x1;   // only one covered pixel: the helpers still compute
    Machine machine;
    ConstantFile constants;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    for (unsigned l = 0; l < kLanes; ++l) {
        // Clearing bit 0 finds the left pixel of the pair, as both pixels of a row share one
        // horizontal difference. For lane 7 this is lane 6 with x = 2, so the expected value is 9
        // - 4 = 5.
        const float left = quadX(l & ~1u);
        EXPECT_EQ(batch->outputs[0].v[0][l], (left + 1) * (left + 1) - left * left) << l;
        EXPECT_EQ(batch->outputs[0].v[1][l], 0.0f);
        EXPECT_EQ(batch->outputs[0].v[2][l], 1.0f);
        // Going down a row leaves x alone, so x*x changes by 0, 3y by 3 and x + y by 1.
        EXPECT_EQ(batch->outputs[1].v[0][l], 0.0f);
        EXPECT_EQ(batch->outputs[1].v[1][l], 3.0f);
        EXPECT_EQ(batch->outputs[1].v[2][l], 1.0f);
    }
}

TEST(VmPixel, TextureReadsPassModeLevelAndGradients) {
    // `gradients`, `projected` and `lod` say what the request must carry, while `samplerUsesLod`
    // is the answer the sampler gives beforehand. It defaults to true, so just the last two rows
    // spell it out.
    struct Case { const char* op; LodMode mode; bool gradients; bool projected; bool lod; bool samplerUsesLod = true; };
    const Case kCases[] = {
        {"texld", LodMode::Gradients, true, false, false},
        {"texldp", LodMode::Gradients, true, true, false},
        {"texldb", LodMode::Bias, true, false, true},
        {"texldl", LodMode::Level, false, false, true},
        // A sampler whose result cannot depend on the level of detail gets no gradients.
        {"texld", LodMode::Gradients, false, false, false, false},
        {"texldb", LodMode::Bias, false, false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.op);
        // The read goes through s3 rather than s0, so a sampler index lost between the
        // declaration, the instruction and the request would show as unit 0.
        auto program = build(std::string("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s3\n") + c.op + " r0, v0, s3\nmov oC0, r0\n",
                             Stage::Pixel);
        ASSERT_TRUE(program);
        EXPECT_EQ(program->info().samplers[3], SamplerType::Texture2D);
        auto batch = makeBatch();
        fillQuadInputs(*batch, 0);
        RecordingSampler sampler;
        sampler.usesLod = c.samplerUsesLod;
        Machine machine;
        ConstantFile constants;
        ASSERT_EQ(machine.run(*program, constants.view(), &sampler, *batch), S_OK);
        // All lanes must arrive in a single request; the recorder keeps just the latest one, so
        // the checks below rely on this.
        ASSERT_EQ(sampler.calls, 1);
        EXPECT_EQ(sampler.unit, 3u);
        // `texldl` brings its own level and gets no gradients either way, so the test leaves open
        // whether the machine asks the question for it.
        if (c.mode != LodMode::Level) { EXPECT_EQ(sampler.askedUnit, 3u); }
        EXPECT_EQ(sampler.mask, kEveryLane);
        EXPECT_EQ(sampler.mode, c.mode);
        EXPECT_EQ(sampler.hasGradients, c.gradients);
        // v0.w is 2 in every lane, so the projected read must halve the coordinates before they
        // reach the sampler.
        const float divide = c.projected ? 2.0f : 1.0f;
        for (unsigned l = 0; l < kLanes; ++l) {
            EXPECT_EQ(sampler.coord.v[0][l], batch->inputs[0].v[0][l] / divide);
            // The same v0.w serves as bias for `texldb` and as level for `texldl`, hence 2 in
            // both.
            EXPECT_EQ(sampler.lod[l], c.lod ? 2.0f : -99.0f);
            // Gradients are those of the divided coordinates: 3y changes by 3 per row, so `texldp`
            // must hand over 1.5 and the plain read 3.
            if (c.gradients) { EXPECT_EQ(sampler.ddy.v[1][l], 3.0f / divide); }
            EXPECT_EQ(batch->outputs[0].v[0][l], sampler.coord.v[0][l]);
        }
    }
}

// Answers (y, x, z, w) of the coordinates, writing x before it reads its last input, and
// zero outside the mask as the device's sampler does: a result stored over the coordinate
// register while it is being read shows as a wrong second component.
class SwappingSampler final : public TextureSampler {
public:
    bool usesLevelOfDetail(unsigned) override { return false; }
    void sample(unsigned, const SampleRequest& request, LaneVec& rgba) override {
        // This has to stay a reference. If `rgba` were the same storage as the coordinates (4, 3),
        // the first write would turn x into 3 and the second component would come out as 3 instead
        // of 4; a copy here would hide that.
        const LaneVec& c = *request.coord;
        for (unsigned l = 0; l < kLanes; ++l) {
            const bool on = request.mask >> l & 1;
            rgba.v[0][l] = on ? c.v[1][l] : 0.0f;
            rgba.v[1][l] = on ? c.v[0][l] : 0.0f;
            rgba.v[2][l] = on ? c.v[2][l] : 0.0f;
            rgba.v[3][l] = on ? c.v[3][l] : 0.0f;
        }
    }
};

// Where a texture result lands: whole registers, the coordinate register itself, part of a
// register, saturated, swizzled by the sampler, and only in the lanes that execute.
TEST(VmPixel, TextureResultsLandOnlyWhereTheWriteSays) {
    using Expect = std::array<float, 4> (*)(float x, float y);
    // `expect` gets the lane's x and y, not v0, and rebuilds the swapped colour from them. It is a
    // plain function pointer, so the lambdas in the table can't capture anything.
    struct Case { const char* name; const char* body; Expect expect; };
    const Case kCases[] = {
        {"whole register", "texld r0, v0, s0\nmov oC0, r0\n",
         [](float x, float y) { return std::array<float, 4>{3 * y, x * x, x + y, 2}; }},
        {"over its own coordinates", "mov r0, v0\ntexld r0, r0, s0\nmov oC0, r0\n",
         [](float x, float y) { return std::array<float, 4>{3 * y, x * x, x + y, 2}; }},
        {"two components", "mov r1, c1\ntexld r1.xy, v0, s0\nmov oC0, r1\n",
         [](float x, float y) { return std::array<float, 4>{3 * y, x * x, 9, 9}; }},
        {"saturated output", "texld_sat oC0, v0, s0\n",
         [](float x, float y) { return std::array<float, 4>{std::min(3 * y, 1.0f), std::min(x * x, 1.0f), std::min(x + y, 1.0f), 1}; }},
        {"sampler swizzle", "texld r0, v0, s0.wzyx\nmov oC0, r0\n",
         [](float x, float y) { return std::array<float, 4>{2, x + y, x * x, 3 * y}; }},
        {"some lanes executing", "mov r0, c1\nif_gt v0.x, c0.x\ntexld r0, v0, s0\nendif\nmov oC0, r0\n",
         [](float x, float y) {
             // c0.x is 0.5 and x*x is 0, 1, 4 and so on, so the branch skips just the lanes with x
             // = 0, which are lanes 0 and 2. They must keep the 9s from c1 even though the sampler
             // writes zeros outside its mask.
             return x * x > 0.5f ? std::array<float, 4>{3 * y, x * x, x + y, 2} : std::array<float, 4>{9, 9, 9, 9};
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto program = build(std::string("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ndef c0, 0.5, 0, 0, 0\ndef c1, 9, 9, 9, 9\n") +
                                 c.body,
                             Stage::Pixel);
        ASSERT_TRUE(program);
        auto batch = makeBatch();
        fillQuadInputs(*batch, 0);
        SwappingSampler sampler;
        Machine machine;
        ConstantFile constants;
        ASSERT_EQ(machine.run(*program, constants.view(), &sampler, *batch), S_OK);
        for (unsigned l = 0; l < kLanes; ++l) {
            const std::array<float, 4> want = c.expect(quadX(l), float((l >> 1) & 1));
            for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(batch->outputs[0].v[k][l], want[k]) << "lane " << l << " component " << k;
        }
    }
}

// A 2D read: the colour is (x, y, 0, 1) of the coordinates, as a real 2D texture reads
// only those two.
class PlanarSampler final : public TextureSampler {
public:
    bool usesLevelOfDetail(unsigned) override { return false; }
    void sample(unsigned, const SampleRequest& request, LaneVec& rgba) override {
        for (unsigned l = 0; l < kLanes; ++l) {
            const bool on = request.mask >> l & 1;
            rgba.v[0][l] = on ? request.coord->v[0][l] : 0.0f;
            rgba.v[1][l] = on ? request.coord->v[1][l] : 0.0f;
            // The third component is 0 in every lane, while the fourth is 1 just where the mask is
            // set, so a masked-out lane reads as four zeros.
            rgba.v[2][l] = 0.0f;
            rgba.v[3][l] = on ? 1.0f : 0.0f;
        }
    }
};

// Runs a pixel program over the quad inputs in v0 with the planar sampler; `colour` is its oC0.
void runWithPlanarSampler(const std::string& listing, unsigned laneCount, LaneVec& colour) {
    auto program = build(listing, Stage::Pixel);
    // A fatal assertion leaves this helper alone, not the test that called it. Callers wrap the
    // call in `ASSERT_NO_FATAL_FAILURE`, as otherwise they would go on to compare a `colour` that
    // was not filled in.
    ASSERT_TRUE(program);
    auto batch = makeBatch();
    batch->laneCount = laneCount;
    fillQuadInputs(*batch, 0);
    PlanarSampler sampler;
    Machine machine;
    ConstantFile constants;
    ASSERT_EQ(machine.run(*program, constants.view(), &sampler, *batch), S_OK);
    colour = batch->outputs[0];
}

// Coordinates gathered by two moves into the register the read overwrites (the blur's
// taps) are read straight from their source; the result is what the moves would give.
TEST(VmPixel, CoordinateMovesBeforeA2DReadGiveTheSameResult) {
    // Neither body writes r1.z or r1.w before the read, so the sampler used here must not look
    // past the first two coordinates. The second body puts an unrelated move between the two,
    // which gives the unfolded path to check against.
    const char* bodies[] = {
        "mov r1.x, v0.z\nmov r1.y, v0.w\ntexld r1, r1, s0\nmov oC0, r1\n",               // folded
        "mov r1.x, v0.z\nmov r3, c1\nmov r1.y, v0.w\ntexld r1, r1, s0\nmov oC0, r1\n",  // kept
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        LaneVec colour;
        ASSERT_NO_FATAL_FAILURE(
            runWithPlanarSampler(std::string("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ndef c1, 9, 9, 9, 9\n") + body, kLanes, colour));
        for (unsigned l = 0; l < kLanes; ++l) {
            const float x = quadX(l), y = float((l >> 1) & 1);
            // The coordinates are v0.z and v0.w, so lane 3 with x = 1 and y = 1 must read (2, 2)
            // and an alpha of 1.
            EXPECT_EQ(colour.v[0][l], x + y) << "lane " << l;
            EXPECT_EQ(colour.v[1][l], 2.0f) << "lane " << l;
            EXPECT_EQ(colour.v[3][l], 1.0f) << "lane " << l;
        }
    }
}

// A program ending in "mov oC0, r#" computes straight into oC0; what lands there is what the
// move would have copied, whole batches and partial ones alike.
TEST(VmPixel, AFinalMoveToTheOutputGivesTheSameResult) {
    // In the first body the texture's third component is 0 and c1.z is -1, so r0.z ends as -1. A
    // plain move must deliver -1 and a saturating one 0, which shows a fold that drops the clamp.
    const char* bodies[] = {
        "texld r0, v0, s0\nadd r0.xyz, r0, c1\nmul_sat r0.w, r0.x, c1.y\n",
        "texld r0, v0, s0\n",                                     // one write: a saturating move folds too
        "mov r0, v0\ntexld r1, r0, s0\nadd r0, r0, r1\n",   // a texture read takes r0: kept
        "mov r0, c1\nif_gt v0.x, c0.x\nadd r0, r0, v0\nendif\n",   // flow control: kept
    };
    for (const char* body : bodies)
        for (const char* move : {"mov oC0, r0\n", "mov_sat oC0, r0\n"})
        for (unsigned laneCount : {kLanes, 12u}) {
            SCOPED_TRACE(std::string(body) + move + ", lanes " + std::to_string(laneCount));
            LaneVec results[2];
            // The second ending adds a write to oC1, so the move from r0 is no longer the last
            // instruction. That leaves oC0 with the same meaning and makes the second run the
            // reference for the first.
            const std::string endings[2] = {move, std::string(move) + "mov oC1, c1\n"};   // folded, kept
            for (int e = 0; e < 2; ++e)
                ASSERT_NO_FATAL_FAILURE(runWithPlanarSampler(
                    std::string("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ndef c0, 0.5, 0, 0, 0\ndef c1, 0.25, 2, -1, 3\n") +
                        body + endings[e],
                    laneCount, results[e]));
            for (unsigned c = 0; c < 4; ++c)
                for (unsigned l = 0; l < laneCount; ++l)
                    EXPECT_EQ(results[0].v[c][l], results[1].v[c][l]) << "component " << c << " lane " << l;
        }
}

TEST(VmPixel, TexlddTakesTheGivenGradientsAndVertexReadsUseLevels) {
    auto pixel = build("ps_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_cube s0\ntexldd r0, v0, s0, v1, v0.y\nmov oC0, r0\n",
                       Stage::Pixel);
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->info().samplers[0], SamplerType::Cube);
    auto batch = makeBatch();
    fillQuadInputs(*batch, 0);
    // v1 supplies the horizontal gradient, and setting one lane to 0.25 shows that the value
    // arrives in its own lane.
    batch->inputs[1].v[0][5] = 0.25f;
    RecordingSampler sampler;
    Machine machine;
    ConstantFile constants;
    ASSERT_EQ(machine.run(*pixel, constants.view(), &sampler, *batch), S_OK);
    EXPECT_EQ(sampler.mode, LodMode::Gradients);
    EXPECT_EQ(sampler.ddx.v[0][5], 0.25f);
    // The operand v0.y repeats one component into all four, so the third component of the vertical
    // gradient must equal v0.y.
    EXPECT_EQ(sampler.ddy.v[2][5], batch->inputs[0].v[1][5]);

    // Pixel programs have samplers 0 to 15, and a vertex program's s1 must reach the same
    // interface as 16 + 1 = 17, so the two stages don't collide.
    auto vertex = build("vs_3_0\ndcl_texcoord0 v0\ndcl_2d s1\ndcl_texcoord0 o0\ntexldl o0, v0, s1\n", Stage::Vertex);
    ASSERT_TRUE(vertex);
    RecordingSampler vertexSampler;
    ASSERT_EQ(machine.run(*vertex, constants.view(), &vertexSampler, *batch), S_OK);
    EXPECT_EQ(vertexSampler.unit, 17u);   // D3DVERTEXTEXTURESAMPLER1
    EXPECT_EQ(vertexSampler.mode, LodMode::Level);
}

TEST(VmPixel, TexkillMarksLanesWithANegativeComponent) {
    // r0 is t0 - 1, so the first `texkill` fires for a component below 1 and the second for one
    // below 0.
    auto program = build("ps_2_0\ndcl t0\ndef c0, 1, 1, 1, 1\nadd r0, t0, -c0\ntexkill r0\ntexkill t0\nmov oC0, c0\n", Stage::Pixel);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->info().usesTexkill);
    auto batch = makeBatch();
    for (unsigned l = 0; l < kLanes; ++l) {
        for (unsigned c = 0; c < 4; ++c) batch->inputs[kPixelTextureSlot0].v[c][l] = 5.0f;
        // The low value moves through x, y, z and w with the lane, so all four components are
        // tested. In lane 1 t0.y is 0.5, which passes the test on t0 but gives -0.5 in r0.
        batch->inputs[kPixelTextureSlot0].v[l % 4][l] = (l < 8) ? 0.5f : -1.0f;
    }
    Machine machine;
    ConstantFile constants;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    EXPECT_EQ(batch->killed, kEveryLane);   // lanes 0-7 by r0 < 0, the rest by t0 < 0
    // Cleared by hand so that the mask read after the second run holds that run's kills alone.
    batch->killed = 0;
    // Overwrites the same component as before, the others still being 5. With 2 the difference is
    // 1 and the lane survives; lane 6 gets 0.5 and is killed through r0.
    for (unsigned l = 0; l < kLanes; ++l) batch->inputs[kPixelTextureSlot0].v[l % 4][l] = l == 6 ? 0.5f : 2.0f;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    EXPECT_EQ(batch->killed, 1u << 6);
}

TEST(VmPixel, ColourInputsTexturesAndDepthOutput) {
    auto program = build("ps_2_0\ndcl v1\ndcl t2.xy\nadd r0, v1, t2\nmov oC0, r0\nmov oDepth, t2.y\n", Stage::Pixel);
    ASSERT_TRUE(program);
    const ProgramInfo& info = program->info();
    EXPECT_TRUE(info.writesDepth);
    EXPECT_EQ(info.colorOutputs, 1u);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(info.inputs.size(), 2u);
    EXPECT_EQ(info.inputs[0].usage, UsageColor);
    EXPECT_EQ(info.inputs[0].usageIndex, 1);
    EXPECT_EQ(info.inputs[0].slot, 1);
    EXPECT_EQ(info.inputs[1].usage, UsageTexCoord);
    EXPECT_EQ(info.inputs[1].usageIndex, 2);
    // Texture registers follow the colours in the input slots: t2 sits two past
    // `kPixelTextureSlot0`, while v1 uses slot 1 directly.
    EXPECT_EQ(info.inputs[1].slot, kPixelTextureSlot0 + 2);
    // The declaration names .xy, which sets bits 0 and 1.
    EXPECT_EQ(info.inputs[1].mask, 0x3);
    auto batch = makeBatch();
    // Lane 2 adds 0.25 from v1.x and 0.5 from t2.x to a red of 0.75, and its depth is t2.y, also
    // 0.75.
    batch->inputs[1].v[0][2] = 0.25f;
    batch->inputs[kPixelTextureSlot0 + 2].v[0][2] = 0.5f;
    batch->inputs[kPixelTextureSlot0 + 2].v[1][2] = 0.75f;
    Machine machine;
    ConstantFile constants;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    EXPECT_EQ(batch->outputs[0].v[0][2], 0.75f);
    EXPECT_EQ(batch->depth[2], 0.75f);
}

}  // namespace
}  // namespace shader_test
