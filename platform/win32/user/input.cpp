// Input from the display backend turned into window messages: keys with their lParam bits,
// the mouse, frame drags, size commands, focus, the close box and menu clicks.
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/backend/backend.h"

#include <mmsystem.h>

#include <algorithm>
#include <map>

namespace glow::user {
namespace {

// Scan codes (set 1) of the keys a script or keyboard can press; extended keys flagged.
struct ScanCode {
    BYTE code;
    bool extended;
};

ScanCode scanCodeOf(UINT key)
{
    static const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const BYTE kRowStart[] = {0x10, 0x1E, 0x2C};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; kRows[row][i]; ++i)
            if (UINT(kRows[row][i]) == key)
                return {BYTE(kRowStart[row] + i), false};
    if (key >= '1' && key <= '9') return {BYTE(0x02 + key - '1'), false};
    if (key == '0') return {0x0B, false};
    if (key >= VK_F1 && key <= VK_F10) return {BYTE(0x3B + key - VK_F1), false};
    switch (key) {
    case VK_ESCAPE: return {0x01, false};
    case VK_BACK: return {0x0E, false};
    case VK_TAB: return {0x0F, false};
    case VK_RETURN: return {0x1C, false};
    case VK_CONTROL: case VK_LCONTROL: return {0x1D, false};
    case VK_SHIFT: case VK_LSHIFT: return {0x2A, false};
    case VK_RSHIFT: return {0x36, false};
    case VK_MENU: case VK_LMENU: return {0x38, false};
    case VK_SPACE: return {0x39, false};
    case VK_F11: return {0x57, false};
    case VK_F12: return {0x58, false};
    case VK_HOME: return {0x47, true};
    case VK_UP: return {0x48, true};
    case VK_PRIOR: return {0x49, true};
    case VK_LEFT: return {0x4B, true};
    case VK_RIGHT: return {0x4D, true};
    case VK_END: return {0x4F, true};
    case VK_DOWN: return {0x50, true};
    case VK_NEXT: return {0x51, true};
    case VK_INSERT: return {0x52, true};
    case VK_DELETE: return {0x53, true};
    case VK_RCONTROL: return {0x1D, true};
    case VK_RMENU: return {0x38, true};
    default: return {0, false};
    }
}

struct MenuKeyTracking {
    UINT key = 0;        // VK_MENU or VK_F10 while it is held alone
    bool alone = false;
};
MenuKeyTracking menuKey;

}  // namespace

// The active window; with none active (the focus is elsewhere, as when a minimized program
// is restored from outside) the newest visible top-level window, which a real display would
// have named itself.
HWND eventTarget(HWND window)
{
    if (window)
        return window;
    if (HWND active = activeTopLevel())
        return active;
    HWND newest = nullptr;
    for (HWND candidate : topLevelWindows())
        if (Window* w = findWindow(candidate); w && (w->style & WS_VISIBLE))
            newest = candidate;
    return newest;
}

namespace {

HWND targetOf(HWND window) { return eventTarget(window); }

class WindowManagerSink final : public backend::InputSink {
public:
    void keyEvent(HWND window, UINT key, bool down, bool wasDown) override
    {
        trackMenuKey(key, down, wasDown);
        HWND target = window ? window : keyboardTarget();
        if (!findWindow(target))
            return;
        bool alt = backend::keyIsDown(VK_MENU) || (key == VK_MENU && !down);
        bool ctrl = backend::keyIsDown(VK_CONTROL);
        bool system = (alt && !ctrl) || key == VK_F10;
        UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        if (key == VK_MENU && !down && !(menuKey.key == VK_MENU && menuKey.alone))
            message = WM_KEYUP;  // Alt released after another key: an ordinary key-up
        ScanCode scan = scanCodeOf(key);
        LPARAM bits = 1 | (LPARAM(scan.code) << 16) | (scan.extended ? (1 << 24) : 0) |
                      ((system && alt) ? (1 << 29) : 0) | ((down ? wasDown : true) ? (1 << 30) : 0) |
                      (down ? 0 : (LPARAM(1) << 31));
        MSG msg{target, message, WPARAM(key), LPARAM(DWORD(bits)), timeGetTime(), backend::cursorPosition()};
        postToQueue(msg, false);
    }

    void mouseMoved(HWND window, POINT screen) override
    {
        backend::setCursorPosition(screen);
        HWND target = targetOf(window);
        if (!findWindow(target))
            return;
        LRESULT hit = sendTo(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        sendTo(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, WM_MOUSEMOVE));
        if (hit != HTCLIENT || !findWindow(target))
            return;
        POINT client = screen;
        ScreenToClient(target, &client);
        MSG msg{target, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), timeGetTime(), screen};
        postToQueue(msg, false);
    }

    void dragStarted(HWND window, bool sizing) override { userDragStarted(targetOf(window), sizing); }

    void resizeByUser(HWND window, int clientWidth, int clientHeight) override
    {
        userDragStep(window, SIZE{clientWidth, clientHeight}, std::nullopt);
    }

    void moveByUser(HWND window, POINT topLeft) override { userDragStep(window, std::nullopt, topLeft); }

    void dragEnded(HWND window) override { userDragEnded(window); }

    void sizeCommand(HWND window, backend::SizeEvent event) override
    {
        WPARAM command = event == backend::SizeEvent::Minimize   ? SC_MINIMIZE
                         : event == backend::SizeEvent::Maximize ? SC_MAXIMIZE
                                                                 : SC_RESTORE;
        HWND target = targetOf(window);
        // Restored from outside (a taskbar), a window is activated first, so it has the
        // focus (and a full-screen device its display) when it sees its new size.
        if (event == backend::SizeEvent::Restore && findWindow(target) && activeTopLevel() != target &&
            isTopLevel(*findWindow(target)))
            setActiveWindow(target);
        postCommand(target, command, 0);
    }

