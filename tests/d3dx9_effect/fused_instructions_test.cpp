// Instructions the code generator fuses, judged by what the programs compute: a product that
// only one add reads becomes a mad with the same bits, a saturate of a value nothing else reads
// becomes the saturate modifier of the instruction computing it, and what must stay apart (a
// product read again, saturated, or added after a branch) stays apart. Expected values are
// worked out by hand.
#include "shader_runner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace glow::effect::testing {
namespace {

constexpr float kInf = INFINITY;
// 1 + 2^-12: its square is 1 + 2^-11 + 2^-24, half an ulp above 1 + 2^-11, which rounds to
// even, so the rounded product plus -(1 + 2^-11) is exactly 0 (an unrounded product: 2^-24).
constexpr float kOnePlus = 1.000244140625f;
constexpr float kMinusSquare = -1.00048828125f;

struct Lane {
    Float4 a, b;
    Float4 want;
};

struct Case {
    const char* name;
    const char* body;  // statements of main(a : TEXCOORD0, b : TEXCOORD1) with a uniform float4 c
    const char* holds;  // text the disassembly holds, or null
    const char* lacks;  // text it lacks, or null
    Float4 c;
    std::vector<Lane> lanes;
    std::vector<const char*> profiles = {"vs_1_1", "vs_2_0", "ps_2_0", "ps_3_0"};
};

// a * b = (3, -1, -1, 2.25) for these.
constexpr Float4 kA = {1.5f, -2, 0.25f, 3}, kB = {2, 0.5f, -4, 0.75f}, kC = {0.5f, 1, -1, 2};

const Case kCases[] = {
    {"product plus c", "return a * b + c;", "mad", nullptr, kC, {{kA, kB, {3.5f, 0, -2, 4.25f}}}},
    {"c plus product", "return c + a * b;", "mad", nullptr, kC, {{kA, kB, {3.5f, 0, -2, 4.25f}}}},
    {"product minus c", "return a * b - c;", "mad", nullptr, kC, {{kA, kB, {2.5f, -2, 0, 0.25f}}}},
    {"c minus product", "return c - a * b;", "mad", nullptr, kC, {{kA, kB, {-2.5f, 2, 0, -0.25f}}}},
    {"negated product plus c", "return -(a * b) + c;", "mad", nullptr, kC, {{kA, kB, {-2.5f, 2, 0, -0.25f}}}},
    // a.yzxw * b = (-4, 0.125, -6, 2.25), read back through .yzxw.
    {"product read through a swizzle", "return (a.yzxw * b).yzxw + c;", "mad", nullptr, kC, {{kA, kB, {0.625f, -5, -5, 4.25f}}}},
    // a.yw * b.yw + c.yw = (-1, 2.25) + (1, 2), into .yw.
    {"product under a write mask", "float4 r = c; r.yw = a.yw * b.yw + c.yw; return r;", "mad", nullptr, kC, {{kA, kB, {0.5f, 0, -1, 4.25f}}}},
    {"saturated sum", "return saturate(a * b + c);", "mad", nullptr, kC, {{kA, kB, {1, 0, 0, 1}}}},
    {"rounded product", "return (a * b + c) * 16777216;", "mad", nullptr, Float4{kMinusSquare, kMinusSquare, kMinusSquare, kMinusSquare},
     {{{kOnePlus, kOnePlus, kOnePlus, kOnePlus}, {kOnePlus, kOnePlus, kOnePlus, kOnePlus}, {0, 0, 0, 0}}}},
    // 1 / b = (inf, 2, 0.25, inf): zero times infinity is zero, two times infinity is not.
    {"zero times infinity", "return a * (1 / b) + c;", "mad", nullptr, kC, {{{0, 2, 0, 1}, {0, 0.5f, 4, 0}, {0.5f, 5, -1, kInf}}}},
    // saturate(a * b) = (1, 0, 0, 1): the clamp belongs to the product alone.
    {"saturated product", "return saturate(a * b) + c;", nullptr, "mad", kC, {{kA, kB, {1.5f, 1, -1, 3}}}},
    {"saturated product", "return saturate(a * b) + c;", "mul_sat", "mov_sat", kC, {{kA, kB, {1.5f, 1, -1, 3}}},
     {"vs_3_0", "ps_2_0", "ps_3_0"}},
    // saturate(p) = (1, 0, 0, 1), plus p.
    {"saturated value read twice", "float4 p = a * b; return saturate(p) + p;", "mov_sat", "mul_sat", kC,
     {{kA, kB, {4, -1, -1, 3.25f}}}},
    {"saturated sum in one lane", "return float4(saturate(a.x * b.x + c.x), a.yzw);", "mad", nullptr, kC, {{kA, kB, {1, -2, 0.25f, 3}}}},
    {"product read twice", "float4 p = a * b; return float4((p + c).xy, p.zw);", nullptr, "mad", kC, {{kA, kB, {3.5f, 0, -1, 2.25f}}}},
    {"product added to itself", "float4 p = a * b; return p + p;", nullptr, "mad", kC, {{kA, kB, {6, -2, -2, 4.5f}}}},
    // s = a + 1 and t = s * b before the branch, which replaces s with c where a.w > 2.
    {"product added after a branch", "float4 s = a + 1; float4 t = s * b; [branch] if (a.w > 2) s = c; return t + s;", nullptr, "mad", kC,
     {{kA, kB, {5.5f, 0.5f, -6, 5}}, {{0, 1, 2, 1}, {1, 2, 0.5f, -1}, {2, 6, 4.5f, 0}}},
     {"vs_3_0", "ps_3_0"}},
};

std::string program(const char* body, bool pixel)
{
    return std::string("float4 c;\nfloat4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : ") + (pixel ? "COLOR" : "POSITION") +
           " {\n" + body + "\n}\n";
}

TEST(FusedInstructions, GiveTheBitsOfTheInstructionsApart)
{
    for (const Case& c : kCases)
        for (const char* profile : c.profiles) {
            SCOPED_TRACE(std::string(c.name) + " on " + profile);
            std::vector<std::vector<Float4>> inputs;
            for (const Lane& lane : c.lanes) inputs.push_back({lane.a, lane.b});
            RunResult r = runShader(program(c.body, profile[0] == 'p'), "main", profile, inputs, {c.c});
            ASSERT_TRUE(r.compiled) << r.diagnostics;
            if (c.holds) {
                EXPECT_NE(r.disassembly.find(c.holds), std::string::npos) << r.disassembly;
            }
            if (c.lacks) {
                EXPECT_EQ(r.disassembly.find(c.lacks), std::string::npos) << r.disassembly;
            }
            for (size_t lane = 0; lane < c.lanes.size(); ++lane)
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_EQ(r.outputs[lane][k], c.lanes[lane].want[k]) << "lane " << lane << " component " << k << "\n"
                                                                         << r.disassembly;
        }
}

}  // namespace
}  // namespace glow::effect::testing
