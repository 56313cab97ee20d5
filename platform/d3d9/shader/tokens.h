// The shader token format: opcodes, register types and the bit fields of each token, with
// their published values. Internal to the shader folder.
//
// Layout of one instruction: the instruction token, then (when the opcode has one) the
// destination token, then the predicate source token when bit 28 is set, then the source
// tokens. A relative-addressed operand (bit 13) is followed by its address-register token,
// except in vs_1_1 where a0.x is implied.
#pragma once

#include <windef.h>
#include <winerror.h>

#include <cstdint>

namespace glow::d3d9::shader {

inline constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x8876086CL);  // D3DERR_INVALIDCALL

enum Opcode : uint16_t {
    OpNop = 0, OpMov = 1, OpAdd = 2, OpSub = 3, OpMad = 4, OpMul = 5, OpRcp = 6, OpRsq = 7,
    OpDp3 = 8, OpDp4 = 9, OpMin = 10, OpMax = 11, OpSlt = 12, OpSge = 13, OpExp = 14,
    OpLog = 15, OpLit = 16, OpDst = 17, OpLrp = 18, OpFrc = 19, OpM4x4 = 20, OpM4x3 = 21,
    OpM3x4 = 22, OpM3x3 = 23, OpM3x2 = 24, OpCall = 25, OpCallNz = 26, OpLoop = 27,
    OpRet = 28, OpEndLoop = 29, OpLabel = 30, OpDcl = 31, OpPow = 32, OpCrs = 33, OpSgn = 34,
    OpAbs = 35, OpNrm = 36, OpSinCos = 37, OpRep = 38, OpEndRep = 39, OpIf = 40, OpIfc = 41,
    OpElse = 42, OpEndIf = 43, OpBreak = 44, OpBreakc = 45, OpMova = 46, OpDefB = 47,
    OpDefI = 48, OpTexCoord = 64, OpTexKill = 65, OpTex = 66, OpExpp = 78, OpLogp = 79,
    OpCnd = 80, OpDef = 81, OpCmp = 88, OpBem = 89, OpDp2Add = 90, OpDsx = 91, OpDsy = 92,
    OpTexLdd = 93, OpSetp = 94, OpTexLdl = 95, OpBreakp = 96,
    OpPhase = 0xFFFD, OpComment = 0xFFFE, OpEnd = 0xFFFF,
};

enum RegisterType : uint8_t {
    RegTemp = 0, RegInput = 1, RegConst = 2, RegAddr = 3, RegTexture = 3, RegRastOut = 4,
    RegAttrOut = 5, RegTexCrdOut = 6, RegOutput = 6, RegConstInt = 7, RegColorOut = 8,
    RegDepthOut = 9, RegSampler = 10, RegConst2 = 11, RegConst3 = 12, RegConst4 = 13,
    RegConstBool = 14, RegLoop = 15, RegTempFloat16 = 16, RegMiscType = 17, RegLabel = 18,
    RegPredicate = 19,
};

enum SourceModifier : uint8_t {
    ModNone = 0, ModNeg = 1, ModBias = 2, ModBiasNeg = 3, ModSign = 4, ModSignNeg = 5,
    ModComp = 6, ModX2 = 7, ModX2Neg = 8, ModDz = 9, ModDw = 10, ModAbs = 11, ModAbsNeg = 12,
    ModNot = 13,
};

enum Comparison : uint8_t { CmpGt = 1, CmpEq = 2, CmpGe = 3, CmpLt = 4, CmpNe = 5, CmpLe = 6 };

// Controls of texld.
inline constexpr unsigned kTexProject = 1;
inline constexpr unsigned kTexBias = 2;

// Result modifiers.
inline constexpr unsigned kResultSaturate = 1;
inline constexpr unsigned kResultPartial = 2;
inline constexpr unsigned kResultCentroid = 4;

inline constexpr DWORD kEndToken = 0x0000FFFF;
inline constexpr DWORD kIdentitySwizzle = 0xE4;

inline unsigned opcodeOf(DWORD t) { return t & 0xFFFF; }
inline unsigned controlOf(DWORD t) { return (t >> 16) & 0xFF; }
inline unsigned lengthOf(DWORD t) { return (t >> 24) & 0xF; }
inline bool predicatedOf(DWORD t) { return (t >> 28) & 1; }
inline unsigned commentLengthOf(DWORD t) { return (t >> 16) & 0x7FFF; }

inline unsigned registerNumber(DWORD t) { return t & 0x7FF; }
inline unsigned registerTypeOf(DWORD t) { return ((t >> 28) & 7) | ((t >> 8) & 0x18); }
inline bool relativeOf(DWORD t) { return (t >> 13) & 1; }
inline unsigned writeMaskOf(DWORD t) { return (t >> 16) & 0xF; }
inline unsigned resultModOf(DWORD t) { return (t >> 20) & 0xF; }
inline unsigned shiftOf(DWORD t) { return (t >> 24) & 0xF; }
inline unsigned swizzleOf(DWORD t) { return (t >> 16) & 0xFF; }
inline unsigned sourceModOf(DWORD t) { return (t >> 24) & 0xF; }

inline DWORD registerBits(unsigned type, unsigned number) {
    return 0x80000000u | ((type & 7u) << 28) | ((type & 0x18u) << 8) | (number & 0x7FFu);
}

// dcl usage token: usage 0-4, index 16-19; samplers keep the texture type in 27-30.
inline unsigned dclUsageOf(DWORD t) { return t & 0x1F; }
inline unsigned dclUsageIndexOf(DWORD t) { return (t >> 16) & 0xF; }
inline unsigned dclSamplerTypeOf(DWORD t) { return (t >> 27) & 0xF; }

}  // namespace glow::d3d9::shader
