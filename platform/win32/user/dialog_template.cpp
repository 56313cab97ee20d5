// Reading a binary dialog template, plain or extended: little-endian words, UTF-16 texts,
// class and menu fields given as a number (0xFFFF, n) or a text, items aligned to 4 bytes.
#include "dialog_manager.h"

namespace glow::user {
namespace {

// Turns the bytes of a dialog template into a DialogTemplate, reading forward with one cursor that
// the header and item code share through TemplateReader. A read that would pass the end returns
// false, and the failure travels up to parseDialogTemplate, which describes it in problem. Fields
// have no stored offsets, so they must be read in exact order, including those that are then
// dropped, such as help ids, the menu and the font weight. After a failure the output may be
// partly filled.
class TemplateReader {
public:
    explicit TemplateReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool word(uint16_t& value)
    {
        // alignTo4 can leave at_ beyond the end. Adding to at_ keeps the test correct then, where
        // subtracting it from the size would wrap around.
        if (at_ + 2 > bytes_.size())
            return false;
        value = uint16_t(uint16_t(bytes_[at_]) | uint16_t(bytes_[at_ + 1]) << 8);
        at_ += 2;
        return true;
    }
    bool dword(uint32_t& value)
    {
        uint16_t low = 0, high = 0;
        if (!word(low) || !word(high))
            return false;
        value = uint32_t(low) | uint32_t(high) << 16;
        return true;
    }
    bool coordinate(short& value)
    {
        uint16_t raw = 0;
        if (!word(raw))
            return false;
        // Coordinates are signed: 0xFFFF comes back as -1.
        value = short(raw);
        return true;
    }
    bool text(std::string& out)
    {
        for (uint16_t c = 0;;) {
            if (!word(c))
                return false;
            if (c == 0)
                return true;
            // Units up to 0xFF keep their low byte; anything above becomes a question mark, so a
            // surrogate pair yields two.
            out += c < 0x100 ? char(c) : '?';
        }
    }
    // A class or menu field: absent (0), a number (0xFFFF n) or a text. Numbers come back
    // as "#n".
    bool numberOrText(std::string& out)
    {
        uint16_t first = 0;
        if (!word(first))
            return false;
        if (first == 0)
            return true;
        if (first == 0xFFFF) {
            uint16_t number = 0;
            if (!word(number))
                return false;
            out = "#" + std::to_string(number);
            return true;
        }
        // The word just read was the text's first character, so it is added before text() reads
        // the rest.
        out += first < 0x100 ? char(first) : '?';
        return text(out);
    }
    // Rounds up relative to the start of the template, not to a memory address: 18 becomes 20, and
    // 20 stays.
    void alignTo4() { at_ = (at_ + 3) & ~size_t(3); }

private:
    std::span<const std::byte> bytes_;
    size_t at_ = 0;
};

bool readCoordinates(TemplateReader& in, short& x, short& y, short& cx, short& cy)
{
    return in.coordinate(x) && in.coordinate(y) && in.coordinate(cx) && in.coordinate(cy);
}

// Predefined atoms come back from numberOrText as "#128" and so on.
std::string controlClass(const std::string& field)
{
    // The length test keeps a lone "#" away from std::stoi, which throws without digits. A number
    // with no predefined class stays as "#n".
    if (field.size() > 1 && field[0] == '#') {
        if (const char* name = predefinedClassName(uint16_t(std::stoi(field.substr(1)))))
            return name;
    }
    return field;
}

bool readItem(TemplateReader& in, bool extended, DialogItemTemplate& item)
{
    in.alignTo4();
    uint32_t helpId = 0, style = 0, exStyle = 0;
    // The two formats order these fields differently: extended items put the help id and extended
    // style before the style, plain ones begin with the style.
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
        // Sign extension turns the 16-bit 0xFFFF into -1, the same id an extended template stores
        // in 32 bits.
        item.id = int(int16_t(id));
    }
    std::string className;
    uint16_t extraBytes = 0;
    if (!in.numberOrText(className) || !in.numberOrText(item.text) || !in.word(extraBytes))
        return false;
    item.className = controlClass(className);
    // Creation data is passed over, not kept, so that the cursor reaches the next item. It goes by
    // whole words: a count of 5 skips three.
    for (uint16_t skipped = 0, ignored = 0; skipped < extraBytes; skipped += 2)
        if (!in.word(ignored))
            return false;
    return true;
}

}  // namespace

bool parseDialogTemplate(std::span<const std::byte> bytes, DialogTemplate& out, std::string& problem)
{
    TemplateReader in(bytes);
    uint16_t version = 0, signature = 0;
    if (!in.word(version) || !in.word(signature)) {
        problem = "template is too short";
        return false;
    }
    // A plain template starts with its 32-bit style, an extended one with the words 1 and 0xFFFF.
    bool extended = version == 1 && signature == 0xFFFF;
    uint32_t helpId = 0, style = 0, exStyle = 0;
    if (extended) {
        if (!in.dword(helpId) || !in.dword(exStyle) || !in.dword(style)) {
            problem = "extended header is cut short";
            return false;
        }
    } else {
        // In a plain template the two words already read are the halves of the style: 0x00C0 and
        // 0x80C8 give 0x80C800C0.
        style = uint32_t(version) | uint32_t(signature) << 16;
        if (!in.dword(exStyle)) {
            problem = "header is cut short";
            return false;
        }
    }
    out.style = style;
    out.exStyle = exStyle;
    uint16_t count = 0;
    std::string menu, className;
    if (!in.word(count) || !readCoordinates(in, out.x, out.y, out.cx, out.cy) || !in.numberOrText(menu) ||
        !in.numberOrText(className) || !in.text(out.caption)) {
        problem = "header is cut short";
        return false;
    }
    // The font entry exists only when this style bit is set; reading it regardless would consume
    // the first item's bytes. Weight, italic and charset appear in the extended form alone and are
    // not kept.
    if (style & DS_SETFONT) {
        uint16_t weight = 0, italicAndCharset = 0;
        if (!in.word(out.fontSize) || (extended && !(in.word(weight) && in.word(italicAndCharset))) ||
            !in.text(out.fontFace)) {
            problem = "font entry is cut short";
            return false;
        }
    }
    // The count is a 16-bit word, so this allocates at most 65535 items before their data has been
    // checked.
    out.items.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        if (!readItem(in, extended, out.items[i])) {
            problem = "control " + std::to_string(i) + " is cut short";
            return false;
        }
    return true;
}

}  // namespace glow::user
