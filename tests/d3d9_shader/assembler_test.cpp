// The listing syntax: assemble -> disassemble reproduces the listing, and assembling the
// printed text again gives the same tokens.
#include "shader_test_support.h"

namespace shader_test {
namespace {

// Listings are compared with the disassembler's output character for character, so they must be in
// the exact form it prints: 0.1 appears as 0.100000001, and a full write mask is left out.
// Adjacent literals join into one string, and a comma ends a program, so a stray comma inside a
// listing would split it in two. The order matters as well: ListingsDecode pairs the entries by
// index with a stage, three vertex programs first and then two pixel programs.
const char* const kListings[] = {
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "def c90, 1, 0.5, -2, 0.100000001\n"
    "mov a0.x, v1.x\n"
    "m4x4 oPos, v0, c0\n"
    "dp3 r0.x, v1, c[a0.x + 4]\n"
    "expp r1, r0.w\n"
    "mov oD0, r0.x\n"
    "mov oT0.xy, v0.yxzw\n",

    "vs_2_x\n"
    "dcl_position v0\n"
    "dcl_texcoord3 v1\n"
    "defi i0, 3, 0, 1, 0\n"
    "defb b2, false\n"
    "mova a0.xy, v1\n"
    "mad r0.xy, v0, c1.x, -r1_abs\n"
    "setp_ge p0.xz, v0, c[a0.y + 7]\n"
    "(!p0.z) add_sat r2, r0, -c2\n"
    "loop aL, i0\n"
    "add r3, r3, c[aL + 10]\n"
    "break_lt r3.x, c0.y\n"
    "endloop\n"
    "if b2\n"
    "call l3\n"
    "else\n"
    "callnz l3, !p0.x\n"
    "endif\n"
    "sincos r4.xy, r0.x, c5, c6\n"
    "sgn r5, r0, r1, r2\n"
    "mov oPos, r2\n"
    "ret\n"
    "label l3\n"
    "rep i0\n"
    "breakp p0.y\n"
    "endrep\n"
    "ret\n",

    "vs_3_0\n"
    "dcl_position v0\n"
    "dcl_blendweight2 v1\n"
    "dcl_position o0\n"
    "dcl_texcoord1 o3.xy\n"
    "dcl_2d s1\n"
    "texldl r0, v0, s1\n"
    "mov o[aL + 3].xy, r0\n"
    "mov o0, v[aL + 1]\n"
    "if_ne r0.x, c0.x\n"
    "nrm r1.xyz, r0\n"
    "endif\n",

    "ps_2_0\n"
    "dcl v0\n"
    "dcl t0.xy\n"
    "dcl_pp t1\n"
    "dcl_2d s0\n"
    "dcl_cube s1\n"
    "dcl_volume s2\n"
    "def c0, 0.5, inf, -inf, 0\n"
    "texld r0, t0, s0\n"
    "texldp_pp r1, t1, s1\n"
    "texldb r2, t1, s2\n"
    "dp2add r3, r0_bx2, -r1_bias, c0.x\n"
    "cmp r4, -r0_x2, 1-r1, r2.wzyx\n"
    "lrp r5.w, v0.w, r0, r1\n"
    "texkill t0\n"
    "mov oC0, r4\n"
    "mov oDepth, r5.w\n",

    "ps_3_0\n"
    "dcl_color1 v1\n"
    "dcl_texcoord_centroid v0.xy\n"
    "dcl vPos.xy\n"
    "dcl vFace\n"
    "dcl_2d s0\n"
    "dsx r0, v0\n"
    "dsy r1.xy, v0\n"
    "texldd r2, v0, s0, r0, r1\n"
    "texldl r3, v0, s0.xxxy\n"
    "setp_eq p0, r2, c3\n"
    "(p0) mov_sat r2, v1\n"
    "cmp r2, vFace, r2, -r2\n"
    "mov r2.xy, vPos\n"
    "mov oC1, r2\n",
};

TEST(Assembler, ListingsRoundTrip) {
    for (const char* listing : kListings) {
        SCOPED_TRACE(listing);
        const std::vector<DWORD> tokens = assembleOrFail(listing);
        const std::string printed = disassemble(tokens);
        EXPECT_EQ(printed, listing);
        // The text check above does not stop the test, so when it fails this one still tells
        // whether the difference is cosmetic or reaches the tokens.
        EXPECT_EQ(assembleOrFail(printed), tokens);
    }
}

TEST(Assembler, ListingsDecode) {
    // Runs parallel to kListings. The loop is bounded by kListings, so a new listing needs its
    // stage added here at the same position, or the index would pass the end of this array.
    const Stage stages[] = {Stage::Vertex, Stage::Vertex, Stage::Vertex, Stage::Pixel, Stage::Pixel};
    for (size_t i = 0; i < std::size(kListings); ++i) {
        SCOPED_TRACE(kListings[i]);
        EXPECT_TRUE(build(kListings[i], stages[i]));
    }
}

TEST(Assembler, TokensFollowTheFormat) {
    // mad r0.xy, v0, c1.x, -r1_abs in vs_2_0: length 4, masks, swizzles and modifiers in place.
    const std::vector<DWORD> tokens = assembleOrFail("vs_2_0\ndcl_texcoord v0\nmad r0.xy, v0, c1.x, -r1_abs\n");
    // The second token is dcl (0x1F) with length 2 in bits 24 to 27, followed by usage 5
    // (texcoord) and v0. In the mad, 0x8003 carries the mask xy as 1 + 2 = 3. The swizzle byte is
    // 0xE4 for xyzw and 0x00 for xxxx, which gives 0xA0000001 for c1.x. The C in 0x8CE40001 is the
    // modifier for a negated absolute value.
    const std::vector<DWORD> want = {0xFFFE0200, 0x0200001F, 0x80000005, 0x900F0000,
                                     0x04000004, 0x80030000, 0x90E40000, 0xA0000001, 0x8CE40001, 0x0000FFFF};
    EXPECT_EQ(tokens, want);
    // Relative addressing: vs_1_1 implies a0.x, later models add the address token.
    EXPECT_EQ(assembleOrFail("vs_1_1\nmov r0, c[a0.x + 3]\n"),
              (std::vector<DWORD>{0xFFFE0101, 0x00000001, 0x800F0000, 0xA0E42003, 0x0000FFFF}));
    // Bit 13 (0x2000) marks relative addressing and the low bits keep the offset 3, whether it is
    // written c3[a0.y] or c[a0.x + 3]. The length is 3 here because the address token counts too;
    // 0x55 in that token selects y. The vs_1_1 instruction token above has a zero length field.
    EXPECT_EQ(assembleOrFail("vs_2_0\nmov r0, c3[a0.y]\n"),
              (std::vector<DWORD>{0xFFFE0200, 0x03000001, 0x800F0000, 0xA0E42003, 0xB0550000, 0x0000FFFF}));
}

TEST(Assembler, ErrorsNameTheLine) {
    struct Bad { const char* text; const char* message; };
    const Bad kBad[] = {
        {"mov r0, r1\n", "line 1: expected a version"},
        {"vs_2_0\nfoo r0, r1\n", "line 2: unknown instruction foo"},
        {"vs_2_0\nmov r0\n", "line 2: mov takes 2 operands"},
        {"vs_2_0\nmov r0.yx, r1\n", "line 2: bad write mask"},
        {"vs_2_0\nmov r0, q1\n", "line 2: unknown register q1"},
        {"vs_2_0\n\nmov r0, r1.xq\n", "line 3: bad swizzle"},
        {"ps_2_0\ndcl_foo t0\n", "line 2: unknown dcl usage foo"},
        {"vs_2_0\ndef c0, 1, 2\n", "line 2: def needs a register and 4 values"},
        {"vs_2_0\nmov_bad r0, r1\n", "line 2: unknown suffix _bad"},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.text);
        std::vector<DWORD> tokens;
        std::string errors;
        EXPECT_EQ(assemble(b.text, tokens, errors), E_FAIL);
        // A failed assembly leaves no partial program. Every case but the first has a good version
        // line before the bad one, so a version token that stayed behind would show here.
        EXPECT_TRUE(tokens.empty());
        EXPECT_NE(errors.find(b.message), std::string::npos) << errors;
    }
}

TEST(Disassembler, PrintsTheConstantTable) {
    // CTAB with one float4x4 constant "WorldViewProj" at c0..c3.
    std::vector<DWORD> table(40, 0);
    // Offsets are in bytes although the table is held in DWORDs, because strings and WORD fields
    // do not fill whole DWORDs. Callers must stay inside the 160 bytes; the last write ends at
    // byte 107.
    auto put = [&](size_t byte, const void* data, size_t n) { std::memcpy(reinterpret_cast<char*>(table.data()) + byte, data, n); };
    // In order: header size, offset of the creator string, shader version, number of constants,
    // offset of the constant records, flags and offset of the target string. Offsets count from
    // the start of the table, not from the tag word before it.
    const DWORD header[7] = {28, 80, 0xFFFE0200, 1, 28, 0, 100};
    put(0, header, sizeof header);
    const DWORD nameOffset = 48;
    put(28, &nameOffset, 4);
    // Register set 2 (float4), first register 0, register count 4, then padding. These become the
    // "c0 4" in the printed line. The 20-byte record starts at 28 and so ends at 48, just where
    // the name begins.
    const WORD regs[4] = {2, 0, 4, 0};
    put(32, regs, sizeof regs);
    // The string sizes include the terminating zero: 13 letters and one more byte make 14.
    put(48, "WorldViewProj", 14);
    put(80, "test compiler", 14);
    put(100, "vs_2_0", 7);
    // The upper half of a comment token is its length in DWORDs. The tag word counts too, so 40
    // table words give 41, or 0x0029FFFE.
    std::vector<DWORD> tokens = {0xFFFE0200, DWORD(((table.size() + 1) << 16) | 0xFFFE), 0x42415443};
    tokens.insert(tokens.end(), table.begin(), table.end());
    tokens.push_back(0x0000FFFF);
    const std::string text = disassemble(tokens);
    EXPECT_NE(text.find("// Generated by test compiler"), std::string::npos) << text;
    EXPECT_NE(text.find("//   WorldViewProj c0 4"), std::string::npos) << text;
    EXPECT_NE(text.find("// Target vs_2_0"), std::string::npos) << text;
    std::shared_ptr<const Program> program;
    std::string reason;
    // The same stream must also load as a program, which shows that the hand-built comment length
    // leads exactly to the end token.
    EXPECT_EQ(createProgram(tokens, Stage::Vertex, program, reason), S_OK) << reason;
}

TEST(Disassembler, NotesWhereAStreamGoesWrong) {
    // A complete mov is followed by opcode 0x77, which is 119, and there is no end token. The
    // instruction before the fault must still be printed, so a reader of the text can see how far
    // the stream made sense.
    const std::vector<DWORD> tokens = {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000, 0x00000077};
    const std::string text = disassemble(tokens);
    EXPECT_NE(text.find("mov r0, c0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("// error: unknown opcode 119"), std::string::npos) << text;
}

}  // namespace
}  // namespace shader_test
