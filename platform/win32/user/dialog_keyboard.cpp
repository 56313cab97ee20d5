// The keyboard rules of a dialog: Tab and Shift+Tab over tab stops, arrows inside a group,
// Alt+mnemonic (a label's letter moves to the control after it), Enter for the default
// button and Esc for Cancel. A control that wants a key (WM_GETDLGCODE) keeps it.
#include "win32/user/dialog_manager.h"

#include <cctype>

namespace glow::user {
namespace {

bool usable(HWND control)
{
    return IsWindowVisible(control) && IsWindowEnabled(control);
}

DWORD styleOf(HWND window)
{
    Window* w = findWindow(window);
    return w ? w->style : 0;
}

std::vector<HWND> controlsOf(HWND dialog)
{
    Window* d = findWindow(dialog);
    return d ? d->children : std::vector<HWND>{};
}

// The direct child of the dialog that holds `window` (a control's own child counts as it).
HWND controlHolding(HWND dialog, HWND window)
{
    for (Window* w = findWindow(window); w && (w->style & WS_CHILD); w = findWindow(w->parent))
        if (w->parent == dialog)
            return w->handle;
    return nullptr;
}

// The first and one-past-last index of the WS_GROUP group holding control `at`.
std::pair<size_t, size_t> groupAround(const std::vector<HWND>& controls, size_t at)
{
    size_t first = at;
    while (first > 0 && !(styleOf(controls[first]) & WS_GROUP))
        --first;
    size_t end = at + 1;
    while (end < controls.size() && !(styleOf(controls[end]) & WS_GROUP))
        ++end;
    return {first, end};
}

void moveFocus(HWND dialog, HWND control)
{
    if (!control)
        return;
    SetFocus(control);
    if (DialogRecord* record = findDialog(dialog))
        record->lastFocus = control;
}

void pressButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button))
        return;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void pressDefault(HWND dialog, HWND focus)
{
    LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, 0, 0) : 0;
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        pressButton(dialog, GetDlgCtrlID(focus));
        return;
    }
    LRESULT defId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    pressButton(dialog, HIWORD(defId) == DC_HASDEFID ? int(LOWORD(defId)) : IDOK);
}

// Arrows in a group: the next usable control of the group; a radio button reached so is
// clicked, as the auto radio buttons of a group follow the focus.
void moveInGroup(HWND dialog, HWND focus, bool previous)
{
    HWND next = GetNextDlgGroupItem(dialog, focus, previous);
    if (!next || next == focus)
        return;
    moveFocus(dialog, next);
    if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
        SendMessageA(next, BM_CLICK, 0, 0);
}

// A mnemonic: the control whose text has the letter, searched from after the focus. A
// label passes the focus to the next usable control after it; a button is clicked.
bool runMnemonic(HWND dialog, HWND focus, char letter)
{
    std::vector<HWND> controls = controlsOf(dialog);
    if (controls.empty() || !letter)
        return false;
    size_t start = 0;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == focus)
            start = i + 1;
    for (size_t step = 0; step < controls.size(); ++step) {
        size_t i = (start + step) % controls.size();
        Window* w = findWindow(controls[i]);
        if (!w || !usable(controls[i]) || menuMnemonic(w->caption) != letter)
            continue;
        LRESULT code = SendMessageA(controls[i], WM_GETDLGCODE, 0, 0);
        if (code & DLGC_STATIC) {
            for (size_t j = i + 1; j < controls.size(); ++j)
                if (usable(controls[j]) && !(SendMessageA(controls[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
                    moveFocus(dialog, controls[j]);
                    return true;
                }
            return true;
        }
        moveFocus(dialog, controls[i]);
        SendMessageA(controls[i], BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

bool onKeyDown(HWND dialog, const MSG& msg)
{
    HWND focus = controlHolding(dialog, GetFocus());
    LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) : 0;
    if (code & DLGC_WANTALLKEYS)
        return false;
    switch (msg.wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB)
            return false;
        moveFocus(dialog, GetNextDlgTabItem(dialog, focus, keyDown(VK_SHIFT)));
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS)
            return false;
        moveInGroup(dialog, focus, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
        return true;
    case VK_RETURN:
        pressDefault(dialog, focus);
        return true;
    case VK_ESCAPE:
        pressButton(dialog, IDCANCEL);
        return true;
    default:
        return false;
    }
}

}  // namespace
}  // namespace glow::user

using namespace glow::user;

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    if (!validWindow(dialog, "GetNextDlgTabItem"))
        return nullptr;
    std::vector<HWND> controls = controlsOf(dialog);
    size_t count = controls.size(), at = count;
    for (size_t i = 0; i < count; ++i)
        if (controls[i] == control)
            at = i;
    for (size_t step = 1; step <= count; ++step) {
        size_t i = at == count ? (previous ? count - step : step - 1)
                               : (previous ? (at + count - step) % count : (at + step) % count);
        if ((styleOf(controls[i]) & WS_TABSTOP) && usable(controls[i]))
            return controls[i];
    }
    return nullptr;
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    if (!validWindow(dialog, "GetNextDlgGroupItem"))
        return nullptr;
    std::vector<HWND> controls = controlsOf(dialog);
    size_t at = controls.size();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == control)
            at = i;
    if (at == controls.size())
        return nullptr;
    auto [first, end] = groupAround(controls, at);
    size_t size = end - first;
    for (size_t step = 1; step < size; ++step) {
        size_t i = first + (previous ? (at - first + size - step) % size : (at - first + step) % size);
        if (usable(controls[i]))
            return controls[i];
    }
    return control;
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg)
{
    if (!msg || !findDialog(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !isDescendant(dialog, msg->hwnd))
        return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN:
        if (onKeyDown(dialog, *msg))
            return TRUE;
        break;
    case WM_SYSKEYDOWN:
        if (msg->wParam == VK_F4) {
            SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            return TRUE;
        }
        break;
    case WM_SYSCHAR:
        if (runMnemonic(dialog, controlHolding(dialog, GetFocus()), char(std::tolower(int(msg->wParam & 0xFF)))))
            return TRUE;
        return TRUE;  // an unknown Alt+letter is swallowed, as no menu bar can take it
    case WM_CHAR: {
        HWND focus = controlHolding(dialog, GetFocus());
        LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, msg->wParam, 0) : 0;
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
            runMnemonic(dialog, focus, char(std::tolower(int(msg->wParam & 0xFF)))))
            return TRUE;
        break;
    }
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}
