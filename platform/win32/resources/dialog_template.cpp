// Reading a binary dialog template, plain or extended: a header, the font entry when
// DS_SETFONT is set, then the items, each on a 4-byte boundary.
#include "win32/resources/resource_reader.h"
#include "win32/resources/resources.h"

#include <winuser.h>

namespace glow::resources {
namespace {

// The class atoms a template may give as a number.
const char* predefinedClassName(uint16_t atom)
{
    // The result is null for an unknown atom, and controlClass then keeps the "#number" text.
    switch (atom) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return nullptr;
    }
}

// The order is the one in the template, and reading stops at the first value that is cut short.
bool readCoordinates(ResourceReader& in, short& x, short& y, short& cx, short& cy)
{
    return in.coordinate(x) && in.coordinate(y) && in.coordinate(cx) && in.coordinate(cy);
}

// Predefined atoms come back from numberOrText as "#128" and so on.
std::string controlClass(const std::string& field)
{
    // "#128" gives 128, which is 0x80, and so "Button". The length test keeps a lone "#" away from
    // stoi, which throws when it finds no digits.
    if (field.size() > 1 && field[0] == '#') {
        if (const char* name = predefinedClassName(uint16_t(std::stoi(field.substr(1)))))
            return name;
    }
    return field;
}

bool readItem(ResourceReader& in, bool extended, DialogItemTemplate& item)
{
    // The texts and extra data of the previous item can end off a 4-byte boundary, so the padding
    // is skipped before each item.
    in.alignTo4();
    uint32_t helpId = 0, style = 0, exStyle = 0;
    // The two forms differ in order: extended items have help id, extended style, style; plain
    // ones have style, extended style. The help id is read only to move past it.
    if (extended ? !(in.dword(helpId) && in.dword(exStyle) && in.dword(style))
                 : !(in.dword(style) && in.dword(exStyle)))
        return false;
    item.style = style;
    item.exStyle = exStyle;
    if (!readCoordinates(in, item.x, item.y, item.cx, item.cy))
        return false;
    if (extended) {
        uint32_t id = 0;
        if (!in.dword(id))
            return false;
        item.id = int(int32_t(id));
    } else {
        uint16_t id = 0;
        if (!in.word(id))
            return false;
        // Sign-extended, so a plain item's 0xFFFF becomes -1, the same id that an extended item
        // gives as 0xFFFFFFFF.
        item.id = int(int16_t(id));
    }
    std::string className;
    uint16_t extraBytes = 0;
    if (!in.numberOrText(className) || !in.numberOrText(item.text) || !in.word(extraBytes))
        return false;
    item.className = controlClass(className);
    for (uint16_t skipped = 0, ignored = 0; skipped < extraBytes; skipped += 2)
        if (!in.word(ignored))
            return false;
    return true;
}

}  // namespace

// Reads strictly front to back, since the texts vary in length and each field's place depends on
// those before it. On failure, problem says which part ended early and out may be partly filled.
bool parseDialogTemplate(std::span<const std::byte> bytes, DialogTemplate& out, std::string& problem)
{
    ResourceReader in(bytes);
    uint16_t version = 0, signature = 0;
    if (!in.word(version) || !in.word(signature)) {
        problem = "template is too short";
        return false;
    }
    // A plain template has no version or signature: the same two words are the low and high halves
    // of its style. Words 0x0044 and 0x80C8, for example, make the style 0x80C80044.
    bool extended = version == 1 && signature == 0xFFFF;
    uint32_t helpId = 0, style = 0, exStyle = 0;
    if (extended) {
        if (!in.dword(helpId) || !in.dword(exStyle) || !in.dword(style)) {
            problem = "extended header is cut short";
            return false;
        }
    } else {
        style = uint32_t(version) | uint32_t(signature) << 16;
        if (!in.dword(exStyle)) {
            problem = "header is cut short";
            return false;
        }
    }
    out.style = style;
    out.exStyle = exStyle;
    uint16_t count = 0;
    // Both are read to reach the caption behind them and are not passed on.
    std::string menu, className;
    if (!in.word(count) || !readCoordinates(in, out.x, out.y, out.cx, out.cy) || !in.numberOrText(menu) ||
        !in.numberOrText(className) || !in.text(out.caption)) {
        problem = "header is cut short";
        return false;
    }
    // The font entry is present only with this style bit; reading it without the bit would consume
    // the first item's bytes. Weight, italic and charset exist only in the extended form and are
    // dropped.
    if (style & DS_SETFONT) {
        uint16_t weight = 0, italicAndCharset = 0;
        if (!in.word(out.fontSize) || (extended && !(in.word(weight) && in.word(italicAndCharset))) ||
            !in.text(out.fontFace)) {
            problem = "font entry is cut short";
            return false;
        }
    }
    // Sized from the header's count before reading, so after a failure the items not reached are
    // still in the list with their initial values.
    out.items.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        if (!readItem(in, extended, out.items[i])) {
            problem = "control " + std::to_string(i) + " is cut short";
            return false;
        }
    return true;
}

}  // namespace glow::resources
