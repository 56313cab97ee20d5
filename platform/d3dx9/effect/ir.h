// The lowered program: a straight list of vector instructions in shader-bytecode opcodes, on
// virtual temporaries that register allocation later maps to r#. Values in the lowering are
// gathers of components, so swizzles, constructors and partial writes cost no instructions.
#pragma once

#include "d3dx9/effect/diagnostics.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace glow::effect {

// Register files: the bytecode's register types, plus some that exist only before emission.
enum RegFile : int {
    RegTemp = 0, RegInput = 1, RegConst = 2, RegAddrOrTexture = 3, RegAddress = 3, RegRastOut = 4, RegAttrOut = 5,
    RegTexCrdOut = 6, RegConstInt = 7, RegColorOut = 8, RegDepthOut = 9, RegSampler = 10,
    RegConstBool = 14, RegLoop = 15, RegMisc = 17, RegPredicate = 19,
    RegVirtual = 100,  // a virtual temporary
    RegLiteral = 101,  // a literal, pooled into def'd constants at emission
    RegLoopCount = 102,  // a rep count (the index), given an i# register by a defi at emission
    RegNoInput = 103,  // an input the target does not have (a pixel shader's POSITION): an error once read
};

// Opcodes of the bytecode.
enum Op : int {
    OpNop = 0, OpMov = 1, OpAdd = 2, OpSub = 3, OpMad = 4, OpMul = 5, OpRcp = 6, OpRsq = 7, OpDp3 = 8,
    OpDp4 = 9, OpMin = 10, OpMax = 11, OpSlt = 12, OpSge = 13, OpExp = 14, OpLog = 15, OpLit = 16,
    OpDst = 17, OpLrp = 18, OpFrc = 19, OpM4x4 = 20, OpM4x3 = 21, OpM3x4 = 22, OpM3x3 = 23, OpM3x2 = 24,
    OpDcl = 31, OpPow = 32, OpCrs = 33, OpSgn = 34, OpAbs = 35, OpNrm = 36, OpSinCos = 37,
    OpRep = 38, OpEndRep = 39, OpIfC = 41, OpElse = 42, OpEndIf = 43, OpBreak = 44, OpBreakC = 45, OpDefI = 48,
    OpMova = 46, OpTexKill = 65, OpTex = 66, OpCmp = 88, OpDp2Add = 90, OpDsx = 91, OpDsy = 92,
    OpTexLdd = 93, OpTexLdl = 95, OpDef = 81,
};

// Comparisons of ifc and breakc.
enum Comparison : int { CompareGreater = 1, CompareEqual = 2, CompareGreaterEqual = 3, CompareLess = 4,
                        CompareNotEqual = 5, CompareLessEqual = 6 };

// Flow-control instructions carry no destination.
inline bool isFlowControl(int op)
{
    return op == OpRep || op == OpEndRep || op == OpIfC || op == OpElse || op == OpEndIf || op == OpBreak || op == OpBreakC;
}

// Controls of texld.
enum TexVariant : int { TexPlain = 0, TexProject = 1, TexBias = 2 };

// One component of a value: where it lives, or its literal value.
struct Component {
    int file = RegLiteral;
    int index = 0;
    int comp = 0;        // 0..3 = x..w
    bool negate = false;
    float literal = 0;   // file == RegLiteral

    bool isLiteral() const { return file == RegLiteral; }
    bool operator==(const Component& o) const
    {
        return file == o.file && index == o.index && negate == o.negate &&
               (file == RegLiteral ? literal == o.literal : comp == o.comp);
    }
};

// A scalar or vector of up to four components.
struct Value {
    int count = 0;
    std::array<Component, 4> c{};

    bool allLiteral() const
    {
        for (int i = 0; i < count; ++i)
            if (!c[i].isLiteral()) return false;
        return true;
    }
    // All components read one register (with one sign): usable as one source operand.
    bool isDirect() const
    {
        for (int i = 1; i < count; ++i)
            if (c[i].file != c[0].file || c[i].index != c[0].index || c[i].negate != c[0].negate) return false;
        return count > 0 && !c[0].isLiteral();
    }
    static Value literal(std::initializer_list<float> v)
    {
        Value r;
        for (float f : v) {
            r.c[r.count].literal = f;
            ++r.count;
        }
        return r;
    }
    static Value splat(float f, int n)
    {
        Value r;
        r.count = n;
        for (int i = 0; i < n; ++i) r.c[i].literal = f;
        return r;
    }
};

struct SrcOperand {
    int file = RegTemp;
    int index = 0;
    std::array<int, 4> swizzle{0, 1, 2, 3};
    bool negate = false;
    bool absolute = false;
    bool relative = false;  // c[a0.x + index]
};

struct DstOperand {
    int file = RegVirtual;
    int index = 0;
    unsigned mask = 0xF;
    bool saturate = false;
};

struct Instruction {
    int op = OpNop;
    int control = 0;  // texld variant
    DstOperand dst;
    std::vector<SrcOperand> src;
    SourceLocation where;
};

// The constants a literal pool gives out: def'd registers with their four values.
struct LiteralRegister {
    int index;
    std::array<float, 4> values;
};

}  // namespace glow::effect
