// Validates a token stream against its shader model and decodes it into Code.
// Every read is bounds-checked: a malformed stream is refused, never read past its end.
#include "d3d9/shader/bytecode/decoder.h"

#include "d3d9/shader/vm/compiled_runs.h"
#include "d3d9/shader/bytecode/coordinate_moves.h"
#include "d3d9/shader/bytecode/final_move.h"
#include "d3d9/shader/bytecode/input_reads.h"
#include "log/log.h"
#include "d3d9/shader/bytecode/opcode_table.h"
#include "d3d9/shader/tokens.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace glow::d3d9::shader {
namespace {

// Decodes a token stream in one forward pass into the instructions of Code and the declarations of
// ProgramInfo. createProgram allocates both and calls decodeProgram, which runs a Decoder and then
// the passes that rework the instructions. Decoder::run picks the limits of the shader version and
// sends each instruction token to decodeInstruction. Declarations and defs fill tables that
// mapSource and mapDestination consult, so they must come before the registers are used. matchFlow
// fills in jump targets as blocks close, and finish checks what can be known only at the end. The
// first failure stops decoding and supplies the reason.
struct Profile {
    Stage stage;
    unsigned major, minor;
    // Register counts, so a number must be below them: with 224 constants the last one is c223. A
    // count of 0 means the program has no such registers.
    unsigned temps, consts, inputs, textures, samplers;
    bool flow, predicate, derivatives;
};

// Fills in the limits for a version token, starting from the lowest model of the stage and raising
// them for later ones. 0xFFFE0201, for example, is a vertex program of version 2.1, with 32
// temporaries, flow control and predication. A version not listed here is refused with a reason.
bool pickProfile(DWORD version, Profile& p, std::string& reason) {
    const unsigned kind = version >> 16, major = (version >> 8) & 0xFF, minor = version & 0xFF;
    char name[32];
    std::snprintf(name, sizeof name, "%s_%u_%u", kind == 0xFFFF ? "ps" : "vs", major, minor);
    if (kind == 0xFFFE) {
        p = {Stage::Vertex, major, minor, 12, 256, 16, 0, 0, false, false, false};
        if (major == 1 && minor == 1) return true;
        if (major == 2 && minor == 0) { p.flow = true; return true; }
        if (major == 2 && minor == 1) { p.temps = 32; p.flow = p.predicate = true; return true; }
        if (major == 3 && minor == 0) { p.temps = 32; p.samplers = 4; p.flow = p.predicate = true; return true; }
    } else if (kind == 0xFFFF) {
        p = {Stage::Pixel, major, minor, 12, 32, 2, 8, 16, false, false, false};
        if (major == 1) { reason = std::string(name) + " is not supported (pixel shader model 1 programs are refused)"; return false; }
        if (major == 2 && minor == 0) return true;
        if (major == 2 && minor == 1) { p.temps = 32; p.flow = p.predicate = p.derivatives = true; return true; }
        if (major == 3 && minor == 0) {
            p.temps = 32; p.consts = 224; p.inputs = 10; p.textures = 0;
            p.flow = p.predicate = p.derivatives = true;
            return true;
        }
    } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", version);
        reason = std::string("bad version token ") + hex;
        return false;
    }
    reason = std::string("unsupported shader version ") + name;
    return false;
}

// Deeper than any shader model allows (24 nested ifs in the 3_0 models, 4 loops).
constexpr size_t kMaxFlowDepth = 32;

class Decoder {
public:
    // The tokens are viewed, not copied, so they must outlive the decoder.
    Decoder(std::span<const DWORD> tokens, Stage stage) : tokens_(tokens), stage_(stage) {}

    bool run(ProgramInfo& info, Code& code);
    const std::string& reason() const { return reason_; }

private:
    bool fail(std::string text);
    // pos_ already points past the token last read, so the number in the message is the index of
    // the next unread one.
    bool failAt(const std::string& text) { return fail(text + " at token " + std::to_string(pos_)); }
    bool next(DWORD& t);
    bool decodeInstruction(DWORD token);
    bool decodeDcl(DWORD usage, DWORD dst);
    bool decodeDef(unsigned opcode, DWORD dst);
    bool readDestination(Destination& d, unsigned opcode);
    bool readSource(Source& s);
    bool readRelative(Source& s);
    bool mapSource(unsigned type, unsigned number, Source& s);
    bool mapDestination(unsigned type, unsigned number, Destination& d, unsigned opcode);
    bool matchFlow(Instruction& ins);
    bool finish();
    bool isVs11() const { return profile_.stage == Stage::Vertex && profile_.major == 1; }
    bool sm2Plus() const { return profile_.major >= 2; }

