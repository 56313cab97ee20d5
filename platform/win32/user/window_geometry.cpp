// Where windows are: rectangles, placement with its notifications, showing, minimizing and
// maximizing, coordinate conversion and monitors.
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/backend/backend.h"

#include <algorithm>

namespace glow::user {
namespace {

// Internal WINDOWPOS flags, as the system sets them: the client area did not move / resize.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;
// Also internal: the placement minimizes, maximizes or restores the window, which WM_SIZE
// reports with its new size type even when the client size stays.
constexpr UINT kStateChanged = 0x8000;

// Where a minimized window goes, as on the desktop: far off screen, a small caption bar.
constexpr RECT kMinimizedRect{-32000, -32000, -32000 + 160, -32000 + 28};

// The offset from a window's stored coordinates to the screen, as an empty rectangle at the
// parent's client origin. It recurses with clientOriginOnScreen up the parent chain to a top-level
// window, which stores screen coordinates and adds 0. A child's client area at 10,20 under a
// parent's at 104,126 lies at 114,146.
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
    backend::WindowInfo info{};
    info.windowRect = screenRect(window);
    info.clientRect = {origin.x, origin.y, origin.x + width(window.client), origin.y + height(window.client)};
    info.visible = (window.style & WS_VISIBLE) != 0;
    info.focused = activeTopLevel() == window.handle;
    info.caption = window.caption;
    info.style = window.style;
    info.menuBarHeight = hasMenuBar(window) ? GetSystemMetrics(SM_CYMENU) : 0;
    return info;
}

}  // namespace

void introduceToBackend(const Window& window)
{
    if (!isTopLevel(window) || !window.handle)
        return;
    backend::WindowInfo info = backendInfo(window);
    HICON icon = window.windowClass ? window.windowClass->icon : nullptr;
    if (icon)
        info.icon = iconPixels(icon, info.iconWidth, info.iconHeight);
    info.minimumClient = minimumClientSize(window);
    backend::windowCreated(window.handle, info);
    paintMenuBar(window.handle, -1);
}

void reportToBackend(const Window& window)
{
    if (!isTopLevel(window) || !window.handle)
        return;
    backend::WindowInfo info = backendInfo(window);
    info.minimumClient = minimumClientSize(window);
    backend::windowChanged(window.handle, info);
    paintMenuBar(window.handle, -1);
}

