// Finds the font file for a face name through fontconfig. Windows face names that Linux
// does not have resolve through fontconfig's aliases ("Arial" → Liberation Sans) or, for the
// dialog faces, to the system sans face.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glow::gdi {

struct FontFile {
    std::string path;
    int index = 0;         // face index inside the file
    std::string family;    // what was found, for logs and tests
    bool embolden = false; // the file is lighter than asked: thicken the outlines
    bool oblique = false;  // the file is upright but italic was asked: slant it
};

// Nothing when no installed font is that face or one of its aliases; fontconfig's
// last-resort default face does not count as a match.
std::optional<FontFile> matchFontFile(std::string_view faceName, int weight, bool italic);

}  // namespace glow::gdi
