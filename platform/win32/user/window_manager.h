// The window manager's own records: classes, windows, menus, and the helpers the USER
// files share. Not for other folders: they use the Win32 calls, and user.h for the rest.
#pragma once

#include "log/log.h"
#include "win32/user/handle_table.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glow::user {

struct WindowClass {
    ATOM atom = 0;
    std::string name;  // as registered; compared without letter case
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int classExtra = 0, windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr, smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;  // text name, or "#<id>"
};

const WindowClass* findClass(std::string_view name);
const WindowClass* findClassOfAtom(ATOM atom);

struct Window {
    HWND handle = nullptr;
    const WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    std::string caption;
    DWORD style = 0, exStyle = 0;
    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;
    HMENU menu = nullptr;   // top-level: the menu bar; child: the control id
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<std::byte> extra;  // cbWndExtra bytes
    RECT rect{};    // window rectangle: screen (top-level) or parent-client (child) coordinates
    RECT client{};  // client rectangle, same coordinates
    RECT normalRect{};  // the restored rectangle while minimized or maximized
    bool minimized = false, maximized = false;
    SIZE minimumTrack{0, 0};  // the last WM_GETMINMAXINFO answer's minimum, frame included
    bool needsPaint = false;
    bool destroying = false;
    std::vector<HWND> children;
};

HandleTable<Window>& windowTable();
Window* findWindow(HWND window);
// The window, or null after logging "<call>: invalid window handle" and setting the last error.
Window* validWindow(HWND window, const char* call);
inline HWND toHwnd(uintptr_t value) { return reinterpret_cast<HWND>(value); }
inline uintptr_t handleValue(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

bool isTopLevel(const Window& window);
// The top-level windows in creation order.
std::vector<HWND> topLevelWindows();
// The window that gets keys: the focus window, else the active top-level window.
HWND keyboardTarget();
HWND activeTopLevel();
void setActiveWindow(HWND window);  // activation messages to the old and new windows
void setFocusWindow(HWND window);   // WM_KILLFOCUS / WM_SETFOCUS

// Calls the window procedure; 0 for a window that is gone.
LRESULT sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Non-client geometry (ours): the insets of frame, caption and menu bar for a style.
struct FrameInsets {
    LONG left, top, right, bottom;
};
FrameInsets frameInsets(DWORD style, DWORD exStyle, bool hasMenu);
bool hasMenuBar(const Window& window);
RECT clientFromWindowRect(const Window& window, const RECT& windowRect);
// Screen position of a window's client origin.
POINT clientOriginOnScreen(const Window& window);
RECT screenRect(const Window& window);

// Moves/sizes a window with the WM_WINDOWPOSCHANGING/CHANGED pair (DefWindowProcA turns
// CHANGED into WM_MOVE and WM_SIZE); flags as for SetWindowPos.
void placeWindow(Window& window, RECT rect, UINT flags);
// DefWindowProcA's answer to WM_WINDOWPOSCHANGED: WM_MOVE and WM_SIZE as the client changed.
void windowPosChanged(HWND window, const WINDOWPOS& pos);
// The display placed the window itself (full screen covers the display); a minimized window
// stays where it is until it is restored.
void placeByDisplay(Window& window, const RECT& rect);
// Tells the display backend about a new top-level window (it gets a surface).
void introduceToBackend(const Window& window);
// Tells the display backend about a top-level window's current state.
void reportToBackend(const Window& window);
// The minimum/maximum sizes after WM_GETMINMAXINFO.
MINMAXINFO queryMinMax(Window& window);
// The smallest client size the window allows, from its last WM_GETMINMAXINFO answer.
SIZE minimumClientSize(const Window& window);

// ---- Menus
struct MenuItem {
    UINT flags = 0;  // MF_ state and type bits
    UINT id = 0;
    HMENU popup = nullptr;
    std::string text;
};
struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
    HWND window = nullptr;  // the window whose menu bar this is
};
HandleTable<Menu>& menuTable();
Menu* findMenu(HMENU menu);
// The item with the command id anywhere under the menu, and its containing menu.
MenuItem* findMenuCommand(HMENU menu, UINT id, HMENU* container = nullptr, int* position = nullptr);
// The character after '&' in an item text, lowered; 0 when none.
char menuMnemonic(const std::string& text);

// Runs the menu bar's modal loop. `openByChar`: a mnemonic that opens its popup at once
// (Alt+F), 0 for none. `chosen`: a command picked by the pointer (headless `menu <id>`),
// 0 for a keyboard-driven loop.
void runMenuLoop(HWND window, char openByChar, UINT chosen);
bool inMenuLoop();

// ---- The queue
// Takes the next message for a modal loop (menu, dialog) the way GetMessageA does.
bool nextMessage(MSG& msg);
// The same for a loop that also waits for something else: returns false, without a
// message, as soon as `stop` says so instead of waiting; true with a message (WM_QUIT too).
bool nextMessageUntil(MSG& msg, const std::function<bool()>& stop);
void ensureInputSink();
void postToQueue(const MSG& msg, bool atFront);
void dropMessagesOf(HWND window);

// ---- Keys
// The key state as of the last key message taken from the queue (GetKeyState).
bool keyDown(int virtualKey);
// What TranslateMessage makes of a key: the character, or 0.
char characterOfKey(UINT virtualKey, bool shift, bool ctrl);
// True when Alt (or F10) went down and up with no other key between: the menu key alone.
bool menuKeyWasAlone(UINT virtualKey);
// Updates the synchronous key state (GetKeyState) as a key message leaves the queue.
void noteRetrievedKey(const MSG& msg);

// ---- A menu item clicked on the display. The click reaches the program as a posted
// WM_SYSCOMMAND SC_MOUSEMENU, as on the desktop, whose lParam is a token for the details;
// its default processing (DefWindowProcA) takes them back.
struct PendingGesture {
    UINT menuCommand = 0;
};
LPARAM stashGesture(const PendingGesture& details);
// The details of a token, once; nothing for another lParam (a keyboard-started command).
std::optional<PendingGesture> takeGesture(LPARAM token);

// The window a display event without a window is for (the backend's null window).
HWND eventTarget(HWND window);

// ---- Frame drags and moves by the user (the display's input sink reports them). The drag
// reaches the program as a posted WM_SYSCOMMAND SC_SIZE or SC_MOVE whose default processing
// runs the size-move loop until the display says the drag has ended.
void userDragStarted(HWND window, bool sizing);
// A step: the new client size or the window's new top-left. Outside a started drag of the
// window, the step is a drag of its own.
void userDragStep(HWND window, std::optional<SIZE> clientSize, std::optional<POINT> topLeft);
void userDragEnded(HWND window);
// DefWindowProcA's SC_SIZE / SC_MOVE. `lParam` names the user's drag; a command without one
// (from the keyboard or the program) has no pointer to follow and brackets no change.
void runSizeMoveLoop(HWND window, bool sizing, LPARAM lParam);
// Forgets every drag (tests, with the queue emptied under them).
void forgetUserDrags();

// ---- Drawing
// Our non-client drawing on a real display (nothing headless): the menu bar with one title
// lit (-1 none), the open popup with one item lit, and where the bar's titles are.
void paintMenuBar(HWND window, int highlighted);
void paintPopup(HWND window, HMENU popup, int barIndex, int selected);
void closePopupImage(HWND window);
std::vector<RECT> menuBarItemRects(HWND window);
std::vector<RECT> popupItemRects(HMENU popup, LONG& width);
// The icon's pixels (ARGB, top row first) for the window system's title bar.
std::vector<uint32_t> iconPixels(HICON icon, int& width, int& height);

}  // namespace glow::user
