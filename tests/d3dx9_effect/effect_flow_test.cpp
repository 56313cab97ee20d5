// Branches and loops decided per pixel: small effects compiled, created on the device and
// drawn over a full-screen quad on both device types, each pixel checked against values
// worked out by hand; and the attributes that choose between the compiled forms.
#include "d3dx9/effect/effect_compiler.h"
#include "effect_draw_support.h"
#include "effect_test_device.h"
#include "log/failure_recorder.h"
#include "listing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using glow::effect::testing::Device;
using glow::effect::testing::drawQuad;
using glow::effect::testing::DrawingInto;
using glow::effect::testing::Target;
using Pixel = std::array<float, 4>;

// The side of the square target in pixels, so a read-back holds 8 * 8 * 4 = 256 floats. The
// helpers below split it at column and row 4: whether a pixel samples uv.x at x / 8 or (x + 0.5) /
// 8, column 3 gets 0.375 or 0.4375 and column 4 gets 0.5 or 0.5625, which lie on either side of
// 0.45. A new size needs a new split and threshold.
constexpr UINT kSize = 8;

// Pixels in columns 4-7 have uv.x above 0.45, those in rows 4-7 uv.y above 0.45; the cases
// test only against that threshold, so where exactly uv sits in a pixel does not matter.
bool right(int x) { return x >= 4; }
bool lower(int y) { return y >= 4; }

// One row of the table: effectSource turns body and functions into a whole effect, whose listing
// is matched against present and absent and whose drawn pixels are compared with expected. The
// strings are read through without a null test, so a field with nothing to say holds "".
struct FlowCase {
    const char* name;
    const char* body;         // the pixel program's body: reads uv, returns a float4
    // A plain function pointer, so the lambdas in the table must not capture. It takes the column
    // and row, 0 to 7, not uv.
    Pixel (*expected)(int x, int y);
    const char* present;      // an instruction the listing must show ("" for none)
    // Matched as a prefix like present, so "if_" rules out every comparing branch at once, and
    // "rep" rules out counted loops.
    const char* absent;       // one it must not show
    const char* functions = "";  // defined before the pixel program
};

