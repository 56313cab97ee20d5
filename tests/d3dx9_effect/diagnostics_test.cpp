// What the compiler says about bad input: one positioned message per fault, the first
// position exact, and limit errors that name the limit and the count.
#include "d3dx9/effect/effect_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glow::effect {
namespace {

std::string compileErrors(const std::string& source, const char* profile = "ps_2_0")
{
    CompileOptions options;
    options.fileName = "bad.fx";
    CompiledShader shader;
    std::string text;
    EXPECT_FALSE(compileSingleShader(source, options, "main", profile, shader, text)) << source;
    return text;
}

// Counts newline characters, not pieces of text between them, so a last message without a closing
// newline would not be counted.
int lineCount(const std::string& s)
{
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// The expected text may leave out the position: it is searched for within the first line, not
// compared with the whole of it.
struct BadInput {
    const char* source;
    const char* expected;  // the first line of the diagnostics
};

const BadInput kBadInputs[] = {
    {"float4 main() : COLOR { return 1 }", "bad.fx(1,34): error X3000: syntax error: unexpected token '}', expected ';'"},
    {"float4 main() : COLOR {\n  return undefinedThing;\n}", "bad.fx(2,10): error X3004: undeclared identifier 'undefinedThing'"},
    {"float4 main() : COLOR {\n  float2 v = 1;\n  float4 w = v;\n  return w;\n}",
     "bad.fx(3,14): error X3017: cannot implicitly convert from 'float2' to 'float4'"},
    {"float4 main() : COLOR { float4 v = 0; return v.xq; }", "bad.fx(1,48): error X3018: invalid subscript 'xq'"},
    {"float4 main() : COLOR { return noise(1); }",
     "bad.fx(1,32): error X3082: 'noise' is not supported by shader model 2 and 3 targets (texture-shader only)"},
    {"float4 main() : COLOR { return dot(1, 2, 3); }", "bad.fx(1,32): error X3013: 'dot': no matching 3 parameter intrinsic function"},
    {"float4 main() : COLOR { float s = 0; for (int i = 0; i < 2000; i++) s += i; return s; }",
     "bad.fx(1,38): error X3511: unable to unroll for loop: its trip count is known, 2000 iterations, and exceeds the "
     "unroll limit of 1024 iterations"},
    {"float4 main() : COLOR { float s = 0; [unroll] for (int i = 0; i < 5000; i += 2) s += 1; return s; }",
     "bad.fx(1,47): error X3511: unable to unroll for loop: its trip count is known, 2500 iterations, and exceeds the "
     "unroll limit of 1024 iterations"},
    {"float4 main() : COLOR { float s = 0; for (int i = 0; i < 100000; i++) s += 1; return s; }",
     "bad.fx(1,38): error X3511: unable to unroll for loop: its trip count is known, more than 66049 iterations"},
    {"float4 main(float4 c : COLOR0) : COLOR { float s = 0; for (int i = 0; i < c.x; i++) s += 1; return s; }",
     "bad.fx(1,55): error X3511: unable to unroll for loop, loop does not appear to terminate in a timely manner (1024 "
     "iterations)"},
    {"#if 1\nfloat4 main() : COLOR { return 0; }\n", "bad.fx(3,1): error X1504: unexpected end of file in conditional section (missing #endif)"},
    {"#error stop here\n", "bad.fx(1,1): error X1503: #error stop here"},
    {"#include \"missing.fxh\"\n", "bad.fx(1,2): error X1507: failed to open source file: 'missing.fxh'"},
    {"float4 main() : COLOR { return 1.#INF; }", "bad.fx(1,34): error X3000: syntax error: unexpected token '#'"},
    {"float4 main(float4 p : VPOS) : COLOR { return p; }",
     "bad.fx(1,13): error X4509: invalid input semantic 'VPOS': VPOS needs ps_3_0"},
    {"float4 other() : COLOR { return 0; }", "error X3501: 'main': entrypoint not found"},
    // A semantic index of many digits does not wrap into range.
    {"float4 main(float4 c : COLOR06666666666666666666666666666666666666666666666666666666) : COLOR { return c; }",
     "error X4502: invalid ps_2_0 input semantic 'COLOR06666666666666666666666666666666666666666666666666666666'"},
    // A component of a string is no component: refused before any input is bound.
    {"float4 main(string s[2] : TEXCOORD0) : COLOR { return s[1].x; }", "bad.fx(1,60): error X3018: invalid subscript 'x'"},
    {"float4 main(string s[2] : TEXCOORD0) : COLOR { return 0; }", "error X4502: input parameter of type 'string' is not supported"},
    {"string main() : COLOR { return \"text\"; }", "error X4503: output of type 'string' is not supported"},
    // Array sizes beyond int, written or reached on the way, are no sizes.
    {"float t[99999999999999999999];\nfloat4 main() : COLOR { return t[0]; }", "error X3059: array dimension must be a positive literal integer"},
    {"float t[65536 * 65536 + 3];\nfloat4 main() : COLOR { return t[0]; }", "error X3059: array dimension must be a positive literal integer"},
    {"float t[(0 - 2147483647 - 1) / (0 - 1)];\nfloat4 main() : COLOR { return t[0]; }",
     "error X3059: array dimension must be a positive literal integer"},
};

// Checks the first message alone, so follow-on messages after it may change without breaking an
// entry. A new kind of bad input needs only a new row in the table.
TEST(Diagnostics, TableOfBadInputs)
{
    for (const BadInput& b : kBadInputs) {
        std::string text = compileErrors(b.source);
        // With no newline in the text, find gives npos and substr then takes the whole text, so a
        // single unterminated message still works.
        std::string first = text.substr(0, text.find('\n'));
        EXPECT_NE(first.find(b.expected), std::string::npos) << "source: " << b.source << "\ngot: " << text;
    }
}

// The faults are kept apart by good lines, so the parser has to be back in step before each next
// one. The second fault leaves a parenthesis open, so recovery cannot wait for its partner. The
// third uses y, declared just after the second: if recovery swallowed that declaration, y would be
// unknown.
TEST(Diagnostics, ParserResynchronisesOneMessagePerFault)
{
    const char* source =
        "float4 a = ;\n"               // fault 1
        "float4 b = 1;\n"
        "float4 main() : COLOR {\n"
        "  float x = (1 + ;\n"         // fault 2
        "  float y = 2;\n"
        "  return y +* 1;\n"           // fault 3
        "}\n";
    std::string text = compileErrors(source);
    // The exact count works both ways: more than 3 means that one fault caused follow-on messages,
    // fewer means that recovery skipped over a later fault.
    EXPECT_EQ(lineCount(text), 3) << text;
    EXPECT_NE(text.find("bad.fx(1,12): error X3000"), std::string::npos) << text;
    EXPECT_NE(text.find("bad.fx(4,18): error X3000"), std::string::npos) << text;
    EXPECT_NE(text.find("bad.fx(6,13): error X3000"), std::string::npos) << text;
}

// The separator goes before each piece but the first, so repeated("a", 3, ", ") gives "a, a, a"
// with nothing trailing. Zero times gives an empty string.
std::string repeated(const std::string& piece, int times, const std::string& separator = "")
{
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
    return out;
}

// The expression starts in column 32 of its line, which is where the positions ending in 32 in the
// hostile inputs come from. A longer prefix here would shift them.
std::string returning(const std::string& expression) { return "float4 main() : COLOR { return " + expression + "; }"; }

// Answers #include from memory: "self.fxh" includes itself twice, a tree of includes that
// doubles at each level; "empty.fxh" holds nothing.
class MemoryIncludes final : public IncludeLoader {
public:
    // Names are matched exactly, and another name returns false, the answer for a file that cannot
    // be opened. The two unnamed parameters are ignored, so the result does not depend on who
    // includes the file or how.
    bool load(bool, const std::string& name, const std::string&, std::string& text, std::string& path) override
    {
        // Two includes per file mean 2 files at the first level below, 4 at the next and 2^32 at
        // level 32. A depth limit alone would therefore not keep the run short if the compiler
        // went on to the second include after refusing the first.
        if (name == "self.fxh") text = "#include \"self.fxh\"\n#include \"self.fxh\"\n";
        else if (name == "empty.fxh") text.clear();
        else return false;
        // The name serves as the path too. The recursive include case relies on this, as its
        // message must begin with self.fxh(1,2) and not with bad.fx.
        path = name;
        return true;
    }
};

// One input that is small to write down but large to process. The first line of its diagnostics is
// checked in two parts: where must stand at its very start, expected may follow anywhere.
struct HostileInput {
    // Failures print this label instead of the source, which can run to hundreds of thousands of
    // characters.
    const char* name;
    std::string source;
    std::string where;     // the first line starts with it: the file and the line
    std::string expected;  // and holds this
};

// Input that grows a walk's depth, the preprocessor's output or the lowering's work without
// bound: each is refused with a message that names the place, quickly, with no crash.
TEST(Diagnostics, HostileInputsAreRefusedByName)
{
    std::string doubling = "#define A0 x\n";
    for (int i = 1; i <= 40; ++i)
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    std::string chain;
    for (int i = 0; i < 300; ++i) chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    // Each function calls the one before it twice, so f30 reaches f0 2^30 times from 31 short
    // lines. The calls go only about 30 functions deep, so it is the amount of work that must be
    // limited here, not the nesting.
    std::string calls = "float f0(float x) { return x + 1; }\n";
    for (int i = 1; i <= 30; ++i)
        calls += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) + "(f" +
                 std::to_string(i - 1) + "(x)); }\n";
    // Expected messages shared by several rows: one for nesting in the source proper, one for
    // nesting in an #if expression, and one for the total work. The numbers are part of the text,
    // so changing a limit in the compiler means changing them here as well.
    const std::string nesting = "error X3090: constructs nested more than 256 levels deep";
    const std::string deepIf = "error X1507: #if expression nested more than 256 levels deep";
    const std::string work = "error X3092: more than 524288 statements and expressions to evaluate";
    const HostileInput inputs[] = {
        {"parentheses", returning(repeated("(", 10000) + "1" + repeated(")", 10000)), "bad.fx(1,", nesting},
        {"unary minus", returning(repeated("- ", 100000) + "1"), "bad.fx(1,", nesting},
        {"casts", returning(repeated("(float)", 100000) + "1"), "bad.fx(1,", nesting},
        {"assignment chain", "float4 main() : COLOR { float a; " + repeated("a = ", 100000) + "1; return a; }", "bad.fx(1,",
         nesting},
        {"member chain", "float4 main() : COLOR { float a = 1; return a" + repeated(".x", 100000) + "; }", "bad.fx(1,",
         nesting},
        {"comma chain", "float4 main() : COLOR { float a = 1; return (" + repeated("a", 100000, ", ") + "); }",
         "bad.fx(1,", nesting},
        {"blocks", "float4 main() : COLOR { " + repeated("{", 10000) + repeated("}", 10000) + " return 1; }", "bad.fx(1,",
         nesting},
        {"braces", "static float a[1] = " + repeated("{", 10000) + "1" + repeated("}", 10000) + ";\n" + returning("a[0]"),
         "bad.fx(1,", nesting},
        {"array dimensions", "float a" + repeated("[1]", 100000) + ";\n" + returning("0"), "bad.fx(1,", nesting},
        {"vector templates", repeated("vector<", 10000) + "float" + repeated(",1>", 10000) + " v;\n" + returning("0"),
         "bad.fx(1,", nesting},
        {"doubling macros", doubling + "A40\n", "bad.fx(42,1)",
         "error X1011: preprocessed text exceeds 524288 tokens while expanding macro 'A40'"},
        {"macro chain", chain + returning("M0"), "bad.fx(301,32)",
         "error X1012: macro 'M256' expanded more than 256 levels deep (inside 'M0')"},
        {"nested macro arguments", "#define F(x) x\n" + returning(repeated("F(", 10000) + "1" + repeated(")", 10000)),
         "bad.fx(2,32)", "error X1011: preprocessed text exceeds 524288 tokens while expanding macro 'F'"},
        {"#if parentheses", "#if " + repeated("(", 10000) + "1" + repeated(")", 10000) + "\n#endif\n", "bad.fx(1,2)", deepIf},
        {"#if unary minus", "#if " + repeated("- ", 100000) + "1\n#endif\n", "bad.fx(1,2)", deepIf},
        {"#if conditionals", "#if " + repeated("1 ? ", 10000) + "1" + repeated(" : 0", 10000) + "\n#endif\n",
         "bad.fx(1,2)", deepIf},
        {"recursive include", "#include \"self.fxh\"\n", "self.fxh(1,2)",
         "error X1510: #include of 'self.fxh' nested more than 32 files deep"},
        {"many includes", repeated("#include \"empty.fxh\"\n", 2000), "bad.fx(1025,2)",
         "error X1510: #include of 'empty.fxh': more than 1024 files included"},
        {"doubling calls", calls + returning("f30(0)"), "bad.fx(", work},
        {"loops in loops",
         "float4 main() : COLOR { float s = 0; for (int i = 0; i < 1000; i++) for (int j = 0; j < 1000; j++)\n"
         "for (int k = 0; k < 1000; k++) s += 1; return s; }",
         "bad.fx(", work},
    };
    // One loader serves all rows, since it keeps no state between calls. The options hold just its
    // address, so it must outlive each compile in the loop.
    MemoryIncludes includes;
    for (const HostileInput& h : inputs) {
        // Options are built here rather than through compileErrors, because that helper sets no
        // include loader and the two include rows would fail with another message.
        CompileOptions options;
        options.fileName = "bad.fx";
        options.includes = &includes;
        CompiledShader shader;
        std::string text;
        EXPECT_FALSE(compileSingleShader(h.source, options, "main", "ps_2_0", shader, text)) << h.name;
        std::string first = text.substr(0, text.find('\n'));
        // Searching backwards from position 0 can match only at position 0, so this is a
        // starts-with test: it gives 0 on a match and npos otherwise.
        EXPECT_EQ(first.rfind(h.where, 0), 0u) << h.name << "\ngot: " << first;
        EXPECT_NE(first.find(h.expected), std::string::npos) << h.name << "\ngot: " << first;
    }
}

// A function named unused holding one fault. The name matters, because the second compile below
// asks for it as the entry point.
struct UnreachedFault {
    const char* function;  // no technique compiles it
    const char* expected;  // the first line of the diagnostics
};

// Every function is checked, whether a technique compiles it or not, and says the same.
TEST(Diagnostics, FaultsInFunctionsNoTechniqueCompilesAreReported)
{
    const char* overloads = "float f(float2 x) { return 1; }\nfloat f(float3 x) { return 2; }\n";
    const UnreachedFault faults[] = {
        {"float4 unused() : COLOR {\n  float2 v = 1;\n  float4 w = v;\n  return w;\n}",
         "bad.fx(3,14): error X3017: cannot implicitly convert from 'float2' to 'float4'"},
        {"float4 unused() : COLOR {\n  return missing;\n}", "bad.fx(2,10): error X3004: undeclared identifier 'missing'"},
        {"float4 unused() : COLOR {\n  float4 v = 0;\n  return v.xq;\n}", "bad.fx(3,12): error X3018: invalid subscript 'xq'"},
        {"float4 g;\nfloat4 unused() : COLOR {\n  g = 1;\n  return g;\n}",
         "bad.fx(3,3): error X3025: global variables are implicitly constant, enable compatibility mode to allow modification ('g')"},
        {"float4 unused() : COLOR {\n  return dot(1, 2, 3);\n}", "bad.fx(2,10): error X3013: 'dot': no matching 3 parameter intrinsic function"},
        {"float4 unused() : COLOR {\n  return unused();\n}", "bad.fx(2,10): error X3500: 'unused': recursive functions are not allowed"},
        {"float4 unused() : COLOR {\n  const float k = 1;\n  k += 2;\n  return k;\n}",
         "bad.fx(3,3): error X3025: l-value specifies const object ('k')"},
        {"static const float k = 1;\nfloat4 unused() : COLOR {\n  k = 2;\n  return k;\n}",
         "bad.fx(3,3): error X3025: l-value specifies const object ('k')"},
    };
    // Kept apart from the table above because these rows have the overloads put in front of them,
    // which moves their line numbers down by two.
    const UnreachedFault overloadFaults[] = {
        {"float4 unused() : COLOR {\n  return f(1);\n}", "bad.fx(4,10): error X3067: 'f': ambiguous function call"},
        {"float4 unused(float4x4 m : TEXCOORD0) : COLOR {\n  return f(m);\n}",
         "bad.fx(4,10): error X3013: 'f': no overload takes these arguments"},
    };
    // Builds an effect whose only technique compiles the given entry point. With shade, which is
    // valid, nothing reaches the faulty function; with unused, the technique compiles it. Both
    // must fail. Overload rows pass their helper functions in as part of the source.
    auto compileWith = [](const std::string& source, const char* entry) {
        CompileOptions options;
        options.fileName = "bad.fx";
        EffectDescription effect;
        std::string text;
        // The valid shader and the technique come after the source under test, so they do not
        // disturb the positions expected in it.
        const std::string effectSource = source + "\nfloat4 shade() : COLOR { return 1; }\n"
                                         "technique T { pass P { PixelShader = compile ps_2_0 " + entry + "(); } }\n";
        EXPECT_FALSE(compileEffect(effectSource, options, effect, text)) << effectSource;
        return text;
    };
    // Needs the whole first line to be equal, not merely to contain the text as in the other
    // tables, so these rows must spell out the position in full.
    auto expectReported = [&](const std::string& source, const char* expected) {
        const std::string unreached = compileWith(source, "shade");
        EXPECT_EQ(unreached.substr(0, unreached.find('\n')), expected) << source;
        // Compares the complete diagnostics of both compiles. A fault found by the general check
        // and again by the technique's compile would show up here as a repeated or differently
        // worded message.
        EXPECT_EQ(unreached, compileWith(source, "unused")) << source;
    };
    for (const UnreachedFault& f : faults) expectReported(f.function, f.expected);
    for (const UnreachedFault& f : overloadFaults) expectReported(std::string(overloads) + f.function, f.expected);
}

// A successful compile can still leave text behind, so callers must not take a non-empty result
// for failure. Column 53 is the initialiser c, the value being cut, and not the variable v.
// Returning v.xyzz gives four components, so the return itself needs no conversion.
TEST(Diagnostics, TruncationWarningDoesNotFail)
{
    CompileOptions options;
    options.fileName = "warn.fx";
    CompiledShader shader;
    std::string text;
    EXPECT_TRUE(compileSingleShader("float4 main(float4 c : COLOR0) : COLOR { float3 v = c; return v.xyzz; }", options,
                                    "main", "ps_2_0", shader, text));
    EXPECT_NE(text.find("warn.fx(1,53): warning X3206: implicit truncation of vector type"), std::string::npos) << text;
}

// Inlining and unrolling visit the same source text several times, and a warning given at each
// visit would be repeated. These cases fix both sides of the rule: repeats at one place merge,
// while different places stay separate even when the wording is the same.
TEST(Diagnostics, TruncationWarningIsSaidOncePerSourcePlace)
{
    struct Case {
        const char* source;
        std::vector<std::string> warnings;  // the X3206 lines, in order
    };
    const Case cases[] = {
        // A function inlined at two calls.
        {"float f(float4 v) { float2 a = v; return a.x; }\n"
         "float4 main(float4 c : COLOR0) : COLOR { return f(c) + f(c * 2); }",
         {"warn.fx(1,32): warning X3206: implicit truncation of vector type"}},
        // A loop unrolled three times, calling a truncating function in its body.
        {"float f(float4 v) { float2 a = v; return a.x; }\n"
         "float4 main(float4 c : COLOR0) : COLOR { float s = 0; for (int i = 0; i < 3; ++i) s += f(c * i); return s; }",
         {"warn.fx(1,32): warning X3206: implicit truncation of vector type"}},
        // Two places truncate: each is said.
        {"float4 main(float4 c : COLOR0) : COLOR { float3 v = c; float2 w = c; return v.xyzz + w.xyxy; }",
         {"warn.fx(1,53): warning X3206: implicit truncation of vector type",
          "warn.fx(1,67): warning X3206: implicit truncation of vector type"}},
    };
    for (const Case& c : cases) {
        CompileOptions options;
        options.fileName = "warn.fx";
        CompiledShader shader;
        std::string text;
        EXPECT_TRUE(compileSingleShader(c.source, options, "main", "ps_2_0", shader, text)) << c.source;
        std::vector<std::string> warnings;
        size_t start = 0;
        // Splits the text into lines and keeps those with the warning's number, so other messages
        // do not affect the comparison. If the last line has no newline, end is moved to the end
        // of the text, and start then passes it and ends the loop.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.find("X3206") != std::string::npos) warnings.push_back(line);
            start = end + 1;
        }
        // Comparing whole vectors checks number, order and text together, so a repeated warning
        // fails as surely as a missing one.
        EXPECT_EQ(warnings, c.warnings) << c.source << "\n" << text;
    }
}

