// Malformed bytecode is refused with a reason; well-formed programs report their metadata.
#include "shader_test_support.h"

#include "log/failure_recorder.h"

#include <d3d9.h>

#include <algorithm>

namespace shader_test {
namespace {

// The upper half of a version token tells the stage, FFFE for vertex and FFFF for pixel, and the
// lower half holds major and minor version. So 0xFFFE0200 is vs_2_0.
constexpr DWORD kVs20 = 0xFFFE0200, kPs20 = 0xFFFF0200, kPs30 = 0xFFFF0300;
constexpr DWORD kEnd = 0x0000FFFF;

// mov r0, c0 in a model-2 stream: instruction token with length 2, dst r0, src c0.
constexpr DWORD kMov = 0x02000001, kDstR0 = 0x800F0000, kSrcC0 = 0xA0E40000;
constexpr DWORD kDstOC0 = 0x800F0800, kSrcR0 = 0x80E40000;

// Two tests share this row type but read the reason differently. The decoder test looks for it as
// a part of the reported text, while the program length test at the end requires the whole text to
// be equal.
struct Fault {
    const char* name;
    std::vector<DWORD> tokens;
    Stage stage;
    const char* reason;   // expected part of the logged reason
};

// Each stream breaks one rule, and the numbers in the reasons follow from the tokens. The low half
// of an instruction token is the opcode, so 0x77 is reported as 119 and 0x43 as 67. Bits 24 to 27
// give the operand count: 0x0F000001 claims 15 operands where two follow, and 0x03000001 claims
// three for a mov that takes two. A comment keeps its length in the upper half, so 0x0010FFFE
// claims 16 words where two are left.
std::vector<Fault> faults() {
    return {
        {"empty stream", {}, Stage::Vertex, "without an end token"},
        {"bad version", {0x12340200, kEnd}, Stage::Vertex, "bad version"},
        {"pixel model 1", {0xFFFF0104, kEnd}, Stage::Pixel, "ps_1_4 is not supported"},
        {"unknown model", {0xFFFE0400, kEnd}, Stage::Vertex, "unsupported shader version"},
        {"wrong stage", {kPs20, kEnd}, Stage::Vertex, "pixel program"},
        {"missing end token", {kVs20, kMov, kDstR0, kSrcC0}, Stage::Vertex, "without an end token"},
        {"unknown opcode", {kVs20, 0x00000077, kEnd}, Stage::Vertex, "unknown opcode 119"},
        {"pixel model 1 opcode", {kPs20, 0x01000043, kSrcR0, kEnd}, Stage::Pixel, "unknown opcode 67"},
        {"length says more than the operands", {kVs20, 0x03000001, kDstR0, kSrcC0, kSrcC0, kEnd}, Stage::Vertex, "bad length"},
        {"length runs past the end", {kVs20, 0x0F000001, kDstR0, kSrcC0}, Stage::Vertex, "past the end"},
        {"operands cut off", {kVs20, kMov, kDstR0}, Stage::Vertex, "runs past the end"},
        {"temporary out of range", {kPs20, kMov, 0x800F0000 | 40, kSrcC0, kEnd}, Stage::Pixel, "temporary register out of range"},
        {"constant out of range", {kPs20, kMov, kDstR0, 0xA0E40000 | 40, kEnd}, Stage::Pixel, "constant register out of range"},
        {"colour output in a vertex program", {kVs20, kMov, kDstOC0, kSrcC0, kEnd}, Stage::Vertex, "not writable in a vertex program"},
        {"comment past the end", {kVs20, 0x0010FFFE, 0, kEnd}, Stage::Vertex, "comment runs past the end"},
        {"undeclared input", {kVs20, kMov, kDstR0, 0x90E40000, kEnd}, Stage::Vertex, "not declared"},
        {"undeclared sampler", {kPs20, 0x03000042, kDstR0, kSrcC0, 0xA0E40800, kEnd}, Stage::Pixel, "not declared"},
        {"if without endif", {kVs20, 0x01000028, 0xE0E40800, kEnd}, Stage::Vertex, "left open"},
        {"endif without if", {kVs20, 0x0000002B, kEnd}, Stage::Vertex, "endif without if"},
        {"break outside a loop", {kVs20, 0x0000002C, kEnd}, Stage::Vertex, "break outside a loop"},
        {"flow control in ps_2_0", {kPs20, 0x01000026, 0xF0E40000, kEnd}, Stage::Pixel, "needs flow control"},
        {"bad sampler type", {kPs30, 0x0200001F, 0xF8000000, 0xA00F0800, kEnd}, Stage::Pixel, "bad sampler type"},
        {"empty write mask", {kVs20, kMov, 0x80000000, kSrcC0, kEnd}, Stage::Vertex, "empty write mask"},
        {"call of an undefined label", {kVs20, 0x01000019, 0xA0E41002, kEnd}, Stage::Vertex, "undefined label"},
    };
}

TEST(Decoder, MalformedStreamsAreRefusedWithAReason) {
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        // The program pointer is new for each row, so a program left over from an earlier row
        // cannot hide behind the null check.
        std::shared_ptr<const Program> program;
        std::string reason;
        glow::FailureRecorder failures;
        EXPECT_EQ(createProgram(f.tokens, f.stage, program, reason), D3DERR_INVALIDCALL);
        EXPECT_FALSE(program);
        EXPECT_NE(reason.find(f.reason), std::string::npos) << reason;
        // The log must hold the same text that was returned to the caller, filed under the shader
        // area as malformed input.
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Shader, glow::Reason::MalformedInput, reason)) << reason;
    }
}

