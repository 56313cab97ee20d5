// The preprocessor, judged through the tokens it hands the parser and through programs it
// shapes: macros, conditional sections, includes, #line and #error.
#include "d3dx9/effect/preprocessor.h"
#include "shader_runner.h"

#include <gtest/gtest.h>

namespace glow::effect {
namespace {

// Joins the token texts with single spaces, so source spacing does not matter: "a[N];" with N as 4
// becomes "a [ 4 ] ;". Any error is appended after " !", which makes a row fail even when its
// tokens are right.
std::string spelled(const std::string& source, const std::vector<MacroDefinition>& defines = {})
{
    Diagnostics diags;
    FileIncludeLoader loader;
    std::string out;
    for (const Token& t : preprocess(source, "pp.fx", defines, &loader, diags)) {
        if (t.kind == TokenKind::End) break;
        // String tokens carry their text without quotes, so the quotes are put back to tell a
        // string from an identifier.
        out += (out.empty() ? "" : " ") + (t.kind == TokenKind::String ? "\"" + t.text + "\"" : t.text);
    }
    if (diags.hasErrors()) out += " !" + diags.format();
    return out;
}

TEST(Preprocessor, MacrosAndConditionals)
{
    struct Row {
        const char* source;
        const char* tokens;
    };
    const Row rows[] = {
        {"#define N 4\nfloat a[N];", "float a [ 4 ] ;"},
        {"#define SQ(x) ((x) * (x))\nSQ(a + 1)", "( ( a + 1 ) * ( a + 1 ) )"},
        {"#define F(x) #x\nF(a b)", "\"a b\""},
        {"#define CAT(a, b) a ## b\nCAT(tex, 2D)", "tex2D"},
        {"#define A B\n#define B A\nA", "A"},  // no endless expansion
        {"#define ONE 1\n#if ONE + 1 == 2 && defined(ONE)\nyes\n#else\nno\n#endif", "yes"},
        {"#ifdef MISSING\na\n#elif defined MISSING || 1\nb\n#else\nc\n#endif", "b"},
        {"#ifndef X\n#define X\nfirst\n#endif\n#ifndef X\nsecond\n#endif", "first"},
        {"#define V 1\n#undef V\n#if V\nset\n#else\nunset\n#endif", "unset"},
        {"#if 0\n#error not reached\n#endif\nok", "ok"},
        // 64-bit arithmetic wraps around, the one overflowing quotient included.
        {"#if 9223372036854775807 + 1 < 0 && (-9223372036854775807 - 1) / -1 < 0\nwraps\n#endif", "wraps"},
        // Floats truncate toward zero; those beyond the integers stop at their ends.
        {"#if 2.75 == 2 && -2.75 == -2 && 1e300 == 9223372036854775807 && -1e300 == -9223372036854775807\nclamped\n#endif", "clamped"},
        {"#pragma warning(disable: 3206)\nx", "x"},
        {"#pragma pack_matrix(row_major)\nx", "__pack_matrix_pragma row_major x"},
        {"a \\\n b", "a b"},
    };
    for (const Row& r : rows) EXPECT_EQ(spelled(r.source), r.tokens) << r.source;
    EXPECT_EQ(spelled("#if LEVEL > 2\nhigh\n#endif", {{"LEVEL", "3"}}), "high");
    EXPECT_EQ(spelled("FLAG", {{"FLAG", ""}}), "1");
}

TEST(Preprocessor, LineDirectiveMovesPositions)
{
    Diagnostics diags;
    // The number given to #line applies to the line after the directive, so foo is on 100 and bar
    // on 101. The null loader is enough because the source includes nothing.
    std::vector<Token> t = preprocess("#line 100 \"other.fx\"\nfoo\nbar", "pp.fx", {}, nullptr, diags);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0].where.line, 100);
    EXPECT_EQ(t[1].where.line, 101);
    // A token stores a file index, which the diagnostics object turns back into a name.
    EXPECT_EQ(diags.fileName(t[0].where.file), "other.fx");
}

TEST(Preprocessor, IncludesResolveBesideTheIncludingFile)
{
    std::string dir = std::string(GLOW_SOURCE_DIR) + "/tests/d3dx9_effect/include_fixture/";
    std::string source;
    std::string reason;
    ASSERT_TRUE(readWholeFile(dir + "main.fx", source, reason)) << reason;
    CompileOptions options;
    options.fileName = dir + "main.fx";
    CompiledShader shader;
    std::string text;
    ASSERT_TRUE(compileSingleShader(source, options, "main", "ps_2_0", shader, text)) << text;

    // The same name found through a search directory instead.
    FileIncludeLoader searching({dir + "sub"});
    options.fileName = "elsewhere.fx";
    options.includes = &searching;
    ASSERT_TRUE(compileSingleShader("#include <factor.fxh>\nfloat4 main() : COLOR { return FACTOR; }", options, "main",
                                    "ps_2_0", shader, text))
        << text;
    testing::RunResult r = testing::runShader(source, "main", "ps_2_0", {{{0.5f, 1, 2, 0}}});
    // runShader compiles from memory, so the include is looked up beside "test.fx": it fails.
    EXPECT_FALSE(r.compiled);
    EXPECT_NE(r.diagnostics.find("failed to open source file: 'sub/helpers.fxh'"), std::string::npos) << r.diagnostics;
}

// Effects written on Windows name their includes with backslashes; in a quoted name they are
// separators, not escapes, and both spellings find the same files.
TEST(Preprocessor, IncludesNamedWithBackslashesFindTheirFiles)
{
    std::string dir = std::string(GLOW_SOURCE_DIR) + "/tests/d3dx9_effect/include_fixture/";
    CompileOptions options;
    options.fileName = dir + "main.fx";
    CompiledShader shader;
    std::string text;
    EXPECT_TRUE(compileSingleShader("#include \"sub\\helpers.fxh\"\nfloat4 main(float4 c : COLOR0) : COLOR { return scaled(c); }",
                                    options, "main", "ps_2_0", shader, text))
        << text;
    FileIncludeLoader searching({dir});
    options.fileName = "elsewhere.fx";
    options.includes = &searching;
    EXPECT_TRUE(compileSingleShader("#include <sub\\factor.fxh>\nfloat4 main() : COLOR { return FACTOR; }", options, "main",
                                    "ps_2_0", shader, text))
        << text;
}

// An include that names something there but not a file to read is refused with the reason,
// at once (no read of an endless device), and the search goes no further.
TEST(Preprocessor, IncludesThatAreNoFileSayWhy)
{
    const struct {
        const char* directive;
        const char* reason;
    } cases[] = {
        {"#include \"/dev/zero\"", "failed to open source file: '/dev/zero': effect file '/dev/zero' is a character device, not a regular file"},
        {"#include \"/\"", "failed to open source file: '/': effect file '/' is a directory, not a regular file"},
        {"#include \"/nowhere/x.fxh\"", "failed to open source file: '/nowhere/x.fxh'"},
    };
    for (const auto& c : cases) {
        const std::string out = spelled(c.directive);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
    EXPECT_EQ(spelled("#include \"/nowhere/x.fxh\"").find("effect file"), std::string::npos);
}

}  // namespace
}  // namespace glow::effect
