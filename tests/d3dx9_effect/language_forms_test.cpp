// Forms engines' effects write, judged by what the compiled code computes: casts of a scalar
// to aggregates, matrix truncation by cast, and the like.
#include "shader_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace glow::effect::testing {
namespace {

// Each lane is one run of the program, holding input a and then input b. The values are short
// binary fractions, so doubling and adding them in float is exact and a test on them can ask for
// equality.
const std::vector<std::vector<Float4>> kInputs = {
    {{0.5f, -0.25f, 2.0f, 1.0f}, {0.75f, 0.5f, -1.5f, 0.25f}},
    {{-1.5f, 0.125f, 3.0f, 4.0f}, {0.25f, -0.75f, 2.5f, 2.0f}},
};

// Row i, column j of the matrix the constants hold: 10i + j + 1.
float element(int i, int j) { return static_cast<float>(10 * i + j + 1); }

// Column-major packing: constant j is column j.
std::vector<Float4> matrixConstants()
{
    std::vector<Float4> c(4);
    // The outer index is the constant and the inner one the component, so constant 1 holds column
    // 1, which is (2, 12, 22, 32). Swapping the two would hand the shader the transposed matrix.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) c[static_cast<size_t>(j)][static_cast<size_t>(i)] = element(i, j);
    return c;
}

// One expression form and the result it should give. The loops that use it wrap the body in a
// main() for the target at hand, so a body must return a float4 and must not declare main itself.
struct CastCase {
    const char* name;
    const char* body;  // main(float4 a, float4 b) with struct S and float4x4 m in scope
    // Gets only the lane's first input, so a body whose result depends on b could not be checked
    // through it.
    std::function<Float4(const Float4& a)> reference;
};

// Compiles each body for vertex and pixel targets of models 2 and 3, runs it over both lanes, and
// compares with the same sum worked out in C++.
TEST(LanguageForms, CastsOfScalarsAndMatrices)
{
    // The matrix is the only global, so the four constants from matrixConstants() are its four
    // columns. S mixes vector, int, matrix and array members to make a scalar cast fill each kind.
    const char* prelude = "float4x4 m;\n"
                          "struct S { float4 v; float2 w; int i; float2x2 q; float arr[2]; };\n"
                          "struct Out { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 n : TEXCOORD1; };\n";
    // The bodies read members of different kinds, so a cast that fills only the first ones shows.
    // With the literal 2.5, w.x + q[1][0] is 5 and the int member truncates to 2. In the
    // zero-filled case pos is overwritten with a afterwards, so its w gives a.w + 1 while the
    // other members stay 0.
    const CastCase cases[] = {
        {"struct zero-filled", "Out o = (Out)0; o.pos = a; return float4(o.uv, o.n.z, o.pos.w + 1);",
         [](const Float4& a) { return Float4{0, 0, 0, a[3] + 1}; }},
        {"struct from a literal", "S s = (S)2.5; return float4(s.v.y, s.w.x + s.q[1][0], s.i, s.arr[1]);",
         [](const Float4&) { return Float4{2.5f, 5.0f, 2.0f, 2.5f}; }},
        {"struct from a value", "S s = (S)a.z; return float4(s.v.w, s.w.y, s.q[0][1], s.arr[0]);",
         [](const Float4& a) { return Float4{a[2], a[2], a[2], a[2]}; }},
        {"vector from a scalar", "return (float4)0.5 + a;",
         [](const Float4& a) { return Float4{a[0] + 0.5f, a[1] + 0.5f, a[2] + 0.5f, a[3] + 0.5f}; }},
        {"upper-left 3x3", "return float4(mul(a.xyz, (float3x3)m), 1);",
         [](const Float4& a) {
             // A row vector times the matrix: component j sums a[i] * element(i, j) down column j.
             // For lane 0, a.xyz = (0.5, -0.25, 2) gives x = 0.5 - 2.75 + 42 = 39.75, where a
             // transposed matrix would give 6. The w of 1 is the literal the body appends.
             Float4 r{0, 0, 0, 1};
             for (int j = 0; j < 3; ++j)
                 for (int i = 0; i < 3; ++i) r[static_cast<size_t>(j)] += a[static_cast<size_t>(i)] * element(i, j);
             return r;
         }},
    };
    for (const char* profile : {"vs_2_0", "ps_2_0", "vs_3_0", "ps_3_0"})
        for (const CastCase& c : cases) {
            SCOPED_TRACE(std::string(profile) + ": " + c.name);
            // The profile name's first letter tells the stage, which decides the semantic main()
            // must return.
            bool pixel = profile[0] == 'p';
            std::string source = std::string(prelude) + "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : " +
                                 (pixel ? "COLOR" : "POSITION") + " {\n" + c.body + "\n}\n";
            RunResult r = runShader(source, "main", profile, kInputs, matrixConstants());
            // Ends the test at the first program that does not compile, before the outputs are
            // indexed.
            ASSERT_TRUE(r.compiled) << r.diagnostics;
            for (size_t lane = 0; lane < kInputs.size(); ++lane) {
                // The reference sees the same a as the shader did in this lane.
                Float4 want = c.reference(kInputs[lane][0]);
                for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.outputs[lane][k], want[k], 1e-4f) << "lane " << lane << " ." << "xyzw"[k];
            }
        }
}


