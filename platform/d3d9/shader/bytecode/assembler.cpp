// Reads listing text (one instruction per line, the syntax disassemble prints) into tokens.
// Comments start with "//" or ";". The assembler checks syntax only; createProgram
// validates the result.
#include "d3d9/shader/bytecode/opcode_table.h"
#include "d3d9/shader/bytecode/syntax.h"
#include "d3d9/shader/shader.h"
#include "d3d9/shader/tokens.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace glow::d3d9::shader {
namespace {

// Turns a listing into tokens one line at a time: assemble cuts the text at newlines and feeds
// each piece to Assembler::line, which strips comments and a predicate and hands the rest to
// version, dcl, def or instruction. Those build operands with destination and source, which both
// rely on registerOperand for the register name and its index. The version line must come first,
// because stage_ and major_ decide how register names are read and whether lengths are written.
// Tokens go straight into the caller's vector, so a failed line can leave some behind until
// assemble clears them.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Splits at `by` except inside square brackets, so an index expression stays whole. The last part
// is added after the loop, so empty text still gives one empty part; that is why instruction()
// tests for empty operands before it splits them.
std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    size_t depth = 0, start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[') ++depth;
        if (s[i] == ']' && depth) --depth;
        if (s[i] == by && depth == 0) {
            parts.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trim(s.substr(start)));
    return parts;
}

// Colour letters and xyzw letters share the numbers 0 to 3. -1 means no component, and callers
// must test for it before they shift by the result.
int componentOf(char c) {
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Holds what carries over from line to line. The output vector is kept by reference and must
// outlive the object.
class Assembler {
public:
    explicit Assembler(std::vector<DWORD>& out) : out_(out) {}
    bool line(std::string_view text, unsigned number);
    std::string errors;
    bool sawVersion() const { return haveVersion_; }

private:
    bool error(const std::string& message) {
        errors += "line " + std::to_string(line_) + ": " + message + "\n";
        return false;
    }
    bool version(std::string_view word);
    bool dcl(std::string_view mnemonic, std::string_view operands);
    bool def(std::string_view mnemonic, std::string_view operands);
    bool instruction(std::string_view predicate, std::string_view mnemonic, std::string_view operands);
    bool registerOperand(std::string_view text, DWORD& token, std::optional<DWORD>& relative);
    bool destination(std::string_view text, unsigned resultMods, std::vector<DWORD>& tokens);
    bool source(std::string_view text, std::vector<DWORD>& tokens);
    bool sm2() const { return major_ >= 2; }

    std::vector<DWORD>& out_;
    unsigned line_ = 0;
    bool haveVersion_ = false;
    Stage stage_ = Stage::Vertex;
    unsigned major_ = 0, minor_ = 0;
};

// Takes exactly six characters. An 'x' as minor version counts as 1, so ps_2_x gives 0xFFFF0201
// and vs_2_0 gives 0xFFFE0200.
bool Assembler::version(std::string_view word) {
    const bool vs = word.substr(0, 3) == "vs_", ps = word.substr(0, 3) == "ps_";
    if ((!vs && !ps) || word.size() != 6 || word[4] != '_') return error("expected a version such as vs_2_0");
    stage_ = ps ? Stage::Pixel : Stage::Vertex;
    // A character below '0' wraps to a huge unsigned value and one above '9' gives more than 9, so
    // the range test below also refuses non-digits.
    major_ = static_cast<unsigned>(word[3] - '0');
    minor_ = word[5] == 'x' ? 1u : static_cast<unsigned>(word[5] - '0');
    if (major_ > 3 || minor_ > 9) return error("bad version " + std::string(word));
    out_.push_back((ps ? 0xFFFF0000u : 0xFFFE0000u) | (major_ << 8) | minor_);
    haveVersion_ = true;
    return true;
}

// "c3", "c[a0.x + 3]", "c3[a0.x]", "v[aL]", "o[aL + 1]".
bool Assembler::registerOperand(std::string_view text, DWORD& token, std::optional<DWORD>& relative) {
    std::string_view name = text;
    int offset = 0;
    const size_t open = text.find('[');
    // Callers test `relative` to see whether a second token follows, so it must be empty for a
    // plain register.
    relative.reset();
    if (open != std::string_view::npos) {
        const size_t close = text.find(']', open);
        if (close == std::string_view::npos || close + 1 != text.size()) return error("unclosed '[' in " + std::string(text));
        std::string_view inside = trim(text.substr(open + 1, close - open - 1));
        std::string_view base = text.substr(0, open);
        std::string_view addr = inside;
        const size_t plus = inside.find_first_of("+-");
        if (plus != std::string_view::npos) {
            addr = trim(inside.substr(0, plus));
            std::string_view num = trim(inside.substr(plus + 1));
            auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), offset);
            if (ec != std::errc() || end != num.data() + num.size()) return error("bad index offset in " + std::string(text));
            if (inside[plus] == '-') offset = -offset;
        }
        // Base may carry its own number: c3[a0.x].
        size_t digits = base.find_first_of("0123456789");
        std::string baseName(base);
        if (digits != std::string_view::npos) {
            int n = 0;
            std::from_chars(base.data() + digits, base.data() + base.size(), n);
            // The two numbers add up: c2[a0.x + 3] starts at c5 and c4[a0.x - 1] at c3. A base
            // without a number counts from 0, so v[aL] starts at v0.
            offset += n;
            baseName = std::string(base.substr(0, digits));
        }
        if (offset < 0) return error("negative register index in " + std::string(text));
        unsigned type, number;
        const std::string full = baseName + std::to_string(offset);
        if (!syntax::parseRegister(full, stage_, major_, type, number)) return error("unknown register " + std::string(text));
        token = registerBits(type, number) | (1u << 13);
        // Address register with its component.
        std::string_view addrName = addr, comp;
        const size_t dot = addr.find('.');
        if (dot != std::string_view::npos) { addrName = addr.substr(0, dot); comp = addr.substr(dot + 1); }
        unsigned atype, anumber;
        if (!syntax::parseRegister(addrName, stage_, major_, atype, anumber) || (atype != RegAddr && atype != RegLoop))
            return error("relative address must be a0 or aL in " + std::string(text));
        unsigned component = 0;
        if (!comp.empty()) {
            if (comp.size() != 1 || componentOf(comp[0]) < 0) return error("bad address component in " + std::string(text));
            component = static_cast<unsigned>(componentOf(comp[0]));
        }
        if (sm2() || stage_ == Stage::Pixel) {
            // Multiplying by 0x55 copies the two-bit component into all four swizzle positions: y
            // is 1 and gives 0x55, z is 2 and gives 0xAA. With no component named, x is used.
            const unsigned replicate = component * 0x55u;
            relative = registerBits(atype, anumber) | (replicate << 16);
        } else if (atype != RegAddr || component != 0) {
            return error("vs_1_1 addresses only through a0.x");
        }
        return true;
    }
    unsigned type, number;
    if (!syntax::parseRegister(name, stage_, major_, type, number)) return error("unknown register " + std::string(text));
    token = registerBits(type, number);
    return true;
}