TEST(Decoder, EveryTruncationOfAValidProgramIsRefused) {
    const std::vector<DWORD> tokens = assembleOrFail(
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_2d s0\ndefi i0, 3, 0, 1, 0\n"
        "loop aL, i0\nmov r0, c[aL + 2]\nendloop\ntexldl r1, v0, s0\nmad o0, r0, c1.x, -r1_abs\n");
    std::shared_ptr<const Program> program;
    std::string reason;
    // The whole program must be accepted first. Otherwise the refusals below could come from the
    // program itself and not from the cut.
    ASSERT_EQ(createProgram(tokens, Stage::Vertex, program, reason), S_OK) << reason;
    // Each refusal is expected to write to stderr, so the output is captured here and thrown away
    // after the loop to keep the test log readable.
    testing::internal::CaptureStderr();
    for (size_t n = 0; n + 1 < tokens.size(); ++n) {
        std::vector<DWORD> cut(tokens.begin(), tokens.begin() + n);
        EXPECT_EQ(createProgram(cut, Stage::Vertex, program, reason), D3DERR_INVALIDCALL) << "length " << n;
        (void)disassemble(cut);   // must not read past the end either
    }
    testing::internal::GetCapturedStderr();
}

TEST(Decoder, CommentsAreSkippedByLength) {
    // A comment whose words look like an instruction is not decoded.
    const std::vector<DWORD> tokens = {kVs20, 0x0003FFFE, 0x42415443, 0x00000077, 0xFFFFFFFF, kMov, kDstR0, kSrcC0, kEnd};
    std::shared_ptr<const Program> program;
    std::string reason;
    ASSERT_EQ(createProgram(tokens, Stage::Vertex, program, reason), S_OK) << reason;
    // The token 0x0003FFFE covers the three words after it, among them 0x77, which would be
    // refused as an unknown opcode if it were decoded. Only the mov behind them counts as an
    // instruction.
    EXPECT_EQ(program->info().instructionCount, 1u);
}

TEST(Decoder, VertexMetadataListsInputsOutputsAndDefs) {
    auto program = build("vs_2_0\ndcl_position v0\ndcl_texcoord1 v3.xy\ndef c7, 1, 2, 3, 4\ndefi i2, 5, 0, 1, 0\ndefb b1, true\n"
                         "m4x4 oPos, v0, c0\nmov oD0, c7\nmov oT1.xy, v3\n",
                         Stage::Vertex);
    ASSERT_TRUE(program);
    const ProgramInfo& info = program->info();
    EXPECT_EQ(info.version.major, 2u);
    // Inputs are listed in declaration order, so index 1 is v3. Its slot is the register number,
    // its usage index comes from texcoord1, and .xy gives the mask 0x3.
    ASSERT_EQ(info.inputs.size(), 2u);
    EXPECT_EQ(info.inputs[1].usage, UsageTexCoord);
    EXPECT_EQ(info.inputs[1].usageIndex, 1);
    EXPECT_EQ(info.inputs[1].slot, 3);
    EXPECT_EQ(info.inputs[1].mask, 0x3);
    // The program declares no outputs, as vs_2_0 names them by register. The list comes from the
    // registers written, and writing only oT1.xy gives usage index 1 and mask 0x3.
    ASSERT_EQ(info.outputs.size(), 3u);
    EXPECT_EQ(info.outputs[0].usage, UsagePosition);
    EXPECT_EQ(info.outputs[0].slot, kOutPositionSlot);
    EXPECT_EQ(info.outputs[1].usage, UsageColor);
    EXPECT_EQ(info.outputs[2].usage, UsageTexCoord);
    EXPECT_EQ(info.outputs[2].usageIndex, 1);
    EXPECT_EQ(info.outputs[2].mask, 0x3);
    ASSERT_EQ(info.floatDefs.size(), 1u);
    EXPECT_EQ(info.floatDefs[0].reg, 7u);
    EXPECT_EQ(info.floatDefs[0].value[3], 4.0f);
    ASSERT_EQ(info.intDefs.size(), 1u);
    EXPECT_EQ(info.intDefs[0].value[0], 5);
    ASSERT_EQ(info.boolDefs.size(), 1u);
    EXPECT_TRUE(info.boolDefs[0].value);
}

