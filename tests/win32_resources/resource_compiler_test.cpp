// The resource compiler on small scripts: each statement's binary layout as the platform's
// loaders read it, the preprocessor, and errors that name their line.
#include "rc_compiler.h"
#include "template_reader.h"
#include "win32/resources/resources.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>

namespace {

using glow::rc::compileScript;
using glow::rc::Options;
using glow::rc::Resource;

// Scripts and the files they name, in memory.
Options filesOf(std::map<std::string, std::string> files)
{
    Options options;
    options.fileName = "test.rc";
    // The map is captured by copy because the reader is called after this function has returned. A
    // path that is not in the map gives nullopt, which stands for a file that cannot be opened.
    options.readFile = [files](const std::string& path) -> std::optional<std::string> {
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        return found->second;
    };
    return options;
}

// Returns the first resource of the given type. The reference points into result, so the result
// must outlive it.
const Resource& only(const glow::rc::Result& result, uint16_t type)
{
    // Static so that a reference to it stays valid after the return. The test is marked as failed,
    // but its caller goes on with an empty resource.
    static const Resource none;
    for (const Resource& r : result.resources)
        if (r.typeId == type)
            return r;
    ADD_FAILURE() << "no resource of type " << type;
    return none;
}

// A view, not a copy: the resource must live as long as the span is used.
std::span<const std::byte> bytesOf(const Resource& r) { return std::as_bytes(std::span(r.data)); }

TEST(ResourceCompiler, MenuCompilesToATemplateTheLoaderReads)
{
    // The script uses a macro as an id, a separator, a doubled quote and a nested popup, and goes
    // back through the program's own menu parser, so compiler and loader must agree on the layout.
    auto result = compileScript(
        "#define ID_OPEN 7\n"
        "200 MENU DISCARDABLE\n"
        "BEGIN\n"
        "  POPUP \"&File\"\n"
        "  BEGIN\n"
        "    MENUITEM \"&Open\\tCtrl+O\", ID_OPEN, GRAYED\n"
        "    MENUITEM SEPARATOR\n"
        "    MENUITEM \"Say \"\"hi\"\"\", 8, CHECKED\n"
        "  END\n"
        "  MENUITEM \"&Help\", 9\n"
        "END\n",
        filesOf({}));
    // The message is evaluated only when the assertion fails, so errors[0] is not touched while
    // the list is empty.
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    // Type 4 is RT_MENU.
    const Resource& menu = only(result, 4);
    EXPECT_EQ(menu.nameId, 200);
    // 1033 is 0x409, US English, which applies here although the script has no LANGUAGE statement.
    EXPECT_EQ(menu.language, 1033);
    std::vector<glow::resources::MenuTemplateItem> items;
    std::string problem;
    ASSERT_TRUE(glow::resources::parseMenuTemplate(bytesOf(menu), items, problem)) << problem;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "&File");
    EXPECT_TRUE(items[0].flags & MF_POPUP);
    ASSERT_EQ(items[0].children.size(), 3u);
    // The script holds a backslash and a t, which the compiler turns into a real tab.
    EXPECT_EQ(items[0].children[0].text, "&Open\tCtrl+O");
    EXPECT_EQ(items[0].children[0].id, 7u);
    EXPECT_TRUE(items[0].children[0].flags & MF_GRAYED);
    EXPECT_TRUE(items[0].children[1].flags & MF_SEPARATOR);
    EXPECT_EQ(items[0].children[2].text, "Say \"hi\"");
    EXPECT_TRUE(items[0].children[2].flags & MF_CHECKED);
    EXPECT_EQ(items[1].id, 9u);
}

