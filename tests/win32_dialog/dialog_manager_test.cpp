// The dialog manager over the program's settings dialog template: controls made from the
// template, dialog units, tab order, radio groups, Enter/Esc, EndDialog and the order of
// posted notifications.
#include "resource.h"
#include "win32/backend/script.h"
#include "win32/user/dialog_manager.h"
#include "win32/user/dialog_test_hooks.h"
#include "win32/user/user_test_hooks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The dialog procedures are plain callbacks that cannot reach the fixture, so they report through
// this one list. SetUp empties it for each test.
std::vector<int>& commands()
{
    static std::vector<int> ids;
    return ids;
}

// Records the id of each click and selection change (not the focus notifications); ends on
// OK and Cancel like a plain dialog.
INT_PTR CALLBACK recordingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND) {
        // In WM_COMMAND the low word is the control id and the high word the notification code.
        if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == CBN_SELCHANGE)
            commands().push_back(LOWORD(wParam));
        // Only the id is looked at here, whatever the notification code. Other messages return
        // FALSE below, which leaves them to the dialog manager's own handling; the WM_CLOSE test
        // depends on that.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glow::user::resetQueue();
        glow::backend::playScript({});
        commands().clear();
    }
    void TearDown() override
    {
        // Some tests destroy their dialog themselves, so the handle may be stale by now.
        if (dialog_ && IsWindow(dialog_))
            DestroyWindow(dialog_);
        glow::backend::playScript({});
        glow::user::resetQueue();
    }
    // Opens the dialog without a modal loop, so messages move only when a test runs the queue.
    // Only the latest dialog is remembered: a test that opens another has to destroy the one
    // before. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    HWND open()
    {
        dialog_ = glow::user::createDialogFromResource(MAKEINTRESOURCEA(IDD_DEVICE_SETTINGS), nullptr,
                                                       recordingDialog, 0);
        EXPECT_NE(dialog_, nullptr);
        return dialog_;
    }
    // Goes to whichever control has the focus, as a real key would, and handles the queue before
    // returning, so the effect can be checked at once. Needs a dialog from open().
    void key(UINT virtualKey)
    {
        PostMessageA(GetFocus(), WM_KEYDOWN, virtualKey, 1);
        glow::user::runDialogQueue(dialog_);
    }
    void play(const char* script)
    {
        auto parsed = glow::backend::parseScript(script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        glow::backend::playScript(parsed.steps);
    }
    HWND dialog_ = nullptr;
};

