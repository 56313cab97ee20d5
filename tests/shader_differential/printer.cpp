// Writes a program tree as an effect: one technique, a pass-through vertex shader and the
// pixel shader drawn over a full-screen quad.
#include "program.h"

#include <cstdio>
#include <set>

namespace glow::differential {

namespace {

// Lanes are stored as numbers and printed through this table, so each index must lie in 0 to 3;
// {2, 0} comes out as "zx".
const char kLanes[] = "xyzw";

std::string typeName(int size) { return size == 1 ? "float" : "float" + std::to_string(size); }

// Nine significant digits are enough to read back the same float, so the compiled constant equals
// the one in the tree: 0.1f prints as 0.100000001.
std::string number(float f)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(f));
    std::string s = buffer;
    // %g drops the point from whole values, which would leave an integer literal. 1.0f gives "1"
    // and becomes "1.0", while 1e+10 already has an exponent and is left alone.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string lanes(const std::vector<int>& l)
{
    std::string s;
    for (int c : l) s += kLanes[c];
    return s;
}

std::string compareText(Compare c)
{
    switch (c) {
    case Compare::Less: return "<";
    case Compare::LessEqual: return "<=";
    case Compare::Greater: return ">";
    case Compare::GreaterEqual: return ">=";
    case Compare::Equal: return "==";
    case Compare::NotEqual: return "!=";
    }
    return "<";
}

// Suffixes follow HLSL access order: subscript, member, then lanes, as in a[i].m.xy. A counter
// name takes precedence over a fixed index, and a negative index means no subscript.
std::string place(const Place& p)
{
    std::string s = p.base;
    if (!p.indexCounter.empty()) s += "[" + p.indexCounter + "]";
    else if (p.index >= 0) s += "[" + std::to_string(p.index) + "]";
    if (!p.member.empty()) s += "." + p.member;
    if (!p.lanes.empty()) s += "." + lanes(p.lanes);
    return s;
}

// Declared ahead because list() and expr() call each other.
std::string expr(const Expr& e);

std::string list(const std::vector<Expr>& args)
{
    std::string s;
    for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + expr(args[i]);
    return s;
}

// Operators are wrapped in their own parentheses, so the printed text keeps the grouping of the
// tree and never leans on HLSL precedence.
std::string expr(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Literal: {
        if (e.values.size() == 1) return number(e.values[0]);
        std::string s = typeName(static_cast<int>(e.values.size())) + "(";
        for (size_t i = 0; i < e.values.size(); ++i) s += (i ? ", " : "") + number(e.values[i]);
        return s + ")";
    }
    case ExprKind::Read: return place(e.place);
    case ExprKind::Counter: return "(float)" + e.name;
    case ExprKind::Swizzle: return "(" + expr(e.args[0]) + ")." + lanes(e.swizzle);
    // The space after the minus matters: negating the literal -2 gives (- -2.0), whereas without
    // it the two signs would join into a decrement operator.
    case ExprKind::Negate: return "(- " + expr(e.args[0]) + ")";
    case ExprKind::Binary: return "(" + expr(e.args[0]) + " " + e.name + " " + expr(e.args[1]) + ")";
    case ExprKind::Select:
        return "((" + expr(e.args[0]) + " " + compareText(e.compare) + " " + expr(e.args[1]) + ") ? " + expr(e.args[2]) +
               " : " + expr(e.args[3]) + ")";
    case ExprKind::Intrinsic: return e.name + "(" + list(e.args) + ")";
    case ExprKind::Construct: return typeName(e.size) + "(" + list(e.args) + ")";
    // args[0] is the vector operand. A non-negative matrix index names a uniform that toEffect()
    // declares; otherwise the remaining args are the rows of an inline constructor, so three rows
    // of size 4 print as float3x4(...). At least one row is required in that case, since its size
    // gives the column count.
    case ExprKind::MulMatrix: {
        const std::vector<Expr> rows(e.args.begin() + 1, e.args.end());
        const std::string m = e.matrix >= 0 ? "M" + std::to_string(e.matrix)
                                            : "float" + std::to_string(rows.size()) + "x" + std::to_string(rows[0].size) + "(" + list(rows) + ")";
        return e.vectorFirst ? "mul(" + expr(e.args[0]) + ", " + m + ")" : "mul(" + m + ", " + expr(e.args[0]) + ")";
    }
    case ExprKind::Tex: return "tex2D(S0, " + expr(e.args[0]) + ")";
    // The coordinate must have two components, because the two constants fill the rest of the
    // float4. tex2Dlod takes its level from w, so lod 2 ends in "0.0, 2.0".
    case ExprKind::TexLod: return "tex2Dlod(S1, float4(" + expr(e.args[0]) + ", 0.0, " + std::to_string(e.lod) + ".0))";
    }
    return "0";
}

