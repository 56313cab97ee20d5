// DefWindowProcA: the default answers every window relies on — closing, the system
// commands (menu, minimize, maximize, size and move loops), hit testing, text, painting.
#include "log/log.h"
#include "win32/user/window_manager.h"

#include <algorithm>
#include <cstring>

namespace glow::user {
namespace {

// Takes a point in screen coordinates and narrows it down in order: outside the window, client
// area, border, caption, menu bar. Each later test relies on the earlier ones having returned.
LRESULT hitTest(const Window& w, POINT at)
{
    RECT outer = screenRect(w);
    if (at.x < outer.left || at.x >= outer.right || at.y < outer.top || at.y >= outer.bottom)
        return HTNOWHERE;
    POINT origin = clientOriginOnScreen(w);
    LONG cw = w.client.right - w.client.left, ch = w.client.bottom - w.client.top;
    if (at.x >= origin.x && at.x < origin.x + cw && at.y >= origin.y && at.y < origin.y + ch)
        return HTCLIENT;
    FrameInsets in = frameInsets(w.style, w.exStyle, hasMenuBar(w));
    bool left = at.x < outer.left + in.left, right = at.x >= outer.right - in.right;
    // The left inset serves as the thickness of the top border too, and the caption is measured
    // from below it.
    bool top = at.y < outer.top + in.left, bottom = at.y >= outer.bottom - in.bottom;
    // Without a sizing frame the whole border gets one answer that names no edge or corner.
    if ((left || right || top || bottom) && !(w.style & WS_THICKFRAME))
        return HTBORDER;
    // Corners come before edges because two flags are set there; testing left first would make the
    // left corners unreachable.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    // WS_CAPTION is two style bits, one of them WS_BORDER, so the whole mask is compared. A simple
    // non-zero test would give a caption to a window that only has a border.
    LONG captionBottom = outer.top + in.left + (((w.style & WS_CAPTION) == WS_CAPTION) ? GetSystemMetrics(SM_CYCAPTION) : 0);
    if (at.y < captionBottom)
        return HTCAPTION;
    return hasMenuBar(w) ? HTMENU : HTNOWHERE;
}

LRESULT systemCommand(HWND window, WPARAM command, LPARAM lParam)
{
    // The low four bits of a system command are not part of it; for sizing they carry the edge.
    // 0xF008 therefore reduces to 0xF000, which is SC_SIZE.
    switch (command & 0xFFF0) {
    case SC_CLOSE: return SendMessageA(window, WM_CLOSE, 0, 0);
    case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
    case SC_SIZE: runSizeMoveLoop(window, true, lParam); return 0;
    case SC_MOVE: runSizeMoveLoop(window, false, lParam); return 0;
    case SC_KEYMENU:
        // An lParam of 0, sent when Alt or F10 is released, passes this test and enters the menu
        // loop without a letter.
        if (lParam != ' ')  // Alt+Space opens the system menu, which windows here do not have
            runMenuLoop(window, char(lParam), 0);
        return 0;
    case SC_MOUSEMENU:
        // When takeGesture has nothing for this lParam, a default PendingGesture supplies the menu
        // command.
        runMenuLoop(window, 0, takeGesture(lParam).value_or(PendingGesture{}).menuCommand);
        return 0;
    default: return 0;
    }
}

// The size includes the terminator, and the result does not. "Settings" into a buffer of 5 stores
// "Sett" and a zero and returns 4. With no buffer or a size of 0 nothing is written.
LRESULT copyText(const Window& w, WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    size_t count = std::min(w.caption.size(), size_t(size) - 1);
    std::memcpy(out, w.caption.data(), count);
    out[count] = '\0';
    return LRESULT(count);
}

}  // namespace
}  // namespace glow::user

using namespace glow;
using namespace glow::user;

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = findWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, "DefWindowProcA", "invalid window handle");
        return 0;
    }
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND: return systemCommand(window, wParam, lParam);
    // The coordinates are signed 16-bit values, since monitors left of or above the primary one
    // have negative positions. Without the cast to short, -10 would arrive as 65526.
    case WM_NCHITTEST: return hitTest(*w, {LONG(short(LOWORD(lParam))), LONG(short(HIWORD(lParam)))});
    case WM_WINDOWPOSCHANGED:
        if (lParam)
            windowPosChanged(window, *reinterpret_cast<const WINDOWPOS*>(lParam));
        return 0;
    case WM_PAINT: w->needsPaint = false; return 0;
    case WM_ERASEBKGND: return 0;
    case WM_SETTEXT:
        w->caption = lParam ? reinterpret_cast<const char*>(lParam) : "";
        reportToBackend(*w);
        return TRUE;
    case WM_GETTEXT: return copyText(*w, wParam, lParam);
    case WM_GETTEXTLENGTH: return LRESULT(w->caption.size());
    case WM_ACTIVATE:
        // A non-zero high word means the window is minimized, and then it does not take the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(window);
        return 0;
    case WM_SETCURSOR:
        // Only the client area gets the class cursor. Elsewhere, or when the class has none, FALSE
        // says the cursor was not set.
        if (LOWORD(lParam) == HTCLIENT && w->windowClass->cursor) {
            SetCursor(w->windowClass->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is held. The close goes through WM_SYSCOMMAND, and from there
        // WM_CLOSE, so the window's own procedure can step in at either message.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // The release of Alt or F10 may arrive as either message, so both share this test.
        if ((wParam == VK_MENU || wParam == VK_F10) && menuKeyWasAlone(UINT(wParam)))
            SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt with a character opens the menu by letter: the character becomes the lParam of
        // SC_KEYMENU, where systemCommand sorts out the space. Enter and Escape are kept from
        // counting as menu letters.
        if ((lParam & (1 << 29)) && wParam != VK_RETURN && wParam != VK_ESCAPE)
            SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam));
        return 0;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam ? w->windowClass->icon : w->windowClass->smallIcon);
    default: return 0;
    }
}
