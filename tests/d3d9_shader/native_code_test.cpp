// Native code against the interpreter: every planned kernel, each source modifier, swizzle
// and write mask, saturation, partial batches, texture reads and flow control around
// compiled runs, over the values where IEEE arithmetic and the programs' rules differ
// (zeros of both signs, denormals, infinities, NaN, the largest floats). The bits must be
// the interpreter's in every lane whose result counts.
#include "shader_test_support.h"

#include "d3d9/shader/native/native.h"

#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>

namespace shader_test {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kDenormal = std::numeric_limits<float>::denorm_min() * 3.0f;
const float kLargest = std::numeric_limits<float>::max();

float fromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}
// NaNs of other payloads than the default one, a quiet one and a signalling one, so a sum,
// product or difference of two NaNs shows which operand's NaN it kept.
const float kPayloadNan = fromBits(0x7FC12345u);
const float kSignallingNan = fromBits(0xFFA00001u);

// The special values first, so every lane of the first values meets each of them.
const float kValues[] = {0.0f, -0.0f, kDenormal, -kDenormal, INFINITY, -INFINITY, kNan, -kNan,
                         kPayloadNan, kSignallingNan, kLargest, -kLargest, 1.0f, -1.0f, 0.5f, 2.0f, -3.5f, 1e-30f,
                         100.0f, 0.25f, -0.75f, 7.0f, 0.6f, 1e30f, -1e-38f, 3.0f};
constexpr unsigned kValueCount = sizeof kValues / sizeof kValues[0];
// Values whose sums and products stay finite, for the tests on register use: special
// values there would hide in NaNs and infinities which value went where.
const float kNumbers[] = {0.0f, -0.0f, kDenormal, -kDenormal, 1.5f, -2.25f, 0.125f, -6.0f,
                          -12.5f, 0.375f, 40.0f, -17.0f, 1.0f, -1.0f, 0.5f, 2.0f, -3.5f, 1e-30f,
                          100.0f, 0.25f, -0.75f, 7.0f, 0.6f, 9.5f, -1e-38f, 3.0f};
static_assert(sizeof kNumbers == sizeof kValues);

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Every other pair of lanes live: helper lanes between live ones.
const LaneMask kSomeLive = kEveryLane & 0x5A5A5A5A5A5A5A5Aull;

struct BatchSetup {
    Stage stage = Stage::Pixel;
    unsigned laneCount = kLanes;
    LaneMask live = kEveryLane;
    TextureSampler* sampler = nullptr;
    bool numbersOnly = false;   // inputs and constants from kNumbers
};

// Runs the listing once; fills inputs 0-2 with every pairing of the values and c5-c255 with
// some of them. Returns outputs 0-2.
std::vector<uint32_t> runOnce(const Program& program, const BatchSetup& setup, bool native, HRESULT& result) {
    const float* values = setup.numbersOnly ? kNumbers : kValues;
    ConstantFile constants;
    for (unsigned r = 5; r < 256; ++r)   // every register, for relative reads
        for (unsigned c = 0; c < 4; ++c) constants.f[r][c] = values[(r * 3 + c * 5) % kValueCount];
    auto batch = makeBatch();
    batch->laneCount = setup.laneCount;
    batch->live = setup.live;
    for (unsigned operand = 0; operand < 3; ++operand)
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l)
                batch->inputs[operand].v[c][l] = values[(l * (operand + 1) + c * 7 + operand * 3) % kValueCount];
    for (unsigned o = 0; o < 3; ++o)   // what a vertex program's partial write must keep
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) batch->outputs[o].v[c][l] = float(o * 1000 + c * 100 + l);
    Machine machine;
    machine.useNativeCode(native);
    result = machine.run(program, constants.view(), setup.sampler, *batch);
    std::vector<uint32_t> bits = {uint32_t(batch->killed), uint32_t(batch->killed >> 32)};
    for (unsigned o = 0; o < 3; ++o)
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) {
                // Lanes whose results never count: past a pixel batch, and helper lanes.
                const bool counts = setup.stage == Stage::Vertex || (l < setup.laneCount && (setup.live >> l & 1));
                bits.push_back(counts ? bitsOf(batch->outputs[o].v[c][l]) : 0);
            }
    return bits;
}

