// Plain arithmetic runs on the VM's straight path; the same instruction under an all-true
// predicate runs through the full interpreter. Both must give the same bits, including
// when an instruction reads the register it writes and when only some lanes execute, with
// the straight path at eight lanes per SIMD value (where the processor has them) and at four.
// Inside a branch or a loop the straight path runs on the lanes that took it: the same
// bits as the full interpreter under a predicate that holds on those lanes.
#include "shader_test_support.h"

#include <cstring>

namespace shader_test {
namespace {

const float kNan = std::nanf("");

const float kValues[kLanes] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -3.5f, INFINITY,
                               -INFINITY, kNan, 1e-30f, 100.0f, 0.25f, -0.75f, 7.0f, 0.6f};

// Instructions writing r0, which starts as v2 reversed.
const char* const kLines[] = {
    "mov r0, v0", "mov_sat r0.xz, -v1", "add r0, v0, v1_abs", "sub r0.yw, v0, -v1_abs",
    "mul r0, v0, c5.yzwx", "mad r0, v0, v1, -c0", "mad_sat r0.xy, c5.x, v1.zw, v2",
    "min r0, v0, v1", "max r0, v0, c5", "slt r0, v0, v1", "sge r0, v0, c5", "abs r0, v0",
    "sgn r0, v0", "cmp r0, v0, v1, v2", "lrp r0, v0, v1, v2", "frc r0, v0",
    "dp3 r0, v0, v1", "dp4 r0.xw, v0, c5", "rcp r0, v0.y", "rsq r0, v0.z", "exp r0.x, v0.w",
    "log r0.yz, v0.x", "pow r0, v0.x, v1.y", "nrm r0.xyz, v0", "lit r0, v0", "lit_sat r0.yz, -v1.wzyx",
    "m4x4 r0, v0, c5", "m3x2 r0.xy, v0, c5",
    // Reading the destination across the components written.
    "mov r0, r0.yzwx", "add r0.xy, r0.yx, c5", "mad r0, r0.wzyx, v0, r0", "nrm r0.xyz, r0.zxy",
    "m4x4 r0, r0, c5", "m3x3 r0.xyz, r0.yzx, c5", "dp4 r0, r0, r0.yzwx", "lit r0, r0.wzyx",
};

// How the line runs: alone, under a predicate true in every lane or in the lanes where
// v2.y >= 0.5 fails (NaN among them), in the else arm of a branch on that test, or inside a
// loop that the lanes passing it leave.
enum class Form { Plain, AllPredicated, SomePredicated, Branched, Looped };

std::string wrapped(const std::string& line, Form form) {
    switch (form) {
    case Form::Plain: return line;
    case Form::AllPredicated: return "setp_ge p0, c0, c0\n(p0) " + line;
    case Form::SomePredicated: return "setp_ge p0, v2.y, c1.x\n(!p0) " + line;
    case Form::Branched: return "if_ge v2.y, c1.x\nelse\n" + line + "\nendif";
    case Form::Looped: return "rep i0\nbreak_ge v2.y, c1.x\n" + line + "\nendrep";
    }
    return line;
}

std::vector<float> run(const std::string& line, Form form, unsigned laneCount, LaneMask live) {
    const std::string listing =
        "vs_3_0\n"
        "def c0, 9, 8, 7, 6\n"
        "def c1, 0.5, 0, 0, 0\n"
        "defi i0, 1, 0, 1, 0\n"
        "dcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord2 v2\n"
        "dcl_texcoord0 o0\n"
        "mov r0, v2.wzyx\n" +
        wrapped(line, form) + "\nmov o0, r0\n";
    auto program = build(listing, Stage::Vertex);
    if (!program) return {};
    ConstantFile constants;
    for (unsigned r = 5; r < 9; ++r)
        for (unsigned c = 0; c < 4; ++c) constants.f[r][c] = kValues[(r * 3 + c * 5) % kLanes];
    auto batch = makeBatch();
    batch->laneCount = laneCount;
    batch->live = live;
    for (unsigned operand = 0; operand < 3; ++operand)
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) batch->inputs[operand].v[c][l] = kValues[(l + operand * 7 + c * 3) % kLanes];
    Machine machine;
    EXPECT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    const LaneVec& out = batch->outputs[0];
    return std::vector<float>(&out.v[0][0], &out.v[0][0] + 4 * kLanes);
}

// The bits of one line on the straight path against the full interpreter, in the live lanes
// (the others are never read: the straight path may leave library calls out there).
void expectSameBits(const char* line, unsigned laneCount, LaneMask live, Form straightForm = Form::Plain,
                    Form fullForm = Form::AllPredicated) {
    const std::vector<float> straight = run(line, straightForm, laneCount, live);
    const std::vector<float> full = run(line, fullForm, laneCount, live);
    ASSERT_EQ(straight.size(), 4 * kLanes);
    ASSERT_EQ(full.size(), 4 * kLanes);
    for (unsigned i = 0; i < straight.size(); ++i) {
        const unsigned lane = i % kLanes;
        if (lane >= laneCount || !(live >> lane & 1)) continue;   // lanes past the batch are not written
        uint32_t a, b;
        std::memcpy(&a, &straight[i], 4);
        std::memcpy(&b, &full[i], 4);
        EXPECT_EQ(a, b) << "component " << i / kLanes << " lane " << lane << ": " << straight[i] << " vs " << full[i];
    }
}