// NaN and infinity tests lowered to comparisons on targets without them. Lane 1 holds the
// largest finite floats, which must stay finite.
TEST(LanguageForms, NanAndInfinityTests)
{
    // These values go in as shader inputs rather than literals, so the tests on them have to be
    // done by the compiled program.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const std::vector<std::vector<Float4>> inputs = {{{nan, inf, -inf, 1.5f}, {0, 0, 0, 0}},
                                                     {{0.0f, -0.0f, big, -big}, {0, 0, 0, 0}}};
    // The expected results are the booleans turned into floats, 1 or 0 for each component. The
    // last call mixes a scalar, a two-component and another scalar test: lane 0 gives 1 for each,
    // while lane 1 passes only isfinite(-big) in w.
    const struct {
        const char* call;
        Float4 lane0, lane1;
    } cases[] = {
        {"isnan(a)", {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"isinf(a)", {0, 1, 1, 0}, {0, 0, 0, 0}},
        {"isfinite(a)", {0, 0, 0, 1}, {1, 1, 1, 1}},
        {"float4(isnan(a.x), isinf(a.yz), isfinite(a.w))", {1, 1, 1, 1}, {0, 0, 0, 1}},
    };
    for (const char* profile : {"vs_2_0", "ps_2_0", "vs_3_0", "ps_3_0"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(profile) + ": " + c.call);
            std::string source = std::string("float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : ") +
                                 (profile[0] == 'p' ? "COLOR" : "POSITION") + " { return " + c.call + "; }\n";
            RunResult r = runShader(source, "main", profile, inputs);
            ASSERT_TRUE(r.compiled) << r.diagnostics;
            // Equality is right here because a test yields exactly 0 or 1; a value in between
            // would mean the lowered comparison leaked into the result.
            for (size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(r.outputs[0][k], c.lane0[k]) << "lane 0 ." << "xyzw"[k];
                EXPECT_EQ(r.outputs[1][k], c.lane1[k]) << "lane 1 ." << "xyzw"[k];
            }
        }
}

// Covers three forms at once: constant arrays of float and half2 with initializers, half
// arithmetic, and an entry point whose name exists only after the preprocessor has joined its two
// parts.
TEST(LanguageForms, HalfStaticConstArraysAndPastedNames)
{
    // PASTE(ma, in) becomes main, the name runShader is asked for. The return value is built from
    // a scalar, a two-component array element and a scalar, so offs[1] = (0, 1) lands in y and z.
    const char* source = "static const float w[3] = {0.25, 0.5, 0.25};\n"
                         "static const half2 offs[2] = {half2(1, 0), half2(0, 1)};\n"
                         "#define PASTE(x, y) x##y\n"
                         "half4 PASTE(ma, in)(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
                         "  half h = w[0] * a.x + w[1] * a.y + w[2] * a.z;\n"
                         "  return half4(h, offs[1], a.w);\n"
                         "}\n";
    // Only pixel targets, because the source fixes the COLOR semantic.
    for (const char* profile : {"ps_2_0", "ps_3_0"}) {
        SCOPED_TRACE(profile);
        RunResult r = runShader(source, "main", profile, kInputs);
        ASSERT_TRUE(r.compiled) << r.diagnostics;
        for (size_t lane = 0; lane < kInputs.size(); ++lane) {
            const Float4& a = kInputs[lane][0];
            // In lane 0 the weighted sum is 0.125 - 0.125 + 0.5 = 0.5, and in lane 1 it is -0.375
            // + 0.0625 + 0.75 = 0.4375.
            Float4 want{0.25f * a[0] + 0.5f * a[1] + 0.25f * a[2], 0, 1, a[3]};
            for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.outputs[lane][k], want[k], 1e-5f) << "lane " << lane;
        }
    }
}

