// Where windows are: rectangles, placement with its notifications, showing, minimizing and
// maximizing, coordinate conversion and monitors.
#include "window_manager.h"

#include "backend.h"

#include <algorithm>

namespace glow::user {
namespace {

// Internal WINDOWPOS flags, as the system sets them: the client area did not move / resize.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

// Where a minimized window goes, as on the desktop: far off screen, a small caption bar.
constexpr RECT kMinimizedRect{-32000, -32000, -32000 + 160, -32000 + 28};

RECT parentClientOrigin(const Window& window)
{
    if (Window* parent = findWindow(window.parent); parent && !isTopLevel(window)) {
        POINT origin = clientOriginOnScreen(*parent);
        return {origin.x, origin.y, origin.x, origin.y};
    }
    return {0, 0, 0, 0};
}

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

POINT clientOriginOnScreen(const Window& window)
{
    RECT base = parentClientOrigin(window);
    return {base.left + window.client.left, base.top + window.client.top};
}

RECT screenRect(const Window& window)
{
    RECT base = parentClientOrigin(window);
    return {base.left + window.rect.left, base.top + window.rect.top, base.left + window.rect.right,
            base.top + window.rect.bottom};
}

namespace {

backend::WindowInfo backendInfo(const Window& window)
{
    POINT origin = clientOriginOnScreen(window);
    RECT client{origin.x, origin.y, origin.x + width(window.client), origin.y + height(window.client)};
    return {screenRect(window), client, (window.style & WS_VISIBLE) != 0, activeTopLevel() == window.handle,
            window.caption};
}

}  // namespace

void introduceToBackend(const Window& window)
{
    if (isTopLevel(window) && window.handle)
        backend::windowCreated(window.handle, backendInfo(window));
}

void reportToBackend(const Window& window)
{
    if (isTopLevel(window) && window.handle)
        backend::windowChanged(window.handle, backendInfo(window));
}

MINMAXINFO queryMinMax(Window& window)
{
    HWND handle = window.handle;
    FrameInsets in = frameInsets(window.style, window.exStyle, hasMenuBar(window));
    RECT display = backend::displayBounds(0);
    MINMAXINFO limits{};
    limits.ptMaxSize = {width(display) + in.left + in.right, height(display) + in.left + in.right};
    limits.ptMaxPosition = {-in.left, -in.left};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    limits.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    sendTo(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    return limits;
}

void placeWindow(Window& window, RECT rect, UINT flags)
{
    HWND handle = window.handle;
    WINDOWPOS pos{handle, nullptr, int(rect.left), int(rect.top), int(width(rect)), int(height(rect)), flags};
    if (flags & SWP_NOMOVE) {
        pos.x = window.rect.left;
        pos.y = window.rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = width(window.rect);
        pos.cy = height(window.rect);
    }
    if (!(flags & SWP_NOSENDCHANGING))
        sendTo(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    Window* w = findWindow(handle);
    if (!w)
        return;
    RECT oldClient = w->client;
    w->rect = {pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    w->client = w->minimized ? RECT{w->rect.left, w->rect.top, w->rect.left, w->rect.top}
                             : clientFromWindowRect(*w, w->rect);
    bool shown = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        w->style &= ~DWORD(WS_VISIBLE);
    bool clientSized = width(oldClient) != width(w->client) || height(oldClient) != height(w->client);
    bool clientMoved = oldClient.left != w->client.left || oldClient.top != w->client.top;
    if (clientSized || shown)
        w->needsPaint = true;
    reportToBackend(*w);
    pos.flags = flags | (clientSized ? 0 : kNoClientSize) | (clientMoved ? 0 : kNoClientMove);
    sendTo(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// DefWindowProcA's answer to WM_WINDOWPOSCHANGED: tell the window where its client area is.
void windowPosChanged(HWND handle, const WINDOWPOS& pos)
{
    Window* w = findWindow(handle);
    if (!w)
        return;
    if (!(pos.flags & kNoClientMove)) {
        POINT origin = isTopLevel(*w) ? clientOriginOnScreen(*w) : POINT{w->client.left, w->client.top};
        sendTo(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
    if ((w = findWindow(handle)) && !(pos.flags & kNoClientSize)) {
        WPARAM type = w->minimized ? SIZE_MINIMIZED : (w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
        LPARAM size = w->minimized ? 0 : MAKELPARAM(width(w->client), height(w->client));
        sendTo(handle, WM_SIZE, type, size);
    }
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    Window* w = validWindow(window, "GetWindowRect");
    if (!w || !rect) {
        if (w)
            logFailure("GetWindowRect", "null rectangle");
        return FALSE;
    }
    *rect = screenRect(*w);
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    Window* w = validWindow(window, "GetClientRect");
    if (!w || !rect) {
        if (w)
            logFailure("GetClientRect", "null rectangle");
        return FALSE;
    }
    *rect = {0, 0, width(w->client), height(w->client)};
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = validWindow(window, "SetWindowPos");
    if (!w)
        return FALSE;
    bool special = insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM || insertAfter == HWND_TOPMOST ||
                   insertAfter == HWND_NOTOPMOST;
    if (!(flags & SWP_NOZORDER) && !special && !findWindow(insertAfter)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        logFailure("SetWindowPos", "invalid insert-after window handle");
        return FALSE;
    }
    if (flags & SWP_NOZORDER)
        insertAfter = nullptr;
    RECT rect{x, y, x + cx, y + cy};
    UINT passed = flags & ~UINT(kNoClientSize | kNoClientMove);
    // Z-order itself is not modelled; only the topmost flag is kept.
    if (insertAfter == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
    else if (insertAfter == HWND_NOTOPMOST)
        w->exStyle &= ~DWORD(WS_EX_TOPMOST);
    placeWindow(*w, rect, passed);
    if (findWindow(window) && (flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && isTopLevel(*findWindow(window)))
        setActiveWindow(window);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns whether the window was visible before.
BOOL WINAPI ShowWindow(HWND window, int command)
{
    Window* w = validWindow(window, "ShowWindow");
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    auto setVisible = [&](bool visible) {
        if (bool(w->style & WS_VISIBLE) == visible)
            return;
        sendTo(window, WM_SHOWWINDOW, visible, 0);
        if ((w = findWindow(window)))
            placeWindow(*w, w->rect, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                                         (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        w = findWindow(window);
    };
    auto minimize = [&] {
        if (w->minimized)
            return;
        if (!w->maximized)
            w->normalRect = w->rect;
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        placeWindow(*w, kMinimizedRect, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        w = findWindow(window);
    };
    auto maximize = [&] {
        if (w->maximized && !w->minimized)
            return;
        if (!w->minimized)
            w->normalRect = w->rect;
        w->minimized = false;
        w->maximized = true;
        w->style = (w->style & ~DWORD(WS_MINIMIZE)) | WS_MAXIMIZE;
        MINMAXINFO limits = queryMinMax(*w);
        if (!(w = findWindow(window)))
            return;
        RECT display = backend::displayBounds(0);
        RECT rect{display.left + limits.ptMaxPosition.x, display.top + limits.ptMaxPosition.y,
                  display.left + limits.ptMaxPosition.x + limits.ptMaxSize.x,
                  display.top + limits.ptMaxPosition.y + limits.ptMaxSize.y};
        placeWindow(*w, rect, SWP_NOZORDER | SWP_SHOWWINDOW);
        w = findWindow(window);
    };
    auto restore = [&] {
        if (w->minimized && w->maximized) {  // back to the maximized state it was minimized from
            w->maximized = false;  // still minimized, so the normal rectangle is kept
            maximize();
            return;
        }
        if (!w->minimized && !w->maximized)
            return;
        w->minimized = w->maximized = false;
        w->style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
        placeWindow(*w, w->normalRect, SWP_NOZORDER | SWP_SHOWWINDOW);
        w = findWindow(window);
    };

    switch (command) {
    case SW_HIDE:
        setVisible(false);
        if (w && activeTopLevel() == window)
            setActiveWindow(nullptr);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        setVisible(true);
        if (w)
            restore();
        if (w && isTopLevel(*w))
            setActiveWindow(window);
        break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        setVisible(true);
        if (w && isTopLevel(*w) && command == SW_SHOW)
            setActiveWindow(window);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        setVisible(true);
        if (w)
            minimize();
        break;
    case SW_SHOWMAXIMIZED:
        setVisible(true);
        if (w)
            maximize();
        if (w && isTopLevel(*w))
            setActiveWindow(window);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure("ShowWindow", "unknown show command " + std::to_string(command));
        return FALSE;
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window)
{
    Window* w = validWindow(window, "UpdateWindow");
    if (!w)
        return FALSE;
    if (w->needsPaint && (w->style & WS_VISIBLE))
        sendTo(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (!window) {
        for (HWND top : topLevelWindows())
            findWindow(top)->needsPaint = true;
        return TRUE;
    }
    Window* w = validWindow(window, "InvalidateRect");
    if (!w)
        return FALSE;
    w->needsPaint = true;
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT*)
{
    Window* w = validWindow(window, "ValidateRect");
    if (!w)
        return FALSE;
    w->needsPaint = false;
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point)
{
    Window* w = validWindow(window, "ClientToScreen");
    if (!w || !point)
        return FALSE;
    POINT origin = clientOriginOnScreen(*w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point)
{
    Window* w = validWindow(window, "ScreenToClient");
    if (!w || !point)
        return FALSE;
    POINT origin = clientOriginOnScreen(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags)
{
    if (!findWindow(window) && flags == MONITOR_DEFAULTTONULL) {
        logFailure("MonitorFromWindow", "invalid window handle");
        return nullptr;
    }
    return backend::displayMonitor(0);  // every window lies on the first display here
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    if (!info || info->cbSize < sizeof(MONITORINFO)) {
        logFailure("GetMonitorInfoA", "null record or cbSize too small");
        return FALSE;
    }
    for (int display = 0; display < backend::displayCount(); ++display) {
        if (backend::displayMonitor(display) != monitor)
            continue;
        info->rcMonitor = info->rcWork = backend::displayBounds(display);
        info->dwFlags = display == 0 ? MONITORINFOF_PRIMARY : 0;
        return TRUE;
    }
    logFailure("GetMonitorInfoA", "invalid monitor handle");
    return FALSE;
}
