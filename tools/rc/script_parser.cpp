// The resource statements: one parse function per statement form, writing each resource in
// the binary layout the system's loaders read.
#include "binary_writer.h"
#include "tokens.h"

#include <cctype>

namespace glow::rc {
namespace {

// The predefined resource type numbers. An icon takes two of them: kIcon for each image, and
// kGroupIcon for the directory that carries the name given in the script.
constexpr uint16_t kIcon = 3, kMenu = 4, kDialog = 5, kAccelerator = 9, kGroupIcon = 14;

// Style bits rc always gives a control in a dialog.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000, kGroup = 0x00020000;
// kCaption is two bits and contains kBorder: 0x00C00000 is 0x00800000 | 0x00400000.
constexpr uint32_t kBorder = 0x00800000, kCaption = 0x00C00000, kPopup = 0x80000000, kSysMenu = 0x00080000;
// Announces the font fields in a dialog header, so the writers emit those fields exactly when this
// bit is set.
constexpr uint32_t kSetFont = 0x40;

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Either a number or a text. nameOrOrdinal uses id only when text is empty.
struct ResourceName {
    uint16_t id = 0;
    std::string text;
};

// One parsed control, in a form that both dialog writers can use. A classAtom of 0 means that
// className holds the class instead.
struct Control {
    uint32_t style = 0, exStyle = 0, helpId = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int32_t id = 0;
    uint16_t classAtom = 0;  // 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo box
    std::string className;
    std::string text;
};

// Recursive descent over the fully preprocessed tokens. at_ is the read position; the accept
// functions advance it on a match and otherwise leave it alone, so alternatives can be tried one
// after another. Errors leave by exception, so run() returns resources only for a script that
// parsed to its end. References from peek() and next() outlast a move of at_, since the parser
// itself never resizes tokens_.
class Parser {
public:
    Parser(std::vector<Token> tokens, const Options& options) : tokens_(std::move(tokens)), options_(options) {}

    std::vector<Resource> run()
    {
        while (!atEnd())
            statement();
        return std::move(resources_);
    }

private:
    // ---- token helpers
    bool atEnd() const { return at_ >= tokens_.size(); }
    const Token& peek(size_t ahead = 0) const
    {
        static const Token end{TokenKind::End, "end of file", 0, "", 0};
        return at_ + ahead < tokens_.size() ? tokens_[at_ + ahead] : (tokens_.empty() ? end : endToken());
    }
    const Token& endToken() const
    {
        static Token end;
        end = Token{TokenKind::End, "end of file", 0, tokens_.back().file, tokens_.back().line};
        return end;
    }
    const Token& next()
    {
        // The reference is taken before at_ moves, so it names the token just consumed. At the end
        // at_ stays put and the End token comes back each time.
        const Token& t = peek();
        if (!atEnd())
            ++at_;
        return t;
    }
    // word must be given in upper case, as only the token's text is converted. A quoted string
    // never matches, so "END" in quotes remains text.
    bool isWord(const Token& t, const char* word) const { return t.kind == TokenKind::Identifier && upper(t.text) == word; }
    bool acceptWord(const char* word)
    {
        if (!isWord(peek(), word))
            return false;
        ++at_;
        return true;
    }
    bool acceptPunct(const char* p)
    {
        if (peek().kind != TokenKind::Punct || peek().text != p)
            return false;
        ++at_;
        return true;
    }
    void expectComma()
    {
        if (!acceptPunct(","))
            fail(peek(), "expected ',' before '" + peek().text + "'");
    }
    // BEGIN and { are interchangeable, as are END and } below. Both functions consume the token
    // when it matches, so they must not be called just to look.
    bool startsBlock() { return acceptWord("BEGIN") || acceptPunct("{"); }
    bool endsBlock() { return acceptWord("END") || acceptPunct("}"); }
    void expectBlock(const char* what)
    {
        if (!startsBlock())
            fail(peek(), std::string("expected BEGIN to open the ") + what + ", found '" + peek().text + "'");
    }

