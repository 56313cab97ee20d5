// Each arithmetic opcode over a table of inputs (zeros, infinities, NaN, negatives...)
// against a plain scalar reference.
#include "shader_test_support.h"

#include <cfloat>
#include <functional>

namespace shader_test {
namespace {

// Checks shader arithmetic by assembling small vertex programs, running them on batches and
// comparing the outputs with scalar code or worked values. The table test gives each opcode line
// and its reference function the same operands: runCase loads v0 to v2 from value(), and the
// comparison loop rebuilds them from value() again. r0 is preset before the tested line, so
// components outside a write mask also have a known expected value. The other tests cover matrix
// macros, the zero rule, special inputs and results that depend on the shader model. Each run gets
// a new batch.
constexpr float kInf = INFINITY;
const float kNan = std::nanf("");

// Lane values; the b and c operands use rotations of the same list.
const float kValues[kLanes] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -3.5f, kInf,
                               -kInf, kNan, 1e-30f, 100.0f, 0.25f, -0.75f, 7.0f, 0.6f};

// The rotation makes operands and components of one lane pair up different values: operand 1,
// component 2, lane 0 reads index 0 + 5 + 6 = 11, which is 100. Inputs and expectations both come
// from here, so they stay in step if the rotation changes.
float value(unsigned operand, unsigned component, unsigned lane) {
    return kValues[(lane + operand * 5 + component * 3) % kLanes];
}

using Vec = std::array<float, 4>;
using Reference = std::function<Vec(const Vec& a, const Vec& b, const Vec& c, const Vec& previous)>;

// A zero of either sign on either side wins over infinity and NaN and gives +0. Without a zero
// operand this is plain IEEE multiplication, so NaN times 2 is still NaN.
float mul0(float a, float b) { return (a == 0 || b == 0) ? 0.0f : a * b; }

// The reference receives v0, v1 and v2 of one lane unmodified, so any swizzle, negation or other
// source modifier in the line has to be repeated in the reference.
struct OpCase {
    const char* line;   // the instruction under test, writing r0
    Reference reference;
    float tolerance;    // relative; 0 = exact
};

Vec each(const Vec& a, float (*f)(float)) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
Vec splat(float x) { return {x, x, x, x}; }

// Rows with tolerance 0 must round exactly as the interpreter does, so regrouping a sum or product
// in a reference can make its row fail.
const OpCase kCases[] = {
    {"mov r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) { return a; }, 0},
    {"add r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         return Vec{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }, 0},
    {"sub r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         return Vec{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }, 0},
    {"mul r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         return Vec{mul0(a[0], b[0]), mul0(a[1], b[1]), mul0(a[2], b[2]), mul0(a[3], b[3])}; }, 0},
    {"mad r0, v0, v1, v2", [](const Vec& a, const Vec& b, const Vec& c, const Vec&) {
         // The zero rule covers the product alone: 0 * infinity + 2 is 2, but an infinite or NaN c
         // still reaches the result.
         return Vec{mul0(a[0], b[0]) + c[0], mul0(a[1], b[1]) + c[1], mul0(a[2], b[2]) + c[2], mul0(a[3], b[3]) + c[3]}; }, 0},
    {"dp3 r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         return splat(mul0(a[0], b[0]) + mul0(a[1], b[1]) + mul0(a[2], b[2])); }, 0},
    {"dp4 r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         return splat(mul0(a[0], b[0]) + mul0(a[1], b[1]) + mul0(a[2], b[2]) + mul0(a[3], b[3])); }, 0},
    {"rcp r0, v0.y", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         const float x = a[1];
         // Testing for zero first makes -0 give +infinity too, where plain 1 / -0 would give
         // -infinity.
         return splat(x == 0 ? kInf : 1.0f / x); }, 0},
    {"rsq r0, v0.z", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // Dropping the sign first makes -3.5 give 1 / sqrt(3.5) instead of NaN.
         const float x = std::fabs(a[2]);
         return splat(x == 0 ? kInf : 1.0f / std::sqrt(x)); }, 1e-6f},
    {"log r0, v0.x", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         const float x = std::fabs(a[0]);
         return splat(x == 0 ? -kInf : std::log2(x)); }, 1e-6f},
    {"exp r0, v0.w", [](const Vec& a, const Vec&, const Vec&, const Vec&) { return splat(std::exp2(a[3])); }, 1e-6f},
    {"pow r0, v0.x, v1.y", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         // |a| to the power b, with 0^0 = 1 and x^0 = 1.
         const float x = std::fabs(a[0]), y = b[1];
         if (y == 0) return splat(1.0f);
         return splat(std::pow(x, y)); }, 1e-5f},
    {"min r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         // Comparisons with NaN are false and fall through to b, so min(NaN, 1) is 1 but min(1,
         // NaN) is NaN. Operand order therefore matters.
         Vec r; for (int i = 0; i < 4; ++i) r[i] = a[i] < b[i] ? a[i] : b[i]; return r; }, 0},
    {"max r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         Vec r; for (int i = 0; i < 4; ++i) r[i] = a[i] >= b[i] ? a[i] : b[i]; return r; }, 0},
    {"slt r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         Vec r; for (int i = 0; i < 4; ++i) r[i] = a[i] < b[i] ? 1.0f : 0.0f; return r; }, 0},
    {"sge r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         // NaN gives 0 here and in slt, so sge is not simply 1 - slt.
         Vec r; for (int i = 0; i < 4; ++i) r[i] = a[i] >= b[i] ? 1.0f : 0.0f; return r; }, 0},
    {"frc r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // floor rounds down, so -3.5 gives -3.5 + 4 = 0.5. An infinity minus itself gives NaN.
         return each(a, [](float x) { return x - std::floor(x); }); }, 0},
    {"abs r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) { return each(a, [](float x) { return std::fabs(x); }); }, 0},
    {"sgn r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         return each(a, [](float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }); }, 0},
    {"lrp r0, v0, v1, v2", [](const Vec& a, const Vec& b, const Vec& c, const Vec&) {
         // With a = 0 the product is 0 even if b is infinite, so a finite c comes back unchanged.
         // Expanding this to a * b + (1 - a) * c would round differently.
         Vec r; for (int i = 0; i < 4; ++i) r[i] = mul0(a[i], b[i] - c[i]) + c[i]; return r; }, 0},
    {"cmp r0, v0, v1, v2", [](const Vec& a, const Vec& b, const Vec& c, const Vec&) {
         // -0 passes the test and selects b; NaN fails it and selects c.
         Vec r; for (int i = 0; i < 4; ++i) r[i] = a[i] >= 0 ? b[i] : c[i]; return r; }, 0},
    {"cnd r0, v0, v1, v2", [](const Vec& a, const Vec& b, const Vec& c, const Vec&) {
         // The comparison is strict: exactly 0.5 selects c, as does NaN.
         Vec r; for (int i = 0; i < 4; ++i) r[i] = a[i] > 0.5f ? b[i] : c[i]; return r; }, 0},
    {"dp2add r0, v0, v1, v2.z", [](const Vec& a, const Vec& b, const Vec& c, const Vec&) {
         return splat(mul0(a[0], b[0]) + mul0(a[1], b[1]) + c[2]); }, 0},
    {"lit r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // The clamp turns an infinite w into a finite exponent, while a NaN passes through it.
         const float power = std::clamp(a[3], -127.9961f, 127.9961f);
         const float specular = (a[0] > 0 && a[1] > 0) ? std::pow(a[1], power) : 0.0f;
         return Vec{1.0f, a[0] > 0 ? a[0] : 0.0f, specular, 1.0f}; }, 1e-5f},
    {"dst r0, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         return Vec{1.0f, mul0(a[1], b[1]), a[2], b[3]}; }, 0},
    {"crs r0.xyz, v0, v1", [](const Vec& a, const Vec& b, const Vec&, const Vec& p) {
         // These are ordinary products without mul0, so zero times infinity is expected to be NaN
         // here. The mask leaves w at its preset.
         return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], p[3]}; }, 0},
    {"nrm r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         const float d = mul0(a[0], a[0]) + mul0(a[1], a[1]) + mul0(a[2], a[2]);
         // A zero-length xyz gives an infinite factor, which mul0 turns back into 0 for x, y and
         // z, while a nonzero w becomes infinite. For xyz = (3, 4, 0), d is 25 and all four
         // components, w included, are scaled by 0.2.
         const float f = d == 0 ? kInf : 1.0f / std::sqrt(std::fabs(d));
         return Vec{mul0(a[0], f), mul0(a[1], f), mul0(a[2], f), mul0(a[3], f)}; }, 1e-6f},
    {"sincos r0.xy, v0.z", [](const Vec& a, const Vec&, const Vec&, const Vec& p) {
         return Vec{std::cos(a[2]), std::sin(a[2]), p[2], p[3]}; }, 1e-6f},
    {"mov_sat r0, v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // NaN fails x > 0 and so saturates to 0.
         return each(a, [](float x) { return x > 0 ? (x < 1 ? x : 1.0f) : 0.0f; }); }, 0},
    {"mov r0.yw, v0", [](const Vec& a, const Vec&, const Vec&, const Vec& p) { return Vec{p[0], a[1], p[2], a[3]}; }, 0},
    {"add r0, -v0, v1_abs", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         Vec r; for (int i = 0; i < 4; ++i) r[i] = -a[i] + std::fabs(b[i]); return r; }, 0},
    {"add r0, -v0_abs, v1.wzyx", [](const Vec& a, const Vec& b, const Vec&, const Vec&) {
         // The absolute value is taken before the negation, giving -|a|. The swizzle reverses b,
         // so x adds b.w.
         Vec r; for (int i = 0; i < 4; ++i) r[i] = -std::fabs(a[i]) + b[3 - i]; return r; }, 0},
    {"mov r0, v0_bx2", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         return each(a, [](float x) { return 2 * x - 1; }); }, 0},
    {"mov r0, -v0_bias", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // The negation applies to the biased value: 0.25 gives -(0.25 - 0.5) = 0.25.
         return each(a, [](float x) { return -(x - 0.5f); }); }, 0},
    {"mov r0, 1-v0", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         return each(a, [](float x) { return 1 - x; }); }, 0},
    {"mov r0, v0_dw", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // w is divided by itself as well, which gives 1 for ordinary values but NaN when w is
         // zero, infinite or NaN.
         return Vec{a[0] / a[3], a[1] / a[3], a[2] / a[3], a[3] / a[3]}; }, 0},
    {"mov r0, v0_x2.yx", [](const Vec& a, const Vec&, const Vec&, const Vec&) {
         // A short swizzle repeats its last letter, so .yx reads as .yxxx.
         return Vec{2 * a[1], 2 * a[0], 2 * a[0], 2 * a[0]}; }, 0},
};