    std::span<const DWORD> tokens_;
    Stage stage_;
    size_t pos_ = 0;
    std::string reason_;
    Profile profile_{};
    ProgramInfo* info_ = nullptr;
    Code* code_ = nullptr;
    // Indices of the open if, else, loop and rep instructions, innermost last. They are indices
    // because the instruction vector can move its elements as it grows.
    std::vector<uint32_t> flowStack_;
    // Counts open loop and rep blocks alone, so that a break inside an if can still tell that a
    // loop surrounds it.
    unsigned loopDepth_ = 0;
    // decodeDcl sets these bits and the map functions test them, so a register is accepted only
    // after its dcl.
    uint32_t declaredInputs_ = 0;   // by slot
    uint32_t declaredSamplers_ = 0;
    uint32_t declaredOutputs_ = 0;  // vs_3_0
    // The union of the write masks seen for each output slot. finish turns it into output
    // declarations for vertex programs before 3.0.
    uint32_t writtenOutputs_[kMaxOutputSlots] = {};
};

// Keeps the first reason, the one closest to the cause, and returns false so that callers can
// leave with `return fail(...)`.
bool Decoder::fail(std::string text) {
    if (reason_.empty()) reason_ = std::move(text);
    return false;
}

// The bounds check for reads of a single token. Code that takes several at once, for comments and
// defs, checks the remaining length itself.
bool Decoder::next(DWORD& t) {
    if (pos_ >= tokens_.size()) return fail("token stream ends without an end token");
    t = tokens_[pos_++];
    return true;
}

// Sets up the program's limits from the version token, then loops until the end token. Tokens
// after the end token are not looked at; a stream without one fails in next().
bool Decoder::run(ProgramInfo& info, Code& code) {
    info_ = &info;
    code_ = &code;
    // -1 means "not defined". The tables must be filled before the first instruction, since 0 is a
    // valid index in each of them.
    code.floatDef.fill(-1);
    code.intDef.fill(-1);
    code.boolDef.fill(-1);
    code.labels.fill(-1);
    DWORD version;
    if (!next(version)) return false;
    if (!pickProfile(version, profile_, reason_)) return false;
    if (profile_.stage != stage_)
        return fail(stage_ == Stage::Vertex ? "a pixel program was given where a vertex program is needed"
                                            : "a vertex program was given where a pixel program is needed");
    info.version = {profile_.stage, profile_.major, profile_.minor};
    code.stage = profile_.stage;
    code.major = profile_.major;
    code.minor = profile_.minor;
    code.constCount = profile_.consts;
    code.truncateAddress = isVs11();
    code.tempCount = profile_.temps;
    for (;;) {
        DWORD token;
        if (!next(token)) return false;
        const unsigned opcode = opcodeOf(token);
        if (opcode == OpEnd) {
            // The opcode field alone is not enough: the whole token must match, so an end token
            // with stray bits is refused.
            if (token != kEndToken) return failAt("bad end token");
            break;
        }
        if (opcode == OpComment) {
            if (token & 0x80000000u) return failAt("bad comment token");
            const size_t length = commentLengthOf(token);
            // Comparing with what is left, not adding to pos_, cannot overflow. pos_ never exceeds
            // the size, so the subtraction cannot wrap either.
            if (length > tokens_.size() - pos_) return failAt("comment runs past the end of the stream");
            pos_ += length;
            continue;
        }
        if (!decodeInstruction(token)) return false;
    }
    return finish();
}

