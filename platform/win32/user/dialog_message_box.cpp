// A message box on a real display: a dialog made from a template built in memory, laid out
// around its text, with the icon, the text with its line breaks and a row of buttons.
#include "win32/user/dialog_manager.h"

#include <algorithm>

namespace glow::user {
namespace {

// Lives on the stack of runMessageBoxDialog; the dialog keeps only its address in GWLP_USERDATA,
// which holds good because the modal loop ends before that function returns.
struct BoxAnswers {
    std::vector<int> buttons;
};

INT_PTR CALLBACK messageBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    auto* answers = reinterpret_cast<BoxAnswers*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    if (!answers)
        return FALSE;
    int id = LOWORD(wParam);
    const std::vector<int>& b = answers->buttons;
    // Only an offered id closes the box: with Yes and No, Esc sends IDCANCEL, matches neither, and
    // the box stays open.
    if (std::find(b.begin(), b.end(), id) != b.end())
        EndDialog(dialog, id);
    else if (id == IDCANCEL && b.size() == 1 && b[0] == IDOK)
        EndDialog(dialog, IDOK);  // Esc and the close box answer a lone OK
    return TRUE;
}

// The word becomes the caption of an SS_ICON label, from which paintIcon picks the symbol; null
// means the box has no icon and its text starts further left.
const char* iconKind(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "warning";
    case MB_ICONASTERISK: return "information";
    default: return nullptr;
    }
}

// The text's size in dialog units, wrapped at a third of the display's width.
SIZE textSizeInUnits(const std::string& text, HFONT font, SIZE base)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT bounds{0, 0, std::max<LONG>(GetSystemMetrics(SM_CXSCREEN) / 3, 240), 0};
    DrawTextA(dc, text.c_str(), int(text.size()), &bounds, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, previous);
    DeleteDC(dc);
    // Both divisions round up so that the last word or line is not cut off: 101 pixels at a base
    // width of 6 give (404 + 5) / 6 = 68 units.
    return {LONG((bounds.right * 4 + base.cx - 1) / base.cx), LONG((bounds.bottom * 8 + base.cy - 1) / base.cy)};
}

}  // namespace

// `buttons` must not be empty, `buttonTexts` must be as long, and `defaultIndex` must lie inside
// both. The answer is 0 when the dialog cannot be made.
int runMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type,
                        const std::vector<int>& buttons, const std::vector<std::string>& buttonTexts,
                        size_t defaultIndex)
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.caption = caption;
    t.fontSize = 8;
    t.fontFace = "MS Shell Dlg";
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, t.fontFace.c_str());
    SIZE base = fontBaseUnits(font);
    SIZE textSize = textSizeInUnits(text, font, base);
    if (font)
        DeleteObject(font);

    const char* icon = iconKind(type);
    short textLeft = icon ? 41 : 10, margin = 10, buttonWidth = 50, gap = 6;
    if (icon)
        t.items.push_back({WS_VISIBLE | SS_ICON, 0, 10, 10, 21, 20, -1, "Static", icon});
    t.items.push_back({WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, textLeft, 12, short(textSize.cx), short(textSize.cy),
                       -1, "Static", text});
    short rowWidth = short(buttons.size() * buttonWidth + (buttons.size() - 1) * gap);
    // Three buttons take 3 * 50 + 2 * 6 = 162 units. With an icon and a text 100 wide, the text
    // needs 41 + 100 + 10 = 151 and the row 162 + 20 = 182, so the box is 182 wide.
    t.cx = short(std::max<int>(textLeft + textSize.cx + margin, rowWidth + 2 * margin));
    short rowTop = short(std::max<int>(12 + textSize.cy, icon ? 30 : 0) + 10);
    t.cy = short(rowTop + 14 + 7);
    short x = short((t.cx - rowWidth) / 2);
    for (size_t i = 0; i < buttons.size(); ++i, x = short(x + buttonWidth + gap)) {
        DWORD kind = i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // WS_GROUP on the first button alone keeps the arrow keys cycling within the row.
        DWORD style = WS_VISIBLE | WS_TABSTOP | kind | (i == 0 ? WS_GROUP : 0);
        t.items.push_back({style, 0, x, rowTop, buttonWidth, 14, buttons[i], "Button", buttonTexts[i]});
    }

    BoxAnswers answers{buttons};
    HWND dialog = createDialogWindow(t, nullptr, owner, messageBoxProcedure, reinterpret_cast<LPARAM>(&answers));
    if (!dialog)
        return 0;
    // Replaces the focus chosen at creation; runModalDialog gives the focus to this control.
    if (DialogRecord* record = findDialog(dialog))
        record->lastFocus = GetDlgItem(dialog, buttons[defaultIndex]);
    INT_PTR answer = runModalDialog(dialog, owner);
    // A loop that ends without a positive result, such as -1 for a dialog destroyed early, counts
    // as the default button.
    return answer > 0 ? int(answer) : buttons[defaultIndex];
}

}  // namespace glow::user