TEST(Diagnostics, ProfileLimitsNameTheLimitAndTheCount)
{
    // 70 dependent multiplies cannot fit 64 arithmetic slots.
    std::string source = "float4 main(float4 c : COLOR0) : COLOR { float4 v = c;\n";
    // Each line needs the v of the line before it, so the multiplies cannot be merged or paired up
    // to get below the limit.
    for (int i = 0; i < 70; ++i) source += "v = v * v + c;\n";
    source += "return v; }\n";
    std::string text = compileErrors(source);
    // The text stops at the opening parenthesis because the exact arithmetic count depends on the
    // code generated. The texture count below is exact: 33 reads take 33 slots.
    EXPECT_NE(text.find("error X5608: Compiled shader code uses too many arithmetic instruction slots ("), std::string::npos) << text;
    EXPECT_NE(text.find("Max. allowed by the target (ps_2_0) is 64."), std::string::npos) << text;

    std::string textures = "sampler s; float4 main(float2 t : TEXCOORD0) : COLOR { float4 v = 0;\n";
    // Each read has its own offset, so no two are the same and none can be shared. 33 is one more
    // than the target allows.
    for (int i = 0; i < 33; ++i) textures += "v += tex2D(s, t + " + std::to_string(i) + ");\n";
    textures += "return v; }\n";
    text = compileErrors(textures);
    EXPECT_NE(text.find("error X5609: Compiled shader code uses too many texture instruction slots (33). Max. allowed by "
                        "the target (ps_2_0) is 32."),
              std::string::npos)
        << text;

    // The same program fits a target without the texture limit.
    CompileOptions options;
    CompiledShader shader;
    std::string ok;
    EXPECT_TRUE(compileSingleShader(textures, options, "main", "ps_3_0", shader, ok)) << ok;

    // Only two elements are read, but the array is addressed up to element 39, and ps_2_0 has
    // constant registers 0 to 31. Counting just the elements in use would wrongly let this
    // through.
    std::string constants = "float4 big[40]; float4 main(float4 c : COLOR0) : COLOR { return big[0] + big[39] * c; }";
    text = compileErrors(constants);
    EXPECT_NE(text.find("maximum ps_2_0 constant register index (32) exceeded"), std::string::npos) << text;

    // The constant table travels in one comment: 140001 characters of name need more than
    // its 32767 tokens (131068 bytes); 100001 fit.
    auto longNamed = [](size_t length) {
        // The leading u counts towards the length, hence length - 1. Returning the constant makes
        // the shader use it.
        const std::string name = "u" + std::string(length - 1, 'x');
        return "float4 " + name + "; float4 main() : COLOR { return " + name + "; }";
    };
    text = compileErrors(longNamed(140001), "ps_3_0");
    // On failure only the first 200 characters are printed, as the diagnostics may carry the very
    // long name.
    EXPECT_NE(text.find("error X5611: Compiled shader code has a constant table of "), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("one comment holds at most 32767"), std::string::npos) << text.substr(0, 200);
    EXPECT_TRUE(compileSingleShader(longNamed(100001), options, "main", "ps_3_0", shader, ok)) << ok.substr(0, 200);
}

