/*
 * Maps Direct3D 9 shader opcodes to their static descriptions, and mnemonics back to opcodes. One
 * hand-written list holds all the data, and a compile-time pass indexes it by opcode. Lookup by
 * number is therefore one bounds check and one array read, while lookup by name walks the list.
 * Both directions read the same rows, so adding an instruction means adding a row and, if its
 * opcode is the new highest, enlarging the index.
 */
#include "d3d9/shader/bytecode/opcode_table.h"

#include "d3d9/shader/tokens.h"

#include <d3d9.h>

#include <array>

namespace glow::d3d9::shader {
namespace {

// Fills the fourth field of each row except sgn and sincos, which hold 3 there.
constexpr uint8_t kNone = 0xFF;

// Our numbering must agree with the published one.
static_assert(kInvalidCall == D3DERR_INVALIDCALL);
// Spot checks, not full coverage: an opcode not named here could drift from d3d9.h without
// stopping the build. The casts allow values of different enum types to be compared.
static_assert(unsigned(OpTexLdl) == unsigned(D3DSIO_TEXLDL) && unsigned(OpBreakp) == unsigned(D3DSIO_BREAKP) &&
              unsigned(OpDp2Add) == unsigned(D3DSIO_DP2ADD));
static_assert(unsigned(RegPredicate) == unsigned(D3DSPR_PREDICATE) && unsigned(RegMiscType) == unsigned(D3DSPR_MISCTYPE) &&
              unsigned(RegLoop) == unsigned(D3DSPR_LOOP));

struct Entry {
    unsigned opcode;
    OpcodeInfo info;
};

// After the name come the destination and source counts: mad is 1, 3. texkill is 1, 0 because its
// register is held as the destination, which is where markInstruction looks for it. The literal
// values of def, defi and defb are not counted as sources. The last field is true for calls,
// loops, branches and labels. Row order matters only to the name search.
constexpr Entry kEntries[] = {
    {OpNop, {"nop", 0, 0, kNone, false}},
    {OpMov, {"mov", 1, 1, kNone, false}},
    {OpAdd, {"add", 1, 2, kNone, false}},
    {OpSub, {"sub", 1, 2, kNone, false}},
    {OpMad, {"mad", 1, 3, kNone, false}},
    {OpMul, {"mul", 1, 2, kNone, false}},
    {OpRcp, {"rcp", 1, 1, kNone, false}},
    {OpRsq, {"rsq", 1, 1, kNone, false}},
    {OpDp3, {"dp3", 1, 2, kNone, false}},
    {OpDp4, {"dp4", 1, 2, kNone, false}},
    {OpMin, {"min", 1, 2, kNone, false}},
    {OpMax, {"max", 1, 2, kNone, false}},
    {OpSlt, {"slt", 1, 2, kNone, false}},
    {OpSge, {"sge", 1, 2, kNone, false}},
    {OpExp, {"exp", 1, 1, kNone, false}},
    {OpLog, {"log", 1, 1, kNone, false}},
    {OpLit, {"lit", 1, 1, kNone, false}},
    {OpDst, {"dst", 1, 2, kNone, false}},
    {OpLrp, {"lrp", 1, 3, kNone, false}},
    {OpFrc, {"frc", 1, 1, kNone, false}},
    {OpM4x4, {"m4x4", 1, 2, kNone, false}},
    {OpM4x3, {"m4x3", 1, 2, kNone, false}},
    {OpM3x4, {"m3x4", 1, 2, kNone, false}},
    {OpM3x3, {"m3x3", 1, 2, kNone, false}},
    {OpM3x2, {"m3x2", 1, 2, kNone, false}},
    {OpCall, {"call", 0, 1, kNone, true}},
    {OpCallNz, {"callnz", 0, 2, kNone, true}},
    {OpLoop, {"loop", 0, 2, kNone, true}},
    {OpRet, {"ret", 0, 0, kNone, true}},
    {OpEndLoop, {"endloop", 0, 0, kNone, true}},
    {OpLabel, {"label", 0, 1, kNone, true}},
    {OpDcl, {"dcl", 1, 0, kNone, false}},
    {OpPow, {"pow", 1, 2, kNone, false}},
    {OpCrs, {"crs", 1, 2, kNone, false}},
    {OpSgn, {"sgn", 1, 1, 3, false}},
    {OpAbs, {"abs", 1, 1, kNone, false}},
    {OpNrm, {"nrm", 1, 1, kNone, false}},
    {OpSinCos, {"sincos", 1, 1, 3, false}},
    {OpRep, {"rep", 0, 1, kNone, true}},
    {OpEndRep, {"endrep", 0, 0, kNone, true}},
    {OpIf, {"if", 0, 1, kNone, true}},
    {OpIfc, {"if", 0, 2, kNone, true}},
    {OpElse, {"else", 0, 0, kNone, true}},
    {OpEndIf, {"endif", 0, 0, kNone, true}},
    {OpBreak, {"break", 0, 0, kNone, true}},
    {OpBreakc, {"break", 0, 2, kNone, true}},
    {OpMova, {"mova", 1, 1, kNone, false}},
    {OpDefB, {"defb", 1, 0, kNone, false}},
    {OpDefI, {"defi", 1, 0, kNone, false}},
    {OpTexKill, {"texkill", 1, 0, kNone, false}},
    {OpTex, {"texld", 1, 2, kNone, false}},
    {OpExpp, {"expp", 1, 1, kNone, false}},
    {OpLogp, {"logp", 1, 1, kNone, false}},
    {OpCnd, {"cnd", 1, 3, kNone, false}},
    {OpDef, {"def", 1, 0, kNone, false}},
    {OpCmp, {"cmp", 1, 3, kNone, false}},
    {OpDp2Add, {"dp2add", 1, 3, kNone, false}},
    {OpDsx, {"dsx", 1, 1, kNone, false}},
    {OpDsy, {"dsy", 1, 1, kNone, false}},
    {OpTexLdd, {"texldd", 1, 4, kNone, false}},
    {OpSetp, {"setp", 1, 2, kNone, false}},
    {OpTexLdl, {"texldl", 1, 2, kNone, false}},
    {OpBreakp, {"breakp", 0, 1, kNone, true}},
};

// Highest opcode plus one: breakp is 96 in d3d9.h.
constexpr unsigned kTableSize = 97;

// Stores pointers into kEntries, which has static storage, so they stay valid for the whole run.
// Numbers without a row stay null. A row whose opcode is beyond the table breaks the build, but a
// repeated opcode silently replaces the earlier pointer.
constexpr std::array<const OpcodeInfo*, kTableSize> buildTable() {
    std::array<const OpcodeInfo*, kTableSize> table{};
    for (const Entry& e : kEntries) table[e.opcode] = &e.info;
    return table;
}

constexpr std::array<const OpcodeInfo*, kTableSize> kTable = buildTable();

}  // namespace

// Null means unknown, either past the end or a gap in the numbering, so callers must test the
// result before using it.
const OpcodeInfo* opcodeInfo(unsigned opcode) {
    return opcode < kTableSize ? kTable[opcode] : nullptr;
}

int opcodeByName(std::string_view name) {
    // ifc and breakc print as if_<cmp> / break_<cmp>; the assembler handles those suffixes.
    for (const Entry& e : kEntries)
        if (e.info.name == name && e.opcode != OpIfc && e.opcode != OpBreakc)
            return static_cast<int>(e.opcode);
    // Not 0, which is the number of nop in Direct3D.
    return -1;
}

}  // namespace glow::d3d9::shader