TEST(ResourceCompiler, AcceleratorsEncodeKeysAndFlags)
{
    auto result = compileScript(
        "#include <windows.h>\n"
        "NAMED ACCELERATORS\n"
        "{\n"
        "  VK_F2, 1, VIRTKEY, SHIFT, CONTROL\n"
        "  \"x\", 2, VIRTKEY, ALT, NOINVERT\n"
        "  \"^C\", 3\n"
        "  \"a\", 4, ASCII, ALT\n"
        "  65, 5\n"
        "}\n",
        filesOf({}));
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    const Resource& table = only(result, 9);
    // A name that is not a number is kept as text instead of going into nameId.
    EXPECT_EQ(table.name, "NAMED");
    std::vector<glow::resources::AcceleratorEntry> entries;
    std::string problem;
    ASSERT_TRUE(glow::resources::parseAcceleratorTable(bytesOf(table), entries, problem)) << problem;
    ASSERT_EQ(entries.size(), 5u);
    struct Expected {
        uint8_t flags;
        uint16_t key, command;
    };
    // With VIRTKEY a letter is stored as its key code, so "x" becomes 'X'; without it "a" stays
    // lower case. "^C" is the control character 3, as C is the third letter. ASCII sets no flag of
    // its own, so the fourth entry has FALT alone.
    const Expected expected[] = {{FVIRTKEY | FSHIFT | FCONTROL, VK_F2, 1},
                                 {FVIRTKEY | FALT | FNOINVERT, 'X', 2},
                                 {0, 3, 3},
                                 {FALT, 'a', 4},
                                 {0, 65, 5}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].flags, expected[i].flags) << i;
        EXPECT_EQ(entries[i].key, expected[i].key) << i;
        EXPECT_EQ(entries[i].command, expected[i].command) << i;
    }
    // Entries take 8 bytes and start with their flags, so the last flags byte is 8 from the end.
    // Bit 0x80 marks the end of the table; the parser leaves it out of the flags it returns, which
    // is why the last expected value above is 0.
    EXPECT_EQ(table.data[table.data.size() - 8] & 0x80, 0x80) << "the last entry is marked";
}

TEST(ResourceCompiler, DialogControlsGetTheirClassesAndStyles)
{
    // Mixes short forms such as LTEXT and DEFPUSHBUTTON, which bring their own class and default
    // styles, with a plain CONTROL, which names both itself.
    auto result = compileScript(
        "#include <windows.h>\n"
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "5 DIALOG 0, 0, 100, 80\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\n"
        "CAPTION \"Settings\"\n"
        "FONT 8, \"MS Shell Dlg\"\n"
        "BEGIN\n"
        "  GROUPBOX \"Group\", -1, 1, 2, 90, 40\n"
        "  LTEXT \"&Label:\", -1, 3, 4, 20, 8, SS_CENTERIMAGE\n"
        "  COMBOBOX 1002, 30, 4, 60, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP\n"
        "  AUTORADIOBUTTON \"&One\", 10, 3, 20, 30, 10, WS_GROUP\n"
        "  AUTORADIOBUTTON \"&Two\", 11, 3, 30, 30, 10, NOT WS_TABSTOP\n"
        "  CONTROL \"&Three\", 12, \"Button\", BS_AUTORADIOBUTTON, 40, 30, 30, 10\n"
        "  DEFPUSHBUTTON \"OK\", IDOK, 10, 60, 30, 14\n"
        "  PUSHBUTTON \"Cancel\", IDCANCEL, 50, 60, 30, 14\n"
        "END\n",
        filesOf({}));
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    const Resource& dialog = only(result, 5);
    test::TemplateReader in(dialog.data);
    uint32_t style = in.dword();
    // 0x40 tells the loader that font fields follow the caption. The script does not ask for it,
    // so the compiler must add it or the size and face would be read as the first control.
    EXPECT_EQ(style, DWORD(DS_MODALFRAME | WS_POPUP | WS_CAPTION | 0x40)) << "FONT adds DS_SETFONT";
    EXPECT_EQ(in.dword(), 0u);
    ASSERT_EQ(in.word(), 8) << "control count";
    EXPECT_EQ(in.word(), 0);
    EXPECT_EQ(in.word(), 0);
    EXPECT_EQ(in.word(), 100);
    EXPECT_EQ(in.word(), 80);
    // An empty result means that the field is a single zero word, yet it still has to be read.
    EXPECT_EQ(in.nameOrOrdinal(), "") << "no menu";
    EXPECT_EQ(in.nameOrOrdinal(), "") << "the standard dialog class";
    EXPECT_EQ(in.text(), "Settings");
    EXPECT_EQ(in.word(), 8);
    EXPECT_EQ(in.text(), "MS Shell Dlg");
    struct Expected {
        DWORD style;
        WORD id;
        std::string className, text;
    };
    const DWORD base = WS_CHILD | WS_VISIBLE;
    // The low bits are the control kind: 0x7 group box, 0x9 automatic radio button, 0x1 default
    // push button, 0x3 drop-down list; 0x200 is SS_CENTERIMAGE. LTEXT adds WS_GROUP, and
    // AUTORADIOBUTTON adds WS_TABSTOP unless NOT takes it away, as for id 11. CONTROL adds
    // neither, so id 12 has no tab stop.
    const Expected expected[] = {
        {base | 0x7, 0xFFFF, "#128", "Group"},
        {base | WS_GROUP | 0x200, 0xFFFF, "#130", "&Label:"},
        {base | 0x3 | WS_VSCROLL | WS_TABSTOP, 1002, "#133", ""},
        {base | 0x9 | WS_TABSTOP | WS_GROUP, 10, "#128", "&One"},
        {base | 0x9, 11, "#128", "&Two"},
        {base | 0x9, 12, "#128", "&Three"},
        {base | 0x1 | WS_TABSTOP, 1, "#128", "OK"},
        {base | WS_TABSTOP, 2, "#128", "Cancel"},
    };
    for (const Expected& e : expected) {
        // Padding comes before a control and is not part of the one before it.
        in.align();
        EXPECT_EQ(in.dword(), e.style) << e.text;
        in.dword();
        for (int i = 0; i < 4; ++i)
            in.word();
        // An id of -1 in the script is stored as the 16-bit value 0xFFFF.
        EXPECT_EQ(in.word(), e.id) << e.text;
        EXPECT_EQ(in.nameOrOrdinal(), e.className) << e.text;
        EXPECT_EQ(in.nameOrOrdinal(), e.text);
        EXPECT_EQ(in.word(), 0) << "no creation data";
    }
    // The reader must have used up the data: no field was missed and no padding follows the last
    // control.
    EXPECT_EQ(in.position(), dialog.data.size());
}