// Must equal the def of c0 in runCase, which is what r0 holds before the tested line.
const float kPrevious[4] = {9.0f, 8.0f, 7.0f, 6.0f};

// Runs "line" in a vs_3_0 program with v0-v2 from the value table and r0 preset.
void runCase(const OpCase& c, const ConstantFile& constants, Batch& batch) {
    // The preset occupies c0, so a tested line that reads device constants has to use c1 or above.
    // The last mov makes r0 visible as output slot 0.
    const std::string listing =
        "vs_3_0\n"
        "def c0, 9, 8, 7, 6\n"
        "dcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord2 v2\n"
        "dcl_texcoord0 o0\n"
        "mov r0, c0\n" +
        std::string(c.line) + "\nmov o0, r0\n";
    auto program = build(listing, Stage::Vertex);
    // A failed ASSERT leaves runCase but not the calling test, which then goes on to compare
    // outputs that are still zero.
    ASSERT_TRUE(program);
    for (unsigned operand = 0; operand < 3; ++operand)
        for (unsigned comp = 0; comp < 4; ++comp)
            for (unsigned l = 0; l < kLanes; ++l) batch.inputs[operand].v[comp][l] = value(operand, comp, l);
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, batch), S_OK);
}

TEST(VmArithmetic, EachOpcodeMatchesTheReferenceOverSpecialValues) {
    ConstantFile constants;
    for (const OpCase& c : kCases) {
        SCOPED_TRACE(c.line);
        auto batch = makeBatch();
        runCase(c, constants, *batch);
        for (unsigned l = 0; l < kLanes; ++l) {
            Vec a, b, v2;
            for (unsigned comp = 0; comp < 4; ++comp) {
                a[comp] = value(0, comp, l);
                b[comp] = value(1, comp, l);
                v2[comp] = value(2, comp, l);
            }
            const Vec want = c.reference(a, b, v2, {kPrevious[0], kPrevious[1], kPrevious[2], kPrevious[3]});
            for (unsigned comp = 0; comp < 4; ++comp) {
                const float got = batch->outputs[0].v[comp][l];
                // sameFloat matches NaN with NaN and treats +0 and -0 as equal, so the sign of a
                // zero is not checked.
                EXPECT_TRUE(c.tolerance == 0 ? sameFloat(got, want[comp]) : closeFloat(got, want[comp], c.tolerance))
                    << "lane " << l << " component " << comp << ": got " << got << ", want " << want[comp]
                    << " (a=" << a[comp] << " b=" << b[comp] << ")";
            }
        }
    }
}

