// The program's menu 141 and accelerators 113 from the compiled resources, the menu loop,
// and accelerator translation of scripted keys.
#include "user_fixture.h"

#include "log/failure_recorder.h"

#include "resource.h"

#include <string>

namespace {

using test::messagesOf;
using test::received;
using test::sequenceOf;

// Loads the program's menu, accelerator table and icon from its resources and checks both their
// contents and their effect. Scripted keys and menu choices go through runQueue, which is given
// the window and table when accelerators are to be translated, and the outcome is read from the
// recorded WM_COMMAND messages. Accelerators and the menu end in the same command ids, so the high
// word of wParam and the menu loop messages are what tell the two routes apart.
class MenusAndAccelerators : public test::UserTest {
protected:
    HMENU loadMenu() { return LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_GLOW_MENU)); }
    HACCEL loadAccelerators()
    {
        return LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDR_GLOW_ACCELERATORS));
    }
    // The WM_COMMAND ids the window got, in order.
    std::vector<UINT> commands()
    {
        std::vector<UINT> ids;
        for (const auto& r : messagesOf(WM_COMMAND))
            ids.push_back(LOWORD(r.wParam));
        return ids;
    }
};

// The flags decide whether item is a position or a command id. The buffer starts zeroed, so an
// item that is not found yields an empty string, and a text is cut at 63 characters.
std::string itemText(HMENU menu, UINT item, UINT flags)
{
    char text[64] = {};
    GetMenuStringA(menu, item, text, sizeof text, flags);
    return text;
}

TEST_F(MenusAndAccelerators, MenuHoldsTheFilePopupWithItsItems)
{
    HMENU menu = loadMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(itemText(menu, 0, MF_BYPOSITION), "&File");
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), UINT(IDM_CONFIG_DISPLAY));
    EXPECT_EQ(itemText(file, 0, MF_BYPOSITION), "Config &display...\tF2");
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, 2), UINT(IDM_EXIT));
    // Looked up from the top menu: a search by command id descends into popups, so it finds Exit
    // inside File, whereas a position counts only the menu's own items.
    EXPECT_EQ(itemText(menu, IDM_EXIT, MF_BYCOMMAND), "E&xit\tESC");
    EXPECT_EQ(UINT(IDM_CONFIG_DISPLAY), 40002u);
    EXPECT_EQ(UINT(IDM_SWITCH_FULLSCREEN), 40003u);
    EXPECT_EQ(UINT(IDM_EXIT), 40006u);
    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(file)) << "destroying a menu destroys its popups";
    EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST_F(MenusAndAccelerators, MissingResourcesFailWithAReason)
{
    glow::FailureRecorder failures;
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::NotFound, "LoadMenuA: no menu resource 999"));
    EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::NotFound, "LoadAcceleratorsA"));
}

TEST_F(MenusAndAccelerators, AcceleratorTableHasTheFourKeys)
{
    HACCEL table = loadAccelerators();
    ASSERT_NE(table, nullptr);
    // There is room for eight entries, so a table with more than four would show in the returned
    // count instead of being cut to fit.
    ACCEL entries[8];
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 8), 4);
    struct Expected {
        BYTE flags;
        WORD key, cmd;
    };
    const Expected expected[] = {{FVIRTKEY | FNOINVERT, VK_ESCAPE, 40006},
                                 {FVIRTKEY | FNOINVERT, VK_F2, 40002},
                                 {FVIRTKEY | FNOINVERT | FALT, VK_RETURN, 40003},
                                 {FVIRTKEY | FNOINVERT | FALT, 'X', 40006}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].fVirt, expected[i].flags) << i;
        EXPECT_EQ(entries[i].key, expected[i].key) << i;
        EXPECT_EQ(entries[i].cmd, expected[i].cmd) << i;
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The handle went with the first call, so a second destroy must report failure.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}

TEST_F(MenusAndAccelerators, KeysReachTheirCommandsAndOnlyWithTheRightModifiers)
{
    HWND window = createMain(128, 128, loadMenu());
    HACCEL table = loadAccelerators();
    struct Case {
        const char* keys;
        std::vector<UINT> commands;
    };
    // Modifiers must match exactly, in both directions: X without Alt does nothing, and F2 with
    // Ctrl or Alt does nothing either, although plain F2 gives 40002.
    const Case cases[] = {
        {"key press ESCAPE", {40006}},     {"key press F2", {40002}},        {"key press alt+RETURN", {40003}},
        {"key press alt+X", {40006}},      {"key press X", {}},              {"key press RETURN", {}},
        {"key press shift+ESCAPE", {}},    {"key press ctrl+F2", {}},        {"key press alt+F2", {}},
    };
    for (const Case& c : cases) {
        received().clear();
        play(c.keys);
        runQueue(window, table);
        EXPECT_EQ(commands(), c.commands) << c.keys;
        for (const auto& r : messagesOf(WM_COMMAND))
            EXPECT_EQ(HIWORD(r.wParam), 1) << "accelerators say so in the high word";
    }
    DestroyAcceleratorTable(table);
}