std::string listingOf(const std::string& body, Stage stage) {
    const std::string head = stage == Stage::Pixel
        ? "ps_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord2 v2\ndcl_2d s0\n"
        : "vs_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord2 v2\n"
          "dcl_texcoord0 o0\ndcl_texcoord1 o1\ndcl_texcoord2 o2\n";
    const std::string out = stage == Stage::Pixel ? "oC" : "o";
    return head + "def c0, 9, 8, 7, 6\ndef c1, 0.5, 0, -0, 1\ndefi i0, 3, 0, 1, 0\ndefi i1, 0, 0, 0, 0\n"
           "mov r0, v2.wzyx\nmov r1, v1\n" + body + "\nmov " + out + "0, r0\nmov " + out + "1, r1\nmov " + out + "2, r2\n";
}

// Whether some instruction of the program runs as native code.
bool hasNativeRun(const Program& program) {
    const CompiledRuns* code = program.nativeCode();
    return code && code->runCount() > 0;
}

void expectSameBitsOf(const std::string& listing, const BatchSetup& setup) {
    auto program = build(listing, setup.stage);
    ASSERT_TRUE(program);
    ASSERT_TRUE(hasNativeRun(*program));
    HRESULT interpreted = E_FAIL, native = E_FAIL;
    const std::vector<uint32_t> expected = runOnce(*program, setup, false, interpreted);
    const std::vector<uint32_t> got = runOnce(*program, setup, true, native);
    EXPECT_EQ(native, interpreted);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got[0], expected[0]) << "lanes discarded, 0-31";
    EXPECT_EQ(got[1], expected[1]) << "lanes discarded, 32-63";
    unsigned reported = 0;
    for (size_t i = 2; i < got.size() && reported < 8; ++i)
        if (got[i] != expected[i]) {
            ++reported;
            const size_t at = i - 2;
            ADD_FAILURE() << "output " << at / (4 * kLanes) << " component " << at / kLanes % 4 << " lane " << at % kLanes
                          << ": native " << std::hex << got[i] << ", interpreter " << expected[i];
        }
}

void expectSameBits(const std::string& body, const BatchSetup& setup) {
    expectSameBitsOf(listingOf(body, setup.stage), setup);
}

class NativeCode : public ::testing::Test {
protected:
    void SetUp() override {
        if (!native::supported()) GTEST_SKIP() << "no native code in this build or on this processor";
    }
};

// Each planned kernel, with the modifiers, swizzles and masks a straight run takes.
const char* const kLines[] = {
    "mov r0, v0", "mov r0.yw, -v1.wzyx", "mov_sat r0, v0", "mov r0.xz, v1_abs", "mov r0, -v0_abs",
    "add r0, v0, v1", "add r1, v0, v2.yxwz", "add_sat r0.xy, v0.yyxx, -c5", "sub r0, v0, v1_abs", "sub r0.zw, -v0, c1.z",
    "mul r0, v0, v1", "mul r0, v0.x, c5.yzwx", "mul_sat r0.w, v0, v1.zzzz",
    "mad r0, v0, v1, v2", "mad r0.xyz, -v0, c1.w, v2_abs", "mad_sat r0, c5.x, v1.zwxy, v2",
    "min r0, v0, v1", "max r0, v0, v1", "max r0.yz, v0, c5", "slt r0, v0, v1", "sge r0, v0, c5.wzyx",
    "abs r0, v0", "sgn r0, v0", "cmp r0, v0, v1, v2", "cmp r0.xw, -v0, c5, v2.yxwz", "lrp r0, v0, v1, v2",
    "lrp_sat r0, c1.x, v1, v2", "frc r0, v0", "frc r0.yz, -v1",
    "dp2add r0, v0, v1, v2.z", "dp3 r0, v0, v1", "dp3_sat r0.xy, v0_abs, -v1", "dp4 r0, v0, c5", "dp4 r0.w, v0.wzyx, v1",
    "rcp r0, v0.x", "rcp r0.yz, -v1.w", "rsq r0, v0.y", "rsq_sat r0.x, v1.z", "exp r0, v0.x", "exp r0.y, c5.z",
    "log r0, v0.z", "log r0.xz, -v1.x", "pow r0, v0.x, v1.y", "pow r0.w, v1_abs.z, c5.x",
    "nrm r0.xyz, v0", "nrm r0, v1", "nrm r0.xyz, -v2.zxyw",
    "lit r0, v0", "lit_sat r0.yz, -v1.wzyx",
    "m4x4 r0, v0, c5", "m4x3 r0.xyz, v1, c5", "m3x4 r0, v0, c5", "m3x3 r0.xy, -v1.yzxw, c5", "m3x2 r0.xy, v0, c5",
    // Reading the register written, across the components written.
    "mov r0, r0.yzwx", "add r0.xy, r0.yx, c5", "mad r0, r0.wzyx, v0, r0", "nrm r0.xyz, r0.zxy",
    "m4x4 r0, r0, c5", "m3x3 r0.xyz, r0.yzx, c5", "dp4 r0, r0, r0.yzwx", "lit r0, r0.wzyx", "frc r0, r0.wxyz",
    // A weighted tap pair (one fused pass in the interpreter).
    "add r2, v0, v1\nmul r2, c5, r2\nadd r1, r1, r2", "add r2.xy, r0, v1\nmul r2.xy, r2, c0.x\nadd r0.xy, r2, r0",
    // Constants and defs.
    "mul r0, c0, c5.x\nadd r1, c1.wzyx, -c6", "mad r2, c7, c8.yyzz, c0",
    "add r0, c0.yxzw, v0\nadd r1, -c1, v1\nmul r2, c0.w, v2", "mul r0, v0, v0\nmad r1, v1.x, v1.x, c1\ndp3 r2, v2, v2",
    // Instructions the interpreter runs in full, inside a native run.
    "sincos r0.xy, v0.x", "sincos_sat r0.y, -v1.z\nadd r1, r0, v1", "sincos r2.x, c5.y\nmul r0, r2.x, v0",
};