// Result component col is the dot product of the first "rows" components of v0 with register c(1 +
// col). m4x3, for example, takes three four-component dots, with c1, c2 and c3.
TEST(VmArithmetic, MatrixMacrosDotWithConsecutiveRegistersAndZeroRule) {
    struct Macro { const char* op; unsigned rows, columns; };
    const Macro kMacros[] = {{"m4x4", 4, 4}, {"m4x3", 4, 3}, {"m3x4", 3, 4}, {"m3x3", 3, 3}, {"m3x2", 3, 2}};
    ConstantFile constants;
    // c1 to c4 count up from -5 to 10, except that c3.y is infinite. c2.y is 4 + 1 - 5 = 0, so a
    // zero constant meets infinite and NaN inputs, and the infinite constant meets zero inputs.
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) constants.f[1 + r][c] = (r == 2 && c == 1) ? kInf : float(r * 4 + c) - 5.0f;
    for (const Macro& m : kMacros) {
        SCOPED_TRACE(m.op);
        const std::string line = std::string(m.op) + " r0" + (m.columns == 4 ? "" : m.columns == 3 ? ".xyz" : ".xy") + ", v0, c1";
        auto batch = makeBatch();
        // runCase reads only the line, so the reference may be null. The case holds a bare pointer
        // into the string, which has to outlive the call.
        runCase({line.c_str(), nullptr, 0}, constants, *batch);
        for (unsigned l = 0; l < kLanes; ++l)
            for (unsigned col = 0; col < 4; ++col) {
                // Components outside the mask keep the preset, such as w = 6 after m3x3.
                float want = kPrevious[col];
                if (col < m.columns) {
                    want = 0;
                    for (unsigned k = 0; k < m.rows; ++k) want += mul0(value(0, k, l), constants.f[1 + col][k]);
                }
                EXPECT_TRUE(sameFloat(batch->outputs[0].v[col][l], want)) << "lane " << l << " column " << col;
            }
    }
}