// Checks that the opcode is allowed in this version, then reads its operands. dcl and def go into
// tables and add no instruction; the others are appended to the code once their operands and flow
// control have passed.
bool Decoder::decodeInstruction(DWORD token) {
    const unsigned opcode = opcodeOf(token);
    const size_t start = pos_;
    const OpcodeInfo* op = opcodeInfo(opcode);
    // Bit 31 marks operand tokens. Finding it where an opcode is due means the stream is out of
    // step.
    if (!op || (token & 0x80000000u)) return failAt("unknown opcode " + std::to_string(opcode));
    if (token & (1u << 30)) return failAt("co-issue is not allowed");
    if (op->flow && !profile_.flow) return failAt(std::string(op->name) + " needs flow control (vs_2_0 / ps_2_x or later)");
    // ps_2_x has flow control and so passes the test above, yet `loop` is still refused there.
    if (opcode == OpLoop && profile_.stage == Stage::Pixel && profile_.major < 3)
        return failAt("loop needs ps_3_0");
    const bool pixel = profile_.stage == Stage::Pixel;
    auto needs = [&](bool ok, const char* what) { return ok || failAt(std::string(op->name) + " " + what); };
    switch (opcode) {
    case OpTex: case OpTexKill:
        if (!needs(pixel, "is only allowed in pixel programs")) return false;
        break;
    case OpTexLdl:
        if (!needs(profile_.major >= 3, "needs vs_3_0 or ps_3_0")) return false;
        break;
    case OpTexLdd: case OpDsx: case OpDsy:
        if (!needs(pixel && profile_.derivatives, "needs ps_2_x or ps_3_0")) return false;
        break;
    case OpSetp: case OpBreakp:
        if (!needs(profile_.predicate, "needs predication (vs_2_x, ps_2_x or a 3_0 model)")) return false;
        break;
    case OpMova:
        if (!needs(!pixel && !isVs11(), "needs vs_2_0 or later")) return false;
        break;
    case OpDefI: case OpDefB:
        if (!needs(sm2Plus(), "needs shader model 2")) return false;
        break;
    default: break;
    }
    if (predicatedOf(token) && !profile_.predicate) return failAt("predicated instruction needs predication");

    // vs_1_1 tokens usually leave the length 0; when one is given it must be right.
    const size_t declaredLength = lengthOf(token);
    // From model 2 on the length is compared even when it is 0. The test before decoding keeps it
    // within the stream; the one at the end compares it with the tokens actually read, so mov r0,
    // c1 must say 2, and 3 if the source carries an address token.
    const bool checkLength = sm2Plus() || declaredLength != 0;
    if (checkLength && declaredLength > tokens_.size() - pos_) return failAt("instruction length runs past the end");

    if (opcode == OpDcl) {
        DWORD usage, dst;
        if (!next(usage) || !next(dst)) return false;
        if (!decodeDcl(usage, dst)) return false;
    } else if (opcode == OpDef || opcode == OpDefI || opcode == OpDefB) {
        DWORD dst;
        if (!next(dst)) return false;
        if (!decodeDef(opcode, dst)) return false;
    } else {
        Instruction ins;
        ins.opcode = static_cast<uint16_t>(opcode);
        ins.control = static_cast<uint8_t>(controlOf(token));
        ins.predicated = predicatedOf(token);
        // The predicate sits between destination and sources in the stream, so these reads must
        // stay in this order.
        if (op->destinations && !readDestination(ins.dst, opcode)) return false;
        if (ins.predicated && !readSource(ins.predicate)) return false;
        if (ins.predicated && ins.predicate.file != File::Predicate) return failAt("predicate operand is not p0");
        unsigned sources = op->sources;
        // altSources is the source count before model 3; 0xFF means the opcode has no second
        // count.
        if (op->altSources != 0xFF && profile_.major < 3) sources = op->altSources;
        if (opcode == OpSgn && profile_.major >= 3) sources = 1;
        for (unsigned i = 0; i < sources; ++i)
            if (!readSource(ins.src[i])) return false;
        ins.sourceCount = static_cast<uint8_t>(sources);
        if (opcode == OpTex && ins.control > kTexBias) return failAt("bad texld control");
        // For these opcodes `control` holds the comparison, so values outside CmpGt to CmpLe have
        // no meaning.
        if ((opcode == OpIfc || opcode == OpBreakc || opcode == OpSetp) && (ins.control < CmpGt || ins.control > CmpLe))
            return failAt("bad comparison");
        // Must run before the push_back below: it takes the current size of the vector as this
        // instruction's index, and the target it stores in `ins` has to be part of the copy.
        if (!matchFlow(ins)) return false;
        if (opcode == OpTexKill) info_->usesTexkill = true;
        // texld counts because it chooses its mip level from how the coordinates change between
        // neighbouring pixels. finish passes this on as readsNeighbours.
        if (opcode == OpDsx || opcode == OpDsy || opcode == OpTex) info_->usesDerivatives = true;
        // A relative write is left out since its slot is not known here. It occurs only in vs_3_0,
        // where outputs are described by dcl instead.
        if (ins.dst.file == File::Output && !ins.dst.relative) writtenOutputs_[ins.dst.index] |= ins.dst.mask;
        if (ins.dst.file == File::Depth) info_->writesDepth = true;
        if (ins.dst.file == File::Output && pixel) info_->colorOutputs |= static_cast<uint8_t>(1u << ins.dst.index);
        code_->instructions.push_back(ins);
    }
    if (checkLength && pos_ - start != declaredLength)
        return failAt(std::string("bad length for ") + std::string(op->name) + " (says " + std::to_string(declaredLength) +
                      ", operands take " + std::to_string(pos_ - start) + ")");
    return true;
}