// Pixel programs only: the screen-space derivatives and texkill.
const char* const kPixelLines[] = {
    "dsx r0, v0", "dsy r0.xz, -v1.yxwz", "dsx_sat r1.w, v1_abs\ndsy r2, r0", "add r0, v0, v1\ndsy r0, r0.wzyx",
    "texkill v0", "add r1, v1, c1.x\ntexkill r1\nmul r0, r1, v0", "texkill v2\ntexkill r0",
};

// Each body on each stage, in whole batches and in a 12-lane one, with the live sets given.
void expectSameBitsEverywhere(std::span<const char* const> bodies, std::initializer_list<Stage> stages,
                              std::initializer_list<LaneMask> lives, bool numbersOnly = false) {
    for (Stage stage : stages)
        for (const char* body : bodies)
            for (unsigned laneCount : {kLanes, 12u})
                for (LaneMask live : lives) {
                    SCOPED_TRACE(std::string(body) + (stage == Stage::Pixel ? ", pixel" : ", vertex") + ", lanes " +
                                 std::to_string(laneCount) + (live == kEveryLane ? "" : ", some live"));
                    BatchSetup setup;
                    setup.stage = stage;
                    setup.laneCount = laneCount;
                    setup.live = live;
                    setup.numbersOnly = numbersOnly;
                    expectSameBits(body, setup);
                }
}

TEST_F(NativeCode, EveryKernelGivesTheInterpretersBitsOverSpecialValues) {
    expectSameBitsEverywhere(kLines, {Stage::Pixel, Stage::Vertex}, {kEveryLane, kSomeLive});
    expectSameBitsEverywhere(kPixelLines, {Stage::Pixel}, {kEveryLane, kSomeLive});
}