std::string textOf(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

TEST_F(DialogTest, ControlsComeFromTheTemplateInPixelsOfTheDialogFont)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), "Direct3D Settings");

    // The base units measured independently from the dialog's font.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    SIZE alphabet{};
    TEXTMETRICA metrics{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
    GetTextMetricsA(dc, &metrics);
    DeleteDC(dc);
    // The average width of the 52 letters, rounded to the nearest pixel: a width of 338 gives 338
    // / 26 = 13, then (13 + 1) / 2 = 7 for the exact 6.5.
    LONG baseX = (alphabet.cx / 26 + 1) / 2, baseY = metrics.tmHeight;
    // Guards against a font so small that the size checks below would prove little.
    ASSERT_GT(baseX, 3);
    ASSERT_GT(baseY, 8);

    RECT client{};
    GetClientRect(dialog, &client);
    // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY; adding
    // 2 or 4 before dividing rounds to nearest. With baseX 6, 289 units are (1734 + 2) / 4 = 434
    // pixels.
    EXPECT_EQ(client.right, (289 * baseX + 2) / 4);
    EXPECT_EQ(client.bottom, (302 * baseY + 4) / 8);

    HWND ok = GetDlgItem(dialog, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(textOf(ok), "OK");
    RECT okRect{};
    GetWindowRect(ok, &okRect);
    // GetWindowRect answers in screen coordinates, so the client area's corner is subtracted to
    // compare with template positions.
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(okRect.left - origin.x, (86 * baseX + 2) / 4);
    EXPECT_EQ(okRect.top - origin.y, (286 * baseY + 4) / 8);
    // The right edge is converted as one sum, not as left plus width. With baseX 7 the sum gives
    // 954 / 4 = 238, while rounding 86 and 50 separately gives 151 + 88 = 239.
    EXPECT_EQ(okRect.right - origin.x, ((86 + 50) * baseX + 2) / 4);

    struct Expected {
        int id;
        DWORD styleBits;
    };
    for (Expected e : {Expected{CTL_ADAPTER, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
                       Expected{CTL_DISPLAY_FORMAT, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
                       Expected{CTL_WINDOWED, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
                       Expected{CTL_FULL_SCREEN, BS_AUTORADIOBUTTON}, Expected{IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP},
                       Expected{IDCANCEL, WS_TABSTOP}}) {
        HWND control = GetDlgItem(dialog, e.id);
        ASSERT_NE(control, nullptr) << e.id;
        DWORD style = DWORD(GetWindowLongA(control, GWL_STYLE));
        // Shows that the listed bits are set; further bits in the style are not looked at.
        EXPECT_EQ(style & e.styleBits, e.styleBits) << e.id;
        EXPECT_TRUE(style & WS_CHILD) << e.id;
        EXPECT_TRUE(IsWindowVisible(control)) << e.id;
    }
    EXPECT_EQ(textOf(GetDlgItem(dialog, CTL_FULL_SCREEN)), "&Fullscreen");
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
}

TEST_F(DialogTest, TabWalksTheTabStopsInTemplateOrderAndSkipsDisabledOnes)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CTL_ADAPTER));
    EnableWindow(GetDlgItem(dialog, CTL_WINDOWED), FALSE);
    std::vector<int> order;
    // There are twelve further stops, so the thirteenth Tab shows the walk wrapping back to the
    // start. Neither radio button appears: one is disabled, and the walk does not stop at the
    // other.
    for (int i = 0; i < 13; ++i) {
        key(VK_TAB);
        order.push_back(GetDlgCtrlID(GetFocus()));
    }
    std::vector<int> expected{CTL_DEVICE_TYPE,        CTL_DISPLAY_FORMAT, CTL_RESOLUTION,       CTL_REFRESH_RATE,
                              CTL_BACK_BUFFER_FORMAT, CTL_DEPTH_STENCIL,  CTL_MULTISAMPLE_TYPE, CTL_MULTISAMPLE_QUALITY,
                              CTL_VERTEX_PROCESSING,  CTL_PRESENT_INTERVAL, IDOK,              IDCANCEL,
                              CTL_ADAPTER};
    EXPECT_EQ(order, expected);
    // TRUE asks for the previous stop, which from the first control wraps to the last.
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, CTL_ADAPTER), TRUE), GetDlgItem(dialog, IDCANCEL));
}

TEST_F(DialogTest, ArrowsMoveInsideTheRadioGroupAndCheckTheButtonReached)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Neither this call nor the SetFocus below may report a click: the list checked at the end
    // holds only the two arrow moves.
    ASSERT_TRUE(CheckRadioButton(dialog, CTL_WINDOWED, CTL_FULL_SCREEN, CTL_WINDOWED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, CTL_WINDOWED), UINT(BST_CHECKED));
    SetFocus(GetDlgItem(dialog, CTL_WINDOWED));
    key(VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CTL_FULL_SCREEN));
    EXPECT_EQ(IsDlgButtonChecked(dialog, CTL_FULL_SCREEN), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, CTL_WINDOWED), UINT(BST_UNCHECKED));
    key(VK_DOWN);  // the group wraps: the label after it starts another group
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CTL_WINDOWED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, CTL_WINDOWED), UINT(BST_CHECKED));
    EXPECT_EQ(commands(), (std::vector<int>{CTL_FULL_SCREEN, CTL_WINDOWED}));  // BN_CLICKED each time

    // The button to check has to lie within the first and last id given.
    EXPECT_FALSE(CheckRadioButton(dialog, CTL_WINDOWED, CTL_FULL_SCREEN, IDOK));
}