TEST(VmArithmetic, MatrixRowsFollowADefinedFirstRow) {
    // Rows after a def'd first row are the next registers: def'd ones from the program,
    // the others from the device.
    ConstantFile constants;
    // c13 is the one matrix row without a def. If it were not read from the device, w would come
    // out as 0 instead of 4 * (l + 1).
    constants.f[13][3] = 4.0f;
    auto program = build("vs_3_0\n"
                         "def c10, 1, 0, 0, 0\ndef c11, 0, 2, 0, 0\ndef c12, 0, 0, 3, 0\n"
                         "dcl_texcoord0 v0\ndcl_texcoord0 o0\n"
                         "m4x4 o0, v0, c10\n",
                         Stage::Vertex);
    ASSERT_TRUE(program);
    auto batch = makeBatch();
    // All four components are l + 1, so each diagonal row scales that by its own entry: lane 2
    // gives 3, 6, 9, 12.
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) batch->inputs[0].v[c][l] = float(l + 1);
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    for (unsigned l = 0; l < kLanes; ++l)
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(batch->outputs[0].v[c][l], float(l + 1) * float(c + 1)) << l;
}

TEST(VmArithmetic, ZeroTimesInfinityOrNanIsZero) {
    // The cases the zero rule exists for, spelled out.
    ConstantFile constants;
    // The zero operand stands on the right in mul, mad and dp4 and on the left in dp3, so the rule
    // is tested from both sides.
    auto program = build("vs_2_0\n"
                         "def c0, 0, 0, 0, 0\n"
                         "def c1, 1, 2, 3, 4\n"
                         "def c4, 0, 0, 0, 0\ndef c5, 0, 0, 0, 0\ndef c6, 0, 0, 0, 0\ndef c7, 0, 0, 0, 0\n"
                         "dcl_texcoord v0\n"
                         "mul r0, v0, c0\n"
                         "mad r1, v0, c0, c1\n"
                         "dp4 r2.x, v0, c0\n"
                         "dp3 r2.y, c0, v0\n"
                         "m4x4 oT1, v0, c4\n"
                         "mov oT0, r0\nmov oD0, r1\nmov oT2, r2\n",
                         Stage::Vertex);
    ASSERT_TRUE(program);
    auto batch = makeBatch();
    // Odd lanes hold infinity and even lanes NaN, so one run covers both.
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) batch->inputs[0].v[c][l] = (l & 1) ? kInf : kNan;
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    for (unsigned l = 0; l < kLanes; ++l) {
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(batch->outputs[kOutTexCoordSlot0].v[c][l], 0.0f);
            // The product in mad vanishes, leaving the addend c1 = (1, 2, 3, 4).
            EXPECT_EQ(batch->outputs[kOutColorSlot0].v[c][l], float(c + 1));
            EXPECT_EQ(batch->outputs[kOutTexCoordSlot0 + 1].v[c][l], 0.0f);
        }
        // r2 is written only in x and y, so only those two are checked.
        EXPECT_EQ(batch->outputs[kOutTexCoordSlot0 + 2].v[0][l], 0.0f);
        EXPECT_EQ(batch->outputs[kOutTexCoordSlot0 + 2].v[1][l], 0.0f);
    }
}