// Records one declared register. Samplers and outputs are stored and return early; what reaches
// the end is an input, whose slot combines v#, t#, vPos and vFace in one numbering, so that reads
// can later test a single bit mask.
bool Decoder::decodeDcl(DWORD usage, DWORD dst) {
    if (!(usage & 0x80000000u) || !(dst & 0x80000000u)) return failAt("bad dcl operand");
    const unsigned type = registerTypeOf(dst), number = registerNumber(dst);
    const unsigned mask = writeMaskOf(dst), mods = resultModOf(dst);
    InputDecl in;
    in.mask = static_cast<uint8_t>(mask);
    in.centroid = mods & kResultCentroid;
    in.partialPrecision = mods & kResultPartial;
    in.usage = static_cast<BYTE>(dclUsageOf(usage));
    in.usageIndex = static_cast<BYTE>(dclUsageIndexOf(usage));
    if (in.usage > UsageSample) return failAt("bad dcl usage");
    const bool pixel = profile_.stage == Stage::Pixel;
    if (type == RegSampler) {
        const unsigned kind = dclSamplerTypeOf(usage);
        if (number >= profile_.samplers) return failAt("sampler s" + std::to_string(number) + " out of range");
        if (kind != 2 && kind != 3 && kind != 4) return failAt("bad sampler type in dcl");
        info_->samplers[number] = static_cast<SamplerType>(kind);
        declaredSamplers_ |= 1u << number;
        return true;
    }
    if (type == RegInput) {
        if (number >= profile_.inputs) return failAt("input v" + std::to_string(number) + " out of range");
        // Before ps_3_0 the register itself fixes the meaning, whatever usage the token gives: v1
        // is colour 1 and, below, t3 is texture coordinate 3.
        if (pixel && profile_.major < 3) {
            in.usage = UsageColor;
            in.usageIndex = static_cast<BYTE>(number);
        }
        in.slot = static_cast<uint8_t>(number);
    } else if (type == RegTexture && pixel && profile_.major < 3) {
        if (number >= profile_.textures) return failAt("texture t" + std::to_string(number) + " out of range");
        in.usage = UsageTexCoord;
        in.usageIndex = static_cast<BYTE>(number);
        in.slot = static_cast<uint8_t>(kPixelTextureSlot0 + number);
    } else if (type == RegMiscType && pixel && profile_.major >= 3 && number <= 1) {
        in.kind = number == 0 ? InputKind::Position : InputKind::Face;
        in.slot = static_cast<uint8_t>(number == 0 ? kPixelPositionSlot : kPixelFaceSlot);
        in.usage = 0;   // system values: `kind` says which
        in.usageIndex = 0;
    } else if (type == RegOutput && !pixel && profile_.major >= 3) {
        if (number >= 12) return failAt("output o" + std::to_string(number) + " out of range");
        // An output may be declared more than once, and each dcl adds an entry with its own usage
        // and mask. Inputs are stricter: one dcl per slot.
        info_->outputs.push_back({in.usage, in.usageIndex, static_cast<uint8_t>(number), static_cast<uint8_t>(mask)});
        declaredOutputs_ |= 1u << number;
        return true;
    } else {
        return failAt("dcl of a register that cannot be declared");
    }
    if (declaredInputs_ & (1u << in.slot)) return failAt("input declared twice");
    declaredInputs_ |= 1u << in.slot;
    info_->inputs.push_back(in);
    return true;
}

// Stores the constant's value and notes its position in the table for that register. The value
// goes both into Code, where instructions refer to it, and into ProgramInfo. Reads decoded before
// the def do not see it, since mapSource looks in the table at that moment.
bool Decoder::decodeDef(unsigned opcode, DWORD dst) {
    const unsigned type = registerTypeOf(dst), number = registerNumber(dst);
    const unsigned values = opcode == OpDefB ? 1 : 4;
    if (values > tokens_.size() - pos_) return failAt("def runs past the end");
    const DWORD* v = tokens_.data() + pos_;
    pos_ += values;
    if (opcode == OpDef) {
        if (type != RegConst || number >= profile_.consts) return failAt("def needs a float constant register in range");
        FloatDef d{number, {}};
        // Copies the bits as they are, so no float conversion takes place.
        std::memcpy(d.value, v, sizeof d.value);
        code_->floatDef[number] = static_cast<int16_t>(code_->immediates.size());
        code_->immediates.push_back({d.value[0], d.value[1], d.value[2], d.value[3]});
        info_->floatDefs.push_back(d);
    } else if (opcode == OpDefI) {
        if (type != RegConstInt || number >= 16) return failAt("defi needs an integer constant register in range");
        IntDef d{number, {}};
        std::memcpy(d.value, v, sizeof d.value);
        code_->intDef[number] = static_cast<int16_t>(code_->intImmediates.size());
        code_->intImmediates.push_back({d.value[0], d.value[1], d.value[2], d.value[3]});
        info_->intDefs.push_back(d);
    } else {
        if (type != RegConstBool || number >= 16) return failAt("defb needs a boolean constant register in range");
        code_->boolDef[number] = static_cast<int16_t>(code_->boolImmediates.size());
        code_->boolImmediates.push_back(v[0] != 0);
        info_->boolDefs.push_back({number, v[0] != 0});
    }
    return true;
}