TEST_F(MenusAndAccelerators, ChoosingAnItemIsABracketedMenuLoopFollowedByTheCommand)
{
    HWND window = createMain(128, 128, loadMenu());
    received().clear();
    play("menu 40002");
    runQueue();
    // WM_COMMAND comes after WM_EXITMENULOOP, so the program handles the choice when the menu loop
    // is already over.
    EXPECT_EQ(sequenceOf({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(commands(), (std::vector<UINT>{40002}));
    EXPECT_EQ(messagesOf(WM_SYSCOMMAND)[0].wParam, WPARAM(SC_MOUSEMENU));
    EXPECT_EQ(HIWORD(messagesOf(WM_COMMAND)[0].wParam), 0) << "menus say 0 in the high word";
    glow::FailureRecorder failures;
    play("menu 12345");
    runQueue();
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::NotFound, "has no item 12345"));
    // The record was not cleared after the first choice, so a count of one means the unknown item
    // sent no command.
    EXPECT_EQ(commands().size(), 1u);
    (void)window;
}

TEST_F(MenusAndAccelerators, KeyboardEntersTheMenuWithAltF10OrAMnemonic)
{
    HWND window = createMain(128, 128, loadMenu());
    HACCEL table = loadAccelerators();
    struct Case {
        const char* keys;
        std::vector<UINT> commands;
    };
    // The table passed to runQueue maps Escape to 40006, so the empty result for the cancelled
    // case shows that an open menu gets the keys before the accelerators do. Alt+F opens File with
    // its first item selected, which is why one Down reaches Exit there, while after Alt alone
    // Down only opens the popup on its first item.
    const Case cases[] = {
        {"key press alt+F; key press X", {40006}},                      // Alt+F opens File, X picks Exit
        {"key press ALT; key press DOWN; key press RETURN", {40002}},   // Alt alone, then down into File
        {"key press F10; key press F; key press D", {40002}},           // F10, the File mnemonic, Config display
        {"key press ALT; key press ESCAPE", {}},                        // cancelled: Esc is not an accelerator here
        {"key press alt+F; key press DOWN; key press RETURN", {40006}},  // down skips the separator
    };
    for (const Case& c : cases) {
        received().clear();
        play(c.keys);
        runQueue(window, table);
        EXPECT_EQ(commands(), c.commands) << c.keys;
        // One bracket is required even for the cancelled case: entering the menu must always be
        // matched by leaving it, whether or not a command follows.
        EXPECT_EQ(messagesOf(WM_ENTERMENULOOP).size(), 1u) << c.keys;
        EXPECT_EQ(messagesOf(WM_EXITMENULOOP).size(), 1u) << c.keys;
    }
    DestroyAcceleratorTable(table);
}

TEST_F(MenusAndAccelerators, IconResourceHoldsNineImagesAndLoadsAsAColourIcon)
{
    HRSRC group = FindResourceA(nullptr, MAKEINTRESOURCEA(IDI_GLOW_ICON), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, group)));
    // A group icon is a 6-byte header followed by 14 bytes for each image, here 6 + 126 = 132.
    // Byte 4 is the low byte of the image count; in an entry, byte 0 is the width and byte 6 the
    // low byte of the bits per pixel.
    ASSERT_EQ(SizeofResource(nullptr, group), 6u + 9u * 14u);
    EXPECT_EQ(bytes[4], 9);
    std::vector<std::pair<int, int>> images;
    for (int i = 0; i < 9; ++i) {
        const BYTE* entry = bytes + 6 + i * 14;
        images.push_back({entry[0], entry[6]});
    }
    EXPECT_EQ(images, (std::vector<std::pair<int, int>>{
                          {48, 4}, {48, 8}, {48, 32}, {32, 4}, {32, 8}, {32, 32}, {16, 4}, {16, 8}, {16, 32}}));
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_GLOW_ICON));
    ASSERT_NE(icon, nullptr);
    // Loading the same icon again gives the same shared handle, so the test does not destroy it.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_GLOW_ICON)), icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP bitmap{};
    ASSERT_NE(info.hbmColor, nullptr);
    GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32) << "the standard size is chosen";
    // GetIconInfo creates both bitmaps for the caller, who must delete them; the icon itself is
    // unaffected.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

}  // namespace