TEST(VmArithmetic, SpecialCasesOfTheTranscendentals) {
    struct Special { const char* op; float in, in2, want; };
    // The one-operand rows ignore in2. Negative inputs to rsq, log and pow are taken by magnitude:
    // log of -8 is 3, and -2 to the power 3 is 8.
    const Special kSpecials[] = {
        {"rcp", 0.0f, 0, kInf}, {"rcp", -0.0f, 0, kInf}, {"rcp", 1.0f, 0, 1.0f}, {"rcp", -2.0f, 0, -0.5f},
        {"rsq", 0.0f, 0, kInf}, {"rsq", -4.0f, 0, 0.5f}, {"rsq", 1.0f, 0, 1.0f},
        {"log", 0.0f, 0, -kInf}, {"log", -8.0f, 0, 3.0f}, {"log", 1.0f, 0, 0.0f},
        {"exp", 0.0f, 0, 1.0f}, {"exp", -kInf, 0, 0.0f}, {"exp", 3.0f, 0, 8.0f},
        {"pow", 0.0f, 0.0f, 1.0f}, {"pow", -2.0f, 3.0f, 8.0f}, {"pow", 0.0f, 2.0f, 0.0f}, {"pow", kInf, 0.0f, 1.0f},
    };
    for (const Special& s : kSpecials) {
        SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.in) + " " + std::to_string(s.in2));
        const bool binary = std::string(s.op) == "pow";
        auto program = build(std::string("vs_3_0\ndcl_texcoord0 v0\ndcl_texcoord0 o0\n") + s.op + " o0, v0.x" +
                                 (binary ? ", v0.y" : "") + "\n",
                             Stage::Vertex);
        ASSERT_TRUE(program);
        auto batch = makeBatch();
        // Every lane gets the same input, so checking lane 0 is enough for the value.
        for (unsigned l = 0; l < kLanes; ++l) {
            batch->inputs[0].v[0][l] = s.in;
            batch->inputs[0].v[1][l] = s.in2;
        }
        Machine machine;
        ConstantFile constants;
        ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
        EXPECT_TRUE(closeFloat(batch->outputs[0].v[0][0], s.want, 1e-6f)) << batch->outputs[0].v[0][0];
    }
}

}  // namespace
}  // namespace shader_test