// Reads a destination token and, for relative outputs, the address after it. An empty mask is
// refused, so a destination that gets through has at least one component.
bool Decoder::readDestination(Destination& d, unsigned opcode) {
    DWORD t;
    if (!next(t)) return false;
    if (!(t & 0x80000000u)) return failAt("bad destination token");
    const unsigned mods = resultModOf(t);
    // Three modifiers exist from model 2 on: saturate, partial precision and centroid. A higher
    // bit is an error.
    if (mods & ~7u) return failAt("bad result modifier");
    if (shiftOf(t) != 0) return failAt("result shift is only allowed in pixel shader model 1");
    d.mask = static_cast<uint8_t>(writeMaskOf(t));
    if (d.mask == 0) return failAt("empty write mask");
    d.saturate = mods & kResultSaturate;
    if (!mapDestination(registerTypeOf(t), registerNumber(t), d, opcode)) return false;
    if (relativeOf(t)) {
        if (!(profile_.stage == Stage::Vertex && profile_.major >= 3 && d.file == File::Output))
            return failAt("relative destination is only allowed for vs_3_0 outputs");
        // readRelative fills in a Source, so a temporary one is used and just its component is
        // kept; the register must be aL.
        Source rel;
        if (!readRelative(rel)) return false;
        d.relative = true;
        d.relativeComponent = rel.relativeComponent;
        if (rel.relativeFile != File::Loop) return failAt("relative output index must be aL");
    }
    return true;
}

// vs_1_1 has no address token, so a0.x is filled in and nothing is read; reading one there would
// swallow the next operand. Later models spend a token on it, which the instruction's length
// includes.
bool Decoder::readRelative(Source& s) {
    if (isVs11()) {
        s.relativeFile = File::Addr;
        s.relativeComponent = 0;
        return true;
    }
    DWORD r;
    if (!next(r)) return false;
    if (!(r & 0x80000000u)) return failAt("bad relative address token");
    const unsigned type = registerTypeOf(r);
    // The stage matters because pixel programs before 3.0 use the same register type for t#.
    if (type == RegAddr && profile_.stage == Stage::Vertex) s.relativeFile = File::Addr;
    else if (type == RegLoop) s.relativeFile = File::Loop;
    else return failAt("relative address must be a0 or aL");
    if (registerNumber(r) != 0) return failAt("bad relative address register");
    // The lowest swizzle position gives the component; the assembler writes the same one to all
    // four.
    s.relativeComponent = static_cast<uint8_t>(swizzleOf(r) & 3);
    return true;
}

// Reads a source token, then its address if it is relative. The swizzle holds two bits per
// component, lowest first: 0xE4 unpacks to 0, 1, 2, 3 and 0x54 to 0, 1, 1, 1. mapSource must come
// before the later checks, since they depend on the file it chooses.
bool Decoder::readSource(Source& s) {
    DWORD t;
    if (!next(t)) return false;
    if (!(t & 0x80000000u)) return failAt("bad source token");
    const unsigned swizzle = swizzleOf(t);
    for (unsigned c = 0; c < 4; ++c) s.swizzle[c] = static_cast<uint8_t>((swizzle >> (2 * c)) & 3);
    s.modifier = static_cast<uint8_t>(sourceModOf(t));
    if (s.modifier > ModNot) return failAt("bad source modifier");
    if (!mapSource(registerTypeOf(t), registerNumber(t), s)) return false;
    if (s.modifier == ModNot && s.file != File::Predicate && s.file != File::ConstBool)
        return failAt("'!' applies only to booleans and predicates");
    if (relativeOf(t)) {
        const bool allowed = s.file == File::Const || s.file == File::Immediate ||
                             (s.file == File::Input && profile_.major >= 3);
        if (!allowed) return failAt("relative addressing is not allowed for this register");
        if (profile_.stage == Stage::Pixel && profile_.major < 3) return failAt("relative addressing needs ps_3_0");
        if (s.file == File::Immediate) {  // indexing starts from the register, defs are looked up per lane
            s.file = File::Const;
            // Finds the register again from the position of its immediate. If c5 was the first
            // def, mapSource gave index 0; floatDef[5] is 0, so the index goes back to 5. Each def
            // adds its own immediate, so at most one register matches. The break is needed because
            // s.index, which the loop compares, has just changed.
            for (unsigned r = 0; r < 256; ++r)
                if (code_->floatDef[r] == static_cast<int16_t>(s.index)) { s.index = static_cast<uint16_t>(r); break; }
        }
        s.relative = true;
        if (!readRelative(s)) return false;
    }
    return true;
}