TEST_F(DialogTest, AltMnemonicOfALabelFocusesTheControlAfterIt)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Bit 29 of lParam says that Alt is held down. A label cannot take the focus, so its mnemonic
    // passes to the control after it. The upper-case 'R' here and the lower-case 'f' below show
    // that case does not matter.
    PostMessageA(GetFocus(), WM_SYSCHAR, 'R', 1 << 29);  // "&Resolution:"
    glow::user::runDialogQueue(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CTL_RESOLUTION));
    PostMessageA(GetFocus(), WM_SYSCHAR, 'f', 1 << 29);  // "&Fullscreen" is clicked
    glow::user::runDialogQueue(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, CTL_FULL_SCREEN));
    EXPECT_EQ(IsDlgButtonChecked(dialog, CTL_FULL_SCREEN), UINT(BST_CHECKED));
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    INT_PTR result = 0;
    // The focus is still on the first combo box, so Enter has to find the default button by
    // itself.
    key(VK_RETURN);
    ASSERT_TRUE(glow::user::dialogEnded(dialog, &result));
    EXPECT_EQ(result, IDOK);
    // The dialog was opened outside a modal loop, so the test destroys it before opening the next.
    DestroyWindow(dialog);

    dialog = open();
    key(VK_ESCAPE);
    ASSERT_TRUE(glow::user::dialogEnded(dialog, &result));
    EXPECT_EQ(result, IDCANCEL);
    DestroyWindow(dialog);

    dialog = open();
    // The dialog procedure does not handle WM_CLOSE; the default handling turns it into the Cancel
    // command, which ends the dialog.
    SendMessageA(dialog, WM_CLOSE, 0, 0);  // the close box
    ASSERT_TRUE(glow::user::dialogEnded(dialog, &result));
    EXPECT_EQ(result, IDCANCEL);
}

// Posts three notifications at start, ends with 42 at the last.
INT_PTR CALLBACK postingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Posted, not sent, so they wait in the queue until the modal loop takes them out. Since
        // only id 30 ends the dialog, a result of 42 with all three ids recorded shows that the
        // loop kept their order.
        for (int id : {10, 20, 30})
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        commands().push_back(LOWORD(wParam));
        if (LOWORD(wParam) == 30)
            EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, TheModalLoopRunsPostedNotificationsInOrderAndReturnsTheEndResult)
{
    RECT rect{0, 0, 320, 200};
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Dialog Owner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "Dialog Owner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                 rect.right, rect.bottom, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    INT_PTR result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_DEVICE_SETTINGS), owner, postingDialog, 0);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(commands(), (std::vector<int>{10, 20, 30}));
    EXPECT_TRUE(IsWindowEnabled(owner));  // disabled while the dialog ran, enabled after

    // The key is queued as a script beforehand, because DialogBoxParamA does not return until the
    // dialog has ended.
    play("key press ESCAPE");
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_DEVICE_SETTINGS), owner, recordingDialog, 0), IDCANCEL);
    // Without such a template no dialog is made and the call returns -1 at once.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), owner, recordingDialog, 0), -1);
    DestroyWindow(owner);
}