TEST(Diagnostics, ModelThreeSemanticsFitTheirDeclarations)
{
    // A dcl holds a semantic index of 0-15; vs_3_0 has twelve output registers.
    EXPECT_NE(compileErrors("float4 main(float4 c : TEXCOORD16) : COLOR { return c; }", "ps_3_0")
                  .find("error X4502: invalid input semantic 'TEXCOORD16': the index is above 15"),
              std::string::npos);
    // The index has eleven digits and does not fit 32 bits. It must be refused as above 15 and not
    // wrap round to some small number that passes.
    EXPECT_NE(compileErrors("void main(float4 p : POSITION, out float4 op : POSITION, out float4 t : COLOR99999999999)"
                            " { op = p; t = p; }",
                            "vs_3_0")
                  .find("error X4503: invalid output semantic 'COLOR99999999999': the index is above 15"),
              std::string::npos);
    std::string outputs = "void main(float4 p : POSITION, out float4 op : POSITION";
    std::string body = "op = p;";
    // The parameters and the assignments grow together, so each output is written. TEXCOORD0 to
    // TEXCOORD11 are all valid indices; with the position they make 13 outputs, so the register
    // count is the one rule broken.
    for (int i = 0; i < 12; ++i) {
        outputs += ", out float4 t" + std::to_string(i) + " : TEXCOORD" + std::to_string(i);
        body += " t" + std::to_string(i) + " = p;";
    }
    EXPECT_NE(compileErrors(outputs + ") { " + body + " }", "vs_3_0").find("error X4503: too many output registers (13); the target allows 12"),
              std::string::npos);
}

