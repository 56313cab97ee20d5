// Making a dialog from its template: the dialog font and its base units, the window sized
// in dialog units and centred when asked, the controls in template order, WM_INITDIALOG
// and the first focus. Also the dialog class's default processing (DefDlgProcA).
#include "log/log.h"
#include "win32/user/dialog_manager.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace glow::user {
namespace {

// The class name Windows itself uses for dialogs.
constexpr const char* kDialogClass = "#32770";

// Keyed by window handle. createDialogWindow adds a record and forgetDialog erases it. References
// to a record stay valid while other dialogs are added, which matters when one dialog opens
// another.
std::unordered_map<uintptr_t, DialogRecord>& dialogs()
{
    static std::unordered_map<uintptr_t, DialogRecord> records;
    return records;
}

// The program's dialog procedure sees each message first; a non-zero answer ends the matter, and
// zero passes it to DefDlgProcA. Messages sent while CreateWindowExA is still running find no
// record yet and go straight to DefDlgProcA.
LRESULT CALLBACK dialogWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = findDialog(window);
    if (record && record->procedure) {
        // The procedure may destroy the dialog and with it the record, so the pointer must not be
        // used after this call; the code below looks the dialog up afresh.
        INT_PTR handled = record->procedure(window, message, wParam, lParam);
        if (message == WM_NCDESTROY)
            forgetDialog(window);  // whatever the procedure answered
        if (handled)
            return handled;
        // No record now means the dialog ended during the call. WM_NCDESTROY still gets its
        // default processing, while another message is answered with 0 because its window is gone.
        if (!findDialog(window))
            return message == WM_NCDESTROY ? DefWindowProcA(window, message, wParam, lParam) : 0;
    }
    return DefDlgProcA(window, message, wParam, lParam);
}

void registerDialogClass()
{
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = dialogWindowProcedure;
        wc.lpszClassName = kDialogClass;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
}

// Null means no font of its own: fontBaseUnits then measures the default GUI font, and there is
// nothing to delete later.
HFONT createDialogFont(const DialogTemplate& t)
{
    if (!(t.style & DS_SETFONT) || t.fontFace.empty())
        return nullptr;
    // Converts points to pixels at 96 per inch, rounded to nearest. 8 points give 804 / 72 = 11.
    // The negative sign asks for character height rather than cell height.
    int pixelHeight = -((int(t.fontSize) * 96 + 36) / 72);
    return CreateFontA(pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, t.fontFace.c_str());
}

// Where the dialog's window goes: centred on the owner's monitor work area (DS_CENTER),
// else at its template position from the owner's client origin.
POINT dialogPosition(const DialogTemplate& t, SIZE base, HWND owner, SIZE windowSize)
{
    if (t.style & DS_CENTER) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        HMONITOR monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
        // If the monitor cannot be queried, the template position below is used even for a centred
        // dialog.
        if (GetMonitorInfoA(monitor, &info)) {
            const RECT& work = info.rcWork;
            return {work.left + (work.right - work.left - windowSize.cx) / 2,
                    work.top + (work.bottom - work.top - windowSize.cy) / 2};
        }
    }
    RECT at = dialogUnitsToPixels(base, t.x, t.y, 0, 0);
    POINT origin{at.left, at.top};
    // Without an owner, or with DS_ABSALIGN, the template position already counts as screen
    // coordinates.
    if (owner && !(t.style & DS_ABSALIGN))
        ClientToScreen(owner, &origin);
    return origin;
}

bool createControl(HWND dialog, const DialogItemTemplate& item, HINSTANCE instance, const DialogRecord& record)
{
    RECT rect = dialogUnitsToPixels(record.baseUnits, item.x, item.y, item.cx, item.cy);
    bool combo = isClassName(item.className, "ComboBox");
    LONG height = rect.bottom - rect.top;
    if (combo)
        height = record.baseUnits.cy + 8;  // the closed field; the template height is the open list's
    // For a child window the menu argument carries the control id, which notifyParent later reads
    // back with GetDlgCtrlID.
    HMENU id = reinterpret_cast<HMENU>(intptr_t(item.id));
    HWND control = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(),
                                   (item.style | WS_CHILD) & ~DWORD(WS_POPUP), rect.left, rect.top,
                                   rect.right - rect.left, height, dialog, id, instance, nullptr);
    if (!control)
        return false;
    if (combo) {
        // The open list is drawn inside the dialog, so it reaches no lower than the dialog's
        // client area: a list that would not fit scrolls instead of being cut off.
        RECT client{};
        GetClientRect(dialog, &client);
        LONG room = client.bottom - rect.top;
        // The list is capped by the room below the field's top edge but never made shorter than
        // the closed field. With a field of 21, a template height of 100 and 50 pixels of room it
        // gets 50; with 10 pixels of room it gets 21.
        setComboListHeight(control, std::max(height, std::min(rect.bottom - rect.top, room)));
    }
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(record.font), FALSE);
    return true;
}

// A zero answer to WM_INITDIALOG means the procedure chose the focus itself. That choice is kept
// only if it lies inside the dialog; otherwise the first tab stop is used, which may be null.
HWND focusAfterInit(HWND dialog, HWND firstTabStop, bool takeDefault)
{
    HWND focus = GetFocus();
    if (!takeDefault && focus && isDescendant(dialog, focus))
        return focus;
    return firstTabStop;
}

}  // namespace