// A pixel shader may take the vertex shader's output struct, POSITION and all, as long as it
// does not read the position.
TEST(LanguageForms, PixelShaderInputStructWithPosition)
{
    const char* prelude = "struct V2P { float4 pos : POSITION0; float4 uv : TEXCOORD0; float4 tint : TEXCOORD1; };\n";
    // Both spellings of the semantic, with and without the index 0, must be treated alike.
    for (const char* profile : {"ps_2_0", "ps_3_0"})
        for (const char* semantic : {"POSITION0", "POSITION"}) {
            SCOPED_TRACE(std::string(profile) + " " + semantic);
            std::string structure = std::string(prelude);
            // The 9 is the length of "POSITION0", which occurs once in the prelude. The prelude is
            // copied anew for each semantic, so the search finds it each time.
            structure.replace(structure.find("POSITION0"), 9, semantic);
            // The position is declared but not read, so this must compile. The lane's two inputs
            // feed uv and tint: x of lane 0 is 2 * 0.5 + 0.75 = 1.75, which float holds exactly.
            RunResult unread = runShader(structure + "float4 main(V2P i) : COLOR { return i.uv * 2 + i.tint; }\n", "main",
                                         profile, kInputs);
            ASSERT_TRUE(unread.compiled) << unread.diagnostics;
            for (size_t lane = 0; lane < kInputs.size(); ++lane)
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_EQ(unread.outputs[lane][k], 2 * kInputs[lane][0][k] + kInputs[lane][1][k]) << "lane " << lane;
            // The same struct with one read of pos must be refused, and the message must name
            // VPOS. No output is looked at, since there is no program to run.
            RunResult read = runShader(structure + "float4 main(V2P i) : COLOR { return i.uv + i.pos.y; }\n", "main",
                                       profile, kInputs);
            EXPECT_FALSE(read.compiled);
            EXPECT_NE(read.diagnostics.find("VPOS"), std::string::npos) << read.diagnostics;
        }
}

// Globals bound to registers read those registers, the per-kind form only in its kind of
// shader. Constant k holds (k, 10 + k, 20 + k, 30 + k).
TEST(LanguageForms, RegisterBindings)
{
    // Each global is read through a component that tells its register apart. The term onlyVertex *
    // 0 makes the program refer to a global bound for vertex shaders only, in both stages, without
    // changing the result.
    const char* source = "float4 a : register(c5);\n"
                         "float b : register(c3);\n"
                         "float4 both : register(vs, c1) : register(ps, c6);\n"
                         "float3x3 m3 : register(c8);\n"
                         "float4 arr[2] : register(c11);\n"
                         "float4 onlyVertex : register(vs_3_0, c14);\n"
                         "float4 main(float4 a0 : TEXCOORD0) : OUT {\n"
                         "  return float4(a.x, b + m3[1][0], both.y, arr[1].z) + onlyVertex * 0;\n"
                         "}\n";
    std::vector<Float4> constants;
    // Sixteen constants reach past c14, the highest register the source names. Tens in the value
    // give the component and the rest the register, as long as the register is below 10: 18 is
    // c8.y.
    for (int k = 0; k < 16; ++k) {
        float f = static_cast<float>(k);
        constants.push_back({f, 10 + f, 20 + f, 30 + f});
    }
    for (const char* profile : {"vs_2_0", "ps_2_0", "vs_3_0", "ps_3_0"}) {
        SCOPED_TRACE(profile);
        bool pixel = profile[0] == 'p';
        std::string text = source;
        // OUT stands for the return semantic and is replaced in a fresh copy of the source for
        // each profile.
        text.replace(text.find("OUT"), 3, pixel ? "COLOR" : "POSITION");
        RunResult r = runShader(text, "main", profile, kInputs, constants);
        ASSERT_TRUE(r.compiled) << r.diagnostics;
        // m3 is column-major: column 0 in c8, so m3[1][0] is c8.y.
        Float4 want{5, 3 + 18, pixel ? 16.0f : 11.0f, 32};
        // The program does not use its input, so lane 0 alone is enough. In the third component
        // c1.y = 11 or c6.y = 16 shows which half of the double binding was taken, and 32 is
        // c12.z, the second element of the array that starts at c11.
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r.outputs[0][k], want[k]) << "xyzw"[k];
    }
}