TEST(ResourceCompiler, ExtendedDialogHasItsSignatureAndFontDetails)
{
    auto result = compileScript(
        "#include <windows.h>\n"
        "7 DIALOGEX 1, 2, 30, 40, 99\n"
        "STYLE DS_SETFONT | WS_POPUP\n"
        "FONT 9, \"Face\", 700, 1, 0\n"
        "BEGIN\n"
        "  EDITTEXT 5, 1, 1, 10, 10\n"
        "END\n",
        filesOf({}));
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    test::TemplateReader in(only(result, 5).data);
    // The words 1 and 0xFFFF tell a loader that this is the extended layout; a plain template has
    // its style in these four bytes.
    EXPECT_EQ(in.word(), 1);
    EXPECT_EQ(in.word(), 0xFFFF);
    EXPECT_EQ(in.dword(), 99u) << "help id";
    // The extended style comes before the style here, the reverse of the plain layout.
    EXPECT_EQ(in.dword(), 0u);
    EXPECT_EQ(in.dword(), DWORD(DS_SETFONT | WS_POPUP));
    EXPECT_EQ(in.word(), 1);
    for (int i = 0; i < 4; ++i)
        in.word();
    in.nameOrOrdinal();
    in.nameOrOrdinal();
    EXPECT_EQ(in.text(), "");
    EXPECT_EQ(in.word(), 9);
    EXPECT_EQ(in.word(), 700);
    // Italic and character set are one byte each. Read as a little-endian word, italic is the low
    // byte, so 1 and 0 give 0x0001.
    EXPECT_EQ(in.word(), 0x0001) << "italic 1, charset 0";
    EXPECT_EQ(in.text(), "Face");
    in.align();
    // An extended control starts with its help id and extended style, so its style is the third
    // value and not the first.
    in.dword();
    in.dword();
    // EDITTEXT is given no style in the script; the border and the tab stop are its defaults.
    EXPECT_EQ(in.dword(), DWORD(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP));
}