    // Reads a whole expression, not a single token, and leaves at_ on the first token after it,
    // which is where the comma checks that follow expect it.
    int64_t number() { return evaluate(tokens_, at_); }
    std::string string(const char* what)
    {
        if (peek().kind != TokenKind::String)
            fail(peek(), std::string("expected a quoted ") + what + ", found '" + peek().text + "'");
        return next().text;
    }
    // Style terms joined by '|', where "NOT term" clears bits.
    uint32_t style(uint32_t base)
    {
        // Terms act on the value from left to right. With a base of 0x50010000 (child, visible,
        // tab stop), NOT WS_TABSTOP clears 0x00010000 and leaves 0x50000000.
        uint32_t value = base;
        do {
            if (acceptWord("NOT"))
                value &= ~uint32_t(evaluateTerm());
            else
                value |= uint32_t(evaluateTerm());
        } while (acceptPunct("|"));
        return value;
    }
    // One operand of a style: everything up to the next '|' at this level.
    int64_t evaluateTerm()
    {
        // The operand's tokens are collected first and evaluated on their own, so that a '|'
        // outside parentheses is left for style(), which has to see it to apply NOT to one term
        // only.
        std::vector<Token> term;
        int depth = 0;
        while (!atEnd()) {
            const Token& t = peek();
            // Inside parentheses these belong to the operand: (WS_CHILD | WS_VISIBLE) is one term.
            if (t.kind == TokenKind::Punct && depth == 0 && (t.text == "|" || t.text == ","))
                break;
            // Macros are already expanded, so a name without a built-in value is no part of the
            // style but the keyword of what follows, such as CAPTION or BEGIN.
            if (t.kind == TokenKind::Identifier && !builtinConstant(t.text))
                break;
            if (t.kind == TokenKind::Punct && t.text == "(") ++depth;
            if (t.kind == TokenKind::Punct && t.text == ")") --depth;
            term.push_back(next());
            // After a value outside parentheses, a next token that is not punctuation ends the
            // term: of 1 + 2 all three tokens are taken, of 1 2 only the first.
            if (t.kind != TokenKind::Punct && depth == 0 &&
                !(peek().kind == TokenKind::Punct && peek().text != "|" && peek().text != "," && peek().text != "("))
                break;
        }
        size_t at = 0;
        if (term.empty())
            fail(peek(), "expected a style, found '" + peek().text + "'");
        int64_t value = evaluate(term, at);
        if (at != term.size())
            fail(term[at], "unexpected '" + term[at].text + "' in a style");
        return value;
    }

    static constexpr const char* kMemoryFlags[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE",
                                                   "PURE", "IMPURE", "SHARED", "NONSHARED"};
    void skipMemoryFlags()
    {
        // The flags may come in any order, so the list is scanned again until a pass matches none.
        // They are accepted but change nothing in the output.
        for (bool more = true; more;) {
            more = false;
            for (const char* flag : kMemoryFlags)
                if (acceptWord(flag))
                    more = true;
        }
    }

    uint16_t languageOf()
    {
        int64_t primary = number();
        expectComma();
        int64_t sub = number();
        // The primary language takes the low 10 bits and the sublanguage the bits above: LANGUAGE
        // 9, 1 gives (1 << 10) | 9 = 0x0409.
        return uint16_t((sub << 10) | (primary & 0x3FF));
    }

    // Statements such as LANGUAGE, VERSION and CHARACTERISTICS between a resource's header
    // and its BEGIN; returns the resource's language.
    uint16_t resourceOptions()
    {
        // Starts from the script-wide language. A LANGUAGE found here changes the local copy only,
        // so later resources are not affected.
        uint16_t language = language_;
        for (;;) {
            if (acceptWord("LANGUAGE"))
                language = languageOf();
            else if (acceptWord("VERSION") || acceptWord("CHARACTERISTICS"))
                number();
            else
                return language;
        }
    }

    void add(uint16_t type, const ResourceName& name, uint16_t language, std::vector<uint8_t> data)
    {
        Resource r;
        r.typeId = type;
        r.nameId = name.id;
        r.name = name.text;
        r.language = language;
        r.data = std::move(data);
        resources_.push_back(std::move(r));
    }