// Every result is exactly representable as a float, because the pixels are compared without a
// tolerance. Counts above 255 cannot fit one loop register, so 300, 600 and 1000 need loops inside
// loops, and a break must leave all of them; 257 is prime, so no two full nested counts multiply
// to it. For the break inside a branch inside a loop, right pixels add 1 for i = 0 to 3, then 100
// at i = 4, giving 104; left ones add nine 1s and 100, giving 109.
const FlowCase kCases[] = {
    {"[branch] takes either arm per pixel, the comparison in the branch",
     "float4 c; [branch] if (uv.x > 0.45) c = float4(1, 2, 3, 4); else c = float4(5, 6, 7, 8); return c;",
     [](int x, int) { return right(x) ? Pixel{1, 2, 3, 4} : Pixel{5, 6, 7, 8}; }, "if_gt", "cmp"},
    {"a branch on a value tested against zero",
     "float4 c = 1; bool inside = uv.x > 0.45 && uv.y > 0.45; [branch] if (inside) c = 2; return c;",
     [](int x, int y) { return right(x) && lower(y) ? Pixel{2, 2, 2, 2} : Pixel{1, 1, 1, 1}; }, "if_ne", ""},
    {"[flatten] selects instead",
     "float4 c; [flatten] if (uv.x > 0.45) c = float4(1, 2, 3, 4); else c = float4(5, 6, 7, 8); return c;",
     [](int x, int) { return right(x) ? Pixel{1, 2, 3, 4} : Pixel{5, 6, 7, 8}; }, "", "if_"},
    {"nested branches",
     "float r = 0; [branch] if (uv.x > 0.45) { [branch] if (uv.y > 0.45) r = 1; else r = 2; } else { r = 3; }"
     " return float4(r, 0, 0, 1);",
     [](int x, int y) { return Pixel{right(x) ? (lower(y) ? 1.0f : 2.0f) : 3.0f, 0, 0, 1}; }, "if_gt", ""},
    {"a return inside a branch",
     "[branch] if (uv.y > 0.45) return float4(9, 0, 0, 1); return float4(0, 9, 0, 1);",
     [](int, int y) { return lower(y) ? Pixel{9, 0, 0, 1} : Pixel{0, 9, 0, 1}; }, "if_gt", ""},
    {"a long arm branches without an attribute",
     // k = (1, 2, 3, 4): k * k + k = (2, 6, 12, 20); * 2 - k = (3, 10, 21, 36); reversed
     // (36, 21, 10, 3); * k = (36, 42, 30, 12); + 1 = (37, 43, 31, 13); max with 40 gives
     // (40, 43, 40, 40); halved (20, 21.5, 20, 20); less 20: (0, 1.5, 0, 0); w = 1.
     "float4 c = 0; if (uv.x > 0.45) { c = k * k; c = c + k; c = c * 2; c = c - k; c = c.wzyx; c = c * k;"
     " c = c + 1; c = max(c, 40); c = c * 0.5; c = c - 20; c.w = 1; } else c = k; return c;",
     [](int x, int) { return right(x) ? Pixel{0, 1.5f, 0, 1} : Pixel{1, 2, 3, 4}; }, "if_gt", ""},
    {"a break that depends on the pixel, the comparison in the break",
     "float s = 0; float limit = uv.x > 0.45 ? 3 : 7;"
     " [loop] for (int i = 0; i < 100; i++) { if (i >= limit) break; s += 1; } return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 3.0f : 7.0f, 0, 0, 1}; }, "break_ge", ""},
    {"a loop the pixel ends",
     "float s = 0; float n = uv.x > 0.45 ? 10 : 20; while (s < n) s += 1; return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 10.0f : 20.0f, 0, 0, 1}; }, "rep", ""},
    {"a loop counted by an int parameter (n = 5)",
     // (0 + 1 + 2 + 3 + 4) + 5 * 0.5
     "float s = 0; for (int i = 0; i < n; i++) s += i + 0.5; return float4(s, 0, 0, 1);",
     [](int, int) { return Pixel{12.5f, 0, 0, 1}; }, "rep", ""},
    {"a loop the pixel ends past 255 iterations",
     "float s = 0; float n = uv.x > 0.45 ? 300 : 1000; while (s < n) s += 1; return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 300.0f : 1000.0f, 0, 0, 1}; }, "rep", ""},
    {"[loop] of 1000 iterations runs them all",
     // 1000 / 1024, exact in a float
     "float s = 0; [loop] for (int i = 0; i < 1000; i++) s += 1.0 / 1024.0; return float4(s, 0, 0, 1);",
     [](int, int) { return Pixel{0.9765625f, 0, 0, 1}; }, "rep", ""},
    {"[loop] of a prime count past 255",
     "float s = 0; [loop] for (int i = 0; i < 257; i++) s += 1; return float4(s, 0, 0, 1);",
     [](int, int) { return Pixel{257, 0, 0, 1}; }, "rep", ""},
    {"a break leaves nested counting loops",
     "float s = 0; [loop] for (int i = 0; i < 600; i++) { if (uv.x > 0.45 && i >= 300) break; s += 1; }"
     " return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 300.0f : 600.0f, 0, 0, 1}; }, "break", ""},
    {"[loop] keeps a short counted loop and its counter",
     "float s = 0; [loop] for (int i = 0; i < 4; i++) s += i; return float4(s, 0, 0, 1);",
     [](int, int) { return Pixel{6, 0, 0, 1}; }, "rep", ""},
    {"a break inside a branch inside a loop",
     "float s = 0; [loop] for (int i = 0; i < 50; i++) {"
     " [branch] if (i >= (uv.x > 0.45 ? 4 : 9)) { s += 100; break; } s += 1; } return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 104.0f : 109.0f, 0, 0, 1}; }, "break", ""},
    {"a break inside a branch inside an unrolled loop",
     "float s = 0; [unroll] for (int i = 0; i < 6; i++) { [branch] if (uv.x > 0.45 && i == 2) break; s += 1; }"
     " return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 2.0f : 6.0f, 0, 0, 1}; }, "if_ne", "rep"},
    {"a continue inside a branch inside a loop",
     // 3 + 4 + ... + 9 and 6 + 7 + 8 + 9
     "float s = 0; [loop] for (int i = 0; i < 10; i++) { [branch] if (i < (uv.x > 0.45 ? 3 : 6)) continue; s += i; }"
     " return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 42.0f : 30.0f, 0, 0, 1}; }, "if_lt", ""},
    {"a branch inside a loop changes what the loop carries",
     "float s = 0; [loop] for (int i = 0; i < 8; i++) { [branch] if (uv.x > 0.45) s += 2; else s += 1; }"
     " return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 16.0f : 8.0f, 0, 0, 1}; }, "if_gt", ""},
    {"nested counting loops inside a branch",
     "float s = 0; [branch] if (uv.x > 0.45) { [loop] for (int i = 0; i < 300; i++) s += 1; } return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 300.0f : 0.0f, 0, 0, 1}; }, "rep", ""},
    {"a break in a loop counted by an int parameter (n = 5)",
     "float s = 0; for (int i = 0; i < n; i++) { if (uv.x > 0.45 && i == 2) break; s += 1; } return float4(s, 0, 0, 1);",
     [](int x, int) { return Pixel{right(x) ? 2.0f : 5.0f, 0, 0, 1}; }, "break", ""},
    {"a return inside a called function's branch",
     "return float4(pick(uv.x), pick(uv.y), 0, 1);",
     [](int x, int y) { return Pixel{right(x) ? 2.0f : 3.0f, lower(y) ? 2.0f : 3.0f, 0, 1}; }, "if_gt", "",
     "float pick(float t) { [branch] if (t > 0.45) return 2; return 3; }\n"},
    {"a discard inside a branch leaves the cleared pixel",
     "[branch] if (uv.x > 0.45) discard; return float4(1, 1, 1, 1);",
     [](int x, int) { return right(x) ? Pixel{0, 0, 0, 0} : Pixel{1, 1, 1, 1}; }, "texkill", ""},
    {"[unroll] copies the body",
     "float s = 0; [unroll] for (int i = 0; i < 4; i++) s += i * k.x; return float4(s, 0, 0, 1);",
     [](int, int) { return Pixel{6, 0, 0, 1}; }, "", "rep"},
};

// Builds the effect the pixel tests share, varying only the pixel program, its helper functions
// and its profile. The vertex program is straight-line code that passes uv through, so any branch
// or loop in the listing comes from the pixel program.
std::string effectSource(const std::string& body, const char* pixelProfile, const char* functions = "")
{
    // The default n = 2 differs from the 5 that drawEffect sets, so a loop that ignored the
    // parameter would show: the sum of i + 0.5 would be 2 instead of 12.5. Wrapping functions in
    // std::string makes the whole chain string concatenation, as two char pointers cannot be
    // added. ZEnable is off because drawEffect clears only the colour target, leaving depth out of
    // the result.
    return "float4 k = float4(1, 2, 3, 4);\nint n = 2;\n" + std::string(functions) +
           "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { " + body + " }\n"
           "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float2 ot : TEXCOORD0)"
           " { op = p; ot = t; }\n"
           "technique Main { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile " +
           pixelProfile + " PS(); ZEnable = false; } }\n";
}

// The effect drawn once over the whole target; empty when it does not compile or draw.
std::vector<float> drawEffect(IDirect3DDevice9* d, const std::string& source, std::string& errors, int n = 5)
{
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    HRESULT hr = D3DXCreateEffect(d, source.data(), static_cast<UINT>(source.size()), nullptr, nullptr, 0, nullptr,
                                  &effect, &messages);
    // Messages can come with a successful compile too, so they are taken and released before the
    // result is tested. The text belongs to the buffer and has to be copied before Release;
    // without messages, errors keeps what it held.
    if (messages) {
        errors = static_cast<const char*>(messages->GetBufferPointer());
        messages->Release();
    }
    // The empty result fails the callers' size assertion, which prints errors.
    if (FAILED(hr)) return {};
    // Set before Begin and BeginPass, so the pass is applied with this count and not the default
    // from the source.
    effect->SetInt("n", n);
    std::vector<float> pixels;
    {
        // The inner block ends the lives of target and drawing before the effect is released. The
        // drawing is built on the target, so it is declared second and destroyed first.
        Target target(d, kSize);
        DrawingInto drawing(d, target);
        UINT passes = 0;
        // Each step runs only if the one before succeeded; otherwise pixels stays empty.
        if (SUCCEEDED(d->BeginScene()) && SUCCEEDED(effect->Begin(&passes, 0)) && SUCCEEDED(effect->BeginPass(0))) {
            // Clearing to zero gives discarded pixels a known value: the discard case expects (0,
            // 0, 0, 0) where nothing was written.
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            drawQuad(d, -1, 1);
            effect->EndPass();
            effect->End();
            d->EndScene();
            // Read after the pass, effect and scene have been closed in the reverse of their
            // opening order, so the quad has been submitted in full.
            pixels = target.read(d);
        }
    }
    effect->Release();
    return pixels;
}

// Compiles without a device and returns either the listing or, on failure, the diagnostics. The
// refusal test searches that second form for its messages, and in the other tests a failed compile
// shows up in the printed text.
std::string listingOf(const std::string& source)
{
    glow::effect::CompileOptions options;
    glow::effect::EffectDescription effect;
    std::string diagnostics;
    if (!glow::effect::compileEffect(source, options, effect, diagnostics)) return diagnostics;
    return glow::fxcompile::effectListing(effect);
}

// Whether a listing has an instruction line starting with the mnemonic.
bool hasInstruction(const std::string& listing, const std::string& mnemonic)
{
    // The line break anchors the match to the start of a line, so "rep" does not match "endrep",
    // while the open end lets "break" match "break_ge" as well. Text on the very first line, or
    // after indentation, is not found.
    return listing.find("\n" + mnemonic) != std::string::npos;
}

// A device type paired with a pixel profile. The listing depends on the profile alone, the drawing
// on both.
struct Tier {
    D3DDEVTYPE type;
    const char* pixelProfile;
};

class EffectFlow : public ::testing::TestWithParam<Tier> {};

TEST_P(EffectFlow, DrawsWhatEachPixelWorksOut)
{
    // One device serves all the cases in turn, while each case creates and releases its own effect
    // and target.
    Device dev(GetParam().type);
    ASSERT_NE(dev.device, nullptr);
    for (const FlowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string source = effectSource(c.body, GetParam().pixelProfile, c.functions);
        const std::string listing = listingOf(source);
        // Skipped when empty, since an empty mnemonic would match any line break: the check for
        // present would prove nothing and the one for absent would fail.
        if (*c.present) {
            EXPECT_TRUE(hasInstruction(listing, c.present)) << listing;
        }
        if (*c.absent) {
            EXPECT_FALSE(hasInstruction(listing, c.absent)) << listing;
        }
        std::string errors;
        const std::vector<float> pixels = drawEffect(dev.device, source, errors);
        // An assertion rather than an expectation, because the loops below index the vector
        // without a bounds check. A failure here ends the test, so later cases do not run.
        ASSERT_EQ(pixels.size(), kSize * kSize * 4) << errors;
        for (int y = 0; y < static_cast<int>(kSize); ++y)
            for (int x = 0; x < static_cast<int>(kSize); ++x) {
                const Pixel want = c.expected(x, y);
                // Pixels lie row by row, four floats each: column 5 of row 2 starts at (2 * 8 + 5)
                // * 4 = 84.
                const float* got = &pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
                for (size_t k = 0; k < 4; ++k) EXPECT_EQ(got[k], want[k]) << "pixel " << x << "," << y << " component " << k;
            }
    }
}

// Twenty ifs on data, each inside the last, alternating between uv.x and uv.y: every level
// adds 1, so a pixel right of the middle and below it reaches 20, one only right of it 1
// (the second level fails), the rest 0. Choosing between a flattened and a branched form
// at every level must not double the compiler's work per level.
TEST_P(EffectFlow, DeeplyNestedIfsOnDataCompileAndDraw)
{
    std::string body = "float r = 0;";
    // Even levels test uv.x and odd ones uv.y. The ifs carry no attribute, so the compiler picks
    // the form at each level; trying both at every one of 20 nested levels would mean 2^20, over a
    // million, combinations.
    for (int level = 0; level < 20; ++level) body += level % 2 ? " if (uv.y > 0.45) { r += 1;" : " if (uv.x > 0.45) { r += 1;";
    // Closes the twenty open blocks; r is declared outside them, so the return sees it at whatever
    // level the pixel stopped.
    body += std::string(20, '}') + " return float4(r, 0, 0, 1);";
    Device dev(GetParam().type);
    ASSERT_NE(dev.device, nullptr);
    std::string errors;
    const std::vector<float> pixels = drawEffect(dev.device, effectSource(body, GetParam().pixelProfile), errors);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4) << errors;
    for (int y = 0; y < static_cast<int>(kSize); ++y)
        for (int x = 0; x < static_cast<int>(kSize); ++x) {
            const float want = !right(x) ? 0.0f : (lower(y) ? 20.0f : 1.0f);
            EXPECT_EQ(pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4], want) << "pixel " << x << "," << y;
        }
}

// A loop count register holds at most 255: a parameter counting past it runs 255 passes
// and the effect says so once, rather than running a shorter loop unseen.
TEST(EffectFlowLoopCount, ACountPastTheRegistersRangeIsSaid)
{
    const std::string source = effectSource("float s = 0; for (int i = 0; i < n; i++) s += 1; return float4(s, 0, 0, 1);", "ps_3_0");
    Device dev(D3DDEVTYPE_REF);
    ASSERT_NE(dev.device, nullptr);
    std::string errors;
    // Created before the draw so that it is listening when the count is applied.
    glow::FailureRecorder failures;
    const std::vector<float> pixels = drawEffect(dev.device, source, errors, 300);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4) << errors;
    // Looking at one pixel is enough, as the count comes from the parameter and not from uv.
    EXPECT_EQ(pixels[0], 255.0f);
    EXPECT_TRUE(failures.logged(glow::Area::D3dxEffect, glow::Reason::LimitExceeded,
                                "parameter 'n' counts a loop 300 times, more than the 255 a loop count holds"));

    // Forgets the report about 300, so the next check sees only what the second draw logs. With n
    // = -3 the condition i < n fails at once: no passes, a sum of 0 and nothing to report.
    failures.clear();
    const std::vector<float> none = drawEffect(dev.device, source, errors, -3);
    EXPECT_TRUE(failures.failures().empty());
    ASSERT_EQ(none.size(), kSize * kSize * 4) << errors;
    EXPECT_EQ(none[0], 0.0f);
}

// A vertex program branching per vertex and looping by the int parameter: the branch gives
// 0 at the quad's left edge and 1 at its right, which interpolates to uv.x; the loop adds
// 0.25 five times at every vertex.
TEST(EffectFlowVertex, VertexProgramsBranchAndLoopToo)
{
    // Written out in full because effectSource fixes the vertex program. Subtracting uv.x in the
    // pixel program leaves 0 everywhere if the branch gave the right corner values, and flow.y is
    // 5 * 0.25 = 1.25, where the default n = 2 would give 0.5.
    const std::string source =
        "int n = 2;\n"
        "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float2 ot : TEXCOORD0,"
        " out float2 flow : TEXCOORD1) {\n"
        "  op = p; ot = t; flow = 0;\n"
        "  [branch] if (p.x > 0) flow.x = 1; else flow.x = 0;\n"
        "  for (int i = 0; i < n; i++) flow.y += 0.25;\n"
        "}\n"
        "float4 PS(float2 uv : TEXCOORD0, float2 flow : TEXCOORD1) : COLOR0 { return float4(flow.x - uv.x, flow.y, 0, 1); }\n"
        "technique Main { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); ZEnable = false; } }\n";
    // The pixel program here has no branch, so an if_gt can only come from the vertex program.
    EXPECT_TRUE(hasInstruction(listingOf(source), "if_gt"));
    for (D3DDEVTYPE type : {D3DDEVTYPE_REF, D3DDEVTYPE_HAL}) {
        SCOPED_TRACE(type == D3DDEVTYPE_HAL ? "HAL" : "REF");
        Device dev(type);
        ASSERT_NE(dev.device, nullptr);
        std::string errors;
        const std::vector<float> pixels = drawEffect(dev.device, source, errors);
        ASSERT_EQ(pixels.size(), kSize * kSize * 4) << errors;
        for (size_t p = 0; p < kSize * kSize; ++p) {
            // A small tolerance, since both values went through interpolation before the
            // subtraction.
            EXPECT_NEAR(pixels[p * 4 + 0], 0.0f, 1e-6f) << "pixel " << p;
            EXPECT_NEAR(pixels[p * 4 + 1], 1.25f, 1e-6f) << "pixel " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, EffectFlow,
                         ::testing::Values(Tier{D3DDEVTYPE_REF, "ps_3_0"}, Tier{D3DDEVTYPE_HAL, "ps_3_0"},
                                           Tier{D3DDEVTYPE_HAL, "ps_2_a"}),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores. The prefix is what tells the two ps_3_0 tiers apart,
                             // as in Ref_ps_3_0 and Hal_ps_3_0.
                             return std::string(info.param.type == D3DDEVTYPE_HAL ? "Hal_" : "Ref_") + info.param.pixelProfile;
                         });

// Targets without per-pixel flow control, and counts no nesting can reach, refuse with a
// message that says why.
TEST(EffectFlowErrors, TargetsThatCannotExpressTheFlowSaySo)
{
    // Each row is a program that must fail to compile. The limits follow from the 255 a loop
    // register holds: 300 iterations take two loops, which under three outer ones makes 5, past
    // the depth of 4; and two nested loops reach at most 255 * 255 = 65025, short of 70000. The
    // while loop cannot be unrolled because its end depends on uv.x.
    struct Refusal {
        const char* profile;
        const char* body;
        const char* message;
    } const refusals[] = {
        {"ps_2_0", "float4 c = 0; [branch] if (uv.x > 0.5) c = 1; return c;",
         "error X3525: cannot map [branch] to shader target: ps_2_0 has no branches on run-time values"},
        {"ps_2_b", "float4 c = 0; [branch] if (uv.x > 0.5) c = 1; return c;",
         "error X3525: cannot map [branch] to shader target: ps_2_b has no branches on run-time values"},
        {"ps_2_0", "float s = 0; while (s < uv.x * 10) s += 1; return s;", "error X3511: unable to unroll while loop"},
        {"ps_3_0",
         "float s = 0; [loop] for (int i = 0; i < 3; i++) [loop] for (int j = 0; j < 3; j++) [loop] for (int k = 0; k < 3; k++)"
         " [loop] for (int m = 0; m < 300; m++) s += 1; return s;",
         "error X3525: cannot map loop to shader target: loops nested more than 4 deep (300 iterations need two loops)"},
        {"ps_3_0", "float s = 0; [loop] for (int i = 0; i < 70000; i++) s += 1; return s;",
         "error X3511: cannot map loop to shader target: 65026 or more iterations; two nested loops count at most 65025"},
    };
    for (const Refusal& r : refusals) {
        // The profile is part of the trace because the first two rows share the same body.
        SCOPED_TRACE(std::string(r.profile) + ": " + r.body);
        const std::string text = listingOf(effectSource(r.body, r.profile));
        // A substring search, so a source position or further messages around the text do not
        // matter. Had the program compiled, text would be a listing without the message and the
        // check would fail.
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
    }
}

}  // namespace