// Turns a register type and number into a file and index for the instruction. Each case checks the
// range first, which also keeps the shifts by register number in bounds, and inputs and samplers
// must have been declared.
bool Decoder::mapSource(unsigned type, unsigned number, Source& s) {
    const bool pixel = profile_.stage == Stage::Pixel;
    const std::string where = " (" + std::to_string(type) + ":" + std::to_string(number) + ")";
    auto bad = [&](const char* what) { return failAt(std::string(what) + where); };
    switch (type) {
    case RegTemp:
        if (number >= profile_.temps) return bad("temporary register out of range");
        s.file = File::Temp; s.index = static_cast<uint16_t>(number);
        return true;
    case RegInput: {
        if (number >= profile_.inputs) return bad("input register out of range");
        if (!(declaredInputs_ & (1u << number))) return bad("input register read but not declared");
        s.file = File::Input; s.index = static_cast<uint16_t>(number);
        return true;
    }
    case RegConst:
        if (number >= profile_.consts) return bad("constant register out of range");
        // A constant with a def is read from the immediates, so its index is a position there and
        // no longer the register number. readSource undoes this for relative reads.
        if (code_->floatDef[number] >= 0) { s.file = File::Immediate; s.index = static_cast<uint16_t>(code_->floatDef[number]); }
        else { s.file = File::Const; s.index = static_cast<uint16_t>(number); }
        return true;
    case RegAddr:  // a0 in vertex programs, t# in pixel programs before 3.0
        if (pixel) {
            if (number >= profile_.textures) return bad("texture register out of range");
            const unsigned slot = kPixelTextureSlot0 + number;
            if (!(declaredInputs_ & (1u << slot))) return bad("texture register read but not declared");
            s.file = File::Input; s.index = static_cast<uint16_t>(slot);
            return true;
        }
        return bad("a0 can only be read as a relative address");
    case RegConstInt:
        if (!sm2Plus() || number >= 16) return bad("integer constant out of range");
        s.file = File::ConstInt; s.index = static_cast<uint16_t>(number);
        return true;
    case RegConstBool:
        if (!sm2Plus() || number >= 16) return bad("boolean constant out of range");
        s.file = File::ConstBool; s.index = static_cast<uint16_t>(number);
        return true;
    case RegLoop:
        // Vertex programs from 2.0 on have aL, while in pixel programs it begins with 3.0,
        // although ps_2_x has flow control.
        if (!profile_.flow || number != 0 || (pixel && profile_.major < 3)) return bad("aL not available");
        s.file = File::Loop;
        return true;
    case RegPredicate:
        if (!profile_.predicate || number != 0) return bad("predicate register not available");
        s.file = File::Predicate;
        return true;
    case RegSampler:
        if (number >= profile_.samplers) return bad("sampler out of range");
        if (!(declaredSamplers_ & (1u << number))) return bad("sampler used but not declared");
        s.file = File::Sampler; s.index = static_cast<uint16_t>(number);
        return true;
    case RegLabel:
        if (!profile_.flow || number >= 2048) return bad("label out of range");
        s.file = File::Label; s.index = static_cast<uint16_t>(number);
        return true;
    case RegMiscType: {
        if (!pixel || profile_.major < 3 || number > 1) return bad("misc register not available");
        const unsigned slot = number == 0 ? kPixelPositionSlot : kPixelFaceSlot;
        if (!(declaredInputs_ & (1u << slot))) return bad("vPos/vFace read but not declared");
        s.file = File::Input; s.index = static_cast<uint16_t>(slot);
        return true;
    }
    default:
        return bad("register type not readable in this program");
    }
}

