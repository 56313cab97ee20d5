/*
 * Translates between the numbers held in shader tokens and the words of a listing, in both
 * directions. Usages and comparisons are looked up in shared tables, so one edit changes printing
 * and parsing together; registers and sampler types have separate code for each direction, which
 * must be kept in step. Nothing here keeps state between calls. Unknown numbers give an empty or
 * placeholder text, and unknown names give -1 or false.
 */
#include "d3d9/shader/bytecode/syntax.h"

#include "d3d9/shader/tokens.h"

#include <array>
#include <cctype>
#include <charconv>

namespace glow::d3d9::shader::syntax {
namespace {

// The position in the table is the usage number, so "texcoord" is 5; reordering entries would
// change the meaning of tokens.
constexpr std::array<std::string_view, 14> kUsages = {
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor", "positiont", "color", "fog", "depth", "sample"};

// Entry 0 is blank for "no comparison", which makes "gt" 1 and "le" 6.
constexpr std::array<std::string_view, 7> kComparisons = {"", "gt", "eq", "ge", "lt", "ne", "le"};

struct Fixed {
    std::string_view name;
    unsigned type, number;
};

// Names that carry no number of their own.
constexpr Fixed kFixedNames[] = {
    {"oPos", RegRastOut, 0}, {"oFog", RegRastOut, 1}, {"oPts", RegRastOut, 2},
    {"oDepth", RegDepthOut, 0}, {"aL", RegLoop, 0}, {"vPos", RegMiscType, 0},
    {"vFace", RegMiscType, 1},
};

struct Prefix {
    std::string_view name;
    unsigned type;
};

// Numbered register prefixes, longest first so "oC" wins over "o".
constexpr Prefix kPrefixes[] = {
    {"oC", RegColorOut}, {"oD", RegAttrOut}, {"oT", RegTexCrdOut}, {"r", RegTemp},
    {"v", RegInput}, {"c", RegConst}, {"a", RegAddr}, {"t", RegTexture}, {"o", RegOutput},
    {"i", RegConstInt}, {"s", RegSampler}, {"b", RegConstBool}, {"l", RegLabel},
    {"p", RegPredicate},
};

}  // namespace

// Direct3D 9 gives address and texture registers one type number, and likewise oT# and o#, so the
// stage and major version decide the spelling.
std::string registerName(unsigned type, unsigned number, Stage stage, unsigned major) {
    const std::string n = std::to_string(number);
    const bool pixel = stage == Stage::Pixel;
    switch (type) {
    case RegTemp: return "r" + n;
    case RegInput: return "v" + n;
    case RegConst: return "c" + n;
    case RegAddr: return pixel ? "t" + n : "a" + n;
    case RegRastOut: return number == 0 ? "oPos" : number == 1 ? "oFog" : number == 2 ? "oPts" : "oRast" + n;
    case RegAttrOut: return "oD" + n;
    case RegTexCrdOut: return (!pixel && major >= 3) ? "o" + n : "oT" + n;
    case RegConstInt: return "i" + n;
    case RegColorOut: return "oC" + n;
    case RegDepthOut: return "oDepth";
    case RegSampler: return "s" + n;
    case RegConstBool: return "b" + n;
    case RegLoop: return "aL";
    case RegMiscType: return number == 0 ? "vPos" : number == 1 ? "vFace" : "vMisc" + n;
    case RegLabel: return "l" + n;
    case RegPredicate: return "p" + n;
    // Still printable, but not parseable: type 99, number 2 gives "reg99_2", which parseRegister
    // rejects.
    default: return "reg" + std::to_string(type) + "_" + n;
    }
}

// Type and number are written only on success. Numbers are not checked against a register limit,
// so "r999" parses as temporary 999.
bool parseRegister(std::string_view text, Stage stage, unsigned major, unsigned& type, unsigned& number) {
    for (const Fixed& f : kFixedNames)
        if (text == f.name) { type = f.type; number = f.number; return true; }
    for (const Prefix& p : kPrefixes) {
        // Requiring text beyond the prefix guarantees that digits[0] exists; a bare "r" matches
        // nothing.
        if (text.size() <= p.name.size() || text.substr(0, p.name.size()) != p.name) continue;
        const std::string_view digits = text.substr(p.name.size());
        if (!std::isdigit(static_cast<unsigned char>(digits[0]))) continue;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The digits must reach the end of the text and fit an unsigned, so "r3x" fails.
        if (ec != std::errc() || end != digits.data() + digits.size()) return false;
        const bool pixel = stage == Stage::Pixel;
        // The name is tested too because "t", valid in pixel programs, shares this type.
        if (p.type == RegAddr && p.name == "a" && pixel) return false;
        if (p.name == "t" && !pixel) return false;
        if (p.name == "o" && (pixel || major < 3)) return false;
        if (p.name == "oT" && !pixel && major >= 3) return false;
        type = p.type;
        number = value;
        return true;
    }
    return false;
}

std::string_view usageName(unsigned usage) { return usage < kUsages.size() ? kUsages[usage] : std::string_view(); }

int usageByName(std::string_view name) {
    for (unsigned i = 0; i < kUsages.size(); ++i)
        if (kUsages[i] == name) return static_cast<int>(i);
    return -1;
}

std::string_view comparisonName(unsigned comparison) {
    return comparison < kComparisons.size() ? kComparisons[comparison] : std::string_view("??");
}

int comparisonByName(std::string_view name) {
    // Starting at 1 keeps an empty name from matching the blank entry.
    for (unsigned i = 1; i < kComparisons.size(); ++i)
        if (kComparisons[i] == name) return static_cast<int>(i);
    return -1;
}

std::string_view samplerTypeName(unsigned type) {
    switch (type) {
    case 2: return "2d";
    case 3: return "cube";
    case 4: return "volume";
    default: return "unknown";
    }
}

int samplerTypeByName(std::string_view name) {
    if (name == "2d") return 2;
    if (name == "cube") return 3;
    if (name == "volume") return 4;
    return -1;
}

}  // namespace glow::d3d9::shader::syntax