// Appends the register token, then the address token if there is one. The mask starts at bit 16
// and the result modifiers at bit 20; without a mask all four components are written. The search
// for the dot starts at the last ']' so that the one inside an index such as [a0.x] is passed
// over.
bool Assembler::destination(std::string_view text, unsigned resultMods, std::vector<DWORD>& tokens) {
    unsigned mask = 0xF;
    const size_t close = text.rfind(']');
    const size_t dot = text.find('.', close == std::string_view::npos ? 0 : close);
    std::string_view name = text;
    if (dot != std::string_view::npos) {
        name = text.substr(0, dot);
        mask = 0;
        int last = -1;
        for (char c : text.substr(dot + 1)) {
            const int comp = componentOf(c);
            // Components must rise, which refuses repeats, wrong order and, since `last` starts at
            // -1, unknown letters. For .xz the mask becomes 1 | 4 = 5.
            if (comp <= last) return error("bad write mask in " + std::string(text));
            mask |= 1u << comp;
            last = comp;
        }
    }
    DWORD token;
    std::optional<DWORD> rel;
    if (!registerOperand(name, token, rel)) return false;
    tokens.push_back(token | (mask << 16) | (resultMods << 20));
    if (rel) tokens.push_back(*rel);
    return true;
}

// Peels the operand from the outside in: prefix, swizzle, then modifier suffix, until a bare
// register is left for registerOperand. So -r0_bx2.x becomes r0 with ModSignNeg and x in all four
// swizzle positions.
bool Assembler::source(std::string_view text, std::vector<DWORD>& tokens) {
    unsigned modifier = ModNone;
    bool negate = false;
    if (text.substr(0, 2) == "1-") { modifier = ModComp; text = trim(text.substr(2)); }
    else if (!text.empty() && text[0] == '-') { negate = true; text = trim(text.substr(1)); }
    else if (!text.empty() && text[0] == '!') { modifier = ModNot; text = trim(text.substr(1)); }
    // Swizzle after the last ']' or after the register.
    const size_t close = text.rfind(']');
    const size_t dot = text.find('.', close == std::string_view::npos ? 0 : close);
    std::string_view name = text, swz;
    if (dot != std::string_view::npos) { name = text.substr(0, dot); swz = text.substr(dot + 1); }
    struct Suffix { std::string_view text; unsigned plain, negated; };
    // Each suffix has a code for the plain and the negated form. Equal codes mean there is no
    // negated form, which is how _dz and _dw come to refuse a minus sign.
    static constexpr Suffix kSuffixes[] = {
        {"_bias", ModBias, ModBiasNeg}, {"_bx2", ModSign, ModSignNeg}, {"_x2", ModX2, ModX2Neg},
        {"_dz", ModDz, ModDz}, {"_dw", ModDw, ModDw}, {"_abs", ModAbs, ModAbsNeg}};
    bool suffixed = false;
    for (const Suffix& s : kSuffixes) {
        if (name.size() > s.text.size() && name.substr(name.size() - s.text.size()) == s.text) {
            // '1-' and '!' already fill the single modifier field, so no suffix can join them; a
            // minus sign is instead folded into the suffix's negated code.
            if (modifier != ModNone) return error("two modifiers on " + std::string(text));
            modifier = negate ? s.negated : s.plain;
            if (negate && s.plain == s.negated) return error("cannot negate " + std::string(text));
            name.remove_suffix(s.text.size());
            suffixed = true;
            break;
        }
    }
    if (negate && !suffixed) modifier = ModNeg;
    unsigned swizzle = kIdentitySwizzle;
    if (!swz.empty()) {
        if (swz.size() > 4) return error("bad swizzle in " + std::string(text));
        swizzle = 0;
        int comp = 0;
        // A short swizzle repeats its last letter, as comp keeps its value between rounds: .xy
        // becomes x, y, y, y, or 0x54, and .w becomes 0xFF.
        for (unsigned c = 0; c < 4; ++c) {
            if (c < swz.size()) {
                comp = componentOf(swz[c]);
                if (comp < 0) return error("bad swizzle in " + std::string(text));
            }
            swizzle |= static_cast<unsigned>(comp) << (2 * c);
        }
    }
    DWORD token;
    std::optional<DWORD> rel;
    if (!registerOperand(name, token, rel)) return false;
    tokens.push_back(token | (swizzle << 16) | (modifier << 24));
    if (rel) tokens.push_back(*rel);
    return true;
}