// Every layout ends where its last field ends, so each shorter prefix of a compiled
// template is refused, with a reason, and the whole one is read.
TEST(ResourceCompiler, LoadersRefuseEveryCutShortTemplateWithAReason)
{
    // One script for the four layouts: menu, accelerators, plain dialog and extended dialog. The
    // two dialogs share type 5, and the parser has to tell them apart by their first bytes.
    auto result = compileScript(
        "#include <windows.h>\n"
        "1 MENU { POPUP \"&File\" { MENUITEM \"&Open\", 7 MENUITEM SEPARATOR } MENUITEM \"&Help\", 9 }\n"
        "2 ACCELERATORS { VK_F2, 1, VIRTKEY \"x\", 2 }\n"
        "3 DIALOG 0, 0, 100, 80\n"
        "STYLE WS_POPUP | WS_CAPTION\n"
        "CAPTION \"Box\"\n"
        "FONT 8, \"MS Shell Dlg\"\n"
        "BEGIN\n"
        "  LTEXT \"Text\", -1, 3, 4, 20, 8\n"
        "  DEFPUSHBUTTON \"OK\", IDOK, 10, 60, 30, 14\n"
        "END\n"
        "4 DIALOGEX 0, 0, 50, 20\n"
        "STYLE WS_POPUP | WS_CAPTION\n"
        "CAPTION \"Ex\"\n"
        "FONT 8, \"MS Shell Dlg\", 400, 0, 1\n"
        "BEGIN\n"
        "  COMBOBOX 1002, 2, 2, 40, 60, CBS_DROPDOWNLIST\n"
        "END\n",
        filesOf({}));
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    // Parses the first length bytes with the parser for the resource's type. The parsed output is
    // thrown away; what counts is the return value and the problem text.
    auto parses = [](const Resource& r, size_t length, std::string& problem) {
        std::span<const std::byte> bytes = bytesOf(r).first(length);
        std::vector<glow::resources::MenuTemplateItem> menu;
        std::vector<glow::resources::AcceleratorEntry> table;
        glow::resources::DialogTemplate dialog;
        switch (r.typeId) {
        case 4: return glow::resources::parseMenuTemplate(bytes, menu, problem);
        case 9: return glow::resources::parseAcceleratorTable(bytes, table, problem);
        default: return glow::resources::parseDialogTemplate(bytes, dialog, problem);
        }
    };
    ASSERT_EQ(result.resources.size(), 4u);
    for (const Resource& r : result.resources) {
        std::string problem;
        // The full length comes first: without it, a parser that refused everything would pass the
        // loop below.
        EXPECT_TRUE(parses(r, r.data.size(), problem)) << "resource " << r.nameId << ": " << problem;
        // Starts at zero, so empty data must be refused too, and stops one byte short of the full
        // size.
        for (size_t length = 0; length < r.data.size(); ++length) {
            // Cleared on each round, so a reason left over from the previous length cannot satisfy
            // the check.
            problem.clear();
            EXPECT_FALSE(parses(r, length, problem)) << "resource " << r.nameId << " cut to " << length << " bytes";
            EXPECT_FALSE(problem.empty()) << "resource " << r.nameId << " cut to " << length << " bytes";
        }
    }
}

TEST(ResourceCompiler, PreprocessorTakesDefinesConditionalsAndHeaderDirectivesOnly)
{
    // The header defines USE_BIG and spreads BIG_ID over two lines joined by a backslash, and its
    // typedef must be skipped without an error. BIG_ID is 100 + 23 = 123, above 100, so the first
    // branch is taken and the #else menu must not appear.
    auto result = compileScript(
        "#include \"ids.h\"\n"
        "#if defined(USE_BIG) && BIG_ID > 100\n"
        "BIG_ID MENU { MENUITEM \"big\", BIG_ID }\n"
        "#else\n"
        "1 MENU { MENUITEM \"small\", 1 }\n"
        "#endif\n"
        "#ifndef UNDEFINED_NAME\n"
        "/* a comment\n spanning lines */ 3 MENU { MENUITEM \"three\", 3 } // trailing\n"
        "#endif\n",
        filesOf({{"ids.h", "#pragma once\ntypedef int ignored_by_the_compiler;\n#define USE_BIG\n#define BIG_ID (100 + \\\n 23)\n"}}));
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    ASSERT_EQ(result.resources.size(), 2u);
    // The macro also works as a resource id, parentheses and sum included.
    EXPECT_EQ(result.resources[0].nameId, 123);
    EXPECT_EQ(result.resources[1].nameId, 3);
}

