// The button class: push and default push buttons, check boxes, auto radio buttons (one
// checked per WS_GROUP group) and the group box frame.
#include "win32/user/dialog_manager.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace glow::user {
namespace {

// Kept per window handle; an entry appears on first use and is erased at WM_NCDESTROY.
struct ButtonState {
    bool checked = false;
    bool pushed = false;
};

std::unordered_map<uintptr_t, ButtonState>& buttons()
{
    static std::unordered_map<uintptr_t, ButtonState> states;
    return states;
}

// An unknown window gives 0, the same value as BS_PUSHBUTTON.
DWORD buttonType(HWND button)
{
    Window* w = findWindow(button);
    return w ? (w->style & BS_TYPEMASK) : 0;
}

void repaintParent(HWND control)
{
    if (Window* w = findWindow(control); w && w->parent)
        InvalidateRect(w->parent, nullptr, FALSE);
}

// Checks this auto radio button and clears the others of its group.
void checkInGroup(HWND button)
{
    Window* w = findWindow(button);
    Window* parent = w ? findWindow(w->parent) : nullptr;
    if (!parent)
        return;
    const std::vector<HWND>& siblings = parent->children;
    size_t at = std::find(siblings.begin(), siblings.end(), button) - siblings.begin();
    size_t first = at;
    // A group runs from a control with WS_GROUP up to the next one that has it. With children A
    // (group), B, C, D (group), a click on C walks back to A, then covers A, B and C and stops at
    // D. Without any WS_GROUP before it, the group starts at the first child.
    while (first > 0 && !(findWindow(siblings[first])->style & WS_GROUP))
        --first;
    for (size_t i = first; i < siblings.size(); ++i) {
        if (i > first && (findWindow(siblings[i])->style & WS_GROUP))
            break;
        // Other controls inside the group, such as labels or check boxes, are passed over
        // unchanged.
        if (isClass(siblings[i], "Button") && buttonType(siblings[i]) == BS_AUTORADIOBUTTON)
            buttons()[handleValue(siblings[i])].checked = siblings[i] == button;
    }
    repaintParent(button);
}

void click(HWND button)
{
    DWORD type = buttonType(button);
    if (!IsWindowEnabled(button) || type == BS_GROUPBOX)
        return;
    // The check changes before BN_CLICKED is sent, so the parent's handler reads the new state.
    // Non-automatic check boxes and radio buttons only notify; the program sets their check with
    // BM_SETCHECK.
    if (type == BS_AUTORADIOBUTTON)
        checkInGroup(button);
    else if (type == BS_AUTOCHECKBOX)
        buttons()[handleValue(button)].checked ^= true;
    repaintParent(button);
    notifyParent(button, BN_CLICKED);
}

// Tells the dialog code how to treat the control: which button can be the default one, which is a
// radio button, and that a group box is not a button at all.
LRESULT dialogCode(DWORD type)
{
    switch (type) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

}  // namespace

// Uses find() so that asking about a button does not create state for it; a button without state
// is unchecked.
bool buttonChecked(HWND button)
{
    auto found = buttons().find(handleValue(button));
    return found != buttons().end() && found->second.checked;
}

LRESULT CALLBACK buttonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE: return dialogCode(buttonType(window));
    case BM_GETCHECK: return buttonChecked(window) ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Sets this button alone: the others of a radio group keep their check, and the parent is
        // not notified. Any value but BST_CHECKED clears it.
        buttons()[handleValue(window)].checked = wParam == BST_CHECKED;
        repaintParent(window);
        return 0;
    case BM_CLICK: click(window); return 0;
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(window) && buttonType(window) != BS_GROUPBOX) {
            // Recorded before SetFocus, which sends messages to other windows and to this one.
            buttons()[handleValue(window)].pushed = true;
            SetFocus(window);
        }
        return 0;
    case WM_LBUTTONUP:
        // A release counts only after a press on this button. The flag is cleared before click()
        // runs, because the parent's handler may do anything, including destroying the button.
        if (std::exchange(buttons()[handleValue(window)].pushed, false))
            click(window);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            click(window);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        repaintParent(window);
        return 0;
    case WM_NCDESTROY:
        // Without this, the state would remain after the window, and a new button given the same
        // handle value would inherit its check.
        buttons().erase(handleValue(window));
        return DefWindowProcA(window, message, wParam, lParam);
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK staticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETDLGCODE)
        return DLGC_STATIC;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace glow::user