// Collects the suffixes into one usage token. Trailing digits are the usage index, so texcoord3 is
// looked up as "texcoord" with 3 placed at bit 16, and no digits mean index 0. A sampler type goes
// to bit 27 instead. Bit 31, set from the start, marks an operand token, and decodeDcl refuses a
// usage without it.
bool Assembler::dcl(std::string_view mnemonic, std::string_view operands) {
    DWORD usage = 0x80000000u;
    unsigned mods = 0;
    auto parts = split(mnemonic, '_');
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view p = parts[i];
        if (p == "pp") { mods |= kResultPartial; continue; }
        if (p == "centroid") { mods |= kResultCentroid; continue; }
        const int sampler = syntax::samplerTypeByName(p);
        if (sampler >= 0) { usage |= static_cast<DWORD>(sampler) << 27; continue; }
        size_t digits = p.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(p[digits - 1]))) --digits;
        const int u = syntax::usageByName(p.substr(0, digits));
        if (u < 0) return error("unknown dcl usage " + std::string(p));
        unsigned index = 0;
        if (digits < p.size()) std::from_chars(p.data() + digits, p.data() + p.size(), index);
        if (index > 15) return error("usage index out of range");
        usage |= static_cast<DWORD>(u) | (index << 16);
    }
    std::vector<DWORD> dst;
    if (!destination(operands, mods, dst)) return false;
    if (dst.size() != 1) return error("a declared register cannot be relative");
    out_.push_back(OpDcl | (sm2() ? (2u << 24) : 0u));
    out_.push_back(usage);
    out_.push_back(dst[0]);
    return true;
}