// The code keeps values in vector registers between instructions: more values than
// registers, values read after a library call or a texture read, and products with def'd
// zeros (known when compiling) must still give the interpreter's bits, in whole and
// partial batches and under a branch.
TEST_F(NativeCode, ValuesKeptInRegistersGiveTheInterpretersBits) {
    const char* const bodies[] = {
        // Sixteen values live at once, then read in another order.
        "mul r2, v0, v1\nadd r3, v1.yzwx, v2\nmad r4, v0, v2.wzyx, v1\nsub r5, v2, v0_abs\n"
        "mad r0, r2, r3.wzyx, r4\nadd r1, r5, r0.yxwz\nmad r2, r4, r5, r3",
        "dp4 r2.x, v0, v1\ndp4 r2.y, v1, v2\ndp4 r2.z, v2, v0\ndp4 r2.w, v0, c5\nm4x4 r3, r2, c5\n"
        "mul r4, r3, r2.wzyx\nnrm r5.xyz, r4\nmad r0, r5.xyzx, r4, r3\nmad r1, r2, r3, r4",
        // Values computed before a library call and read after it.
        "mul r3, v0, c5\nadd r4, v1, r3\nexp r2.x, v1.y\nmad r0, r3, r2.x, r4",
        "add r3, v2, v1\npow r2.y, v0_abs.x, c5.z\nlog r2.z, r3.w\nlit r4, r3\nmad r0, r3, r2.y, r4\nadd r1.xz, r2.z, r3",
        "mul r3, v0, v1\nsincos r2.xy, v2.z\nmad r0, r3, r2.xyxy, r3.wzyx",
        // Products with def'd zeros of either sign and def'd non-zero values.
        "mul r0, v0, c1.yzzy\nmad r1, c1.zyxw, v1, v2\nmul r2, c0, v0.wzyx",
        "m4x4 r0, v0, c0\ndp4 r1, v1, c1\nlrp r2, c1.yzwx, v0, v1",
        // Written twice in a run, through write masks.
        "mov r0.xy, v0\nmul r0.yw, v1, c5\nadd r0.z, r0.x, v2\nmov r1, r0\nmul r1.xw, r0, c5.zzzz",
    };
    expectSameBitsEverywhere(bodies, {Stage::Pixel, Stage::Vertex}, {kEveryLane, kSomeLive}, true);
    std::vector<std::string> branched;
    for (const char* body : bodies) branched.push_back(std::string("if_lt v2.y, c1.x\n") + body + "\nendif");
    std::vector<const char*> lines;
    for (const std::string& b : branched) lines.push_back(b.c_str());
    expectSameBitsEverywhere(lines, {Stage::Pixel, Stage::Vertex}, {kEveryLane}, true);
}

// Outputs written more than once and in parts inside one run: the last write of each
// component counts, a vertex program's unwritten components keep what they held.
TEST_F(NativeCode, OutputsWrittenTwiceKeepTheLastWriteOfEachComponent) {
    const char* const listings[][2] = {
        {"vs_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\ndcl_texcoord0 o0\ndcl_texcoord1 o1\ndcl_texcoord2 o2\n"
         "mov o0.xy, v0\nmul o0.yw, v1, c5\nadd o1.xz, v0, v1\nmov o0.x, v1.w\nmov o2.y, v0\nmul o1.z, v0.x, c6\n",
         "vertex"},
        {"ps_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v1\nmov oC0.xy, v0\nmul oC0.yzw, v1, c5\nadd oC1, v0, v1\n"
         "mov oC0.x, v1.w\nmov oC1.zw, c5\nmov oC2, v0\n",
         "pixel"},
    };
    for (const auto& [listing, stage] : listings)
        for (unsigned laneCount : {kLanes, 12u}) {
            SCOPED_TRACE(std::string(stage) + ", lanes " + std::to_string(laneCount));
            BatchSetup setup;
            setup.stage = std::string(stage) == "pixel" ? Stage::Pixel : Stage::Vertex;
            setup.laneCount = laneCount;
            setup.numbersOnly = true;
            expectSameBitsOf(listing, setup);
        }
}

// Straight runs inside branches and loops write only the lanes that took them; the
// interpreter keeps the flow control, the runs between are native.
TEST_F(NativeCode, RunsInsideFlowControlWriteOnlyTheLanesThatTookThem) {
    const char* const bodies[] = {
        "if_ge v2.y, c1.x\nmad_sat r0, v0, v1, r0\nfrc r1, v1\nelse\nmul r0.xz, v0, v1\nendif",
        "rep i0\nbreak_ge r0.y, c1.x\nadd r0, r0, c1.x\nexp r1.x, r0.y\nendrep",
        "loop aL, i0\nmad r0, r0, c1.x, v0\nendloop\nmov r2, r0",
        "setp_ge p0, v2.y, c1.x\n(p0) mov r1, v0\nlog r2, r1.z\nm4x4 r0, r1, c5",
        "if_lt v2.y, c1.x\nsincos_sat r1.xy, v0.x\nadd r0, r1, c1.x\nendif",
    };
    const char* const pixelBodies[] = {"if_lt v2.y, c1.x\ntexkill v1\ndsx r1, v0\nendif"};
    expectSameBitsEverywhere(bodies, {Stage::Pixel, Stage::Vertex}, {kEveryLane});
    expectSameBitsEverywhere(pixelBodies, {Stage::Pixel}, {kEveryLane});
}