// Negation covers only this comparison, not what is joined to it, and chains nest to the right:
// (!(a < b) && (c > d)). other[0] is read only when join is set, and any join except '&' prints as
// ||.
std::string condition(const Condition& c)
{
    std::string s = "(" + expr(c.left) + " " + compareText(c.compare) + " " + expr(c.right) + ")";
    if (c.negate) s = "!" + s;
    if (c.join) s = "(" + s + (c.join == '&' ? " && " : " || ") + condition(c.other[0]) + ")";
    return s;
}

void statements(std::string& out, const std::vector<Stmt>& body, const Program& p, int depth);

void statement(std::string& out, const Stmt& s, const Program& p, int depth)
{
    const std::string pad(static_cast<size_t>(depth) * 4, ' ');
    switch (s.kind) {
    case StmtKind::Declare:
        // A struct type wins over an array count, and a count of zero or less means a plain scalar
        // or vector.
        if (s.structType >= 0) out += pad + p.structs[static_cast<size_t>(s.structType)].name + " " + s.name + ";\n";
        else if (s.count > 0) out += pad + typeName(s.size) + " " + s.name + "[" + std::to_string(s.count) + "];\n";
        else out += pad + typeName(s.size) + " " + s.name + ";\n";
        return;
    case StmtKind::Assign: {
        // The explicit std::string is needed: adding a char to a bare literal would move the
        // pointer instead of joining text. '+' gives " += ".
        std::string op = s.op == '=' ? " = " : std::string(" ") + s.op + "= ";
        out += pad + place(s.target) + (s.mask.empty() ? "" : "." + lanes(s.mask)) + op + expr(s.value) + ";\n";
        return;
    }
    case StmtKind::If:
        out += pad + (s.attribute.empty() ? "" : "[" + s.attribute + "] ") + "if (" + condition(s.condition) + ") {\n";
        statements(out, s.body, p, depth + 1);
        if (!s.orElse.empty()) {
            out += pad + "} else {\n";
            statements(out, s.orElse, p, depth + 1);
        }
        out += pad + "}\n";
        return;
    case StmtKind::For: {
        // loopAttribute overrides any attribute text, so at most one attribute is printed.
        const std::string attribute = s.loopAttribute ? "[loop] " : s.attribute.empty() ? "" : "[" + s.attribute + "] ";
        const std::string trips = std::to_string(s.trips);
        // The outer braces confine the counter to this loop, which puts the body two levels
        // deeper. The increment is the last statement of the body, so this form suits only bodies
        // without a Continue of their own, which would jump past it and leave the counter
        // unchanged.
        if (s.whileForm) {
            const std::string inner(static_cast<size_t>(depth + 1) * 4, ' ');
            out += pad + "{\n" + inner + "int " + s.counter + " = 0;\n" + inner + attribute + "while (" + s.counter + " < " + trips + ") {\n";
            statements(out, s.body, p, depth + 2);
            out += inner + "    " + s.counter + "++;\n" + inner + "}\n" + pad + "}\n";
            return;
        }
        out += pad + attribute + "for (int " + s.counter + " = 0; " + s.counter + " < " + trips + "; " + s.counter + "++) {\n";
        statements(out, s.body, p, depth + 1);
        out += pad + "}\n";
        return;
    }
    case StmtKind::Break:
        out += pad + "if (" + condition(s.condition) + ") break;\n";
        return;
    case StmtKind::Continue:
        out += pad + "if (" + condition(s.condition) + ") continue;\n";
        return;
    case StmtKind::Call: {
        const Function& f = p.functions[static_cast<size_t>(s.function)];
        std::string args;
        // Inputs and outputs are kept in separate lists, each in parameter order, so each needs
        // its own cursor. Parameters in, out, in take inArgs[0], outArgs[0], inArgs[1]. Out and
        // inout arguments print as places because HLSL must be able to write to them.
        size_t in = 0, outArg = 0;
        for (const Param& param : f.params) {
            if (!args.empty()) args += ", ";
            args += param.kind == ParamKind::In ? expr(s.inArgs[in++]) : place(s.outArgs[outArg++]);
        }
        out += pad + place(s.target) + " = " + f.name + "(" + args + ");\n";
        return;
    }
    }
}