// Writes the opcode, the register and the raw values: four for def and defi, one for defb. From
// model 2 on the length also counts the register, so def has 5 and defb has 2.
bool Assembler::def(std::string_view mnemonic, std::string_view operands) {
    auto parts = split(operands, ',');
    const unsigned opcode = mnemonic == "def" ? OpDef : mnemonic == "defi" ? OpDefI : OpDefB;
    const size_t count = opcode == OpDefB ? 1 : 4;
    if (parts.size() != count + 1) return error(std::string(mnemonic) + " needs a register and " + std::to_string(count) + " values");
    std::vector<DWORD> dst;
    if (!destination(parts[0], 0, dst)) return false;
    out_.push_back(opcode | (sm2() ? static_cast<DWORD>(count + 1) << 24 : 0u));
    out_.push_back(dst[0]);
    for (size_t i = 1; i <= count; ++i) {
        const std::string value(parts[i]);
        char* end = nullptr;
        if (opcode == OpDef) {
            const float f = std::strtof(value.c_str(), &end);
            // The number must use up the whole text: `end` at the start means nothing was read,
            // and a character left over is an error too.
            if (end == value.c_str() || *end) return error("bad number " + value);
            DWORD bits;
            std::memcpy(&bits, &f, sizeof bits);
            out_.push_back(bits);
        } else if (opcode == OpDefI) {
            const long v = std::strtol(value.c_str(), &end, 0);
            if (end == value.c_str() || *end) return error("bad integer " + value);
            out_.push_back(static_cast<DWORD>(static_cast<int>(v)));
        } else {
            if (value != "true" && value != "false") return error("defb needs true or false");
            out_.push_back(value == "true" ? 1u : 0u);
        }
    }
    return true;
}