// rep loops with a def'd count (with their breaks) and if / else on comparisons run inside
// the native code: the lanes a break or a condition leaves out stop writing, a loop ends
// when no lane is left or the count runs out, a side no lane takes is skipped, one every
// lane takes runs whole, and after a block every lane that entered it writes again.
TEST_F(NativeCode, BlocksInsideARunGiveTheInterpretersBits) {
    const char* const bodies[] = {
        "rep i0\nadd r0, r0, c1.w\nbreak_ge r0.y, v1.x\nmul r1, r1, r0\nendrep\nadd r2, r0, r1",
        "rep i0\nbreak_lt -v0.x, c1.z\nmad r1, r1, c0.x, v1\nrep i0\nadd r0.xz, r0, c1.w\nbreak_gt r0.z, v2_abs.y\nendrep\n"
        "endrep\nmov r2, r0",
        "rep i1\nmov r0, v0\nendrep\nrep i0\nbreak\nmov r1, v0\nendrep\nrep i0\nbreak_ne v0.x, v0.x\nadd r2, r2, c0\nendrep",
        "rep i0\nbreak_eq r1.x, c5.y\nbreak_le r0.w, c1.y\nfrc r2, r0\nsincos r1.xy, r2.x\nexp r0.w, r1.y\nendrep",
        "if_lt v2.y, c1.x\nrep i0\nadd r0, r0, c1.w\nbreak_gt r0.x, v1.y\nendrep\nendif\nmul r1, r0, v0",
        "if_ge v0.x, c1.y\nmul r0, r0, v1\nif_lt v1.y, v2.x\nadd r1, r1, c0\nelse\nsub r1.xz, r1, v0\nendif\n"
        "else\nmad r0.yw, v2, c1.x, r0\nendif\nadd r2, r0, r1",
        "if_gt v0.x, c5.x\nmov r0, v1\nendif\nif_le v0.x, v0.x\nmov r1, v0\nelse\nmov r1, c0\nendif\nif_eq c1.y, c1.z\nmov r2, v2\nendif",
        "rep i0\nif_lt r0.x, v1.x\nadd r0, r0, c1.w\nelse\nmul r1, r1, c1.x\nendif\nbreak_ge r1.y, c1.w\nendrep",
    };
    expectSameBitsEverywhere(bodies, {Stage::Pixel, Stage::Vertex}, {kEveryLane, kSomeLive}, true);
    auto program = build(listingOf(bodies[0], Stage::Pixel), Stage::Pixel);
    ASSERT_TRUE(program);
    ASSERT_NE(program->nativeCode(), nullptr);
    EXPECT_EQ(program->nativeCode()->runCount(), 1u) << "the loop joins the run around it";
    auto branches = build(listingOf(bodies[5], Stage::Pixel), Stage::Pixel);
    ASSERT_TRUE(branches);
    ASSERT_NE(branches->nativeCode(), nullptr);
    EXPECT_EQ(branches->nativeCode()->runCount(), 1u) << "the ifs join the run around them";
}