TEST(Decoder, PixelModel3InputsCarryUsagesAndSystemValues) {
    auto program = build("ps_3_0\ndcl_texcoord3_centroid v4.xy\ndcl vPos.xy\ndcl vFace\nmov r0.xy, v4\nmov r0.zw, vPos.xyxy\n"
                         "cmp oC0, vFace, r0, -r0\n",
                         Stage::Pixel);
    ASSERT_TRUE(program);
    const auto& inputs = program->info().inputs;
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].usage, UsageTexCoord);
    EXPECT_EQ(inputs[0].usageIndex, 3);
    EXPECT_TRUE(inputs[0].centroid);
    EXPECT_EQ(inputs[1].kind, InputKind::Position);
    // vPos has no numbered input register, so it is placed in a slot of its own, and its kind
    // tells it apart from the interpolated inputs.
    EXPECT_EQ(inputs[1].slot, kPixelPositionSlot);
    EXPECT_EQ(inputs[2].kind, InputKind::Face);
}

// The pixel stage interpolates only what a program can read, so a component missed here
// would reach the program as a stale value.
TEST(Decoder, InputReadMasksCoverEveryComponentAProgramReads) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<uint8_t> reads;   // per declared input, in declaration order
    };
    // In a mask, x is bit 0 and w is bit 3, so z and w together make 0xC. What counts is what the
    // program reads, not what it declares. For add r0.yz with t1.xxy, the written y and z take x
    // and y of t1, which gives 0x3. A texkill counts all four components even of an input declared
    // .xy. With v[aL] the register is not known in advance, so every declared input is marked 0xF,
    // even v0 with only .x declared.
    const Case cases[] = {
        {"2D read of a declared pair", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", {0x3}},
        {"moves through swizzles", "ps_2_0\ndcl t0\ndcl_2d s0\nmov r1.x, t0.z\nmov r1.y, t0.w\ntexld r1, r1, s0\nmov oC0, r1\n", {0xC}},
        {"projected read takes w", "ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0\n", {0xF}},
        {"cube read takes z", "ps_2_0\ndcl t1\ndcl_cube s0\ntexld r0, t1, s0\nmov oC0, r0\n", {0x7}},
        {"dot product and masked add", "ps_2_0\ndcl t0\ndcl t1\ndp3 r0.x, t0, t0\nadd r0.yz, t1.xxy, c0\nmov oC0, r0\n", {0x7, 0x3}},
        {"texkill reads it whole", "ps_2_0\ndcl t0.xy\ntexkill t0\nmov oC0, c0\n", {0xF}},
        {"indexed inputs are all read", "ps_3_0\ndefi i0, 2, 0, 1, 0\ndcl_texcoord0 v0.x\ndcl_texcoord1 v1\nmov r0, c0\nloop aL, i0\nadd r0, r0, v[aL]\nendloop\nmov oC0, r0\n", {0xF, 0xF}},
        {"unread input", "ps_2_0\ndcl t0\ndcl t1\nmov oC0, t1.y\n", {0x0, 0x2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto program = build(c.text, Stage::Pixel);
        ASSERT_TRUE(program);
        const auto& inputs = program->info().inputs;
        ASSERT_EQ(inputs.size(), c.reads.size());
        // The casts to int make a failure print the masks as numbers, since uint8_t would be
        // treated as a character type.
        for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(int(inputs[i].readMask), int(c.reads[i])) << "input " << i;
    }
}

}  // namespace
}  // namespace shader_test