    // ---- statements
    void statement()
    {
        const Token& first = peek();
        // Sets the language for the resources that follow. It has to be tested before the name, or
        // LANGUAGE would itself be taken for a resource name.
        if (acceptWord("LANGUAGE")) {
            language_ = languageOf();
            return;
        }
        if (isWord(first, "STRINGTABLE") || isWord(first, "VERSIONINFO") || isWord(first, "RCDATA"))
            fail(first, "'" + first.text + "' resources are not supported by this compiler");
        ResourceName name;
        // A number, an opening parenthesis or a built-in constant starts a numeric name. Other
        // identifiers are textual names, so an IDI_MAIN that no #define covers becomes the name
        // "IDI_MAIN".
        bool numeric = first.kind == TokenKind::Number || (first.kind == TokenKind::Punct && first.text == "(") ||
                       (first.kind == TokenKind::Identifier && builtinConstant(first.text));
        if (numeric) {
            Token where = first;
            int64_t id = number();  // a macro may stand for an expression
            if (id < 0 || id > 0xFFFF)
                fail(where, "resource id " + std::to_string(id) + " is outside 0..65535");
            name.id = uint16_t(id);
        } else if (first.kind == TokenKind::Identifier || first.kind == TokenKind::String) {
            name.text = upper(first.text);
            ++at_;
        } else {
            fail(first, "expected a resource name, found '" + first.text + "'");
        }
        const Token& type = next();
        if (type.kind != TokenKind::Identifier)
            fail(type, "expected a resource type after the name, found '" + type.text + "'");
        std::string kind = upper(type.text);
        if (kind == "ICON") icon(name);
        else if (kind == "MENU") menu(name);
        else if (kind == "ACCELERATORS") accelerators(name);
        else if (kind == "DIALOG") dialog(name, false);
        else if (kind == "DIALOGEX") dialog(name, true);
        else fail(type, "unknown resource type '" + type.text + "'");
    }

    // name ICON "file.ico": each image becomes an RT_ICON, the directory an RT_GROUP_ICON.
    void icon(const ResourceName& name)
    {
        skipMemoryFlags();
        const Token& where = peek();
        std::string file = string("icon file name");
        auto bytes = readScriptFile(options_, file);
        if (!bytes)
            fail(where, "cannot open icon file \"" + file + "\"");
        // Values are put together low byte first, as the icon format stores them, and the uint8_t
        // casts stop bytes above 0x7F from being sign-extended. Neither helper checks bounds, so
        // size tests must come before their use.
        auto read16 = [&](size_t at) { return uint16_t(uint8_t((*bytes)[at]) | uint8_t((*bytes)[at + 1]) << 8); };
        auto read32 = [&](size_t at) { return uint32_t(read16(at)) | uint32_t(read16(at + 2)) << 16; };
        // The header is 6 bytes: a reserved 0, the type 1 for icons, and the image count. The size
        // is tested first because || stops there for a shorter file.
        if (bytes->size() < 6 || read16(0) != 0 || read16(2) != 1)
            fail(where, "\"" + file + "\" is not an icon file");
        size_t count = read16(4);
        // A directory entry is 16 bytes, so three images need at least 6 + 48 = 54 bytes.
        if (count == 0 || bytes->size() < 6 + count * 16)
            fail(where, "\"" + file + "\" has a truncated image directory");
        BinaryWriter group;
        group.word(0);
        group.word(1);
        group.word(uint16_t(count));
        for (size_t i = 0; i < count; ++i) {
            size_t entry = 6 + i * 16;
            uint32_t size = read32(entry + 8), offset = read32(entry + 12);
            // The sum is made in 64 bits: in 32 bits an offset of 0xFFFFFFF0 plus a size of 0x20
            // would wrap to 0x10 and pass.
            if (uint64_t(offset) + size > bytes->size())
                fail(where, "image " + std::to_string(i + 1) + " of \"" + file + "\" lies outside the file");
            // The ids run on from one ICON statement to the next, so that images of different
            // icons get different ids.
            uint16_t id = nextIconId_++;
            const auto* begin = reinterpret_cast<const uint8_t*>(bytes->data()) + offset;
            add(kIcon, {id, {}}, language_, std::vector<uint8_t>(begin, begin + size));
            // A group entry repeats the first 12 bytes of the file's entry, but ends in the 16-bit
            // id of the image resource where the file has a 32-bit offset. It is therefore 14
            // bytes long, not 16.
            for (size_t b = 0; b < 4; ++b)
                group.byte(uint8_t((*bytes)[entry + b]));
            group.word(read16(entry + 4));
            group.word(read16(entry + 6));
            group.dword(size);
            group.word(id);
        }
        add(kGroupIcon, name, language_, group.take());
    }