// mova and constants read relative to a0 inside a run: indices differing per lane and the
// same in every lane, negative and past the constant file (which read 0), NaN and infinite
// addresses, a matrix read from c[a0 + n], a0 written in a branch or a loop and read after.
TEST_F(NativeCode, RelativeConstantReadsGiveTheInterpretersBits) {
    const char* const bodies[] = {
        "mova a0, v0\nmov r0, c5[a0.x]\nadd r1, c1[a0.y], -c6[a0.z].wzyx\nmul r2, c[a0.w + 7], v1",
        "mul r3, v1, c0.x\nmova a0.xy, r3.yx\nmad r0, c200[a0.x], v0, c250[a0.y]\nmov r1, c[a0.y + 255]",
        "mova a0.x, c1.w\nmul r0, v0, c5[a0.x]\nmad r1, v1, c6[a0.x], r0\ndp4 r2, c[a0.x + 7], v2",
        "mova a0.x, v0.z\nm4x3 r0.xyz, v0, c[a0.x + 4]\nm4x4 r1, v1, c5[a0.x]\nm3x3 r2.xyz, -v2, -c9[a0.x]",
        "mova a0.x, v1.x\nif_lt v2.y, c1.x\nmova a0.x, v0.y\nendif\nmov r0, c5[a0.x]\nmad r1, c6[a0.x], v1, r0",
        "rep i0\nmova a0.x, r0.x\nadd r0, r0, c1.w\nadd r1, r1, c5[a0.x]\nendrep",
        "mova a0.x, v0.x\nsincos r2.xy, v1.x\nmul r1, c5[a0.x], r2.xyxy\nmov r0, c[a0.x + 2]_abs",
    };
    expectSameBitsEverywhere(bodies, {Stage::Vertex}, {kEveryLane});
    // One run each, a0 and its reads inside.
    for (const char* body : {bodies[0], bodies[3]}) {
        auto program = build(listingOf(body, Stage::Vertex), Stage::Vertex);
        ASSERT_TRUE(program);
        ASSERT_NE(program->nativeCode(), nullptr);
        EXPECT_EQ(program->nativeCode()->runCount(), 1u) << body;
    }
}

// mova's rounding and the reads it leads to, worked out by hand: halves round up (x + 0.5,
// then floor, in float: 0.49999997 + 0.5 is 1), vs_1_1 floors, indices outside the constant
// file and NaN read 0.
TEST_F(NativeCode, AddressesRoundAsTheProgramsRulesSay) {
    struct Case {
        const char* version;   // vs_1_1 writes a0 with mov
        float input;
        float expected;        // c[a0.x + 10].x, where c[r].x = r
    };
    const Case cases[] = {
        {"vs_3_0", 0.5f, 11.0f}, {"vs_3_0", -0.5f, 10.0f}, {"vs_3_0", 0.49999997f, 11.0f},
        {"vs_3_0", 2.5f, 13.0f}, {"vs_3_0", -1.5f, 9.0f}, {"vs_3_0", -10.6f, 0.0f},
        {"vs_3_0", 245.4f, 255.0f}, {"vs_3_0", 246.0f, 0.0f}, {"vs_3_0", kNan, 0.0f}, {"vs_3_0", -INFINITY, 0.0f},
        {"vs_1_1", 0.9f, 10.0f}, {"vs_1_1", -0.1f, 9.0f}, {"vs_1_1", 245.9f, 255.0f}, {"vs_1_1", 246.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.version) + " " + std::to_string(k.input));
        const bool old = std::string(k.version) == "vs_1_1";
        const std::string listing = old ? "vs_1_1\ndcl_position v0\nmov a0.x, v0.x\nmov r0, c[a0.x + 10]\nmov oT0, r0\n"
                                        : "vs_3_0\ndcl_position v0\ndcl_texcoord0 o0\nmova a0.x, v0.x\n"
                                          "mov r0, c[a0.x + 10]\nmov o0, r0\n";
        auto program = build(listing, Stage::Vertex);
        ASSERT_TRUE(program);
        ASSERT_TRUE(hasNativeRun(*program));
        ConstantFile constants;
        for (unsigned r = 0; r < 256; ++r) constants.f[r][0] = float(r);
        auto batch = makeBatch();
        for (unsigned l = 0; l < kLanes; ++l) batch->inputs[0].v[0][l] = k.input;
        Machine machine;
        machine.useNativeCode(true);
        ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
        const float got = batch->outputs[old ? kOutTexCoordSlot0 : 0].v[0][0];
        EXPECT_EQ(bitsOf(got), bitsOf(k.expected)) << got;
    }
}

// Gives back the coordinates' components, turned, in the lanes asked for.
class TurningSampler final : public TextureSampler {
public:
    bool usesLevelOfDetail(unsigned) override { return false; }
    void sample(unsigned, const SampleRequest& request, LaneVec& rgba) override {
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l)
                rgba.v[c][l] = (request.mask >> l & 1) ? request.coord->v[(c + 1) % 4][l] : 0.0f;
    }
};