namespace shader_test {
namespace {

TEST(VmArithmetic, PartialPrecisionExpAndLogOfModel1) {
    // vs_1_1 expp / logp fill four components; later models replicate the full result.
    struct Case { const char* version; const char* op; float in; float want[4]; };
    // In vs_1_1, expp gives 2^floor(x), the fraction, 2^x and 1: -1.25 floors to -2, giving 0.25
    // and 0.75. logp splits |x| into exponent and mantissa: 12 = 1.5 * 2^3 gives 3 and 1.5, and
    // 0.375 = 1.5 * 2^-2 gives -2 and 1.5.
    const Case kCases[] = {
        {"vs_1_1", "expp", 2.5f, {4.0f, 0.5f, std::exp2(2.5f), 1.0f}},
        {"vs_1_1", "expp", -1.25f, {0.25f, 0.75f, std::exp2(-1.25f), 1.0f}},
        {"vs_1_1", "logp", 12.0f, {3.0f, 1.5f, std::log2(12.0f), 1.0f}},
        {"vs_1_1", "logp", -0.375f, {-2.0f, 1.5f, std::log2(0.375f), 1.0f}},
        {"vs_2_0", "expp", 2.5f, {std::exp2(2.5f), std::exp2(2.5f), std::exp2(2.5f), std::exp2(2.5f)}},
        {"vs_2_0", "logp", 8.0f, {3.0f, 3.0f, 3.0f, 3.0f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.op + " " + std::to_string(c.in));
        // These models have no o0 register, so the result leaves through oT0 and is read from its
        // slot.
        auto program = build(std::string(c.version) + "\ndcl_texcoord v0\n" + c.op + " r0, v0.x\nmov oT0, r0\n", Stage::Vertex);
        ASSERT_TRUE(program);
        auto batch = makeBatch();
        // Only lane 0 is set and checked; the others run with zero inputs.
        batch->inputs[0].v[0][0] = c.in;
        Machine machine;
        ConstantFile constants;
        ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
        for (unsigned comp = 0; comp < 4; ++comp)
            EXPECT_TRUE(closeFloat(batch->outputs[kOutTexCoordSlot0].v[comp][0], c.want[comp], 1e-6f))
                << comp << ": " << batch->outputs[kOutTexCoordSlot0].v[comp][0];
    }
}

}  // namespace
}  // namespace shader_test
