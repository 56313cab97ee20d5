// DefWindowProcA: the default answers every window relies on — closing, the system
// commands (menu, minimize, maximize, size and move loops), hit testing, text, painting.
#include "window_manager.h"

#include <algorithm>
#include <cstring>

namespace glow::user {
namespace {

constexpr WPARAM kSizingBottomRight = 8;  // WMSZ_BOTTOMRIGHT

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
    bool top = at.y < outer.top + in.left, bottom = at.y >= outer.bottom - in.bottom;
    if ((left || right || top || bottom) && !(w.style & WS_THICKFRAME))
        return HTBORDER;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    LONG captionBottom = outer.top + in.left + (((w.style & WS_CAPTION) == WS_CAPTION) ? GetSystemMetrics(SM_CYCAPTION) : 0);
    if (at.y < captionBottom)
        return HTCAPTION;
    return hasMenuBar(w) ? HTMENU : HTNOWHERE;
}

// A frame drag or move as the backend reported it: one step from old to new geometry
// inside the size-move bracket. Without gesture details (a keyboard-started SC_SIZE) there
// is no pointer to follow, so the bracket holds no change.
void sizeMoveLoop(HWND window, bool sizing, LPARAM gesture)
{
    PendingDrag pending = takeGesture(gesture).value_or(PendingDrag{});
    Window* w = findWindow(window);
    if (!w)
        return;
    if (sizing && (w->minimized || w->maximized || !(w->style & WS_THICKFRAME))) {
        logFailure("DefWindowProcA", "SC_SIZE: the window has no sizing frame now (minimized, maximized or fixed)");
        return;
    }
    sendTo(window, WM_ENTERSIZEMOVE, 0, 0);
    if ((w = findWindow(window)) && sizing && pending.clientSize) {
        FrameInsets in = frameInsets(w->style, w->exStyle, hasMenuBar(*w));
        MINMAXINFO limits = queryMinMax(*w);
        if ((w = findWindow(window))) {
            LONG width = std::clamp(pending.clientSize->cx + in.left + in.right, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
            LONG height = std::clamp(pending.clientSize->cy + in.top + in.bottom, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
            RECT rect{w->rect.left, w->rect.top, w->rect.left + width, w->rect.top + height};
            sendTo(window, WM_SIZING, kSizingBottomRight, reinterpret_cast<LPARAM>(&rect));
            if ((w = findWindow(window)))
                placeWindow(*w, rect, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else if (w && !sizing && pending.topLeft) {
        RECT rect{pending.topLeft->x, pending.topLeft->y, pending.topLeft->x + (w->rect.right - w->rect.left),
                  pending.topLeft->y + (w->rect.bottom - w->rect.top)};
        sendTo(window, WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect));
        if ((w = findWindow(window)))
            placeWindow(*w, rect, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (findWindow(window))
        sendTo(window, WM_EXITSIZEMOVE, 0, 0);
}

LRESULT systemCommand(HWND window, WPARAM command, LPARAM lParam)
{
    switch (command & 0xFFF0) {
    case SC_CLOSE: return SendMessageA(window, WM_CLOSE, 0, 0);
    case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
    case SC_SIZE: sizeMoveLoop(window, true, lParam); return 0;
    case SC_MOVE: sizeMoveLoop(window, false, lParam); return 0;
    case SC_KEYMENU:
        if (lParam != ' ')  // Alt+Space opens the system menu, which windows here do not have
            runMenuLoop(window, char(lParam), 0);
        return 0;
    case SC_MOUSEMENU:
        runMenuLoop(window, 0, takeGesture(lParam).value_or(PendingDrag{}).menuCommand);
        return 0;
    default: return 0;
    }
}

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

using namespace glow::user;

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = findWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        logFailure("DefWindowProcA", "invalid window handle");
        return 0;
    }
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND: return systemCommand(window, wParam, lParam);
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
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(window);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && w->windowClass->cursor) {
            SetCursor(w->windowClass->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if ((wParam == VK_MENU || wParam == VK_F10) && menuKeyWasAlone(UINT(wParam)))
            SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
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