// Texture reads inside a run go back to the interpreter, which calls the sampler for the
// whole batch; the arithmetic on either side of them is native.
TEST_F(NativeCode, TextureReadsInsideARunGiveTheInterpretersBits) {
    const char* const bodies[] = {
        "texld r1, v0, s0\nmad r0, r1, v1, r0\ntexld r2, r0, s0\nadd r2, r2, r1",
        "mul r1, v0, c5\ntexld r1, r1, s0\ntexld r2, r1.yxzw, s0\nmad_sat r0.xy, r2, c1.x, r1",
        "texldl r1, v0, s0\nrcp r2.x, r1.w\ntexldp r0, v1, s0",
    };
    TurningSampler sampler;
    for (const char* body : bodies)
        for (unsigned laneCount : {kLanes, 12u}) {
            SCOPED_TRACE(std::string(body) + ", lanes " + std::to_string(laneCount));
            BatchSetup setup;
            setup.laneCount = laneCount;
            setup.sampler = &sampler;
            expectSameBits(body, setup);
        }
    // Without a sampler both refuse the run the same way (expectSameBits compares results).
    expectSameBits(bodies[0], BatchSetup{});
    // Values computed before a read and used after it.
    BatchSetup numbers;
    numbers.sampler = &sampler;
    numbers.numbersOnly = true;
    expectSameBits("mul r3, v0, c5\nadd r4, r3, v1\ntexld r1, v0, s0\nmad r0, r3, r1, v1\nadd r2, r3, r4", numbers);
    // A read inside a branch: the sampler gets the branch's lanes.
    expectSameBits("if_lt v2.y, c1.x\ntexld r1, v0, s0\nadd r0, r1, v1\nelse\ntexld r2, v1, s0\nendif\nmul r1, r1, r0", numbers);
}

// What the compiler does not take stays on the interpreter: a program of such instructions
// has no native code, and a program mixing them compiles only its straight runs.
TEST_F(NativeCode, LeavesToTheInterpreterWhatItDoesNotCompile) {
    auto generic = build("vs_3_0\ndcl_texcoord0 v0\ndcl_texcoord0 o0\ndst o0, v0, v0\n", Stage::Vertex);
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->nativeCode(), nullptr);
    auto mixed = build(listingOf("dst r1, v0, v1\nadd r0, r1, v1\nmova a0.x, c1.w\nmov r2, c5[a0.x]", Stage::Vertex),
                       Stage::Vertex);
    ASSERT_TRUE(mixed);
    const CompiledRuns* code = mixed->nativeCode();
    ASSERT_NE(code, nullptr);
    // mov r0 / mov r1; dst; add, mova, mov r2 (relative) and the three final moves in one run.
    EXPECT_NE(code->entry(0), nullptr);
    EXPECT_EQ(code->entry(2), nullptr);
    EXPECT_NE(code->entry(3), nullptr);
    EXPECT_EQ(code->runCount(), 2u);
    // sincos, dsx, dsy and texkill join the runs around them.
    for (const char* line : {"sincos r2.xy, v0.x", "dsx r2, v0\ndsy_sat r1.xy, r2", "texkill v1\nadd r2, r1, v0"}) {
        auto joined = build(listingOf(line, Stage::Pixel), Stage::Pixel);
        ASSERT_TRUE(joined);
        ASSERT_NE(joined->nativeCode(), nullptr);
        EXPECT_EQ(joined->nativeCode()->runCount(), 1u) << line;
    }
    BatchSetup setup;
    setup.stage = Stage::Vertex;
    expectSameBits("dst r1, v0, v1\nadd r0, r1, v1\nmova a0.x, c1.w\nmov r2, c5[a0.x]", setup);
}