TEST_F(DialogTest, ComboBoxKeepsItemsDataAndSelectionAndTellsOnlyUserChanges)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, CTL_ADAPTER);
    int dummy = 0;
    // The inner CB_ADDSTRING returns the new item's index, which the outer message uses to attach
    // the data. Items keep the order of adding, so "Gamma" is index 2 below.
    for (const char* text : {"Alpha", "beta", "Gamma", "Beige"})
        SendMessageA(list, CB_SETITEMDATA, SendMessageA(list, CB_ADDSTRING, 0, LPARAM(text)), LPARAM(&dummy));
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 3, 0), LPARAM(&dummy));  // pointer-sized
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 4, 0), CB_ERR);
    char text[16] = {};
    // Both lengths leave out the terminating zero, so the buffer needs one byte more than
    // reported.
    EXPECT_EQ(SendMessageA(list, CB_GETLBTEXTLEN, 2, 0), 5);
    EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, 2, LPARAM(text)), 5);
    EXPECT_STREQ(text, "Gamma");

    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
    // The queue is run first, so that a notification that was only posted would show up in the
    // check.
    glow::user::runDialogQueue(dialog);
    EXPECT_TRUE(commands().empty());  // a program's selection is not told

    SetFocus(list);
    key(VK_DOWN);  // the user's is
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
    // The search starts after item 2 and so finds "Beige" at 3; from the top it would have stopped
    // at "beta", index 1. Case is ignored.
    PostMessageA(list, WM_CHAR, 'b', 1);  // first letter, from after the current item
    glow::user::runDialogQueue(dialog);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 3);
    key(VK_HOME);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    // One id for each user change: Down, the letter and Home.
    EXPECT_EQ(commands(), (std::vector<int>{CTL_ADAPTER, CTL_ADAPTER, CTL_ADAPTER}));

    // The open list: arrows move the lit row, Enter takes it (Enter does not reach OK).
    key(VK_F4);
    EXPECT_TRUE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0));
    // End lights row 3, but the selection stays at 0 until Enter takes the row.
    key(VK_END);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    key(VK_RETURN);
    EXPECT_FALSE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 3);
    EXPECT_FALSE(glow::user::dialogEnded(dialog, nullptr));

    // Disabled: no input.
    EnableWindow(list, FALSE);
    // Posted straight to the list, since key() follows the focus, which a disabled control need
    // not keep. Up would have moved the selection from 3 to 2.
    PostMessageA(list, WM_KEYDOWN, VK_UP, 1);
    glow::user::runDialogQueue(dialog);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 3);

    EXPECT_EQ(SendMessageA(list, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
}

}  // namespace

// The open list is drawn inside the dialog: every list, the lowest included, fits in the
// client area with its rows, and a list with more items than rows scrolls.
TEST_F(DialogTest, EveryOpenListFitsInsideTheDialog)
{
    HWND dialog = open();
    ASSERT_NE(dialog, nullptr);
    RECT client{};
    GetClientRect(dialog, &client);
    int checked = 0;
    // Walks the ids as a range, skipping numbers without a control and controls that are not combo
    // boxes.
    for (int id = CTL_ADAPTER; id <= CTL_PRESENT_INTERVAL; ++id) {
        HWND combo = GetDlgItem(dialog, id);
        if (!combo)
            continue;
        auto closed = glow::user::comboView(combo);
        if (!closed)
            continue;  // not a combo box
        // The view is read again after these are added, since the number of visible rows can
        // depend on the items.
        for (int i = 0; i < 12; ++i)
            SendMessageA(combo, CB_ADDSTRING, 0, LPARAM("entry"));
        RECT field{};
        GetWindowRect(combo, &field);
        // Only the bottom edge is needed, moved from screen to client coordinates to compare with
        // the client area. A field ending at 300 with 5 rows of 16 would need a client height of
        // at least 300 + 80 + 2 = 382.
        POINT bottomRight{field.right, field.bottom};
        ScreenToClient(dialog, &bottomRight);
        field.bottom = bottomRight.y;
        auto view = glow::user::comboView(combo);
        ASSERT_TRUE(view.has_value());
        EXPECT_GE(view->visibleRows, 1) << id;
        EXPECT_LE(field.bottom + view->visibleRows * view->rowHeight + 2, client.bottom) << "list " << id;
        ++checked;
    }
    // Without this the test would pass even if the loop had skipped every control.
    EXPECT_GT(checked, 0);
}
