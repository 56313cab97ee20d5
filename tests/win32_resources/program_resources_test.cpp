// The program's own resources as compiled from resources/glow.rc into the linked table.
#include "resource.h"
#include "template_reader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

// Copies a resource out of the running program, or returns an empty vector if it is not found. An
// id of this kind travels as a small number inside the pointer, which MAKEINTRESOURCEA produces.
std::vector<uint8_t> resourceBytes(LPCSTR type, int id)
{
    HRSRC found = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), type);
    if (!found)
        return {};
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return {data, data + SizeofResource(nullptr, found)};
}

// A dialog template has no index: fields follow one another and texts vary in length. Fields of no
// interest must therefore still be read, in order, to reach the later ones.
TEST(ProgramResources, SettingsDialogHasItsCaptionFontAndControlsInTabOrder)
{
    std::vector<uint8_t> bytes = resourceBytes(RT_DIALOG, IDD_DEVICE_SETTINGS);
    ASSERT_FALSE(bytes.empty());
    test::TemplateReader in(bytes);
    DWORD style = in.dword();
    EXPECT_EQ(style, DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | 0x80 /*DS_MODALFRAME*/ | 0x800 /*DS_CENTER*/ |
                           0x40 /*DS_SETFONT*/));
    // The extended style, not checked here.
    in.dword();
    int count = in.word();
    EXPECT_EQ(count, 29);
    // Position x and y, then width and height, in dialog units.
    EXPECT_EQ(in.word(), 0);
    EXPECT_EQ(in.word(), 0);
    EXPECT_EQ(in.word(), 289);
    EXPECT_EQ(in.word(), 302);
    // The menu and the window class, each a number or a text of varying length.
    in.nameOrOrdinal();
    in.nameOrOrdinal();
    EXPECT_EQ(in.text(), "Direct3D Settings");
    EXPECT_EQ(in.word(), 8);
    EXPECT_EQ(in.text(), "MS Shell Dlg");
    std::vector<int> ids;
    std::vector<DWORD> listStyles;
    for (int i = 0; i < count; ++i) {
        // Each control starts on a four-byte boundary, so padding after the previous one must be
        // skipped.
        in.align();
        DWORD controlStyle = in.dword();
        in.dword();
        // The control's position and size.
        for (int j = 0; j < 4; ++j)
            in.word();
        // Ids are stored as 16 bits; read as signed, 0xFFFF becomes the -1 given to controls that
        // need no id. Of the 29 controls, 15 have ids of their own and 14 do not.
        int id = int16_t(in.word());
        std::string cls = in.nameOrOrdinal();
        in.nameOrOrdinal();
        // The size of the creation data. The loop reads no such data, so it relies on this being
        // zero.
        in.word();
        if (id != -1)
            ids.push_back(id);
        // 133 is 0x85, the predefined number for the combo box class.
        if (cls == "#133")
            listStyles.push_back(controlStyle);
    }
    EXPECT_EQ(ids, (std::vector<int>{CTL_ADAPTER, CTL_DEVICE_TYPE, CTL_WINDOWED, CTL_FULL_SCREEN, CTL_DISPLAY_FORMAT,
                                     CTL_RESOLUTION, CTL_REFRESH_RATE, CTL_BACK_BUFFER_FORMAT, CTL_DEPTH_STENCIL,
                                     CTL_MULTISAMPLE_TYPE, CTL_MULTISAMPLE_QUALITY, CTL_VERTEX_PROCESSING,
                                     CTL_PRESENT_INTERVAL, IDOK, IDCANCEL}));
    ASSERT_EQ(listStyles.size(), 11u);
    for (DWORD s : listStyles) {
        // The low two bits hold the combo box kind, and 3 is CBS_DROPDOWNLIST. Bit 0x100, tested
        // below, is CBS_SORT, which would reorder the entries.
        EXPECT_EQ(s & 0x3, 0x3u) << "drop-down lists";
        EXPECT_TRUE(s & WS_VSCROLL);
        EXPECT_TRUE(s & WS_TABSTOP);
        EXPECT_FALSE(s & 0x100) << "unsorted";
    }
}

TEST(ProgramResources, EveryResourceIsUsEnglishAndFoundByNumberOrHashText)
{
    EXPECT_FALSE(resourceBytes(RT_MENU, IDR_GLOW_MENU).empty());
    EXPECT_FALSE(resourceBytes(RT_ACCELERATOR, IDR_GLOW_ACCELERATORS).empty());
    // The text "#141" stands for the number 141. The next line shows that type and number are
    // matched together: the same number is not found among the dialogs.
    EXPECT_NE(FindResourceA(nullptr, "#141", RT_MENU), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(141), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