// User functions overloaded on parameter types: the call takes the overload its arguments
// reach with the least conversion, exact before promotion before truncation.
TEST(LanguageForms, OverloadsChosenByConversionRank)
{
    // Each pick returns a different number, so the result names the overload that was called. The
    // two toClip forms differ only in their first parameter, and in whether z and w pass through.
    const char* functions = "float2 toClip(float2 p, float2 size) { return p / size; }\n"
                            "float4 toClip(float4 p, float2 size) { return float4(p.xy / size, p.zw); }\n"
                            "float pick(float x) { return 1; }\n"
                            "float pick(int x) { return 2; }\n"
                            "float pick(float3 x) { return 3; }\n";
    // In the last case pick must see k before the increment, and k must end as a.x + 1. If the
    // argument were evaluated once per candidate overload, k would end higher.
    const CastCase cases[] = {
        {"float4 argument takes the float4 form", "return toClip(a, float2(2, 4));",
         [](const Float4& a) { return Float4{a[0] / 2, a[1] / 4, a[2], a[3]}; }},
        {"float2 argument takes the float2 form", "return float4(toClip(a.zw, float2(2, 2)), 0, 1);",
         [](const Float4& a) { return Float4{a[2] / 2, a[3] / 2, 0, 1}; }},
        {"exact scalar kinds", "return float4(pick(a.x), pick((int)a.y), pick(a.xyz), 0);",
         [](const Float4&) { return Float4{1, 2, 3, 0}; }},
        {"a float3 truncates to the float2 form", "return float4(toClip(a.xyz, float2(2, 2)), 0, 1);",
         [](const Float4& a) { return Float4{a[0] / 2, a[1] / 2, 0, 1}; }},
        {"the argument's side effect happens once", "float k = a.x; float r = pick(k++); return float4(r, k, 0, 0);",
         [](const Float4& a) { return Float4{1, a[0] + 1, 0, 0}; }},
    };
    for (const char* profile : {"vs_2_0", "ps_2_0", "ps_3_0"})
        for (const CastCase& c : cases) {
            SCOPED_TRACE(std::string(profile) + ": " + c.name);
            bool pixel = profile[0] == 'p';
            std::string source = std::string(functions) + "float4 main(float4 a : TEXCOORD0) : " +
                                 (pixel ? "COLOR" : "POSITION") + " {\n" + c.body + "\n}\n";
            // The lanes carry two inputs, but main() here declares only the first.
            RunResult r = runShader(source, "main", profile, kInputs);
            ASSERT_TRUE(r.compiled) << r.diagnostics;
            for (size_t lane = 0; lane < kInputs.size(); ++lane) {
                Float4 want = c.reference(kInputs[lane][0]);
                for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.outputs[lane][k], want[k], 1e-5f) << "lane " << lane;
            }
        }
    // Choosing the float2 form for a float3 argument drops a component, and the compiler has to
    // say so with X3206. Only the diagnostics are checked here; the value of such a call is
    // checked in the cases above.
    RunResult truncating = runShader(std::string(functions) +
                                         "float4 main(float4 a : TEXCOORD0) : COLOR { return toClip(a.xyz, 1).xyxy; }\n",
                                     "main", "ps_2_0", kInputs);
    EXPECT_NE(truncating.diagnostics.find("X3206"), std::string::npos) << truncating.diagnostics;
    // A float4 must lose components to fit either overload, so neither is the better match, and
    // the call must be an error rather than a silent choice.
    RunResult ambiguous = runShader("float f(float2 x) { return 1; }\nfloat f(float3 x) { return 2; }\n"
                                    "float4 main(float4 a : TEXCOORD0) : COLOR { return f(a); }\n",
                                    "main", "ps_2_0", kInputs);
    EXPECT_FALSE(ambiguous.compiled);
    EXPECT_NE(ambiguous.diagnostics.find("ambiguous"), std::string::npos) << ambiguous.diagnostics;
}

}  // namespace
}  // namespace glow::effect::testing
