#!/usr/bin/env python3
# Writes effect sources that grow the compiler's work without bound (deep nesting, long
# operator chains, macros that double, includes of includes, calls and loops that multiply)
# into the given folder, as seeds for the effect compiler and preprocessor fuzz targets. Each
# stays under the fuzzers' input size limit, far past the compiler's own limits.
import os
import sys

LIMIT = 16384
TECHNIQUE = "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n"


def returning(expression):
    return "float4 PS() : COLOR { return %s; }\n%s" % (expression, TECHNIQUE)


def doubling():
    lines = ["#define A0 x"] + ["#define A%d A%d A%d" % (i, i - 1, i - 1) for i in range(1, 41)]
    return "\n".join(lines) + "\nA40\n"


def macro_chain():
    return "".join("#define M%d M%d\n" % (i, i + 1) for i in range(300)) + returning("M0")


def doubling_calls():
    calls = "float f0(float x) { return x + 1; }\n"
    calls += "".join("float f%d(float x) { return f%d(f%d(x)); }\n" % (i, i - 1, i - 1) for i in range(1, 31))
    return calls + "float4 PS() : COLOR { return f30(0); }\n" + TECHNIQUE


SEEDS = {
    "sum.fx": returning("+".join(["1"] * 7000)),
    "parentheses.fx": returning("(" * 5000 + "1" + ")" * 5000),
    "unary_minus.fx": returning("- " * 7000 + "1"),
    "member_chain.fx": "float4 PS() : COLOR { float a = 1; return a" + ".x" * 7000 + "; }\n" + TECHNIQUE,
    "blocks.fx": "float4 PS() : COLOR { " + "{" * 5000 + "}" * 5000 + " return 1; }\n" + TECHNIQUE,
    "braces.fx": "static float a[1] = " + "{" * 5000 + "1" + "}" * 5000 + ";\n" + returning("a[0]"),
    "state_chain.fx": "float4 PS() : COLOR { return 1; }\ntechnique T { pass P { ColorWriteEnable = "
    + " | ".join(["RED"] * 2500) + "; } }\n",
    "doubling_macros.fx": doubling(),
    "macro_chain.fx": macro_chain(),
    "nested_macro_arguments.fx": "#define F(x) x\n" + returning("F(" * 3000 + "1" + ")" * 3000),
    "if_parentheses.fx": "#if " + "(" * 5000 + "1" + ")" * 5000 + "\n#endif\n" + returning("1"),
    "if_wraps.fx": "#if -(-9223372036854775807 - 1) / -1 + 9223372036854775807 * 2\n#endif\n" + returning("1"),
    "self_include.fx": '#include "self.fxh"\n#include "self.fxh"\n',
    "doubling_calls.fx": doubling_calls(),
    "loops_in_loops.fx": "float4 PS() : COLOR { float s = 0; for (int i = 0; i < 1000; i++) for (int j = 0; j < 1000; j++)"
    " for (int k = 0; k < 1000; k++) s += 1; return s; }\n" + TECHNIQUE,
    "unroll_limit.fx": "float4 PS() : COLOR { float s = 0; [unroll] for (int i = 0; i < 2000; i++) s += 1; return s; }\n"
    + TECHNIQUE.replace("ps_2_0", "ps_3_0"),
    "empty.fx": "",
}

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, text in SEEDS.items():
    assert len(text) <= LIMIT, name
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)
