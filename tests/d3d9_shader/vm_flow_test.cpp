// Flow control, predication, address registers and relative constant reads.
#include "shader_test_support.h"

#include <algorithm>

namespace shader_test {
namespace {

// Runs a vs_3_0 body with v0 = (lane, lane * 0.5, -lane, 1) and returns o0 per lane.
struct VertexRun {
    // The run owns its batch, so the outputs can still be read after runVertex has returned.
    std::unique_ptr<Batch> batch = makeBatch();
    // Stays E_FAIL if the program could not be built, so a caller that asserts S_OK stops before
    // it reads outputs that were never computed.
    HRESULT result = E_FAIL;
};

// Puts the version line and the declarations in front of body, builds the program and runs it on a
// new Machine. Only vs_3_0 gets a declaration for o0; bodies for older models write named outputs
// such as oT0 instead. The constants are passed as spans into the caller's ConstantFile, which
// therefore has to outlive the call.
VertexRun runVertex(const std::string& body, const ConstantFile& constants, const char* version = "vs_3_0") {
    const bool sm3 = std::string(version) == "vs_3_0";
    std::string listing = std::string(version) + "\ndcl_texcoord0 v0\n";
    if (sm3) listing += "dcl_texcoord0 o0\n";
    listing += body;
    VertexRun run;
    auto program = build(listing, Stage::Vertex);
    if (!program) return run;
    for (unsigned l = 0; l < kLanes; ++l) {
        // Registers are stored by component first and lane second, so v[1][l] is the y component
        // of lane l.
        run.batch->inputs[0].v[0][l] = float(l);
        run.batch->inputs[0].v[1][l] = float(l) * 0.5f;
        run.batch->inputs[0].v[2][l] = -float(l);
        run.batch->inputs[0].v[3][l] = 1.0f;
    }
    Machine machine;
    run.result = machine.run(*program, constants.view(), nullptr, *run.batch);
    return run;
}

// Takes the lane before the component, the reverse of the storage order. Slot 0 is o0 for vs_3_0;
// tests of older models pass the slot of the output they wrote.
float out(const VertexRun& run, unsigned lane, unsigned component = 0, unsigned slot = 0) {
    return run.batch->outputs[slot].v[component][lane];
}

struct FlowCase {
    const char* name;
    const char* body;              // writes o0.x
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    float (*expected)(unsigned lane);
};

// The first three integers of a loop constant are count, start and step, so 4, 2, 3 visits aL = 2,
// 5, 8, 11. Several cases branch on v0.x, the lane number, so lanes of one batch part ways. In the
// flag case lane 5 counts to 4 in the first outer pass, which adds 100, then breaks at 5 in the
// second and sets r1, which ends the outer loop: 105. Lane 12 and later never break and reach 312.
const FlowCase kFlowCases[] = {
    {"loop counts with aL and its step",
     "defi i0, 4, 2, 3, 0\ndef c0, 0, 0, 0, 0\nmov r0, c0\nloop aL, i0\nadd r0.x, r0.x, c[aL]\nendloop\nmov o0, r0\n",
     // c[2], c[5], c[8], c[11] hold 2, 5, 8, 11
     [](unsigned) { return 26.0f; }},
    {"rep repeats",
     "defi i1, 5, 0, 0, 0\ndef c0, 0, 1, 0, 0\nmov r0, c0.x\nrep i1\nadd r0.x, r0.x, c0.y\nendrep\nmov o0, r0\n",
     [](unsigned) { return 5.0f; }},
    {"rep zero times skips the body",
     "defi i1, 0, 0, 0, 0\ndef c0, 7, 1, 0, 0\nmov r0, c0.x\nrep i1\nadd r0.x, r0.x, c0.y\nendrep\nmov o0, r0\n",
     [](unsigned) { return 7.0f; }},
    {"per-lane if_gt with else",
     "def c0, 7.5, 1, 2, 0\nif_gt v0.x, c0.x\nmov r0, c0.y\nelse\nmov r0, c0.z\nendif\nmov o0, r0\n",
     [](unsigned l) { return l > 7 ? 1.0f : 2.0f; }},
    {"breakc leaves the loop per lane",
     "defi i0, 64, 0, 1, 0\ndef c0, 0, 1, 0, 0\nmov r0, c0.x\nrep i0\nbreak_ge r0.x, v0.x\nadd r0.x, r0.x, c0.y\nendrep\nmov o0, r0\n",
     [](unsigned l) { return float(l); }},
    {"break inside if",
     "defi i0, 10, 0, 1, 0\ndef c0, 0, 1, 3, 0\nmov r0, c0.x\nrep i0\nif_ge r0.x, c0.z\nbreak\nendif\nadd r0.x, r0.x, c0.y\nendrep\nmov o0, r0\n",
     [](unsigned) { return 3.0f; }},
    {"setp and predicated write",
     "def c0, 4, 10, 20, 0\nsetp_lt p0, v0, c0\nmov r0, c0.z\n(p0.x) mov r0.x, c0.y\nmov o0, r0\n",
     [](unsigned l) { return l < 4 ? 10.0f : 20.0f; }},
    {"negated predicate",
     "def c0, 4, 10, 20, 0\nsetp_lt p0, v0, c0\nmov r0, c0.z\n(!p0.x) mov r0.x, c0.y\nmov o0, r0\n",
     [](unsigned l) { return l < 4 ? 20.0f : 10.0f; }},
    {"breakp",
     "defi i0, 64, 0, 1, 0\ndef c0, 0, 1, 0, 0\nmov r0, c0.x\nrep i0\nsetp_ge p0.x, r0.x, v0.x\nbreakp p0.x\nadd r0.x, r0.x, c0.y\nendrep\nmov o0, r0\n",
     [](unsigned l) { return float(l); }},
    {"if on a boolean constant",
     "defb b3, true\ndef c0, 1, 2, 0, 0\nmov r0, c0.x\nif b3\nmov r0, c0.y\nendif\nmov o0, r0\n",
     [](unsigned) { return 2.0f; }},
    {"call and callnz on the predicate",
     "def c0, 8, 1, 100, 0\nmov r0, c0.w\ncall l1\nsetp_lt p0.x, v0.x, c0.x\ncallnz l2, p0.x\nmov o0, r0\nret\n"
     "label l1\nadd r0.x, r0.x, c0.y\nret\nlabel l2\nadd r0.x, r0.x, c0.z\nret\n",
     [](unsigned l) { return l < 8 ? 101.0f : 1.0f; }},
    {"a flag carries a break out of nested reps",
     // Lane l counts to min(l, 12) in 3 x 4 iterations; 100 per outer pass that no break ended.
     "defi i0, 3, 0, 1, 0\ndefi i1, 4, 0, 1, 0\ndef c0, 0, 1, 100, 0\nmov r0, c0.x\nmov r1, c0.x\nmov r2, c0.x\n"
     "rep i0\nrep i1\nif_ge r0.x, v0.x\nmov r1.x, c0.y\nbreak\nendif\nadd r0.x, r0.x, c0.y\nendrep\n"
     "break_ne r1.x, c0.x\nadd r2.x, r2.x, c0.y\nendrep\nmad r0.x, r2.x, c0.z, r0.x\nmov o0, r0\n",
     [](unsigned l) { return float(std::min(l, 12u) + 100 * std::min(l / 4, 3u)); }},
    {"nested loops keep their own aL",
     "defi i0, 2, 0, 1, 0\ndefi i1, 3, 10, 1, 0\ndef c0, 0, 0, 0, 0\nmov r0, c0\n"
     "loop aL, i0\nloop aL, i1\nadd r0.x, r0.x, c[aL]\nendloop\nadd r0.x, r0.x, c[aL]\nendloop\nmov o0, r0\n",
     // twice (10 + 11 + 12), plus c0 + c1 = 0 + 1
     [](unsigned) { return 67.0f; }},
};

TEST(VmFlow, StaticAndDynamicFlowControl) {
    ConstantFile constants;
    // Each register holds its own number in x, so a sum over c[aL] shows which registers were
    // read. Registers that a program sets with def take the program's value instead.
    for (unsigned r = 0; r < 256; ++r) constants.f[r][0] = float(r);
    for (const FlowCase& c : kFlowCases) {
        SCOPED_TRACE(c.name);
        const VertexRun run = runVertex(c.body, constants);
        // A failed run ends the whole test, while a wrong lane below is recorded and the loop goes
        // on. The results are small whole numbers, so exact float comparison is sound.
        ASSERT_EQ(run.result, S_OK);
        for (unsigned l = 0; l < kLanes; ++l) EXPECT_EQ(out(run, l), c.expected(l)) << "lane " << l;
    }
}

TEST(VmFlow, IntegerAndBooleanConstantsComeFromTheDevice) {
    ConstantFile constants;
    constants.i[2][0] = 3;
    constants.b[1] = TRUE;
    constants.f[0][1] = 1.0f;
    // r0 starts from c1, which is zero. The rep adds c0.y = 1 three times, b1 adds it once more
    // and b0, left FALSE, adds nothing, which makes 4.
    const VertexRun run = runVertex(
        "mov r0, c1\nrep i2\nadd r0.x, r0.x, c0.y\nendrep\nif b1\nadd r0.x, r0.x, c0.y\nendif\nif b0\nadd r0.x, r0.x, c0.y\nendif\nmov o0, r0\n",
        constants);
    ASSERT_EQ(run.result, S_OK);
    EXPECT_EQ(out(run, 0), 4.0f);
}

TEST(VmFlow, LoopControlsFromTheDeviceAreClampedToTheModelsRanges) {
    // Counts above 255 run 255 times; a start far out of range cannot overflow aL.
    ConstantFile constants;
    // 100000 has to become 255. The body adds 1 per pass, so r0.x is the number of passes.
    constants.i[0][0] = 100000;
    // Two passes with the largest int as start and step: unclamped, the second aL would overflow.
    constants.i[1][0] = 2;
    constants.i[1][1] = 0x7FFFFFFF;
    constants.i[1][2] = 0x7FFFFFFF;
    constants.f[0][1] = 1.0f;
    // The registers near the end of the file hold distinct values, so a start clamped to 254
    // rather than 255 would change the sum.
    for (unsigned r = 250; r < 256; ++r) constants.f[r][0] = float(r);
    // The two loops add into different components of r0, so each clamp is checked on its own.
    const VertexRun run = runVertex(
        "mov r0, c1\nrep i0\nadd r0.x, r0.x, c0.y\nendrep\nloop aL, i1\nadd r0.y, r0.y, c[aL].x\nendloop\nmov o0, r0\n",
        constants);
    ASSERT_EQ(run.result, S_OK);
    EXPECT_EQ(out(run, 0, 0), 255.0f);
    EXPECT_EQ(out(run, 0, 1), 255.0f);   // aL = 255, then 255 + 127 reads past the file: 0
}

TEST(VmFlow, RelativeConstantReadsOutOfRangeReadZero) {
    ConstantFile constants;
    // The offset of 1000 keeps a real read of c0 apart from the 0 that an index outside the file
    // gives.
    for (unsigned r = 0; r < 256; ++r) constants.f[r][0] = float(r) + 1000.0f;
    // Lane l addresses c[l * 20 - 40 + 2]: negatives and indices past 255 read 0; the def'd
    // register 42 is seen through its def.
    const VertexRun run = runVertex(
        "def c42, 5, 5, 5, 5\ndef c250, 20, 40, 0, 0\nmad r1.x, v0.x, c250.x, -c250.y\nmova a0.x, r1.x\n"
        "mov o0, c[a0.x + 2]\n",
        constants);
    ASSERT_EQ(run.result, S_OK);
    for (unsigned l = 0; l < kLanes; ++l) {
        const int index = int(l) * 20 - 40 + 2;
        float want = (index < 0 || index > 255) ? 0.0f : float(index) + 1000.0f;
        if (index == 42) want = 5.0f;
        if (index == 250) want = 20.0f;
        EXPECT_EQ(out(run, l), want) << "lane " << l << " index " << index;
    }
}

TEST(VmFlow, RelativeReadsStopAtTheDeviceConstantCount) {
    ConstantFile constants;
    // view() builds its span from this count, so the machine is handed eight registers although
    // the array behind them is larger.
    constants.floatCount = 8;   // a smaller file than the model allows
    for (unsigned r = 0; r < 8; ++r) constants.f[r][0] = float(r) + 1.0f;
    const VertexRun run = runVertex("mova a0.x, v0.x\nmov o0, c[a0.x]\n", constants);
    ASSERT_EQ(run.result, S_OK);
    for (unsigned l = 0; l < kLanes; ++l) EXPECT_EQ(out(run, l), l < 8 ? float(l) + 1.0f : 0.0f);
}

TEST(VmFlow, AddressRoundingDependsOnTheModel) {
    struct Case { const char* version; const char* load; float in; int want; };
    // In vs_1_1 mov to a0 rounds down, so -0.5 becomes -1, where truncation would give 0. From
    // vs_2_0 on mova rounds to the nearest integer: 1.4 gives 1, 1.5 gives 2 and -1.6 gives -2.
    const Case kCases[] = {
        {"vs_1_1", "mov a0.x, r1.x", 1.7f, 1}, {"vs_1_1", "mov a0.x, r1.x", -0.5f, -1},
        {"vs_2_0", "mova a0.x, r1.x", 1.5f, 2}, {"vs_2_0", "mova a0.x, r1.x", 1.4f, 1},
        {"vs_2_0", "mova a0.x, r1.x", -1.6f, -2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.in));
        ConstantFile constants;
        for (unsigned r = 0; r < 256; ++r) constants.f[r][0] = float(r);
        // The input goes into y because x has to keep the register number that the relative read
        // returns.
        constants.f[0][1] = c.in;
        // The offset of 10 keeps negative addresses inside the file: -2 reads c8, so the output is
        // 8.
        const VertexRun run = runVertex(std::string("mov r1, c0.y\n") + c.load + "\nmov oT0, c[a0.x + 10]\n", constants, c.version);
        ASSERT_EQ(run.result, S_OK);
        EXPECT_EQ(out(run, 0, 0, kOutTexCoordSlot0), float(10 + c.want));
    }
}

TEST(VmFlow, OutputsOfOlderModelsLandInTheirSlots) {
    ConstantFile constants;
    auto program = build("vs_1_1\ndcl_position v0\ndef c0, 1, 2, 3, 4\nmov oPos, v0\nmov oD1, c0\nmov oT7.xy, c0\nmov oFog, c0.z\nmov oPts, c0.w\n",
                         Stage::Vertex);
    ASSERT_TRUE(program);
    auto batch = makeBatch();
    // Only lane 3 of v0.w is set, so the position check below also shows that the value stays in
    // its lane.
    batch->inputs[0].v[0][3] = 42.0f;
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    EXPECT_EQ(batch->outputs[kOutPositionSlot].v[0][3], 42.0f);
    // oD1 is the second colour output, hence the + 1, and its w component takes the 4 from c0.
    EXPECT_EQ(batch->outputs[kOutColorSlot0 + 1].v[3][0], 4.0f);
    EXPECT_EQ(batch->outputs[kOutTexCoordSlot0 + 7].v[1][0], 2.0f);
    EXPECT_EQ(batch->outputs[kOutTexCoordSlot0 + 7].v[2][0], 0.0f);   // masked off
    // Fog and point size are scalars and land in the x component of their slots, whichever
    // component of c0 they were read from.
    EXPECT_EQ(batch->outputs[kOutFogSlot].v[0][0], 3.0f);
    EXPECT_EQ(batch->outputs[kOutPointSizeSlot].v[0][0], 4.0f);
}

TEST(VmFlow, LanesPastTheBatchCountAreNotWritten) {
    ConstantFile constants;
    auto program = build("vs_3_0\ndef c0, 1, 1, 1, 1\ndcl_texcoord0 o0\nmov o0, c0\n", Stage::Vertex);
    auto batch = makeBatch();
    // live still has all lanes set, so laneCount alone has to keep the later lanes out. They read
    // 0 below because makeBatch starts the registers at zero.
    batch->laneCount = 5;
    Machine machine;
    ASSERT_EQ(machine.run(*program, constants.view(), nullptr, *batch), S_OK);
    for (unsigned l = 0; l < kLanes; ++l) EXPECT_EQ(batch->outputs[0].v[0][l], l < 5 ? 1.0f : 0.0f);
}

TEST(VmFlow, AddressAndPredicateStartClearInEveryRun) {
    // One machine runs a program that sets a0 and p0, then one that only reads them.
    ConstantFile constants;
    for (unsigned r = 0; r < 256; ++r) constants.f[r][0] = float(r);
    // Leaves a0.x at 7 and p0 true (1 > 0), the state that must not reach the second program.
    auto setter = build("vs_3_0\ndef c0, 7, 1, 0, 0\ndcl_texcoord0 o0\nmova a0.x, c0.x\nsetp_gt p0, c0.y, c0.z\nmov o0, c0\n",
                        Stage::Vertex);
    // Left-over state would show in both components: with a0.x still 7 the read would be c17 and x
    // would be 17, and with p0 still true y would be 4 from c1.w.
    auto reader = build("vs_3_0\ndef c1, 1, 2, 3, 4\ndcl_texcoord0 o0\nmov r0, c[a0.x + 10]\n(p0.x) mov r0.y, c1.w\nmov o0, r0\n",
                        Stage::Vertex);
    ASSERT_TRUE(setter && reader);
    // The same machine has to serve both runs, in this order; a new one for the reader could not
    // carry anything over. The batch is shared as well, and the reader's write to o0 replaces the
    // setter's.
    Machine machine;
    auto batch = makeBatch();
    ASSERT_EQ(machine.run(*setter, constants.view(), nullptr, *batch), S_OK);
    ASSERT_EQ(machine.run(*reader, constants.view(), nullptr, *batch), S_OK);
    EXPECT_EQ(batch->outputs[0].v[0][0], 10.0f);   // a0.x = 0
    EXPECT_EQ(batch->outputs[0].v[1][0], 0.0f);    // p0.x false: c10.y stays
}

}  // namespace
}  // namespace shader_test