TEST(ResourceCompiler, IconFileBecomesImagesAndAGroup)
{
    // One 2 × 2 32-bit image.
    std::string image(40 + 16 + 8, '\0');
    // The bitmap header takes 40 bytes. After it come 2 × 2 pixels of 4 bytes, 16 in all, and a
    // mask of two rows padded to 4 bytes each, 8 in all.
    image[0] = 40;
    image[4] = 2;
    // In an icon the height covers the color rows and the mask rows together, so two rows of
    // pixels give 4.
    image[8] = 4;
    image[12] = 1;
    image[14] = 32;
    // The lengths are passed explicitly because the pieces contain zero bytes, and a plain C
    // string would end at the first one.
    std::string file = std::string("\0\0\1\0\1\0", 6) + std::string("\2\2\0\0\1\0\x20\0", 8) +
                       std::string("\x40\0\0\0\x16\0\0\0", 8) + image;
    auto result = compileScript("10 ICON \"tiny.ico\"\n11 ICON \"tiny.ico\"\n", filesOf({{"tiny.ico", file}}));
    ASSERT_TRUE(result.ok()) << result.errors[0].text();
    // Each icon gives two resources, the image (type 3) and then the group that lists it (type
    // 14), so two icons make four.
    ASSERT_EQ(result.resources.size(), 4u);
    EXPECT_EQ(result.resources[0].typeId, 3);
    // The image gets a running number of its own; the 10 from the script goes to the group.
    EXPECT_EQ(result.resources[0].nameId, 1);
    EXPECT_EQ(result.resources[0].data.size(), image.size());
    EXPECT_EQ(result.resources[1].typeId, 14);
    EXPECT_EQ(result.resources[1].nameId, 10);
    // A 6-byte header and one 14-byte entry. The entry ends with the 2-byte image id, which starts
    // at 6 + 12 = 18.
    EXPECT_EQ(result.resources[1].data.size(), 6u + 14u);
    EXPECT_EQ(result.resources[1].data[18], 1) << "the group names image 1";
    // If numbering started again for the second icon, its image would clash with the first one's.
    EXPECT_EQ(result.resources[2].nameId, 2) << "image ids run on across icons";
}