bool isClassName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char is required, since tolower is undefined for negative values other
    // than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Checks the window before the map, so a handle whose window is gone yields null even if a record
// remains. The pointer lasts until forgetDialog, so look it up again after sending messages.
DialogRecord* findDialog(HWND window)
{
    if (!findWindow(window))
        return nullptr;
    auto found = dialogs().find(handleValue(window));
    return found == dialogs().end() ? nullptr : &found->second;
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height, rounded to nearest. The far edges are converted from x + cx and y + cy, so controls that
// touch in units also touch in pixels. With base width 7, x 3 and cx 3 give edges 5 and 11, a
// width of 6, though 3 units alone make 5.
RECT dialogUnitsToPixels(SIZE base, short x, short y, short cx, short cy)
{
    auto across = [&](int units) { return LONG((units * base.cx + (units >= 0 ? 2 : -2)) / 4); };
    auto down = [&](int units) { return LONG((units * base.cy + (units >= 0 ? 4 : -4)) / 8); };
    return {across(x), down(y), across(x + cx), down(y + cy)};
}

SIZE fontBaseUnits(HFONT font)
{
    // These values are returned when no device context can be had or the measuring fails.
    SIZE base{8, 16};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return base;
    HGDIOBJ previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    TEXTMETRICA metrics{};
    if (GetTextExtentPoint32A(dc, alphabet, 52, &extent) && GetTextMetricsA(dc, &metrics) && extent.cx > 0) {
        // Dividing the width of 52 letters by 26 gives twice the average, and adding 1 before
        // halving rounds it. A width of 338 gives 13, then 7.
        base.cx = (extent.cx / 26 + 1) / 2;
        base.cy = metrics.tmHeight;
    }
    // The font must be out of the context before the context goes, so that its owner can delete it
    // later.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return base;
}

HWND createDialogWindow(const DialogTemplate& t, HINSTANCE instance, HWND owner, DLGPROC procedure, LPARAM initParam)
{
    registerDialogClass();
    registerControlClasses();
    DialogRecord record;
    record.procedure = procedure;
    record.font = createDialogFont(t);
    record.baseUnits = fontBaseUnits(record.font);
    RECT client = dialogUnitsToPixels(record.baseUnits, 0, 0, t.cx, t.cy);
    // The window starts hidden whatever the template says and is shown at the end, once the
    // controls exist and WM_INITDIALOG has run. Dropping WS_CHILD makes it a top-level window with
    // an owner.
    DWORD style = t.style & ~DWORD(WS_VISIBLE | WS_CHILD);
    DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    RECT frame = client;
    // The template gives the size of the client area, so the frame is added around it here.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    POINT at = dialogPosition(t, record.baseUnits, owner, size);
    HWND dialog = CreateWindowExA(exStyle, kDialogClass, t.caption.c_str(), style, at.x, at.y, size.cx, size.cy,
                                  owner, nullptr, instance, nullptr);
    if (!dialog) {
        // No record holds the font yet, so it is released here. Once the record is stored,
        // forgetDialog does that.
        if (record.font)
            DeleteObject(record.font);
        logFailure(Area::User, Reason::InvalidCall, "CreateDialog", "the dialog window cannot be made");
        return nullptr;
    }
    // Stored before the controls are made, so that messages sent from here on reach the dialog
    // procedure. The local copy shares the same font handle and must not delete it.
    dialogs()[handleValue(dialog)] = record;
    // With DS_NOFAILCREATE the dialog carries on without a control that cannot be made; otherwise
    // one failure ends the whole dialog.
    for (const DialogItemTemplate& item : t.items)
        if (!createControl(dialog, item, instance, record) && !(t.style & DS_NOFAILCREATE)) {
            logFailure(Area::User, Reason::InvalidCall,
                       "CreateDialog", "control " + std::to_string(item.id) + " of class \"" + item.className +
                                           "\" cannot be made");
            DestroyWindow(dialog);
            return nullptr;
        }
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    bool takeDefault = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) != 0;
    // The procedure may have closed the dialog while handling WM_INITDIALOG. Null is then returned
    // without a log entry, so a null result does not by itself mean that creation failed.
    DialogRecord* live = findDialog(dialog);
    if (!live)
        return nullptr;
    // Recorded for a hidden dialog too, although the focus is only set below when the template
    // asks for a visible one.
    live->lastFocus = focusAfterInit(dialog, first, takeDefault);
    if (t.style & WS_VISIBLE) {
        ShowWindow(dialog, SW_SHOW);
        if (live->lastFocus)
            SetFocus(live->lastFocus);
    }
    return dialog;
}

// Does nothing for a handle without a record, so a repeated call is harmless. The font is deleted
// first because its handle is lost with the record.
void forgetDialog(HWND dialog)
{
    auto found = dialogs().find(handleValue(dialog));
    if (found == dialogs().end())
        return;
    if (found->second.font)
        DeleteObject(found->second.font);
    dialogs().erase(found);
}

}  // namespace glow::user
