// Compiled programs judged by what they compute on the shader VM: language features and
// intrinsics against plain references, on vertex and pixel targets.
#include "shader_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace glow::effect::testing {
namespace {

using Reference = std::function<Float4(const Float4& a, const Float4& b)>;

// One shader body paired with a C++ function that computes the same result from the same a and b.
// The two must be changed together, since the test compares them component by component.
struct Case {
    const char* name;
    const char* body;  // statements of main(float4 a, float4 b) ending in a return
    Reference reference;
    // The allowed error is absolute for expected values up to 1 in size and relative above that:
    // at 1e-4 an expected 0.5 may be off by 0.0001 and an expected 8 by 0.0008.
    float tolerance = 1e-4f;
};

// Each row is one lane, holding a and then b. a.x is positive in rows 0 and 2 and not in rows 1
// and 3, so bodies that branch on a.x > 0 have lanes on both sides in the same run. Changing a
// value can leave an arm of some case below without a lane to reach it.
const std::vector<std::vector<Float4>> kInputs = {
    {{0.5f, -0.25f, 2.0f, 1.0f}, {0.75f, 0.5f, -1.5f, 0.25f}},
    {{-1.5f, 0.125f, 0.0f, 3.0f}, {0.25f, -0.75f, 2.5f, 2.0f}},
    {{3.25f, 1.0f, -2.0f, 0.5f}, {-0.5f, 1.25f, 0.5f, -1.0f}},
    {{0.0f, 0.75f, 1.5f, -0.5f}, {1.5f, 0.0f, -0.25f, 4.0f}},
};

Float4 map(const Float4& a, const std::function<float(float)>& f) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
Float4 map2(const Float4& a, const Float4& b, const std::function<float(float, float)>& f)
{
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
// Leaves w out, so it also serves for the .xyz forms of length in the cases below, while dot4 adds
// the w product on top.
float dot3(const Float4& a, const Float4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float dot4(const Float4& a, const Float4& b) { return dot3(a, b) + a[3] * b[3]; }

// Wraps a case body into a complete shader. Only the output semantic depends on the target, COLOR
// for pixel and POSITION for vertex, so one body serves both kinds of profile. The body must bring
// its own return statement.
std::string program(const char* body, bool pixel)
{
    std::string out = pixel ? "COLOR" : "POSITION";
    return std::string("float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : ") + out + " {\n" + body + "\n}\n";
}

// Every body here is compiled for all the profiles of the suite, from vs_1_1 to ps_3_0, so a new
// case has to fit the weakest of them. Loops whose trip count is known only when running belong in
// the shader model 3 test further down.
const Case kCases[] = {
    // Operators, swizzles, write masks, constructors.
    {"arithmetic", "return a * b + a / 2 - b;",
     [](auto& a, auto& b) { return map2(a, b, [](float x, float y) { return x * y + x / 2 - y; }); }},
    {"swizzle and mask", "float4 r = b.wzyx; r.xz = a.yy; r.w = -a.x; return r;",
     [](auto& a, auto& b) { return Float4{a[1], b[2], a[1], -a[0]}; }},
    {"constructor", "return float4(a.xy, float2(b.z, 7));", [](auto& a, auto& b) { return Float4{a[0], a[1], b[2], 7}; }},
    // Literal operands whose results land in other lanes: each value must follow its lane.
    {"literal under a mask from .y", "float4 r = b; r.yz = a.xy + float2(-0.75, 0.25); return r;",
     [](auto& a, auto& b) { return Float4{b[0], a[0] - 0.75f, a[1] + 0.25f, b[3]}; }},
    {"literal under a permuted mask", "float4 r = b; r.wx = a.z * float2(3, 0.75); return r;",
     [](auto& a, auto& b) { return Float4{0.75f * a[2], b[1], b[2], 3 * a[2]}; }},
    {"literal under a reversed mask", "float3 r = a.xyz; r.zyx = a.xyz * float3(2, 3, 4); return float4(r, 1);",
     [](auto& a, auto&) { return Float4{4 * a[2], 3 * a[1], 2 * a[0], 1}; }},
    {"literal moved by a later move", "float4 r = b; float2 t = a.xy + float2(1, 2); r.wz = t; return r;",
     [](auto& a, auto& b) { return Float4{b[0], b[1], a[1] + 2, a[0] + 1}; }},
    {"literals of mad in the upper half", "return float4(a.xy, a.zw * float2(2, -3) + float2(0.5, 0.25));",
     [](auto& a, auto&) { return Float4{a[0], a[1], 2 * a[2] + 0.5f, -3 * a[3] + 0.25f}; }},
    {"literals of max, lerp and step in the upper half",
     "return float4(max(a.xy, float2(0.1, -0.2)), lerp(a.zw, float2(1, -1), 0.25)) + float4(0, 0, step(float2(0.3, -0.2), b.xy));",
     [](auto& a, auto& b) {
         // For row 0, max gives 0.5 and -0.2, lerp gives 2 - 0.25 = 1.75 and 1 - 0.5 = 0.5, and
         // both steps add 1, so the result is (0.5, -0.2, 2.75, 1.5).
         return Float4{std::fmax(a[0], 0.1f), std::fmax(a[1], -0.2f), a[2] + (1 - a[2]) * 0.25f + (b[0] >= 0.3f ? 1.0f : 0.0f),
                       a[3] + (-1 - a[3]) * 0.25f + (b[1] >= -0.2f ? 1.0f : 0.0f)};
     }, 1e-3f},
    {"literal with a repeated value under a mask from .y", "float4 r = b; r.yzw = a.xyz + float3(0.5, 0.25, 0.5); return r;",
     [](auto& a, auto& b) { return Float4{b[0], a[0] + 0.5f, a[1] + 0.25f, a[2] + 0.5f}; }},
    {"dot with a literal into .w", "float4 r = b; r.w = dot(a.xyz, float3(1, 2, 3)); r.y = dot(a.xy, float2(2, 3)) + 1; return r;",
     [](auto& a, auto& b) { return Float4{b[0], 2 * a[0] + 3 * a[1] + 1, b[2], a[0] + 2 * a[1] + 3 * a[2]}; }},
    {"comparisons", "return float4(a.x < b.x, a.y >= b.y, a.z == a.z, a.w != b.w);",
     [](auto& a, auto& b) { return Float4{float(a[0] < b[0]), float(a[1] >= b[1]), 1.0f, float(a[3] != b[3])}; }},
    {"logic and ternary", "bool p = a.x > 0 && b.y > 0; bool q = a.z > 0 || !(b.w > 1); return p ? a : (q ? b : -a);",
     [](auto& a, auto& b) {
         // The rows reach all three outcomes: rows 0 and 2 satisfy p and return a, row 3 fails p
         // but has a.z = 1.5 and returns b, and row 1 fails both and returns -a.
         bool p = a[0] > 0 && b[1] > 0, q = a[2] > 0 || !(b[3] > 1);
         return p ? a : (q ? b : map(a, [](float x) { return -x; }));
     }},
    {"if else", "float4 r; if (a.x > b.x) r = a; else if (a.y > b.y) r = b; else r = a + b; return r;",
     [](auto& a, auto& b) { return a[0] > b[0] ? a : a[1] > b[1] ? b : map2(a, b, [](float x, float y) { return x + y; }); }},
    {"for loop with break", "float s = 0; for (int i = 0; i < 5; i++) { if (s > a.w + 2) break; s += 1; } return s;",
     [](auto& a, auto&) {
         // Lanes leave at different times: the limits a.w + 2 are 3, 5, 2.5 and 1.5, which give 4,
         // 5, 3 and 2. Row 1 runs all five trips without breaking, so a lane that has left must
         // keep its sum while others go on.
         float s = 0;
         for (int i = 0; i < 5; i++) {
             if (s > a[3] + 2) break;
             s += 1;
         }
         // The shader returns a scalar from a float4 function, which copies it into all four
         // components.
         return Float4{s, s, s, s};
     }},
    {"while and continue", "float s = 0; int i = 0; while (i < 6) { i++; if (i == 3) continue; s += i * a.x; } return s;",
     [](auto& a, auto&) {
         float s = 0;
         // The shader raises i before testing it, so its body sees 1 to 6 and skips 3. The sum is
         // (1 + 2 + 4 + 5 + 6) * a.x = 18 * a.x, or 9 for row 0. The increment has to come before
         // the continue, or the loop would stay at 3 forever.
         for (int i = 1; i <= 6; i++)
             if (i != 3) s += i * a[0];
         return Float4{s, s, s, s};
     }},
    // Loops with a constant trip count inside a branch on data unroll.
    {"nested loops indexing an array inside a branch",
     "float A[4] = { 0.5, 0.5, 0.5, 0.5 }; if (a.x > 0) { for (int i = 0; i < 2; i++) for (int j = 0; j < 2; j++) A[i * 2 + j] = b[j] + i; }"
     " return float4(A[0], A[1], A[2], A[3]);",
     [](auto& a, auto& b) { return a[0] > 0 ? Float4{b[0], b[1], b[0] + 1, b[1] + 1} : Float4{0.5f, 0.5f, 0.5f, 0.5f}; }},
    {"loop with a break on data inside a branch",
     "float s = 0; if (a.y > 0) { for (int i = 0; i < 4; i++) { if (s > b.w) break; s += 1; } } return s;",
     [](auto& a, auto& b) {
         // Row 0 fails the branch and keeps 0, row 1 breaks once s is 3 (above b.w = 2), row 2
         // breaks at once because 0 > -1, and row 3 runs all four trips to 4. The break must stop
         // only the lanes that entered the branch and passed its test.
         float s = 0;
         if (a[1] > 0)
             for (int i = 0; i < 4; i++) {
                 if (s > b[3]) break;
                 s += 1;
             }
         return Float4{s, s, s, s};
     }},
    {"while counter declared inside a branch",
     "float A[2] = { 0.5, 0.5 }; if (a.x > 0) { int i = 0; while (i < 2) { A[i] = b[i] * 2; i++; } } return float4(A[0], A[1], 0, 1);",
     [](auto& a, auto& b) { return a[0] > 0 ? Float4{2 * b[0], 2 * b[1], 0, 1} : Float4{0.5f, 0.5f, 0, 1}; }},
    {"variables declared inside a branch, stored in nested branches",
     "float s = 0; if (a.x > 0) { float t = b.x; t = t * 2; if (b.y > 0) t = 3; s = t + 1; } return s;",
     [](auto& a, auto& b) {
         // The + 1 applies to both inner arms but not to the outer 0: row 0 gives 3 + 1 = 4, and
         // row 1, which skips the branch, stays at 0.
         float s = a[0] > 0 ? (b[1] > 0 ? 3 : 2 * b[0]) + 1 : 0;
         return Float4{s, s, s, s};
     }},
    // Too long to unroll cheaply, but its store by the counter needs the unrolled form.
    {"long loop storing to an array by its counter",
     "float A[4] = { 0, 0, 0, 0 }; for (int i = 0; i < 4; i++) { float s = a.x; for (int k = 0; k < 20; k++) s = s * 0.5 + b.x;"
     " A[i] = s + i; } return float4(A[0], A[1], A[2], A[3]);",
     [](auto& a, auto& b) {
         // The shader restarts s from a.x on each outer trip, so the inner loop gives the same
         // value every time and the four elements differ only by i. One pass of the inner loop is
         // enough here.
         float s = a[0];
         for (int k = 0; k < 20; k++) s = s * 0.5f + b[0];
         return Float4{s, s + 1, s + 2, s + 3};
     }},
    // Loops that store values nothing reads afterwards, beside values still live.
    {"dead store in a loop with a break",
     "float d = 0.5; float4 k = a; [loop] for (int i = 0; i < 4; i++) { if (k.x > i) break; d = abs(k.y) + i; } return k + b;",
     [](auto& a, auto& b) { return map2(a, b, [](float x, float y) { return x + y; }); }},
    {"loop value read only inside the loop",
     "float s = 0; float4 k = b; float t = 1; [loop] for (int i = 0; i < 3; i++) { t = t * 2; s += t; } return float4(s, k.yzw);",
     [](auto&, auto& b) { return Float4{14, b[1], b[2], b[3]}; }},
    {"int truncation", "int i = a.x * 2; int j = -a.x * 2; return float4(i, j, (int)b.z, 5 / 2);",
     [](auto& a, auto& b) { return Float4{std::trunc(a[0] * 2), std::trunc(-a[0] * 2), std::trunc(b[2]), 2}; }},
    {"local arrays and dynamic index", "float4 t[3] = { a, b, a * b }; int k = b.w > 1 ? 2 : 1; return t[k];",
     [](auto& a, auto& b) { return b[3] > 1 ? map2(a, b, [](float x, float y) { return x * y; }) : b; }},
    {"matrices", "float2x2 m = float2x2(a.xy, b.xy); float2 v = mul(a.zw, m); float2 w = mul(m, b.zw); return float4(v, w);",
     [](auto& a, auto& b) {
         return Float4{a[2] * a[0] + a[3] * b[0], a[2] * a[1] + a[3] * b[1], a[0] * b[2] + a[1] * b[3], b[0] * b[2] + b[1] * b[3]};
     }},
    // Intrinsics.
    {"abs sign", "return abs(a) + sign(b);", [](auto& a, auto& b) {
         // The sign of zero is 0, neither 1 nor -1; row 3 has b.y = 0 and checks it.
         return map2(a, b, [](float x, float y) { return std::fabs(x) + (y > 0 ? 1.0f : y < 0 ? -1.0f : 0.0f); });
     }},
    {"min max clamp saturate", "return clamp(a, -0.5, 1) + saturate(b) + min(a, b) - max(a, b);",
     [](auto& a, auto& b) {
         return map2(a, b, [](float x, float y) {
             // For the x component of row 0 (0.5 and 0.75) the terms are 0.5 + 0.75 + 0.5 - 0.75 =
             // 1.
             return std::fmin(std::fmax(x, -0.5f), 1.0f) + std::fmin(std::fmax(y, 0.0f), 1.0f) + std::fmin(x, y) - std::fmax(x, y);
         });
     }},
    {"frac floor ceil round", "return frac(a) + floor(b) * 10 + ceil(a) * 100 + round(b) * 1000;",
     [](auto& a, auto& b) {
         return map2(a, b, [](float x, float y) {
             // frac is x - floor(x), so a negative input still gives a fraction from 0 up: -0.25
             // gives 0.75. Halves round upward: 0.5 gives 1, 2.5 gives 3 and -1.5 gives -1, where
             // std::round would give -2 for the last.
             return (x - std::floor(x)) + std::floor(y) * 10 + std::ceil(x) * 100 + std::floor(y + 0.5f) * 1000;
         });
     }, 1e-3f},
    {"fmod", "return fmod(a * 3, 0.75);", [](auto& a, auto&) { return map(a, [](float x) { return std::fmod(x * 3, 0.75f); }); }},
    {"sqrt rsqrt", "float4 p = abs(a) + 0.25; return sqrt(p) + rsqrt(p);",
     [](auto& a, auto&) { return map(a, [](float x) { float p = std::fabs(x) + 0.25f; return std::sqrt(p) + 1 / std::sqrt(p); }); }, 1e-3f},
    {"exp log pow", "float4 p = abs(a) + 0.5; return float4(exp(b.x * 0.5) + log(p.x), exp2(b.y) + log2(p.y), pow(p.z, 1.5), log10(p.w));",
     [](auto& a, auto& b) {
         // Adding 0.5 to the absolute value keeps the arguments of the logarithms and of pow at
         // 0.5 or more, even for the zeros in a, so no infinity or NaN enters the comparison.
         auto p = [](float x) { return std::fabs(x) + 0.5f; };
         return Float4{std::exp(b[0] * 0.5f) + std::log(p(a[0])), std::exp2(b[1]) + std::log2(p(a[1])), std::pow(p(a[2]), 1.5f),
                       std::log10(p(a[3]))};
     }, 2e-3f},
    {"sin cos tan", "return float4(sin(a.x * 2), cos(b.y * 3), tan(a.z * 0.3), sin(b.w) * cos(a.w));",
     [](auto& a, auto& b) { return Float4{std::sin(a[0] * 2), std::cos(b[1] * 3), std::tan(a[2] * 0.3f), std::sin(b[3]) * std::cos(a[3])}; },
     2e-3f},
    {"asin acos atan atan2", "float4 c = clamp(a, -1, 1) * 0.9; return float4(asin(c.x), acos(c.y), atan(b.z * 3), atan2(b.x, a.z + 0.1));",
     [](auto& a, auto& b) {
         // Clamping before scaling keeps the argument within -0.9 and 0.9, inside the domain of
         // asin and acos: row 2 has a.x = 3.25, which becomes 0.9.
         auto c = [](float x) { return std::fmin(std::fmax(x, -1.0f), 1.0f) * 0.9f; };
         return Float4{std::asin(c(a[0])), std::acos(c(a[1])), std::atan(b[2] * 3), std::atan2(b[0], a[2] + 0.1f)};
     }, 2e-3f},
    {"dot cross length distance", "return float4(dot(a, b), cross(a.xyz, b.xyz).y, length(a.xyz), distance(a.xy, b.xy));",
     [](auto& a, auto& b) {
         // The y component of a cross product is a.z * b.x - a.x * b.z. The distance covers only x
         // and y, so two-argument hypot is enough for it.
         return Float4{dot4(a, b), a[2] * b[0] - a[0] * b[2], std::sqrt(dot3(a, a)),
                       std::hypot(a[0] - b[0], a[1] - b[1])};
     }, 1e-3f},
    {"normalize reflect", "float3 n = normalize(b.xyz + 0.1); return float4(reflect(a.xyz, n), n.x);",
     [](auto& a, auto& b) {
         float n[3] = {b[0] + 0.1f, b[1] + 0.1f, b[2] + 0.1f};
         float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
         for (float& x : n) x /= len;
         // n must already be divided by its length here: a - 2 * dot(a, n) * n is a reflection
         // only when n has length 1.
         float d = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
         return Float4{a[0] - 2 * d * n[0], a[1] - 2 * d * n[1], a[2] - 2 * d * n[2], n[0]};
     }, 1e-3f},
    {"lerp step smoothstep", "return lerp(a, b, 0.25) + step(a, b) + smoothstep(-1, 2, a);",
     [](auto& a, auto& b) {
         return map2(a, b, [](float x, float y) {
             // Maps the range -1 to 2 onto 0 to 1. For x = 0.5 and y = 0.75, t is 0.5 and the
             // curve gives 0.25 * 2 = 0.5; with lerp's 0.5625 and step's 1 the total is 2.0625.
             // step(a, b) is 1 when b is at least a, equality included.
             float t = std::fmin(std::fmax((x + 1) / 3, 0.0f), 1.0f);
             return x + (y - x) * 0.25f + (y >= x ? 1.0f : 0.0f) + t * t * (3 - 2 * t);
         });
     }, 1e-3f},
    {"all any", "return float4(all(a > -2), any(b > 3), all(b), any(a < -1));",
     [](auto& a, auto& b) {
         // Each of the four answers comes out both true and false over the rows. In row 2, a.z is
         // exactly -2, so the strict comparison fails; row 3 has b.w = 4, the only value above 3,
         // and b.y = 0, the only zero in b; a drops below -1 in rows 1 and 2 only.
         bool allA = a[0] > -2 && a[1] > -2 && a[2] > -2 && a[3] > -2;
         bool anyB = b[0] > 3 || b[1] > 3 || b[2] > 3 || b[3] > 3;
         bool allB = b[0] != 0 && b[1] != 0 && b[2] != 0 && b[3] != 0;
         bool anyA = a[0] < -1 || a[1] < -1 || a[2] < -1 || a[3] < -1;
         return Float4{float(allA), float(anyB), float(allB), float(anyA)};
     }},
    {"degrees radians determinant", "float2x2 m = float2x2(a.xy, b.xy); return float4(degrees(a.x), radians(b.y), determinant(m), 0);",
     [](auto& a, auto& b) { return Float4{a[0] * 57.2957795f, b[1] * 0.0174532925f, a[0] * b[1] - a[1] * b[0], 0}; }, 1e-3f},
    {"modf and sincos out parameters", "float w; float f = modf(a.x * 3, w); float s, c; sincos(b.y, s, c); return float4(f, w, s, c);",
     [](auto& a, auto& b) {
         // modf cuts toward zero, so the fraction keeps the sign of its input: row 1 has a.x * 3 =
         // -4.5, which splits into -4 and -0.5. With floor it would be -5 and 0.5.
         float w = std::trunc(a[0] * 3);
         return Float4{a[0] * 3 - w, w, std::sin(b[1]), std::cos(b[1])};
     }, 2e-3f},
};

// The parameter is the profile name. The fixture holds no state, so the profiles can run in any
// order or alone.
class CompilerExecution : public ::testing::TestWithParam<const char*> {};

TEST_P(CompilerExecution, MatchesReference)
{
    const char* profile = GetParam();
    bool pixel = profile[0] == 'p';
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // All rows go through a single run as separate lanes, so a case also shows that lanes
        // taking different paths do not disturb each other.
        RunResult r = runShader(program(c.body, pixel), "main", profile, kInputs);
        // A failed compile ends the test for this profile, leaving its later cases unrun, because
        // the outputs read below exist only for a shader that compiled.
        ASSERT_TRUE(r.compiled) << r.diagnostics;
        for (size_t lane = 0; lane < kInputs.size(); ++lane) {
            Float4 want = c.reference(kInputs[lane][0], kInputs[lane][1]);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(r.outputs[lane][static_cast<size_t>(k)], want[static_cast<size_t>(k)],
                            c.tolerance * std::fmax(1.0f, std::fabs(want[static_cast<size_t>(k)])))
                    << "lane " << lane << " component " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, CompilerExecution, ::testing::Values("vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_2_a", "ps_3_0"));

// The body stands inside five loops, four of one trip and the [loop] of two, which is one level
// more than rep allows.
TEST(CompilerExecution, LoopsNestedPastTheRepLimitUnrollTheOutermost)
{
    // Every loop around the [loop] holds too much code to unroll cheaply, but rep loops nest
    // only four deep: the outermost must unroll, or the device refuses the shader.
    std::string body;
    // Seventy statements in a loop of two trips make the 140 steps that the reference below
    // repeats.
    for (int n = 0; n < 70; ++n) body += "s = s * 0.5 + b.y; ";
    const std::string source =
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
        "  float s = a.x;\n"
        "  for (int i = 0; i < 1; i++) for (int j = 0; j < 1; j++) for (int k = 0; k < 1; k++) for (int l = 0; l < 1; l++)\n"
        "    [loop] for (int m = 0; m < 2; m++) { " + body + "}\n"
        "  return s;\n"
        "}\n";
    RunResult r = runShader(source, "main", "ps_3_0", kInputs);
    ASSERT_TRUE(r.compiled) << r.diagnostics;
    for (size_t lane = 0; lane < kInputs.size(); ++lane) {
        float s = kInputs[lane][0][0];
        // Each step halves what is left of the starting value, so after 140 steps a.x no longer
        // shows and s has settled at 2 * b.y. In row 0 that is 1.
        for (int k = 0; k < 140; ++k) s = s * 0.5f + kInputs[lane][1][1];
        EXPECT_NEAR(r.outputs[lane][0], s, 1e-5f) << "lane " << lane;
    }
}

TEST(CompilerExecution, ZeroTimesInfinityIsZero)
{
    // 1/0 is infinity in shader arithmetic; multiplying it by 0 must give 0, not NaN.
    const char* source =
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
        "  float inf = 1 / a.x;\n"
        "  return float4(inf * b.x, b.y * inf, dot(float2(inf, 1), b.xy), 1);\n"
        "}\n";
    // a.x = 0 makes the infinity. b then gives one product with 0, one with 2, and a dot product
    // that has both an infinite factor times 0 and a plain 1 * 2.
    RunResult r = runShader(source, "main", "ps_2_0", {{{0, 0, 0, 0}, {0, 2, 0, 0}}});
    ASSERT_TRUE(r.compiled) << r.diagnostics;
    EXPECT_EQ(r.outputs[0][0], 0.0f);
    EXPECT_TRUE(std::isinf(r.outputs[0][1]));
    // Plain IEEE arithmetic would make this NaN, since infinity * 0 spoils the sum; here the first
    // term is 0 and the second 2.
    EXPECT_EQ(r.outputs[0][2], 2.0f);
}

TEST(CompilerExecution, UnreadConstantsGiveUpTheirRegisters)
{
    // `unused` is named only in an arm a literal condition drops: it leaves the table, and m
    // and n, placed around k's register(c1), close up to c0 and c2.
    const char* source =
        "float4 unused; float4 m; float4 k : register(c1); float4 n;\n"
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
        "  float4 u = false ? unused : a;\n"
        "  return u * m + k + n;\n"
        "}\n";
    // The three constants go to c0, c1 and c2 by position: m = 2, k = 10 and n = 100. The first
    // component is then 1 * 2 + 10 + 100 = 112. If `unused` still held c0, m would move to a later
    // register and the products would change.
    RunResult r = runShader(source, "main", "ps_2_0", {{{1, 2, 3, 4}, {0, 0, 0, 0}}},
                            {{2, 2, 2, 2}, {10, 10, 10, 10}, {100, 100, 100, 100}});
    ASSERT_TRUE(r.compiled) << r.diagnostics;
    EXPECT_EQ(r.outputs[0], (Float4{112, 114, 116, 118})) << r.disassembly;
}

// A chain of operators runs left to right however long it is: 100000 - 1 - 1 ... with 99,999
// ones is 1 (grouped from the right it would be 99,999 or 100,000), a 100,000-term sum is
// 100,000, and "a - b - b ..." on values known only when running is a - 40b.
TEST(CompilerExecution, LongOperatorChainsRunLeftToRight)
{
    // The starting texts count as the first term: plus begins with one 1 and gains 99,999 more,
    // hence its loop from 1, while minus needs the full 99,999 subtractions to come down to 1.
    std::string minus = "100000", plus = "1", running = "a.x";
    for (int i = 0; i < 99999; ++i) minus += " - 1";
    for (int i = 1; i < 100000; ++i) plus += "+1";
    for (int i = 0; i < 40; ++i) running += " - b.x";
    std::string source = "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
                         "  return float4(" + minus + ", " + plus + ", " + running + ", 0);\n}\n";
    RunResult r = runShader(source, "main", "ps_3_0", {{{3, 0, 0, 0}, {0.25f, 0, 0, 0}}});
    // The source line is hundreds of thousands of characters long, so the message is cut to keep a
    // failure readable should the diagnostics quote it.
    ASSERT_TRUE(r.compiled) << r.diagnostics.substr(0, 2000);
    EXPECT_EQ(r.outputs[0][0], 1.0f);
    EXPECT_EQ(r.outputs[0][1], 100000.0f);
    // 3 - 40 * 0.25 = -7. All the partial results are exact in a float, as are 1 and 100,000, so
    // the three checks can ask for equality.
    EXPECT_EQ(r.outputs[0][2], -7.0f);
}

TEST(CompilerExecution, FunctionsStructsAndUniforms)
{
    // swap works on an inout struct, so its changes must be copied back to the caller: afterwards
    // p.first is b and p.second is a. main never reads tint, so the test supplies registers for m
    // alone.
    const char* source =
        "float4x4 m;\n"
        "float4 tint = {1, 2, 3, 4};\n"
        "struct Pair { float4 first; float4 second; };\n"
        "void swap(inout Pair p) { float4 t = p.first; p.first = p.second; p.second = t; }\n"
        "float4 scale(float4 v, uniform float k) { return v * k; }\n"
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : POSITION {\n"
        "  Pair p; p.first = a; p.second = b; swap(p);\n"
        "  return mul(p.first, m) + scale(p.second, 2);\n"
        "}\n";
    // m in c0..c3 as columns (column-major registers): m = [[1,0,0,0],[0,2,0,0],[0,0,3,0],[1,1,1,1]]
    std::vector<Float4> columns = {{1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 3, 1}, {0, 0, 0, 1}};
    RunResult r = runShader(source, "main", "vs_2_0", {{{1, 2, 3, 4}, {5, 6, 7, 8}}}, columns);
    ASSERT_TRUE(r.compiled) << r.diagnostics;
    // b * m = (5 + 8, 12 + 8, 21 + 8, 8), plus 2a.
    Float4 want = {13 + 2, 20 + 4, 29 + 6, 8 + 8};
    // All four components matter: if swap had no effect, x would still be 5 + 10 = 15, but y would
    // be 8 + 12 = 20 instead of 24.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.outputs[0][static_cast<size_t>(k)], want[static_cast<size_t>(k)]);
}

TEST(CompilerExecution, Sm3RunsDataDependentLoopsAsLoops)
{
    const char* source =
        "float count;\n"
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
        "  float s = 0; float4 acc = b;\n"
        "  for (int i = 0; i < count; i++) {\n"
        "    s += a.x;\n"
        "    if (s > a.y) break;\n"
        "    acc = acc * 0.5 + i;\n"
        "  }\n"
        "  float n = 0;\n"
        "  while (n * n < b.w) n += 1;\n"
        "  return float4(s, acc.x, n, acc.w);\n"
        "}\n";
    // Only acc.x and acc.w are followed, because the shader returns no others. The trip that
    // breaks has already added to s but does not touch acc. With a = (1, 2.5), b.x = 4, b.w = 9
    // and count 3, s goes 1, 2, 3 and breaks on the third trip, giving (3, 2, 3, 3.25).
    auto reference = [](const Float4& a, const Float4& b, float count) {
        float s = 0, accX = b[0], accW = b[3];
        for (int i = 0; i < count; i++) {
            s += a[0];
            if (s > a[1]) break;
            accX = accX * 0.5f + i;
            accW = accW * 0.5f + i;
        }
        float n = 0;
        while (n * n < b[3]) n += 1;
        return Float4{s, accX, n, accW};
    };
    // The lanes part ways in both loops. In the first, lane 0 can break on trip 3, lane 1 never
    // does, lane 2 breaks on trip 1 and lane 3 on trip 3. In the second, b.w of 9, 30, 0 and 2
    // gives n = 3, 6, 0 and 2, so lane 2 does not enter it at all.
    const std::vector<std::vector<Float4>> inputs = {
        {{1, 2.5f, 0, 0}, {4, 0, 0, 9}}, {{0.5f, 100, 0, 0}, {1, 0, 0, 30}}, {{2, 1, 0, 0}, {0, 0, 0, 0}}, {{0.25f, 0.6f, 0, 0}, {8, 0, 0, 2}}};
    for (const char* profile : {"ps_3_0", "vs_3_0"}) {
        // A count of 0 must skip the loop and leave s at 0 and acc equal to b; 6 lets lane 1 go on
        // after all the others have left.
        for (float count : {0.0f, 3.0f, 6.0f}) {
            SCOPED_TRACE(std::string(profile) + " count " + std::to_string(count));
            std::string text = source;
            // 7 is the length of ": COLOR", the only part of the text that ties it to a pixel
            // target.
            if (profile[0] == 'v') text.replace(text.find(": COLOR"), 7, ": POSITION");
            RunResult r = runShader(text, "main", profile, inputs, {{count, 0, 0, 0}});
            ASSERT_TRUE(r.compiled) << r.diagnostics;
            for (size_t lane = 0; lane < inputs.size(); ++lane) {
                Float4 want = reference(inputs[lane][0], inputs[lane][1], count);
                for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.outputs[lane][static_cast<size_t>(k)], want[static_cast<size_t>(k)]) << lane;
            }
        }
    }
    // [loop] asks for a real loop even when the count is known.
    const char* counted =
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : COLOR {\n"
        "  float4 s = 0; [loop] for (int i = 0; i < 100; i++) s += a * b; return s; }\n";
    CompileOptions options;
    CompiledShader shader;
    std::string text;
    ASSERT_TRUE(compileSingleShader(counted, options, "main", "ps_3_0", shader, text)) << text;
    EXPECT_LT(shader.arithmeticSlots, 40) << "a loop, not a hundred copies of its body";
    RunResult looped = runShader(counted, "main", "ps_3_0", {{{1, 2, 3, 4}, {0.5f, 0.5f, 1, 2}}});
    ASSERT_TRUE(looped.compiled) << looped.diagnostics;
    // 100 * a * b per component, for example 100 * 4 * 2 = 800. The slot count above shows that
    // the loop was kept, and this shows that it makes exactly 100 trips.
    EXPECT_EQ(looped.outputs[0], (Float4{50, 100, 300, 800}));

    // Shader model 2 has no such loops: the compiler says so.
    RunResult sm2 = runShader(source, "main", "ps_2_0", inputs, {});
    EXPECT_FALSE(sm2.compiled);
    // The test looks for this exact wording, code included, so changing the compiler's message
    // breaks it.
    EXPECT_NE(sm2.diagnostics.find("error X3511: unable to unroll for loop"), std::string::npos) << sm2.diagnostics;
}

TEST(CompilerExecution, VertexShadersIndexUniformArraysThroughTheAddressRegister)
{
    const char* source =
        "float4 table[3];\n"
        "float4x4 bones[2];\n"
        "float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : POSITION {\n"
        "  int i = a.x; int k = a.y;\n"
        "  return table[i] + mul(b, bones[k]);\n"
        "}\n";
    // table in c0-c2; bones[0] in c3-c6 and bones[1] in c7-c10, as columns: bones[0] = identity,
    // bones[1] = 2 * identity.
    std::vector<Float4> c = {{1, 2, 3, 4}, {10, 20, 30, 40}, {100, 200, 300, 400}};
    // Adds eight registers, the four of bones[0] and then the four of bones[1]. The order must
    // match the declarations, as each constant is found only by its position in this list.
    for (float scale : {1.0f, 2.0f})
        for (int col = 0; col < 4; ++col) {
            Float4 column{};
            column[static_cast<size_t>(col)] = scale;
            c.push_back(column);
        }
    for (const char* profile : {"vs_1_1", "vs_2_0", "vs_3_0"}) {
        SCOPED_TRACE(profile);
        // The two lanes carry different indices in one run, so the address has to be taken per
        // lane. Lane 0 reads table[2] and bones[1], whose columns start at c3 + 1 * 4 = c7: 100 +
        // 2 * 1 = 102. Lane 1 reads table[0] and bones[0]: 1 + 5 = 6.
        RunResult r = runShader(source, "main", profile, {{{2, 1, 0, 0}, {1, 1, 1, 1}}, {{0, 0, 0, 0}, {5, 6, 7, 8}}}, c);
        ASSERT_TRUE(r.compiled) << r.diagnostics;
        EXPECT_EQ(r.outputs[0], (Float4{102, 202, 302, 402}));
        EXPECT_EQ(r.outputs[1], (Float4{6, 8, 10, 12}));
    }
    CompileOptions options;
    CompiledShader shader;
    std::string text;
    // Compiled again without running, because the slot count is read from the compiled shader;
    // correct results alone would not show how the elements were fetched.
    ASSERT_TRUE(compileSingleShader(source, options, "main", "vs_2_0", shader, text));
    EXPECT_LT(shader.arithmeticSlots, 40) << "one read per register, not a select over every element";
}

}  // namespace
}  // namespace glow::effect::testing