    void focusChanged(HWND window, bool gained) override
    {
        if (gained) {
            if (findWindow(window))
                setActiveWindow(window);
        } else if (activeTopLevel() == window || !window) {
            setActiveWindow(nullptr);
        }
    }

    void closeBox(HWND window) override { postCommand(targetOf(window), SC_CLOSE, 0); }

    void menuCommand(HWND window, UINT commandId) override
    {
        HWND target = targetOf(window);
        Window* w = findWindow(target);
        if (!w)
            return;
        if (!hasMenuBar(*w) || !findMenuCommand(w->menu, commandId)) {
            logFailure(Area::User, Reason::NotFound,
                       "menu", "the window's menu bar has no item " + std::to_string(commandId));
            return;
        }
        PendingGesture details;
        details.menuCommand = commandId;
        postCommand(target, SC_MOUSEMENU, stashGesture(details));
    }

    void exposed(HWND window) override
    {
        if (findWindow(window))
            InvalidateRect(window, nullptr, FALSE);
    }

    // A press on our menu bar opens the menu at that title; presses and releases in the
    // client area are ordinary button messages (a running menu loop reads them too).
    void mouseButton(HWND window, POINT screen, int button, bool down) override
    {
        HWND target = targetOf(window);
        Window* w = findWindow(target);
        if (!w)
            return;
        backend::setCursorPosition(screen);
        LRESULT hit = sendTo(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        if (!findWindow(target))
            return;
        static const UINT kClient[3][2] = {{WM_LBUTTONUP, WM_LBUTTONDOWN}, {WM_RBUTTONUP, WM_RBUTTONDOWN},
                                           {WM_MBUTTONUP, WM_MBUTTONDOWN}};
        int which = std::clamp(button, 0, 2);
        if (hit == HTCLIENT) {
            POINT client = screen;
            ScreenToClient(target, &client);
            postToQueue({target, kClient[which][down], 0, MAKELPARAM(client.x, client.y), timeGetTime(), screen}, false);
            return;
        }
        if (which != 0)
            return;  // only the left button does anything on our non-client area
        postToQueue({target, UINT(down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP), WPARAM(hit), MAKELPARAM(screen.x, screen.y),
                     timeGetTime(), screen},
                    false);
        if (hit == HTMENU && which == 0 && down && !inMenuLoop())
            openMenuAt(target, screen);
    }

    void windowPlaced(HWND window, const RECT& rect) override
    {
        if (Window* w = findWindow(window))
            placeByDisplay(*w, rect);
    }

private:
    // Opens the bar title under the pointer as Alt+<its mnemonic> would.
    static void openMenuAt(HWND target, POINT screen)
    {
        Window* w = findWindow(target);
        Menu* bar = w ? findMenu(w->menu) : nullptr;
        if (!bar)
            return;
        POINT origin = clientOriginOnScreen(*w);
        std::vector<RECT> titles = menuBarItemRects(target);
        for (size_t i = 0; i < titles.size() && i < bar->items.size(); ++i)
            if (screen.x - origin.x >= titles[i].left && screen.x - origin.x < titles[i].right)
                if (char mnemonic = menuMnemonic(bar->items[i].text))
                    postCommand(target, SC_KEYMENU, LPARAM(mnemonic));
    }

    // A click on the frame, its buttons or the menu bar becomes a system command that the
    // program sees in its own loop, so it runs inside the program's DispatchMessageA.
    static void postCommand(HWND target, WPARAM command, LPARAM details)
    {
        if (findWindow(target))
            PostMessageA(target, WM_SYSCOMMAND, command, details);
    }

    void trackMenuKey(UINT key, bool down, bool wasDown)
    {
        if (!down)
            return;
        if (key == VK_MENU || key == VK_F10) {
            if (!wasDown)
                menuKey = {key, true};
        } else {
            menuKey.alone = false;
        }
    }
};

}  // namespace

bool menuKeyWasAlone(UINT virtualKey)
{
    bool alone = menuKey.key == virtualKey && menuKey.alone;
    if (menuKey.key == virtualKey)
        menuKey = {};
    return alone;
}

void ensureInputSink()
{
    static WindowManagerSink sink;
    static bool registered = false;
    if (!registered) {
        registered = true;
        backend::setInputSink(&sink);
    }
}

namespace {
std::map<LPARAM, PendingGesture>& gestures()
{
    static std::map<LPARAM, PendingGesture> pending;
    return pending;
}
}  // namespace

// Tokens are far from the small values (0, a character) keyboard-started commands carry.
LPARAM stashGesture(const PendingGesture& details)
{
    static LPARAM next = 0x47000000;
    LPARAM token = next++;
    gestures()[token] = details;
    return token;
}

std::optional<PendingGesture> takeGesture(LPARAM token)
{
    auto found = gestures().find(token);
    if (found == gestures().end())
        return std::nullopt;
    PendingGesture details = found->second;
    gestures().erase(found);
    return details;
}

bool keyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

char characterOfKey(UINT key, bool shift, bool ctrl)
{
    if (key >= 'A' && key <= 'Z') {
        if (ctrl)
            return char(key - 'A' + 1);
        return char(shift ? key : key + ('a' - 'A'));
    }
    if (ctrl)
        return 0;
    if (key >= '0' && key <= '9' && !shift)
        return char(key);
    switch (key) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return 0x08;
    case VK_TAB: return '\t';
    default: return 0;
    }
}

}  // namespace glow::user
