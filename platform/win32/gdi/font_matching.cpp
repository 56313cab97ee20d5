/*
 * Turns a face name, weight and slant into a font file by taking fontconfig's best match and then
 * refusing it unless its family belongs to the request. The refusal is needed because FcFontMatch
 * answers with some installed font for nearly every name. matchFontFile builds the pattern and
 * runs the match, while substitutedFamilies runs the same substitution on the name alone; the
 * names ahead of the first common fallback form the accepted set. The configuration pointer and
 * that fallback name are computed once and kept for the life of the process.
 */
#include "win32/gdi/font_matching.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace glow::gdi {
namespace {

// Windows' logical dialog and system faces have no file of their own anywhere.
constexpr std::array<std::string_view, 5> kSystemSansFaces = {"MS Shell Dlg", "MS Shell Dlg 2",
                                                              "MS Sans Serif", "System", ""};
// These names stand for a style, so the concrete family found for one of them need not bear its
// name. matchFontFile skips the family check for them.
constexpr std::array<std::string_view, 7> kGenericFamilies = {
    "sans-serif", "sans", "serif", "monospace", "cursive", "fantasy", "system-ui"};

bool sameName(std::string_view a, std::string_view b)
{
    // std::tolower is undefined for a negative char, hence the casts for bytes above 127. Names of
    // different length compare unequal, so "Arial" does not equal "Arial Black".
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isGeneric(std::string_view family)
{
    return std::ranges::any_of(kGenericFamilies, [&](std::string_view g) { return sameName(g, family); });
}

FcConfig* fontConfig()
{
    static FcConfig* config = [] {
        FcInit();
        return FcConfigGetCurrent();
    }();
    return config;
}

std::vector<std::string> families(FcPattern* pattern)
{
    std::vector<std::string> names;
    FcChar8* name = nullptr;
    // The pattern owns each string, so the names are copied and may outlive it. Their order is
    // kept, because specificFamilies cuts the list at a position.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        names.emplace_back(reinterpret_cast<const char*>(name));
    return names;
}

std::vector<std::string> substitutedFamilies(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(fontConfig(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::vector<std::string> names = families(pattern);
    FcPatternDestroy(pattern);
    return names;
}

// The configuration appends the same fallback list to every family it does not know; the
// first fallback is found by substituting a name no configuration mentions.
const std::string& firstFallbackFamily()
{
    static const std::string first = [] {
        const std::vector<std::string> names = substitutedFamilies("glow unconfigured family");
        // Index 0 is taken to be the made-up name itself and index 1 the first fallback after it.
        return names.size() > 1 ? names[1] : std::string();
    }();
    return first;
}

// The request itself and the aliases the configuration gives it, before the fallbacks.
std::vector<std::string> specificFamilies(const std::string& family)
{
    std::vector<std::string> names = substitutedFamilies(family);
    if (names.empty()) return {family};
    // The search starts after the request, so asking for the fallback family by name still keeps
    // that name. With DejaVu Sans as first fallback, [Arial, Liberation Sans, DejaVu Sans, ...]
    // becomes [Arial, Liberation Sans]. If the fallback is absent, find returns the end and
    // nothing is erased.
    const auto fallback = std::find(names.begin() + 1, names.end(), firstFallbackFamily());
    names.erase(fallback, names.end());
    return names;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

std::optional<FontFile> matchFontFile(std::string_view faceName, int weight, bool italic)
{
    std::string family(faceName);
    if (std::ranges::any_of(kSystemSansFaces, [&](std::string_view f) { return sameName(f, faceName); }))
        family = "sans-serif";

    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Weight 0 means "don't care" in GDI and is taken as regular. fontconfig has its own scale, so
    // 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight == 0 ? 400 : weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(fontConfig(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(fontConfig(), pattern.get(), &result));
    if (!match || result != FcResultMatch) return std::nullopt;

    const std::vector<std::string> found = families(match.get());
    // The match must carry the requested name or one of its aliases; a font reached only through
    // the common fallbacks gives no result.
    if (!isGeneric(family)) {
        const std::vector<std::string> wanted = specificFamilies(family);
        const bool matched = std::ranges::any_of(found, [&](const std::string& f) {
            return std::ranges::any_of(wanted, [&](const std::string& w) { return sameName(f, w); });
        });
        if (!matched) return std::nullopt;
    }

    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FontFile out;
    out.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &out.index);
    out.family = found.empty() ? std::string() : found.front();
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
        out.embolden = embolden == FcTrue;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
    // Only an upright file needs slanting: one that is already italic or oblique would otherwise
    // be slanted twice. A match without a slant value counts as upright.
    out.oblique = italic && slant == FC_SLANT_ROMAN;
    return out;
}

}  // namespace glow::gdi