    // ---- MENU
    void menu(const ResourceName& name)
    {
        skipMemoryFlags();
        uint16_t language = resourceOptions();
        BinaryWriter out;
        out.word(0);  // version
        out.word(0);  // header size
        expectBlock("menu");
        menuItems(out, 0);
        add(kMenu, name, language, out.take());
    }

    uint16_t menuOptions()
    {
        // A comma before an option is swallowed but not required. The loop ends at the first token
        // that is no option, so an item without any yields 0.
        uint16_t flags = 0;
        for (;;) {
            acceptPunct(",");
            if (acceptWord("GRAYED")) flags |= 0x0001;
            else if (acceptWord("INACTIVE")) flags |= 0x0002;
            else if (acceptWord("CHECKED")) flags |= 0x0008;
            else if (acceptWord("MENUBARBREAK")) flags |= 0x0020;
            else if (acceptWord("MENUBREAK")) flags |= 0x0040;
            else if (acceptWord("HELP")) flags |= 0x4000;
            else return flags;
        }
    }

    // Items until END; the last one at each level carries MF_END (0x80).
    void menuItems(BinaryWriter& out, int depth)
    {
        // The menu itself is depth 0, so popups may nest eight deep.
        if (depth > 8)
            fail(peek(), "menus nested too deeply");
        struct Item {
            size_t flagsAt;
            uint16_t flags;
        };
        std::vector<Item> items;
        for (;;) {
            if (endsBlock())
                break;
            if (atEnd())
                fail(peek(), "menu without END");
            const Token& word = peek();
            if (acceptWord("MENUITEM")) {
                // Which item is last is known only when END arrives, after its flags are written,
                // so the offset of the flags word is kept for patching.
                Item item{out.size(), 0};
                // A separator is written as an item with zero flags, a zero id and an empty text.
                if (acceptWord("SEPARATOR")) {
                    out.word(0);
                    out.word(0);
                    out.text("");
                } else {
                    std::string text = string("menu item text");
                    expectComma();
                    int64_t id = number();
                    item.flags = menuOptions();
                    out.word(item.flags);
                    out.word(uint16_t(id));
                    out.text(text);
                }
                items.push_back(item);
            } else if (acceptWord("POPUP")) {
                std::string text = string("popup text");
                // 0x0010 is MF_POPUP. A popup has no id word: its text follows the flags directly,
                // and then come its own items.
                Item item{out.size(), uint16_t(menuOptions() | 0x0010)};
                out.word(item.flags);
                out.text(text);
                expectBlock("popup");
                menuItems(out, depth + 1);
                // items is local to this call, so a popup's inner items are not taken for the last
                // one at this level.
                items.push_back(item);
            } else {
                fail(word, "expected MENUITEM, POPUP or END in a menu, found '" + word.text + "'");
            }
        }
        if (items.empty())
            fail(peek(), "a menu needs at least one item");
        // A reader finds the end of a level by this bit, which is why an empty menu is refused
        // above. A last item that is CHECKED ends up as 0x0008 | 0x80 = 0x0088.
        patchWord(out, items.back().flagsAt, uint16_t(items.back().flags | 0x80));
    }

    // Takes the whole buffer out, overwrites two bytes, low byte first, and writes everything
    // back. This needs take() to leave the writer empty; otherwise the offsets noted by the
    // callers would no longer fit.
    static void patchWord(BinaryWriter& out, size_t at, uint16_t value)
    {
        std::vector<uint8_t> data = out.take();
        data[at] = uint8_t(value);
        data[at + 1] = uint8_t(value >> 8);
        out.bytes(data.data(), data.size());
    }