void statements(std::string& out, const std::vector<Stmt>& body, const Program& p, int depth)
{
    for (const Stmt& s : body) statement(out, s, p, depth);
}

// Indexed by the numeric value of ParamKind, so the entries must stay in the order of that enum.
const char* kParamKind[] = {"", "out ", "inout "};

}  // namespace

std::string toEffect(const Program& p)
{
    std::string out = "// seed " + std::to_string(p.seed) + (p.ps20 ? ", ps_2_0" : ", ps_3_0") + "\n";
    for (size_t i = 0; i < p.uniforms.size(); ++i) out += "float4 U" + std::to_string(i) + ";\n";
    if (!p.uniformArray.empty()) out += "float4 UA[" + std::to_string(p.uniformArray.size()) + "];\n";
    // The name M plus index is the one expr() prints for a matrix uniform. Packing is spelled out
    // on each matrix so that it doesn't depend on a compiler default.
    for (size_t i = 0; i < p.matrices.size(); ++i) {
        const Matrix& m = p.matrices[i];
        out += std::string(m.rowMajor ? "row_major" : "column_major") + " float" + std::to_string(m.rows) + "x" +
               std::to_string(m.columns) + " M" + std::to_string(i) + ";\n";
    }
    // Point filtering returns single texels without blending. S0 has mipmapping off and serves
    // tex2D, while S1 keeps it on so that tex2Dlod can pick a level.
    out += "texture T;\n"
           "sampler S0 = sampler_state { Texture = <T>; MinFilter = Point; MagFilter = Point; MipFilter = None; "
           "AddressU = Clamp; AddressV = Clamp; };\n"
           "sampler S1 = sampler_state { Texture = <T>; MinFilter = Point; MagFilter = Point; MipFilter = Point; "
           "AddressU = Clamp; AddressV = Clamp; };\n";
    for (const StructType& s : p.structs) {
        out += "struct " + s.name + " {";
        for (const auto& [name, size] : s.members) out += " " + typeName(size) + " " + name + ";";
        out += " };\n";
    }
    // HLSL needs a function declared before its use, so a function may call only those earlier in
    // the list.
    for (const Function& f : p.functions) {
        out += typeName(f.returnSize) + " " + f.name + "(";
        for (size_t i = 0; i < f.params.size(); ++i)
            out += (i ? ", " : "") + std::string(kParamKind[static_cast<int>(f.params[i].kind)]) + typeName(f.params[i].size) +
                   " " + f.params[i].name;
        out += ") {\n";
        statements(out, f.body, p, 1);
        out += "    return " + expr(f.result) + ";\n}\n";
    }
    out += "float4 PS(float2 uv : TEXCOORD0) : COLOR0 {\n";
    statements(out, p.body, p, 1);
    out += "    return " + expr(p.result) + ";\n}\n";
    // Positions pass through untransformed, so the quad must be supplied in clip space.
    out += "void VS(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION, out float2 ot : TEXCOORD0) "
           "{ op = p; ot = t; }\n";
    // Both profiles switch together, as shader model 3 pixel shaders need a matching vertex
    // shader. With depth testing and culling off, neither the depth buffer nor the winding can
    // hide the quad.
    out += std::string("technique Main { pass P0 { VertexShader = compile ") + (p.ps20 ? "vs_2_0" : "vs_3_0") +
           " VS(); PixelShader = compile " + (p.ps20 ? "ps_2_0" : "ps_3_0") + " PS(); ZEnable = false; CullMode = None; } }\n";
    return out;
}

}  // namespace glow::differential