TEST(Diagnostics, DependentReadChainsAreLimitedOnPs20)
{
    std::string source = "sampler s; float4 main(float2 t : TEXCOORD0) : COLOR { float4 v = tex2D(s, t);\n";
    // Each read takes its coordinates from the result of the one before. With the first read that
    // makes a chain of 5, one over the limit, while 5 reads are far below the 32 texture slots and
    // cannot trigger that error instead.
    for (int i = 0; i < 4; ++i) source += "v = tex2D(s, v.xy);\n";
    source += "return v; }\n";
    std::string text = compileErrors(source);
    EXPECT_NE(text.find("error X4516: too many dependent texture reads (5); the target (ps_2_0) allows 4"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace glow::effect

namespace glow::effect {
namespace {

// Cut the demo's effect off anywhere: the compiler reports errors (or compiles a complete
// prefix) and never crashes or hangs.
TEST(Diagnostics, EveryPrefixOfAnEffectIsHandled)
{
    std::string source;
    std::string reason;
    // An ASSERT, because with an empty source the loop below would not run once and the test would
    // pass without having checked anything.
    ASSERT_TRUE(readWholeFile(std::string(GLOW_SOURCE_DIR) + "/media/hlsl.fx", source, reason)) << reason;
    CompileOptions options;
    options.fileName = "prefix.fx";
    // Tries every fifth length, starting with the empty text, so cuts fall inside words, strings
    // and blocks alike. The complete text is not among them, as cut stays below its size.
    for (size_t cut = 0; cut < source.size(); cut += 5) {
        EffectDescription effect;
        std::string text;
        bool ok = compileEffect(source.substr(0, cut), options, effect, text);
        // Either outcome is accepted, but a failure has to give a reason: a false result without
        // an error message fails here. A crash or a hang shows as the test program dying or not
        // finishing.
        EXPECT_TRUE(ok || text.find("error X") != std::string::npos) << "cut at " << cut << ":\n" << text;
    }
}

}  // namespace
}  // namespace glow::effect
