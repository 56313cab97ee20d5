// The active top-level window and the keyboard focus, with their notifications.
#include "win32/user/window_manager.h"

namespace glow::user {
namespace {

// Both handles can outlive their windows, so readers check them with findWindow before use.
HWND active = nullptr;
HWND focus = nullptr;

// Climbs the parents until a top-level window is reached; an unknown window or a broken chain
// gives null.
HWND topLevelOf(HWND window)
{
    Window* w = findWindow(window);
    while (w && !isTopLevel(*w))
        w = findWindow(w->parent);
    return w ? w->handle : nullptr;
}

}  // namespace

HWND activeTopLevel()
{
    // Forgets a destroyed window here, so later calls see no active window instead of a dead
    // handle.
    if (!findWindow(active))
        active = nullptr;
    return active;
}

// Keys go to the focus window, or to the active window when nothing has the focus.
HWND keyboardTarget()
{
    if (findWindow(focus))
        return focus;
    return activeTopLevel();
}

void setActiveWindow(HWND window)
{
    HWND old = activeTopLevel();
    if (old == window)
        return;
    // Set before any message is sent, so a handler that asks for the active window already gets
    // the new one.
    active = window;
    if (findWindow(old)) {
        sendTo(old, WM_NCACTIVATE, FALSE, 0);
        sendTo(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
        // WM_ACTIVATEAPP is sent only when activation leaves or enters the program: here when no
        // window follows, below when none came before.
        if (!window)
            sendTo(old, WM_ACTIVATEAPP, FALSE, 0);
        // Looked up afresh because the handlers just called may have destroyed the window.
        if (Window* w = findWindow(old))
            reportToBackend(*w);
    }
    if (!findWindow(window)) {
        setFocusWindow(nullptr);
        return;
    }
    if (!old)
        sendTo(window, WM_ACTIVATEAPP, TRUE, 0);
    sendTo(window, WM_NCACTIVATE, TRUE, 0);
    Window* w = findWindow(window);
    sendTo(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w && w->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
    if ((w = findWindow(window)))
        reportToBackend(*w);
}

void setFocusWindow(HWND window)
{
    HWND old = findWindow(focus) ? focus : nullptr;
    if (old == window)
        return;
    focus = window;
    if (old)
        sendTo(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // A WM_KILLFOCUS handler may move the focus itself; then the newer choice stands and this
    // window gets no WM_SETFOCUS.
    if (findWindow(window) && focus == window)
        sendTo(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

}  // namespace glow::user

using namespace glow::user;

HWND WINAPI GetActiveWindow() { return activeTopLevel(); }
HWND WINAPI GetForegroundWindow() { return activeTopLevel(); }

HWND WINAPI SetActiveWindow(HWND window)
{
    HWND old = activeTopLevel();
    if (window && !validWindow(window, "SetActiveWindow"))
        return nullptr;
    // A child handle activates its top-level ancestor, and null leaves no window active.
    setActiveWindow(topLevelOf(window));
    return old;
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    if (!validWindow(window, "SetForegroundWindow"))
        return FALSE;
    setActiveWindow(topLevelOf(window));
    return TRUE;
}

HWND WINAPI GetFocus() { return findWindow(glow::user::focus) ? glow::user::focus : nullptr; }

HWND WINAPI SetFocus(HWND window)
{
    HWND old = GetFocus();
    if (!window) {
        setFocusWindow(nullptr);
        return old;
    }
    Window* w = validWindow(window, "SetFocus");
    if (!w || (w->style & WS_DISABLED))
        return nullptr;
    HWND top = topLevelOf(window);
    // Activation comes first because its handlers may set a focus of their own; the requested
    // window is applied last.
    if (top != activeTopLevel())
        setActiveWindow(top);
    setFocusWindow(window);
    return old;
}