TEST(ResourceCompiler, ErrorsNameTheFileAndLine)
{
    struct Case {
        const char* script;
        const char* where;
        const char* message;
    };
    const Case cases[] = {
        {"1 MENU\nBEGIN\n  MENUITEM \"x\" 2\nEND\n", "test.rc:3", "expected ','"},
        {"\n1 BITMAPS \"x.bmp\"\n", "test.rc:2", "unknown resource type 'BITMAPS'"},
        {"1 MENU\nBEGIN\n  MENUITEM \"x\", 2\n", "test.rc:3", "menu without END"},
        {"1 ACCELERATORS\nBEGIN\n \"x\", 1, SHIFT\nEND\n", "test.rc:3", "SHIFT and CONTROL need VIRTKEY"},
        {"1 ACCELERATORS\nBEGIN\n VK_F1, 1, VIRTKEY, WINDOWS\nEND\n", "test.rc:3", "unknown accelerator option"},
        {"#include \"missing.h\"\n", "test.rc:1", "cannot open include file \"missing.h\""},
        {"1 MENU { MENUITEM \"open, 1 }\n", "test.rc:1", "unterminated string"},
        {"#include \"bad.h\"\n", "bad.h:2", "unknown directive '#frobnicate'"},
        {"#if 1\n1 MENU { MENUITEM \"x\", 1 }\n", "test.rc:2", "#if without #endif"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 1, 2, 3, 4, 5\nEND\n", "test.rc:3", "unknown dialog control 'SLIDER'"},
        {"1 ICON \"none.ico\"\n", "test.rc:1", "cannot open icon file"},
        {"STRINGTABLE\nBEGIN\nEND\n", "test.rc:1", "not supported"},
        {"70000 MENU { MENUITEM \"x\", 1 }\n", "test.rc:1", "outside 0..65535"},
        {"1 MENU { MENUITEM \"x\", 0x123456789 }\n", "test.rc:1", "does not fit 32 bits"},
        {"1 MENU { MENUITEM \"x\", 99999999999999999999999 }\n", "test.rc:1", "does not fit 32 bits"},
        {"#define A B B\n#define B C C\n#define C D D\n#define D E E\n#define E F F\n#define F G G\n"
         "#define G H H\n#define H I I\n#define I J J\n#define J K K\n#define K L L\n#define L M M\n"
         "#define M N N\n#define N O O\n#define O P P\n#define P Q Q\n#define Q R R\n#define R S S\n"
         "#define S T T\n#define T U U\n#define U 1\nA\n", "test.rc:22", "too large"},
    };
    for (const Case& c : cases) {
        // bad.h is offered to each script, but just one case includes it.
        auto result = compileScript(c.script, filesOf({{"bad.h", "#define A 1\n#frobnicate\n"}}));
        // Must stop the test on failure, because the next line reads the first error.
        ASSERT_FALSE(result.ok()) << c.script;
        std::string text = result.errors[0].text();
        // Searching backwards from position 0 can match only at the start, so the text has to
        // begin with the file and line.
        EXPECT_EQ(text.rfind(c.where, 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(ResourceCompiler, DeepNestingIsAnErrorNotACrash)
{
    // An expression parser that calls itself for each parenthesis would run out of stack at 100000
    // levels, so the depth has to be limited and reported as an ordinary error.
    std::string deep = "1 MENU { MENUITEM \"x\", " + std::string(100000, '(') + "1 }\n";
    auto result = compileScript(deep, filesOf({}));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errors[0].message.find("nested too deeply"), std::string::npos) << result.errors[0].text();
    // Ordinary nesting still works afterwards, so the limit is not set too low and no depth is
    // carried over from the failed run.
    EXPECT_TRUE(compileScript("1 MENU { MENUITEM \"x\", ((1)) }\n", filesOf({})).ok()) << "and the next one is fine";
}

TEST(ResourceCompiler, BuiltInConstantsAgreeWithTheInterfaceHeaders)
{
    struct Case {
        const char* name;
        // 64 bits wide because WS_POPUP is 0x80000000, which a signed 32-bit value cannot hold as
        // a positive number.
        int64_t value;
    };
    const Case cases[] = {
        {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW}, {"WS_POPUP", WS_POPUP},     {"WS_CAPTION", WS_CAPTION},
        {"WS_SYSMENU", WS_SYSMENU},   {"WS_VSCROLL", WS_VSCROLL}, {"WS_TABSTOP", WS_TABSTOP},
        {"WS_GROUP", WS_GROUP},       {"WS_POPUPWINDOW", WS_POPUPWINDOW}, {"VK_ESCAPE", VK_ESCAPE},
        {"VK_RETURN", VK_RETURN},     {"VK_F2", VK_F2},           {"VK_F12", VK_F12},
        {"VK_NUMPAD5", VK_NUMPAD5},   {"IDOK", IDOK},             {"IDCANCEL", IDCANCEL},
    };
    for (const Case& c : cases) {
        // The lookup returns an optional, so an unknown name is distinct from a constant whose
        // value is 0.
        auto value = glow::rc::builtinConstant(c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(*value, c.value) << c.name;
    }
    // Function keys end at F24, so this well-formed name must be unknown rather than worked out
    // from its number.
    EXPECT_FALSE(glow::rc::builtinConstant("VK_F25"));
}

}  // namespace