// Results worked out by hand for the rules IEEE arithmetic alone does not give: zero times
// anything is zero, rcp and rsq of either zero are +infinity, negation is 0 - x (so -(+0)
// is +0), saturate takes NaN to 0; with native code on.
TEST_F(NativeCode, FollowsTheProgramsRulesForSpecialValues) {
    struct Case {
        const char* line;
        float input, expected;
    };
    const Case cases[] = {
        {"mul r0, v0, c2.x", 0.0f, 0.0f},           // 0 * inf
        {"mul r0, v0, c2.y", 0.0f, 0.0f},           // 0 * NaN
        {"mul r0, v0, c2.x", -2.0f, -INFINITY},
        {"mad r0, v0, c2.y, c1.w", -0.0f, 1.0f},    // -0 * NaN + 1
        {"rcp r0, v0.x", -0.0f, INFINITY},
        {"rcp r0, v0.x", 4.0f, 0.25f},
        {"rsq r0, v0.x", -0.0f, INFINITY},
        {"rsq r0, v0.x", -16.0f, 0.25f},
        {"mov r0, -v0", 0.0f, 0.0f},                // 0 - 0 is +0
        {"mov_sat r0, v0", kNan, 0.0f},
        {"mov_sat r0, v0", 7.0f, 1.0f},
        {"mov_sat r0, v0", -0.5f, 0.0f},
        {"frc r0, v0", -1.25f, 0.75f},
        {"log r0, v0.x", -8.0f, 3.0f},              // log2 |x|
        {"log r0, v0.x", 0.0f, -INFINITY},
        {"pow r0, v0.x, c1.z", 0.0f, 1.0f},         // pow(0, -0) = exp2(0 * -inf) = 1
        {"exp r0, v0.x", -1.0f, 0.5f},
        {"sgn r0, v0", -0.0f, 0.0f},
        {"cmp r0, v0, c1.w, c1.z", -0.0f, 1.0f},    // -0 >= 0
        {"max r0, v0, c2.y", 3.0f, kNan},           // 3 >= NaN fails: the second
        {"min r0, v0, c2.y", 3.0f, kNan},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        // c2 (infinity, NaN) comes from the device: a def cannot spell those.
        const std::string listing = std::string("ps_3_0\ndcl_texcoord0 v0\ndef c1, 0.5, 0, -0, 1\n") + k.line + "\nmov oC0, r0\n";
        auto program = build(listing, Stage::Pixel);
        ASSERT_TRUE(program);
        ASSERT_TRUE(hasNativeRun(*program));
        ConstantFile constants;
        constants.f[2][0] = INFINITY;
        constants.f[2][1] = kNan;
        auto batch = makeBatch();
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) batch->inputs[0].v[c][l] = k.input;
        Machine machine;
        machine.useNativeCode(true);
        ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
        for (unsigned l = 0; l < kLanes; l += 13) {
            const float got = batch->outputs[0].v[0][l];
            if (std::isnan(k.expected)) EXPECT_TRUE(std::isnan(got)) << got;
            else EXPECT_EQ(bitsOf(got), bitsOf(k.expected)) << got;
        }
    }
}

// Native code reads constants resolved ahead of the run. Within a draw (startDraw) they are
// kept for its later batches; a new draw, another constant file, or a run outside any draw
// must see the values as they are now. The program writes c5 * 1 to the colour.
TEST_F(NativeCode, ConstantsChangedBetweenRunsAreReadAgain) {
    auto program = build("ps_3_0\ndef c0, 1, 1, 1, 1\nmul r0, c5, c0\nmov oC0, r0\n", Stage::Pixel);
    ASSERT_TRUE(program);
    ASSERT_TRUE(hasNativeRun(*program));
    struct Case {
        const char* name;
        bool drawBefore, newDrawBetween, otherFile;
    };
    const Case cases[] = {
        {"no draw scope, values changed in place", false, false, false},
        {"a new draw, values changed in place", true, true, false},
        {"the same draw, another constant file", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConstantFile first, second;
        first.f[5][0] = 2.0f;
        second.f[5][0] = 3.0f;
        Machine machine;
        machine.useNativeCode(true);
        if (c.drawBefore) machine.startDraw();
        auto batch = makeBatch();
        ASSERT_EQ(machine.run(*program, first.view(), nullptr, *batch), S_OK);
        EXPECT_EQ(batch->outputs[0].v[0][0], 2.0f);
        if (c.newDrawBetween) machine.startDraw();
        if (!c.otherFile) first.f[5][0] = 3.0f;
        ASSERT_EQ(machine.run(*program, c.otherFile ? second.view() : first.view(), nullptr, *batch), S_OK);
        EXPECT_EQ(batch->outputs[0].v[0][0], 3.0f);
        EXPECT_EQ(batch->outputs[0].v[0][kLanes - 1], 3.0f);
    }
}

}  // namespace
}  // namespace shader_test