    // ---- ACCELERATORS: event, id [, VIRTKEY|ASCII] [, NOINVERT] [, ALT] [, SHIFT] [, CONTROL]
    void accelerators(const ResourceName& name)
    {
        skipMemoryFlags();
        uint16_t language = resourceOptions();
        expectBlock("accelerator table");
        struct Entry {
            uint16_t flags, key, id;
        };
        std::vector<Entry> entries;
        while (!endsBlock()) {
            if (atEnd())
                fail(peek(), "accelerator table without END");
            const Token& event = peek();
            bool isText = event.kind == TokenKind::String;
            std::string text;
            int64_t key = 0;
            if (isText) {
                text = next().text;
                // A text of two characters must begin with ^. A single ^ is the key itself.
                if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] != '^'))
                    fail(event, "an accelerator key text is one character, or ^ and a letter");
            } else {
                key = number();
            }
            expectComma();
            int64_t id = number();
            uint16_t flags = 0;
            bool ascii = false;
            while (acceptPunct(",")) {
                if (acceptWord("VIRTKEY")) flags |= 0x01;
                else if (acceptWord("ASCII")) ascii = true;
                else if (acceptWord("NOINVERT")) flags |= 0x02;
                else if (acceptWord("SHIFT")) flags |= 0x04;
                else if (acceptWord("CONTROL")) flags |= 0x08;
                else if (acceptWord("ALT")) flags |= 0x10;
                else fail(peek(), "unknown accelerator option '" + peek().text + "'");
            }
            if (ascii && (flags & 0x01))
                fail(event, "an accelerator cannot be both VIRTKEY and ASCII");
            // Without VIRTKEY the key is a character code, and ALT (0x10) is the only modifier
            // that may go with it.
            if (!(flags & 0x01) && (flags & (0x04 | 0x08)))
                fail(event, "SHIFT and CONTROL need VIRTKEY");
            // Worked out only now, as the meaning depends on options that come after the text.
            // "^C" gives 67 - 64 = 3; "a" gives 97 as a character, but 65 with VIRTKEY.
            if (isText) {
                if (text.size() == 2) {
                    if (flags & 0x01)
                        fail(event, "a ^ control character cannot be VIRTKEY");
                    key = std::toupper(static_cast<unsigned char>(text[1])) - '@';
                } else {
                    // A virtual key named by its letter is the upper-case code.
                    key = (flags & 0x01) ? std::toupper(static_cast<unsigned char>(text[0]))
                                         : static_cast<unsigned char>(text[0]);
                }
            }
            if (key < 0 || key > 0xFFFF || id < 0 || id > 0xFFFF)
                fail(event, "accelerator key or command id outside 0..65535");
            entries.push_back({flags, uint16_t(key), uint16_t(id)});
        }
        if (entries.empty())
            fail(peek(), "an accelerator table needs at least one entry");
        BinaryWriter out;
        // An entry is 8 bytes: flags, key, id and a padding word. The table holds no count, so
        // 0x80 in the flags marks the last entry.
        for (size_t i = 0; i < entries.size(); ++i) {
            out.word(uint16_t(entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0)));
            out.word(entries[i].key);
            out.word(entries[i].id);
            out.word(0);
        }
        add(kAccelerator, name, language, out.take());
    }

    // ---- DIALOG / DIALOGEX
    struct DialogHeader {
        // Holds only for a dialog without a STYLE statement, since STYLE builds its value from 0.
        uint32_t style = kPopup | kBorder | kSysMenu;
        bool styleGiven = false;
        uint32_t exStyle = 0, helpId = 0;
        int16_t x = 0, y = 0, cx = 0, cy = 0;
        std::string caption, fontFace, className;
        bool hasCaption = false, hasFont = false;
        uint16_t fontSize = 0, fontWeight = 0;
        // A charset of 1 is DEFAULT_CHARSET, kept when FONT names none.
        uint8_t italic = 0, charset = 1;
        ResourceName menu;
        bool hasMenu = false;
    };

    int16_t coordinate()
    {
        // Taken before number() moves on, so an error points at the first token of the coordinate.
        const Token& where = peek();
        int64_t v = number();
        if (v < -32768 || v > 32767)
            fail(where, "a dialog coordinate must fit 16 bits");
        return int16_t(v);
    }

    void rectangle(int16_t& x, int16_t& y, int16_t& cx, int16_t& cy)
    {
        x = coordinate();
        expectComma();
        y = coordinate();
        expectComma();
        cx = coordinate();
        expectComma();
        cy = coordinate();
    }

    void dialog(const ResourceName& name, bool extended)
    {
        skipMemoryFlags();
        DialogHeader h;
        rectangle(h.x, h.y, h.cx, h.cy);
        if (extended && acceptPunct(","))
            h.helpId = uint32_t(number());
        uint16_t language = language_;
        // The statements may come in any order. The first token that starts none of them ends the
        // loop and has to open the block.
        for (;;) {
            if (acceptWord("STYLE")) {
                h.style = style(0);
                h.styleGiven = true;
            } else if (acceptWord("EXSTYLE")) {
                h.exStyle = style(0);
            } else if (acceptWord("CAPTION")) {
                h.caption = string("caption");
                h.hasCaption = true;
            } else if (acceptWord("FONT")) {
                h.fontSize = uint16_t(number());
                expectComma();
                h.fontFace = string("font face");
                h.hasFont = true;
                // Weight, italic and charset belong to the extended form only, and each can be
                // given only after the one before it.
                if (extended && acceptPunct(",")) {
                    h.fontWeight = uint16_t(number());
                    if (acceptPunct(",")) {
                        h.italic = uint8_t(number());
                        if (acceptPunct(","))
                            h.charset = uint8_t(number());
                    }
                }
            } else if (acceptWord("MENU")) {
                const Token& m = next();
                h.hasMenu = true;
                if (m.kind == TokenKind::Number) h.menu.id = uint16_t(m.value);
                else h.menu.text = upper(m.text);
            } else if (acceptWord("CLASS")) {
                h.className = string("class name");
            } else if (acceptWord("LANGUAGE")) {
                language = languageOf();
            } else if (acceptWord("VERSION") || acceptWord("CHARACTERISTICS")) {
                number();
            } else {
                break;
            }
        }
        // Done after the loop because STYLE overwrites h.style: set earlier, these bits would be
        // lost when STYLE follows CAPTION or FONT.
        if (h.hasCaption)
            h.style |= kCaption;
        if (h.hasFont)
            h.style |= kSetFont;
        expectBlock("dialog");
        std::vector<Control> controls;
        while (!endsBlock()) {
            if (atEnd())
                fail(peek(), "dialog without END");
            controls.push_back(control(extended));
        }
        add(kDialog, name, language, extended ? writeDialogEx(h, controls) : writeDialog(h, controls));
    }

    // One keyword form of a control. hasText tells whether a quoted text comes before the id; a
    // typeMask of 0 means that a given style is simply added to the defaults.
    struct ControlKind {
        const char* keyword;
        bool hasText;
        uint16_t atom;
        uint32_t defaults;  // type and default style bits
        uint32_t typeMask;  // bits a given style's type replaces
    };

    Control control(bool extended)
    {
        static const ControlKind kinds[] = {
            {"LTEXT", true, 0x82, 0x0 | kGroup, 0x1F},        {"RTEXT", true, 0x82, 0x2 | kGroup, 0x1F},
            {"CTEXT", true, 0x82, 0x1 | kGroup, 0x1F},        {"GROUPBOX", true, 0x80, 0x7, 0},
            {"PUSHBUTTON", true, 0x80, 0x0 | kTabStop, 0},    {"DEFPUSHBUTTON", true, 0x80, 0x1 | kTabStop, 0},
            {"CHECKBOX", true, 0x80, 0x2 | kTabStop, 0},      {"AUTOCHECKBOX", true, 0x80, 0x3 | kTabStop, 0},
            {"RADIOBUTTON", true, 0x80, 0x4 | kTabStop, 0},   {"AUTORADIOBUTTON", true, 0x80, 0x9 | kTabStop, 0},
            {"STATE3", true, 0x80, 0x5 | kTabStop, 0},        {"AUTO3STATE", true, 0x80, 0x6 | kTabStop, 0},
            {"PUSHBOX", true, 0x80, 0xA | kTabStop, 0},       {"COMBOBOX", false, 0x85, 0x1 | kTabStop, 0x3},
            {"LISTBOX", false, 0x83, 0x1 | kBorder, 0},       {"EDITTEXT", false, 0x81, kBorder | kTabStop, 0},
            {"SCROLLBAR", false, 0x84, 0x0, 0x1},
        };
        const Token& word = next();
        Control c;
        // CONTROL names its class itself and puts the style before the rectangle, so it has a
        // parser of its own.
        if (isWord(word, "CONTROL"))
            return genericControl(extended);
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kinds)
            if (isWord(word, k.keyword))
                kind = &k;
        if (!kind)
            fail(word, "unknown dialog control '" + word.text + "'");
        if (kind->hasText) {
            c.text = string("control text");
            expectComma();
        }
        c.id = int32_t(number());
        expectComma();
        rectangle(c.x, c.y, c.cx, c.cy);
        c.classAtom = kind->atom;
        uint32_t base = kChild | kVisible | kind->defaults;
        c.style = base;
        if (acceptPunct(",")) {
            // The style is read twice. The first pass only shows which bits it sets, and at_ is
            // put back. If it sets a type, the default type must go first: for COMBOBOX, default
            // 0x1 and mask 0x3, a given 0x2 would otherwise combine to 0x3. The second pass starts
            // from the base so that NOT can clear default bits.
            size_t before = at_;
            uint32_t given = style(0);
            at_ = before;
            if (kind->typeMask && (given & kind->typeMask))
                base &= ~kind->typeMask;
            c.style = style(base);
            if (acceptPunct(","))
                c.exStyle = style(0);
            if (extended && acceptPunct(","))
                c.helpId = uint32_t(number());
        }
        return c;
    }

    // CONTROL "text", id, class, style, x, y, w, h [, exstyle [, helpid]]
    Control genericControl(bool extended)
    {
        Control c;
        c.text = string("control text");
        expectComma();
        c.id = int32_t(number());
        expectComma();
        const Token& cls = next();
        static const std::pair<const char*, uint16_t> atoms[] = {{"BUTTON", 0x80}, {"EDIT", 0x81},
                                                                 {"STATIC", 0x82}, {"LISTBOX", 0x83},
                                                                 {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
        if (cls.kind != TokenKind::String && cls.kind != TokenKind::Identifier)
            fail(cls, "expected a control class, found '" + cls.text + "'");
        // The class may be quoted or a bare word, in any case. One that is not in the table keeps
        // its spelling in className and leaves classAtom at 0.
        for (auto [n, atom] : atoms)
            if (upper(cls.text) == n)
                c.classAtom = atom;
        if (!c.classAtom)
            c.className = cls.text;
        expectComma();
        // Only child and visible are implied here: a tab stop or group bit has to be written out,
        // unlike for the keywords that carry one by default.
        c.style = style(kChild | kVisible);
        expectComma();
        rectangle(c.x, c.y, c.cx, c.cy);
        if (acceptPunct(","))
            c.exStyle = style(0);
        if (extended && acceptPunct(","))
            c.helpId = uint32_t(number());
        return c;
    }

    static void nameOrOrdinal(BinaryWriter& out, const ResourceName& name, bool present)
    {
        // There are three forms: a single 0 word for none, 0xFFFF followed by a number, or the
        // text. Menu 5 is written as 0xFFFF, 0x0005.
        if (!present) {
            out.word(0);
        } else if (name.text.empty()) {
            out.word(0xFFFF);
            out.word(name.id);
        } else {
            out.text(name.text);
        }
    }

    static void controlClassAndText(BinaryWriter& out, const Control& c)
    {
        // The same escape as for ordinals: a button is 0xFFFF, 0x0080. A class name is written as
        // text with no marker.
        if (c.classAtom) {
            out.word(0xFFFF);
            out.word(c.classAtom);
        } else {
            out.text(c.className);
        }
        out.text(c.text);
        out.word(0);  // no creation data
    }

    static std::vector<uint8_t> writeDialog(const DialogHeader& h, const std::vector<Control>& controls)
    {
        BinaryWriter out;
        out.dword(h.style);
        out.dword(h.exStyle);
        out.word(uint16_t(controls.size()));
        for (int16_t v : {h.x, h.y, h.cx, h.cy})
            out.word(uint16_t(v));
        nameOrOrdinal(out, h.menu, h.hasMenu);
        // A 0 word here stands for the standard dialog class.
        if (h.className.empty()) out.word(0);
        else out.text(h.className);
        out.text(h.caption);
        // The style bit decides, not hasFont, because a reader looks for font fields whenever the
        // bit is set.
        if (h.style & kSetFont) {
            out.word(h.fontSize);
            out.text(h.fontFace);
        }
        for (const Control& c : controls) {
            // Each control record has to start on a 4-byte boundary, and the texts before it can
            // end anywhere.
            out.alignTo(4);
            out.dword(c.style);
            out.dword(c.exStyle);
            for (int16_t v : {c.x, c.y, c.cx, c.cy})
                out.word(uint16_t(v));
            // The plain layout has 16 bits for the id, so -1, common for static text, is stored as
            // 0xFFFF. The extended layout writes 32 bits, 0xFFFFFFFF.
            out.word(uint16_t(c.id));
            controlClassAndText(out, c);
        }
        return out.take();
    }

    static std::vector<uint8_t> writeDialogEx(const DialogHeader& h, const std::vector<Control>& controls)
    {
        BinaryWriter out;
        // These two words let a reader tell this layout from the plain one, which begins with the
        // style. Here exStyle comes before style, in the header as well as in each control.
        out.word(1);       // version
        out.word(0xFFFF);  // signature of the extended layout
        out.dword(h.helpId);
        out.dword(h.exStyle);
        out.dword(h.style);
        out.word(uint16_t(controls.size()));
        for (int16_t v : {h.x, h.y, h.cx, h.cy})
            out.word(uint16_t(v));
        nameOrOrdinal(out, h.menu, h.hasMenu);
        if (h.className.empty()) out.word(0);
        else out.text(h.className);
        out.text(h.caption);
        if (h.style & kSetFont) {
            out.word(h.fontSize);
            // The plain layout lacks these three fields. Weight, italic and charset must sit
            // between the size and the face name.
            out.word(h.fontWeight);
            out.byte(h.italic);
            out.byte(h.charset);
            out.text(h.fontFace);
        }
        for (const Control& c : controls) {
            out.alignTo(4);
            out.dword(c.helpId);
            out.dword(c.exStyle);
            out.dword(c.style);
            for (int16_t v : {c.x, c.y, c.cx, c.cy})
                out.word(uint16_t(v));
            out.dword(uint32_t(c.id));
            controlClassAndText(out, c);
        }
        return out.take();
    }

    std::vector<Token> tokens_;
    size_t at_ = 0;
    // Held by reference, so the caller's Options must outlive the parser.
    const Options& options_;
    std::vector<Resource> resources_;
    uint16_t language_ = 0x0409;  // US English unless the script says otherwise
    uint16_t nextIconId_ = 1;
};

}  // namespace

Result compileScript(std::string_view text, const Options& options)
{
    Result result;
    try {
        // Preprocessing finishes before parsing starts, so a bad directive on the last line is
        // reported ahead of a syntax error on the first. resources is assigned only once run() has
        // returned, so it stays empty on failure. Exceptions other than CompileError pass through
        // to the caller.
        Parser parser(preprocess(text, options), options);
        result.resources = parser.run();
    } catch (const CompileError& error) {
        result.errors.push_back(error.diagnostic);
    }
    return result;
}

}  // namespace glow::rc