// Decides what may be written, and by which opcode. texkill is the odd one: its operand stands in
// the destination's place but is read, so it maps to File::Input and must have been declared.
bool Decoder::mapDestination(unsigned type, unsigned number, Destination& d, unsigned opcode) {
    const bool pixel = profile_.stage == Stage::Pixel;
    const std::string where = " (" + std::to_string(type) + ":" + std::to_string(number) + ")";
    auto bad = [&](const char* what) { return failAt(std::string(what) + where); };
    auto out = [&](unsigned slot) { d.file = File::Output; d.index = static_cast<uint16_t>(slot); return true; };
    switch (type) {
    case RegTemp:
        if (number >= profile_.temps) return bad("temporary register out of range");
        d.file = File::Temp; d.index = static_cast<uint16_t>(number);
        return true;
    case RegAddr:
        if (pixel) {
            const unsigned slot = kPixelTextureSlot0 + number;
            // The range test has to come before the shift, which would be undefined for a large
            // register number.
            if (opcode == OpTexKill && number < profile_.textures && (declaredInputs_ & (1u << slot))) {
                d.file = File::Input;  // texkill t#: the operand is only read
                d.index = static_cast<uint16_t>(slot);
                return true;
            }
            return bad("texture registers are read-only");
        }
        if (number != 0) return bad("address register out of range");
        if (isVs11() ? opcode != OpMov : opcode != OpMova) return bad("a0 is written only by mov (vs_1_1) or mova");
        d.file = File::Addr;
        return true;
    case RegPredicate:
        if (!profile_.predicate || number != 0 || opcode != OpSetp) return bad("p0 is written only by setp");
        d.file = File::Predicate;
        return true;
    default: break;
    }
    if (pixel) {
        if (type == RegInput && opcode == OpTexKill && number < profile_.inputs && (declaredInputs_ & (1u << number))) {
            d.file = File::Input;  // texkill v#: the operand is only read
            d.index = static_cast<uint16_t>(number);
            return true;
        }
        if (type == RegColorOut && number < 4) return out(number);
        if (type == RegDepthOut && number == 0) { d.file = File::Depth; return true; }
        return bad("register type not writable in a pixel program");
    }
    if (profile_.major >= 3) {
        // From 3.0 on, outputs are plain o# registers whose meaning comes from their dcl. The
        // fixed position, fog, colour and texture coordinate registers below belong to earlier
        // models and need no declaration.
        if (type == RegOutput && number < 12) {
            if (!(declaredOutputs_ & (1u << number))) return bad("output written but not declared");
            return out(number);
        }
        return bad("register type not writable in a vertex program");
    }
    // Each fixed register has its own slot: 0, 1 and 2 are position, fog and point size here, and
    // oT3 lands at kOutTexCoordSlot0 + 3. finish maps the slots back to usages.
    if (type == RegRastOut && number <= 2) return out(number == 0 ? kOutPositionSlot : number == 1 ? kOutFogSlot : kOutPointSizeSlot);
    if (type == RegAttrOut && number <= 1) return out(kOutColorSlot0 + number);
    if (type == RegTexCrdOut && number <= 7) return out(kOutTexCoordSlot0 + number);
    return bad("register type not writable in a vertex program");
}

// Pairs if/else/endif, loop/endloop, rep/endrep and places labels.
bool Decoder::matchFlow(Instruction& ins) {
    // `here` is the index this instruction will get. With if at 3, else at 5 and endif at 8, the
    // if's target becomes 5 and the else's 8. With loop at 2 and endloop at 6, the loop gets 6 and
    // the endloop 2, so each end knows the other.
    const uint32_t here = static_cast<uint32_t>(code_->instructions.size());
    auto& ops = code_->instructions;
    auto top = [&]() -> Instruction* { return flowStack_.empty() ? nullptr : &ops[flowStack_.back()]; };
    if ((ins.opcode == OpIf || ins.opcode == OpIfc || ins.opcode == OpLoop || ins.opcode == OpRep) &&
        flowStack_.size() >= kMaxFlowDepth)
        return failAt("flow control nested too deeply");
    switch (ins.opcode) {
    case OpIf: case OpIfc:
        flowStack_.push_back(here);
        break;
    case OpElse: {
        Instruction* open = top();
        if (!open || (open->opcode != OpIf && open->opcode != OpIfc)) return failAt("else without if");
        open->target = here;
        // The else takes the place of its if on the stack, so endif fills in the else's target,
        // and a second else is refused because it finds no if on top.
        flowStack_.back() = here;
        break;
    }
    case OpEndIf: {
        Instruction* open = top();
        if (!open || (open->opcode != OpIf && open->opcode != OpIfc && open->opcode != OpElse)) return failAt("endif without if");
        open->target = here;
        flowStack_.pop_back();
        break;
    }
    case OpLoop: case OpRep:
        if (ins.opcode == OpLoop && (ins.src[0].file != File::Loop || ins.src[1].file != File::ConstInt))
            return failAt("loop needs aL and an integer constant");
        if (ins.opcode == OpRep && ins.src[0].file != File::ConstInt) return failAt("rep needs an integer constant");
        // loop and rep share this limit; if blocks count only towards kMaxFlowDepth.
        if (loopDepth_ >= 4) return failAt("loops nested too deeply");
        ++loopDepth_;
        flowStack_.push_back(here);
        break;
    case OpEndLoop: case OpEndRep: {
        Instruction* open = top();
        const uint16_t want = ins.opcode == OpEndLoop ? OpLoop : OpRep;
        if (!open || open->opcode != want) return failAt(ins.opcode == OpEndLoop ? "endloop without loop" : "endrep without rep");
        open->target = here;
        ins.target = flowStack_.back();
        flowStack_.pop_back();
        --loopDepth_;
        break;
    }
    case OpBreak: case OpBreakc: case OpBreakp:
        // Tests the loop count, not the top of the stack, because a break normally sits in an if
        // inside the loop.
        if (loopDepth_ == 0) return failAt("break outside a loop");
        break;
    case OpLabel:
        if (ins.src[0].file != File::Label) return failAt("label needs a label register");
        // Labels are allowed only at the outermost level, so a call cannot land in the middle of
        // an open block.
        if (!flowStack_.empty()) return failAt("label inside flow control");
        if (code_->labels[ins.src[0].index] >= 0) return failAt("label defined twice");
        code_->labels[ins.src[0].index] = static_cast<int32_t>(here);
        break;
    case OpCall: case OpCallNz:
        // The label may still follow later in the program, so whether it exists is checked in
        // finish.
        if (ins.src[0].file != File::Label) return failAt("call needs a label register");
        if (ins.opcode == OpCallNz && ins.src[1].file != File::ConstBool && ins.src[1].file != File::Predicate)
            return failAt("callnz needs a boolean or the predicate");
        break;
    default: break;
    }
    if (ins.opcode == OpIf && ins.src[0].file != File::ConstBool && ins.src[0].file != File::Predicate)
        return failAt("if needs a boolean or the predicate");
    return true;
}