// Fills in the defaults, lets the window change them through WM_GETMINMAXINFO and remembers the
// resulting minimum for minimumClientSize. The handler may destroy the window, so the handle is
// copied first and the passed reference must not be relied on afterwards; callers look the window
// up again.
MINMAXINFO queryMinMax(Window& window)
{
    HWND handle = window.handle;
    FrameInsets in = frameInsets(window.style, window.exStyle, hasMenuBar(window));
    RECT display = backend::displayBounds(0);
    MINMAXINFO limits{};
    // A maximized window overhangs the display by its frame: for 1920 by 1080 and a sizing frame,
    // the size is 1928 by 1088 at -4,-4. The height adds the side insets and not the top one,
    // because the caption stays on the display.
    limits.ptMaxSize = {width(display) + in.left + in.right, height(display) + in.left + in.right};
    limits.ptMaxPosition = {-in.left, -in.left};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    limits.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    sendTo(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    if (Window* w = findWindow(handle))
        w->minimumTrack = {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
    return limits;
}

// Uses the minimum remembered from the last queryMinMax and sends no message, so it can run in the
// middle of a report. The clamp matters even for the defaults: with sizing frame, caption and menu
// the height is 30 - 46 - 4 = -20, returned as 0.
SIZE minimumClientSize(const Window& window)
{
    FrameInsets in = frameInsets(window.style, window.exStyle, hasMenuBar(window));
    return {std::max<LONG>(0, window.minimumTrack.cx - in.left - in.right),
            std::max<LONG>(0, window.minimumTrack.cy - in.top - in.bottom)};
}

// Showing, hiding, moving, sizing, minimizing and maximizing end up here. It offers the new
// placement in WM_WINDOWPOSCHANGING, stores what comes back, recomputes the client area, tells the
// backend and then sends WM_WINDOWPOSCHANGED, from which windowPosChanged derives WM_MOVE and
// WM_SIZE. Both messages can destroy the window, so a caller must look it up again afterwards.
void placeWindow(Window& window, RECT rect, UINT flags)
{
    HWND handle = window.handle;
    WINDOWPOS pos{handle, nullptr, int(rect.left), int(rect.top), int(width(rect)), int(height(rect)), flags};
    // With SWP_NOMOVE or SWP_NOSIZE that part of the passed rectangle is ignored and the current
    // value filled in, so the message still carries a full geometry.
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
    // Position and size are read back from pos below, so the window's edits take effect; show and
    // hide still follow the caller's flags.
    Window* w = findWindow(handle);
    if (!w)
        return;
    RECT oldClient = w->client;
    w->rect = {pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    w->client = w->minimized ? RECT{w->rect.left, w->rect.top, w->rect.left, w->rect.top}
                             : clientFromWindowRect(*w, w->rect);
    // Worked out before WS_VISIBLE is set, since a hidden window that becomes visible needs
    // painting even when its size stays.
    bool shown = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        w->style &= ~DWORD(WS_VISIBLE);
    bool clientSized = width(oldClient) != width(w->client) || height(oldClient) != height(w->client);
    bool clientMoved = oldClient.left != w->client.left || oldClient.top != w->client.top;
    if (clientSized || shown)
        w->needsPaint = true;
    // This comes before WM_WINDOWPOSCHANGED, because that message runs window code that may
    // destroy the window and leave w dangling.
    reportToBackend(*w);
    // A state change counts as a new size even when the client area stays equal, so WM_SIZE still
    // reports it. kStateChanged itself is stripped from what the window sees. A pure move ends
    // with kNoClientSize set and kNoClientMove clear, which yields WM_MOVE alone.
    bool sizeReported = clientSized || (flags & kStateChanged);
    pos.flags = (flags & ~kStateChanged) | (sizeReported ? 0 : kNoClientSize) | (clientMoved ? 0 : kNoClientMove);
    sendTo(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// DefWindowProcA's answer to WM_WINDOWPOSCHANGED: tell the window where its client area is.
void windowPosChanged(HWND handle, const WINDOWPOS& pos)
{
    Window* w = findWindow(handle);
    if (!w)
        return;
    if (!(pos.flags & kNoClientMove)) {
        // WM_MOVE carries screen coordinates for a top-level window and the parent's client
        // coordinates for a child.
        POINT origin = isTopLevel(*w) ? clientOriginOnScreen(*w) : POINT{w->client.left, w->client.top};
        sendTo(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
    if ((w = findWindow(handle)) && !(pos.flags & kNoClientSize)) {
        // Minimized is tested first because a window minimized from the maximized state has both
        // flags set.
        WPARAM type = w->minimized ? SIZE_MINIMIZED : (w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
        LPARAM size = w->minimized ? 0 : MAKELPARAM(width(w->client), height(w->client));
        sendTo(handle, WM_SIZE, type, size);
    }
}

// A minimized window keeps its icon's place: restoring it covers the display then.
void placeByDisplay(Window& window, const RECT& rect)
{
    if (!window.minimized)
        placeWindow(window, rect, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    Window* w = validWindow(window, "GetWindowRect");
    if (!w || !rect) {
        if (w)
            logFailure(Area::User, Reason::InvalidCall, "GetWindowRect", "null rectangle");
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
            logFailure(Area::User, Reason::InvalidCall, "GetClientRect", "null rectangle");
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
        logFailure(Area::User, Reason::InvalidHandle, "SetWindowPos", "invalid insert-after window handle");
        return FALSE;
    }
    if (flags & SWP_NOZORDER)
        insertAfter = nullptr;
    RECT rect{x, y, x + cx, y + cy};
    // Strips the internal bits, so that a caller's flags cannot suppress WM_MOVE or force WM_SIZE.
    UINT passed = flags & ~UINT(kNoClientSize | kNoClientMove | kStateChanged);
    // Z-order itself is not modelled; only the topmost flag is kept.
    if (insertAfter == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
    else if (insertAfter == HWND_NOTOPMOST)
        w->exStyle &= ~DWORD(WS_EX_TOPMOST);
    placeWindow(*w, rect, passed);
    // The window is looked up afresh, as the placement may have destroyed it. Showing activates a
    // top-level window unless SWP_NOACTIVATE is given.
    if (findWindow(window) && (flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && isTopLevel(*findWindow(window)))
        setActiveWindow(window);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Each returns false when the window went away during its notifications.
bool setVisible(HWND window, bool visible)
{
    Window* w = findWindow(window);
    // Already in the wanted state: no messages go out, and the result just says whether the window
    // exists.
    if (!w || bool(w->style & WS_VISIBLE) == visible)
        return w != nullptr;
    sendTo(window, WM_SHOWWINDOW, visible, 0);
    if (!(w = findWindow(window)))
        return false;
    placeWindow(*w, w->rect, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return findWindow(window) != nullptr;
}

void minimizeWindow(Window& w)
{
    if (w.minimized)
        return;
    // Minimizing from maximized keeps the earlier normalRect; saving the current rectangle would
    // make the maximized size the one restored to. The maximized flag also stays set, which lets
    // restoreWindow go back to that state.
    if (!w.maximized)
        w.normalRect = w.rect;
    w.minimized = true;
    w.style |= WS_MINIMIZE;
    placeWindow(w, kMinimizedRect, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | kStateChanged);
}

// The maximized rectangle comes from WM_GETMINMAXINFO, relative to the display.
void maximizeWindow(HWND window)
{
    Window* w = findWindow(window);
    if (!w || (w->maximized && !w->minimized))
        return;
    // A minimized window's rectangle is the off-screen one and its normalRect is already saved, so
    // it must not be overwritten.
    if (!w->minimized)
        w->normalRect = w->rect;
    w->minimized = false;
    w->maximized = true;
    w->style = (w->style & ~DWORD(WS_MINIMIZE)) | WS_MAXIMIZE;
    // Asked after the state and style are set, so a window that checks its style during
    // WM_GETMINMAXINFO sees itself as maximized.
    MINMAXINFO limits = queryMinMax(*w);
    if (!(w = findWindow(window)))
        return;
    RECT display = backend::displayBounds(0);
    POINT at{display.left + limits.ptMaxPosition.x, display.top + limits.ptMaxPosition.y};
    placeWindow(*w, {at.x, at.y, at.x + limits.ptMaxSize.x, at.y + limits.ptMaxSize.y},
                SWP_NOZORDER | SWP_SHOWWINDOW | kStateChanged);
}

// A window in full screen comes back covering its display, whatever its style and its
// rectangle were when it was minimized: the display, not the window, owns that geometry.
void restoreWindow(HWND window)
{
    Window* w = findWindow(window);
    if (!w || (!w->minimized && !w->maximized))
        return;
    std::optional<RECT> covered = backend::fullscreenArea(window);
    if (w->minimized && w->maximized && !covered) {  // back to the maximized state it was minimized from
        w->maximized = false;                        // still minimized, so the normal rectangle is kept
        maximizeWindow(window);
        return;
    }
    w->minimized = w->maximized = false;
    w->style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
    // Without a full-screen area the window returns to the rectangle saved when it left its normal
    // state.
    placeWindow(*w, covered.value_or(w->normalRect), SWP_NOZORDER | SWP_SHOWWINDOW | kStateChanged);
}

void activateTopLevel(HWND window)
{
    if (Window* w = findWindow(window); w && isTopLevel(*w))
        setActiveWindow(window);
}

}  // namespace

// Returns whether the window was visible before.
BOOL WINAPI ShowWindow(HWND window, int command)
{
    Window* w = validWindow(window, "ShowWindow");
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    switch (command) {
    case SW_HIDE:
        setVisible(window, false);
        if (activeTopLevel() == window)
            setActiveWindow(nullptr);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // Made visible first, then restored: setVisible sends nothing to a window already shown,
        // and restoreWindow leaves one in its normal state alone, so each part acts just when
        // needed.
        if (setVisible(window, true)) {
            restoreWindow(window);
            activateTopLevel(window);
        }
        break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        // These three show the window as it stands, still minimized or maximized if it was; only
        // SW_SHOW activates it.
        if (setVisible(window, true) && command == SW_SHOW)
            activateTopLevel(window);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // True from setVisible means the window still exists, which makes this dereference valid.
        // None of the minimizing commands activates the window.
        if (setVisible(window, true))
            minimizeWindow(*findWindow(window));
        break;
    case SW_SHOWMAXIMIZED:
        if (setVisible(window, true)) {
            maximizeWindow(window);
            activateTopLevel(window);
        }
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        logFailure(Area::User, Reason::InvalidCall, "ShowWindow", "unknown show command " + std::to_string(command));
        return FALSE;
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window)
{
    Window* w = validWindow(window, "UpdateWindow");
    if (!w)
        return FALSE;
    // Sent directly and not queued, so the window has handled WM_PAINT when the call returns.
    // needsPaint is not cleared here.
    if (w->needsPaint && (w->style & WS_VISIBLE))
        sendTo(window, WM_PAINT, 0, 0);
    return TRUE;
}

// The rectangle is ignored: damage is one flag for the whole window, and a null window marks the
// top-level ones.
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
    // Only MONITOR_DEFAULTTONULL turns an unknown window into a failure; with other flags it still
    // gets the first display.
    if (!findWindow(window) && flags == MONITOR_DEFAULTTONULL) {
        logFailure(Area::User, Reason::InvalidHandle, "MonitorFromWindow", "invalid window handle");
        return nullptr;
    }
    return backend::displayMonitor(0);  // every window lies on the first display here
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    if (!info || info->cbSize < sizeof(MONITORINFO)) {
        logFailure(Area::User, Reason::InvalidCall, "GetMonitorInfoA", "null record or cbSize too small");
        return FALSE;
    }
    for (int display = 0; display < backend::displayCount(); ++display) {
        if (backend::displayMonitor(display) != monitor)
            continue;
        // The work area equals the whole display, as no space is taken off for a taskbar; display
        // 0 is the primary one.
        info->rcMonitor = info->rcWork = backend::displayBounds(display);
        info->dwFlags = display == 0 ? MONITORINFOF_PRIMARY : 0;
        return TRUE;
    }
    logFailure(Area::User, Reason::InvalidHandle, "GetMonitorInfoA", "invalid monitor handle");
    return FALSE;
}