namespace shader_test {
namespace {

TEST(ProgramLength, WalksInstructionsNotValues) {
    // def c0 values whose bits read as an end token or as a long comment must not end the
    // program or skip past its end.
    std::vector<DWORD> tokens = assembleOrFail("vs_2_0\ndef c0, 1, 0, 0, 1\nmov oPos, c0\n");
    // Token 0 is the version, 1 the def instruction and 2 its destination, so 3 and 4 are the
    // first two values of c0. The second value, read as a comment, would claim 0x3F7F or 16255
    // words and lead far outside the buffer.
    tokens[3] = 0x0000FFFF;
    tokens[4] = 0x3F7FFFFE;
    std::string reason;
    EXPECT_EQ(programLength(tokens.data(), tokens.size(), reason), tokens.size()) << reason;
    // Instruction tokens of shader model 1 carry no length, so here the walk has to know the
    // operand count from the opcode.
    const std::vector<DWORD> model1 = assembleOrFail("vs_1_1\ndcl_position v0\ndef c1, 0, 0, 0, 0\nmov oPos, v0\n");
    EXPECT_EQ(programLength(model1.data(), model1.size(), reason), model1.size()) << reason;
    // Nothing after the end token is read: a limit far past the buffer is safe.
    EXPECT_EQ(programLength(tokens.data(), kMaxProgramTokens, reason), tokens.size()) << reason;
}

TEST(ProgramLength, AgreesWithTheDecoderUnderEveryBitFlip) {
    // A program with relative addressing, a loop and a def value with the comment opcode in
    // its low half. Whatever one flipped bit makes of it, the walk stays inside the stream,
    // measures every program the decoder takes, and given room to spare stops at the same
    // end token.
    std::vector<DWORD> valid = assembleOrFail(
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndefi i0, 3, 0, 1, 0\ndef c1, 1, 0, 0, 1\n"
        "loop aL, i0\nmov r0, c[aL + 2]\nendloop\nmad o0, r0, c1.x, -v0_abs\n");
    // The bits 0x3F800000 are the float 1.0, first found as the x value of c1. The i0 values are
    // integers and do not match.
    const auto one = std::find(valid.begin(), valid.end(), 0x3F800000u);
    ASSERT_NE(one, valid.end());
    *one = 0x3F7FFFFE;
    testing::internal::CaptureStderr();
    for (size_t t = 0; t < valid.size(); ++t)
        for (unsigned bit = 0; bit < 32; ++bit) {
            // The flip is made on a fresh copy, so each stream differs from the valid one in
            // exactly one bit.
            std::vector<DWORD> tokens = valid;
            tokens[t] ^= 1u << bit;
            std::string reason;
            const size_t length = programLength(tokens.data(), tokens.size(), reason);
            EXPECT_LE(length, tokens.size());
            std::shared_ptr<const Program> program;
            std::string refused;
            // The agreement is required in one direction only. The walk checks less than the
            // decoder, so it may measure a program that the decoder refuses, but it must not
            // refuse one that the decoder takes.
            if (SUCCEEDED(createProgram(tokens, Stage::Vertex, program, refused))) {
                EXPECT_NE(length, 0u) << "token " << t << " bit " << bit << ": " << reason;
            }
            // A length of 0 means that the walk refused the stream, and there is nothing to
            // measure again.
            if (length == 0) continue;
            // The copy ends right at the end token while the limit passed next is much larger. The
            // walk has to stop because of the token and not because of the limit.
            const std::vector<DWORD> exact(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(programLength(exact.data(), kMaxProgramTokens, reason), length) << "token " << t << " bit " << bit;
        }
    testing::internal::GetCapturedStderr();
}

TEST(ProgramLength, MalformedStreamsAreRefusedWithAReason) {
    // Positions in the reasons count from the version token as 0. With a mov of claimed length 1,
    // the walk steps from token 1 over the destination at 2 and lands on the source operand at 3.
    // The token 0x0001FFFF has the end opcode in its low half, but its upper half is not zero, so
    // it does not count as an end.
    const Fault cases[] = {
        {"empty stream", {}, Stage::Vertex, "empty token stream"},
        {"bad version", {0x12340200, kEnd}, Stage::Vertex, "bad version token 0x12340200"},
        {"no end token", {kVs20, kMov, kDstR0, kSrcC0}, Stage::Vertex, "no end token within 4 tokens"},
        {"length lands on an operand", {kVs20, 0x01000001, kDstR0, kSrcC0, kEnd}, Stage::Vertex,
         "an operand token where an instruction was expected at token 3"},
        {"bad end token", {kVs20, 0x0001FFFF}, Stage::Vertex, "bad end token at token 1"},
        {"instruction past the limit", {kVs20, 0x0F000001, kDstR0, kSrcC0}, Stage::Vertex,
         "an instruction runs past the end of the program at token 1"},
        {"comment past the limit", {kVs20, 0x0010FFFE, 0, kEnd}, Stage::Vertex,
         "a comment runs past the end of the program at token 1"},
        {"unknown model-1 opcode", {0xFFFE0101, 0x00000077, kEnd}, Stage::Vertex, "unknown opcode 119 at token 1"},
    };
    for (const Fault& c : cases) {
        std::string reason;
        // A length of 0 can serve as the failure value, because a valid program has at least a
        // version and an end token.
        EXPECT_EQ(programLength(c.tokens.data(), c.tokens.size(), reason), 0u) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

}  // namespace
}  // namespace shader_test