bool Decoder::finish() {
    if (!flowStack_.empty()) return fail("flow control left open at the end of the program");
    for (const Instruction& ins : code_->instructions)
        if ((ins.opcode == OpCall || ins.opcode == OpCallNz) && code_->labels[ins.src[0].index] < 0)
            return fail("call of an undefined label l" + std::to_string(ins.src[0].index));
    // Counted before decodeProgram's passes fold moves away, so it is the number of instructions
    // in the stream, without dcl, def and comments.
    info_->instructionCount = static_cast<unsigned>(code_->instructions.size());
    markInputReads(*code_, *info_);
    code_->readsNeighbours = profile_.stage == Stage::Pixel && info_->usesDerivatives;
    // Vertex programs before 3.0 do not declare outputs, so the list is made from what they wrote.
    // A write to oD1.xyz gives colour, index 1, mask 7. Slots never written get no entry.
    if (profile_.stage == Stage::Vertex && profile_.major < 3) {
        for (unsigned slot = 0; slot < kMaxOutputSlots; ++slot) {
            if (!writtenOutputs_[slot]) continue;
            // Starts as a texture coordinate, the case for the slots left over once the tests
            // below have picked out the others.
            OutputDecl o{UsageTexCoord, 0, static_cast<uint8_t>(slot), static_cast<uint8_t>(writtenOutputs_[slot])};
            if (slot == kOutPositionSlot) o.usage = UsagePosition;
            else if (slot == kOutFogSlot) o.usage = UsageFog;
            else if (slot == kOutPointSizeSlot) o.usage = UsagePSize;
            else if (slot < kOutTexCoordSlot0) { o.usage = UsageColor; o.usageIndex = static_cast<BYTE>(slot - kOutColorSlot0); }
            else o.usageIndex = static_cast<BYTE>(slot - kOutTexCoordSlot0);
            info_->outputs.push_back(o);
        }
    }
    return true;
}

}  // namespace

// Takes ownership of the code, which is const from here on.
Program::Program(ProgramInfo info, std::unique_ptr<const Code> code)
    : info_(std::move(info)), code_(std::move(code)) {}

Program::~Program() = default;

// Decodes, then runs the passes on a program that has been accepted in full. foldCoordinateMoves
// overwrites folded moves with blank instructions and does not erase them, so the jump targets and
// labels set by matchFlow still fit. After a failure `info` and `code` may be partly filled, and
// `reason` says why; on success `reason` is left alone.
bool decodeProgram(std::span<const DWORD> tokens, Stage stage, ProgramInfo& info, Code& code, std::string& reason) {
    Decoder decoder(tokens, stage);
    if (decoder.run(info, code)) {
        foldCoordinateMoves(code, info);
        planSteps(code);
        foldFinalMove(code);
        return true;
    }
    reason = decoder.reason();
    return false;
}

// The entry point for callers: on S_OK `out` holds the finished program. A malformed stream gives
// kInvalidCall, and running out of memory is caught here and returned as a code.
HRESULT createProgram(std::span<const DWORD> tokens, Stage stage, std::shared_ptr<const Program>& out,
                      std::string& reason) {
    // Cleared first, so that a failure leaves `out` null and not pointing at an earlier program.
    out.reset();
    try {
        auto code = std::make_unique<Code>();
        ProgramInfo info;
        if (!decodeProgram(tokens, stage, info, *code, reason)) {
            logFailure(Area::D3d9Shader, Reason::MalformedInput, reason);
            return kInvalidCall;
        }
        out = std::make_shared<const Program>(std::move(info), std::move(code));
        return S_OK;
    } catch (const std::bad_alloc&) {
        reason = "out of memory while decoding a shader";
        logFailure(Area::D3d9Shader, Reason::InvalidCall, reason);
        return E_OUTOFMEMORY;
    }
}

}  // namespace glow::d3d9::shader
