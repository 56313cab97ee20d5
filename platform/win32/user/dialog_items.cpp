// The calls that reach a dialog's controls by id, the radio and check helpers, dialog unit
// mapping and the dialog class's default message processing.
#include "log/log.h"
#include "win32/user/dialog_manager.h"

namespace glow::user {

// The climb goes on only while the window at hand has WS_CHILD, so a popup is no descendant of its
// owner; a window is not its own descendant either.
bool isDescendant(HWND ancestor, HWND window)
{
    for (Window* w = findWindow(window); w && (w->style & WS_CHILD); w = findWindow(w->parent))
        if (w->parent == ancestor)
            return true;
    return false;
}

namespace {

HWND defaultButton(HWND dialog)
{
    Window* d = findWindow(dialog);
    if (!d)
        return nullptr;
    for (HWND child : d->children)
        if (isClass(child, "Button") && (findWindow(child)->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return child;
    return nullptr;
}

// The display delivers the pointer to the dialog window; the control under it gets it,
// an open list first (it lies over the controls below its field).
bool forwardPointer(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* d = findWindow(dialog);
    if (!d)
        return false;
    // The casts to short keep the sign: a low word of 0xFFFE reads as -2, left of the client area,
    // not as 65534.
    POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    HWND target = nullptr;
    for (HWND child : d->children)
        if (std::optional<ComboView> view = comboView(child); view && view->dropped) {
            RECT r = findWindow(child)->rect;
            // Field and open list together, with the height paintOpenList draws: five rows of 16
            // pixels add 5 * 16 + 2 = 82. If the two formulas drift apart, clicks miss the painted
            // rows.
            RECT list{r.left, r.top, r.right, r.bottom + view->visibleRows * view->rowHeight + 2};
            if (PtInRect(&list, at))
                target = child;
        }
    for (HWND child : d->children) {
        Window* w = findWindow(child);
        // An open list found above keeps its claim; otherwise the first visible control in child
        // order wins. Group boxes are passed over, as their rectangle would take clicks meant for
        // the buttons inside.
        if (!target && w && (w->style & WS_VISIBLE) && PtInRect(&w->rect, at) &&
            !(isClass(child, "Button") && (w->style & BS_TYPEMASK) == BS_GROUPBOX) && !isClass(child, "Static"))
            target = child;
    }
    if (!target || !IsWindowEnabled(target))
        return false;
    // The control gets the point relative to its own corner: (50, 110) over a control at (40, 100)
    // arrives as (10, 10).
    RECT r = findWindow(target)->rect;
    SendMessageA(target, message, wParam, MAKELPARAM(at.x - r.left, at.y - r.top));
    return true;
}

}  // namespace
}  // namespace glow::user

using namespace glow;
using namespace glow::user;

HWND WINAPI GetDlgItem(HWND dialog, int id)
{
    Window* d = validWindow(dialog, "GetDlgItem");
    if (!d)
        return nullptr;
    // Direct children only, in child order: of several controls with the same id, the first is
    // found.
    for (HWND child : d->children)
        if (GetDlgCtrlID(child) == id)
            return child;
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND control)
{
    Window* w = validWindow(control, "GetDlgCtrlID");
    // The menu field is read as an id only for a child window; for a top-level window the answer
    // is 0.
    if (!w || !(w->style & WS_CHILD))
        return 0;
    return int(reinterpret_cast<intptr_t>(w->menu));
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!validWindow(dialog, "SendDlgItemMessageA"))
        return 0;
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        logFailure(Area::User, Reason::NotFound, "SendDlgItemMessageA", "no control with id " + std::to_string(id));
        return 0;
    }
    return SendMessageA(control, message, wParam, lParam);
}

BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    Window* d = validWindow(dialog, "CheckRadioButton");
    if (!d)
        return FALSE;
    if (firstId > lastId || checkId < firstId || checkId > lastId) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "CheckRadioButton", "the checked id lies outside the range");
        return FALSE;
    }
    // A copy, because each SendMessageA runs a control's procedure, which may change the dialog's
    // child list during the walk.
    std::vector<HWND> children = d->children;
    for (HWND child : children) {
        int id = GetDlgCtrlID(child);
        // With the range 10 to 12 and checkId 11, control 11 is checked, 10 and 12 are cleared,
        // and ids outside the range are left alone.
        if (id >= firstId && id <= lastId)
            SendMessageA(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check)
{
    if (!validWindow(dialog, "CheckDlgButton"))
        return FALSE;
    HWND button = GetDlgItem(dialog, id);
    if (!button) {
        logFailure(Area::User, Reason::NotFound, "CheckDlgButton", "no control with id " + std::to_string(id));
        return FALSE;
    }
    SendMessageA(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id)
{
    if (!validWindow(dialog, "IsDlgButtonChecked"))
        return 0;
    HWND button = GetDlgItem(dialog, id);
    return button ? UINT(SendMessageA(button, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect)
{
    DialogRecord* record = findDialog(dialog);
    if (!record || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, record ? Reason::InvalidCall : Reason::InvalidHandle, "MapDialogRect",
                   record ? "null rectangle" : "not a dialog window");
        return FALSE;
    }
    RECT units = *rect;
    // The helper takes an origin and a size, not four edges: {10, 20, 60, 34} goes in as x 10, y
    // 20, width 50, height 14. The values must fit 16 bits.
    RECT pixels = dialogUnitsToPixels(record->baseUnits, short(units.left), short(units.top),
                                      short(units.right - units.left), short(units.bottom - units.top));
    *rect = pixels;
    return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = findDialog(dialog);
    if (!record)
        return DefWindowProcA(dialog, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:  // the close box and Alt+F4 cancel
        // Nothing is destroyed here: closing is up to the dialog procedure's answer to IDCANCEL.
        // Without a Cancel button the command still goes out, with a null lParam.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case DM_GETDEFID:
        // The high word DC_HASDEFID marks a real id; on 0, pressDefault falls back to IDOK.
        if (HWND button = defaultButton(dialog))
            return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
        return 0;
    case WM_SETFOCUS:
        // The remembered control may have been destroyed or disabled since; then the first tab
        // stop takes the focus.
        if (record->lastFocus && isDescendant(dialog, record->lastFocus) && IsWindowEnabled(record->lastFocus))
            SetFocus(record->lastFocus);
        else if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE))
            SetFocus(first);
        return 0;
    case WM_PAINT:
        paintDialog(dialog);
        return DefWindowProcA(dialog, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        forwardPointer(dialog, message, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (HWND focus = GetFocus(); focus && isDescendant(dialog, focus))
            SendMessageA(focus, message, wParam, lParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(record->font);
    case WM_NCDESTROY:
        // Drops the record, so `record` must not be used after this call; a modal loop still
        // running finds the dialog gone and stops.
        forgetDialog(dialog);
        return DefWindowProcA(dialog, message, wParam, lParam);
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}