// Builds the operands in `body` first, because the opcode token in front of them holds their
// count. Their order, destination, predicate, sources, is the one in which decodeInstruction reads
// them back.
bool Assembler::instruction(std::string_view predicate, std::string_view mnemonic, std::string_view operands) {
    auto parts = split(mnemonic, '_');
    std::string base(parts[0]);
    unsigned control = 0, mods = 0;
    bool compared = false;
    if (base == "texldp") { base = "texld"; control = kTexProject; }
    else if (base == "texldb") { base = "texld"; control = kTexBias; }
    else if (base == "tex") base = "texld";
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "sat") mods |= kResultSaturate;
        else if (parts[i] == "pp") mods |= kResultPartial;
        else if (parts[i] == "centroid") mods |= kResultCentroid;
        else if (syntax::comparisonByName(parts[i]) > 0) { control = static_cast<unsigned>(syntax::comparisonByName(parts[i])); compared = true; }
        else return error("unknown suffix _" + std::string(parts[i]));
    }
    int opcode = opcodeByName(base);
    // A comparison suffix selects another opcode and travels in `control`; a plain "if" or "break"
    // keeps its own opcode.
    if (base == "if" && compared) opcode = OpIfc;
    if (base == "break" && compared) opcode = OpBreakc;
    if (opcode < 0) return error("unknown instruction " + base);
    if (opcode == OpSetp && !compared) return error("setp needs a comparison suffix");
    const OpcodeInfo* op = opcodeInfo(static_cast<unsigned>(opcode));
    std::vector<std::string_view> args;
    if (!trim(operands).empty()) args = split(operands, ',');
    const size_t want = op->destinations + op->sources;
    // An opcode may have a second source count for another shader model. Both are accepted here;
    // decodeInstruction settles which one suits the version.
    const size_t alt = op->altSources == 0xFF ? want : op->destinations + op->altSources;
    if (args.size() != want && args.size() != alt)
        return error(base + " takes " + std::to_string(want) + " operands, got " + std::to_string(args.size()));
    std::vector<DWORD> body;
    size_t next = 0;
    if (op->destinations && !destination(args[next++], mods, body)) return false;
    if (!predicate.empty() && !source(predicate, body)) return false;
    for (; next < args.size(); ++next)
        if (!source(args[next], body)) return false;
    DWORD token = static_cast<DWORD>(opcode) | (control << 16);
    if (!predicate.empty()) token |= 1u << 28;
    if (sm2()) {
        // The length field is four bits wide from bit 24, so a count of 16 would carry into bit
        // 28, the predicate flag.
        if (body.size() > 15) return error("instruction too long");
        token |= static_cast<DWORD>(body.size()) << 24;
    }
    out_.push_back(token);
    out_.insert(out_.end(), body.begin(), body.end());
    return true;
}

// Blank and comment lines succeed without output. Until a version is accepted, a line must be a
// bare version word; after that the mnemonic picks the handler.
bool Assembler::line(std::string_view text, unsigned number) {
    line_ = number;
    // Cutting at "//" and then at ";" in what remains ends the text at whichever comes first.
    for (std::string_view marker : {"//", ";"}) {
        const size_t at = text.find(marker);
        if (at != std::string_view::npos) text = text.substr(0, at);
    }
    text = trim(text);
    if (text.empty()) return true;
    std::string_view predicate;
    if (text[0] == '(') {
        const size_t close = text.find(')');
        if (close == std::string_view::npos) return error("unclosed predicate");
        predicate = trim(text.substr(1, close - 1));
        text = trim(text.substr(close + 1));
    }
    const size_t space = text.find_first_of(" \t");
    std::string_view mnemonic = text.substr(0, space);
    std::string_view operands = space == std::string_view::npos ? std::string_view() : trim(text.substr(space));
    if (!haveVersion_) {
        if (!predicate.empty() || !operands.empty()) return error("expected a version such as vs_2_0");
        return version(mnemonic);
    }
    if (mnemonic.substr(0, 3) == "dcl") return dcl(mnemonic, operands);
    if (mnemonic == "def" || mnemonic == "defi" || mnemonic == "defb") return def(mnemonic, operands);
    return instruction(predicate, mnemonic, operands);
}

}  // namespace

// On S_OK `tokens` holds the program with its end token; after a syntax error it is empty and
// `errors` has one message per failing line.
HRESULT assemble(std::string_view source, std::vector<DWORD>& tokens, std::string& errors) {
    tokens.clear();
    errors.clear();
    try {
        Assembler assembler(tokens);
        unsigned number = 0;
        bool ok = true;
        while (!source.empty()) {
            const size_t end = source.find('\n');
            ++number;
            // line() stands to the left of && so that it still runs after a failure and later
            // mistakes are reported as well.
            ok = assembler.line(source.substr(0, end), number) && ok;
            source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        }
        // Text of blank or comment lines raises no error by itself, so a missing version has to be
        // caught here.
        if (!assembler.sawVersion()) { assembler.errors += "line 1: no version line\n"; ok = false; }
        errors = assembler.errors;
        if (!ok) { tokens.clear(); return E_FAIL; }
        tokens.push_back(kEndToken);
        return S_OK;
    } catch (const std::bad_alloc&) {
        errors = "out of memory";
        return E_OUTOFMEMORY;
    }
}

}  // namespace glow::d3d9::shader