TEST(VmStraightPath, GivesTheFullInterpretersBits) {
    const LaneMask someLive = kEveryLane & 0x5A5A5A5A5A5A5A5Aull;
    for (bool wide : {true, false}) {
        preferWideLanes(wide);
        for (const char* line : kLines)
            for (unsigned laneCount : {kLanes, 12u})
                for (LaneMask live : {kEveryLane, someLive}) {
                    SCOPED_TRACE(std::string(line) + ", lanes " + std::to_string(laneCount) + (wide ? ", wide" : ", narrow") +
                                 (live == kEveryLane ? "" : ", some live"));
                    expectSameBits(line, laneCount, live);
                }
    }
    preferWideLanes(true);
}

TEST(VmStraightPath, InsideBranchesAndLoopsWritesOnlyTheLanesThatTookThem) {
    for (bool wide : {true, false}) {
        preferWideLanes(wide);
        for (const char* line : kLines)
            for (Form form : {Form::Branched, Form::Looped})
                for (unsigned laneCount : {kLanes, 12u}) {
                    SCOPED_TRACE(std::string(line) + (form == Form::Branched ? ", in a branch" : ", in a loop") +
                                 ", lanes " + std::to_string(laneCount) + (wide ? ", wide" : ", narrow"));
                    expectSameBits(line, laneCount, kEveryLane, form, Form::SomePredicated);
                }
    }
    preferWideLanes(true);
}

// add t, a, b; mul t, c, t; add r, r, t runs as one pass over the lanes; with an unrelated
// instruction in between it runs as three steps. Both must give the same bits, whichever
// side of each operation t is on and whatever registers alias, over NaN, infinities and -0.
TEST(VmStraightPath, AFusedWeightedSumGivesTheStepsBits) {
    const char* triples[] = {
        "add r1.xyz, v0, v1|mul r1.xyz, c5, r1|add r0.xyz, r0, r1",
        "add r1, v0, v1|mul r1, r1, v2|add r0, r1, r0",
        "add r1.xy, r0, v1|mul r1.xy, c0.x, r1|add r0.xy, r0, r1",   // a reads r, c is a def
        "add r1.xyz, r1, v1|mul r1.xyz, r2, r1|add r2.xyz, r2, r1",  // a reads t, c reads r
    };
    auto listing = [](const std::string& triple, bool separated) {
        std::string lines = triple;
        for (size_t at = lines.find('|'), n = 0; at != std::string::npos; at = lines.find('|'), ++n)
            lines.replace(at, 1, separated && n == 0 ? "\nmov r7, c0\n" : "\n");
        return "vs_3_0\ndef c0, 9, 8, 7, 6\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord2 v2\n"
               "dcl_texcoord0 o0\ndcl_texcoord1 o1\ndcl_texcoord2 o2\nmov r0, v2.wzyx\nmov r1, v1.yxwz\nmov r2, v0.zwxy\n" +
               lines + "\nmov o0, r2\nmov o1, r0\nmov o2, r1\n";
    };
    for (bool wide : {true, false}) {
        preferWideLanes(wide);
        for (const char* triple : triples) {
            SCOPED_TRACE(std::string(triple) + (wide ? ", wide" : ", narrow"));
            std::vector<uint32_t> bits[2];
            for (int separated = 0; separated < 2; ++separated) {
                auto program = build(listing(triple, separated == 1), Stage::Vertex);
                ASSERT_TRUE(program);
                ConstantFile constants;
                for (unsigned c = 0; c < 4; ++c) constants.f[5][c] = kValues[(c * 5 + 3) % kLanes];
                auto batch = makeBatch();
                for (unsigned operand = 0; operand < 3; ++operand)
                    for (unsigned c = 0; c < 4; ++c)
                        for (unsigned l = 0; l < kLanes; ++l)
                            batch->inputs[operand].v[c][l] = kValues[(l + operand * 7 + c * 3) % kLanes];
                Machine machine;
                ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
                for (unsigned o = 0; o < 3; ++o)
                    for (unsigned c = 0; c < 4; ++c)
                        for (unsigned l = 0; l < kLanes; ++l) {
                            uint32_t b;
                            std::memcpy(&b, &batch->outputs[o].v[c][l], 4);
                            bits[separated].push_back(b);
                        }
            }
            EXPECT_EQ(bits[0], bits[1]);
        }
    }
    preferWideLanes(true);
}

}  // namespace
}  // namespace shader_test
