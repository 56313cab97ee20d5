// Window records: creation, destruction, validation and the message send.
#include "win32/user/window_manager.h"

#include "log/log.h"
#include "win32/backend/backend.h"
#include "win32/kernel/kernel.h"

#include <algorithm>

namespace glow::user {
namespace {

// Staggered default positions for CW_USEDEFAULT, as a desktop cascades new windows.
POINT defaultPosition()
{
    // Each call moves on by 26 pixels and the ninth starts over: offsets run 0, 26, 52 up to 182,
    // so positions go from 32 to 214 and then back to 32.
    static int next = 0;
    LONG offset = 26 * (next++ % 8);
    return {32 + offset, 32 + offset};
}

const WindowClass* classOfName(LPCSTR className)
{
    if (!className)
        return nullptr;
    // A class may be named by an atom carried in the pointer value itself. This test must come
    // before the string lookup, because such a pointer has no text behind it to read.
    if (IS_INTRESOURCE(className))
        return findClassOfAtom(ATOM(handleValue(className)));
    return findClass(className);
}

HMENU classMenu(const WindowClass& c, HINSTANCE instance)
{
    if (c.menuName.empty())
        return nullptr;
    // A name such as "#141" means the resource with the number 141, so the digits after the sign
    // are turned into a resource id; any other name is passed on as text.
    if (c.menuName[0] == '#')
        return LoadMenuA(instance, MAKEINTRESOURCEA(std::stoi(c.menuName.substr(1))));
    return LoadMenuA(instance, c.menuName.c_str());
}

// A window without a parent, or whose parent is no longer in the table, needs no unlinking.
void removeFromParent(const Window& w)
{
    if (Window* parent = findWindow(w.parent))
        std::erase(parent->children, w.handle);
}

// WM_DESTROY goes to a window before its children, WM_NCDESTROY after them.
void destroyTree(HWND handle)
{
    Window* w = findWindow(handle);
    if (!w)
        return;
    // Set for each window of the tree, so a DestroyWindow call made by its procedure during these
    // messages returns at once instead of starting a second teardown.
    w->destroying = true;
    sendTo(handle, WM_DESTROY, 0, 0);
    // The procedure can run any code during the send, so the pointer from before is not trusted
    // and the record is looked up again.
    if ((w = findWindow(handle)) == nullptr)
        return;
    // A copy is needed because each child erases itself from this window's list as it goes. A
    // child that has vanished in the meantime is skipped by the lookup at the top of the function.
    std::vector<HWND> children = w->children;
    for (HWND child : children)
        destroyTree(child);
    sendTo(handle, WM_NCDESTROY, 0, 0);
    if ((w = findWindow(handle)) == nullptr)
        return;
    removeFromParent(*w);
    // Runs before the record is removed, so no queued message is left for a handle that no longer
    // exists.
    dropMessagesOf(handle);
    // Only a top-level window owns a menu and is known to the backend. In a child the menu field
    // holds its id, which must not be passed to DestroyMenu.
    if (isTopLevel(*w)) {
        if (w->menu && findMenu(w->menu))
            DestroyMenu(w->menu);
        backend::windowDestroyed(handle);
    }
    // The record goes last: until here the procedure can still look the window up while it handles
    // WM_NCDESTROY.
    windowTable().remove(handleValue(handle));
}

}  // namespace

HandleTable<Window>& windowTable()
{
    // Built on first use, so the table is ready for whichever caller comes first.
    static HandleTable<Window> table(HandleKind::Window);
    return table;
}

Window* findWindow(HWND window) { return window ? windowTable().find(handleValue(window)) : nullptr; }

Window* validWindow(HWND window, const char* call)
{
    Window* found = findWindow(window);
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        logFailure(Area::User, Reason::InvalidHandle, call, "invalid window handle");
    }
    return found;
}

bool isTopLevel(const Window& window) { return !(window.style & WS_CHILD); }

// Returns a list of handles rather than walking the table for the caller. Windows already being
// destroyed are left out, so they cannot be picked for activation.
std::vector<HWND> topLevelWindows()
{
    std::vector<HWND> result;
    windowTable().forEach([&](uintptr_t handle, const Window& w) {
        if (isTopLevel(w) && !w.destroying)
            result.push_back(toHwnd(handle));
    });
    return result;
}

// Calls the procedure directly and returns its result. The record may be gone when the call
// returns, so callers look the window up again before they touch it. A missing window or procedure
// gives 0, which creation takes as a refusal of WM_NCCREATE.
LRESULT sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = findWindow(window);
    if (!w || !w->procedure)
        return 0;
    return w->procedure(window, message, wParam, lParam);
}

}  // namespace glow::user

using namespace glow;
using namespace glow::user;

namespace {

// The reason a creation request cannot be carried out, or nothing when it can.
const char* creationProblem(const WindowClass* windowClass, HWND parent, DWORD style, HMENU menu, DWORD& error)
{
    bool child = style & WS_CHILD;
    if (!windowClass) {
        error = ERROR_CANNOT_FIND_WND_CLASS;
        return "no such window class";
    }
    if (parent && !findWindow(parent)) {
        error = ERROR_INVALID_WINDOW_HANDLE;
        return "invalid parent window handle";
    }
    if (child && !parent) {
        error = 1406;  // ERROR_TLW_WITH_WSCHILD
        return "a WS_CHILD window needs a parent";
    }
    // For a child the menu argument is an id, so it is checked as a menu handle only for top-level
    // windows.
    if (!child && menu && !findMenu(menu)) {
        error = ERROR_INVALID_MENU_HANDLE;
        return "invalid menu handle";
    }
    return nullptr;
}

// CW_USEDEFAULT: top-level windows cascade and take three quarters of the display; child
// windows start empty at the parent's origin.
RECT initialRect(bool child, int x, int y, int width, int height)
{
    if (child) {
        // The default marker in x decides for both coordinates and the one in width for both
        // sizes; y and height are then ignored.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    } else {
        if (x == CW_USEDEFAULT) {
            POINT at = defaultPosition();
            x = at.x;
            y = at.y;
        }
        if (width == CW_USEDEFAULT) {
            RECT display = backend::displayBounds(0);
            // On a display of 1920 by 1080 this gives a window of 1440 by 810.
            width = (display.right - display.left) * 3 / 4;
            height = (display.bottom - display.top) * 3 / 4;
        }
    }
    // Negative sizes become zero, so right and bottom never lie before left and top.
    return {x, y, x + std::max(0, width), y + std::max(0, height)};
}

// Builds the record, puts it into the table and then links it to its menu and parent, which need
// the new handle. The record keeps a pointer to the class, so the class must outlive the window.
HWND addWindowRecord(const WindowClass& windowClass, LPCSTR windowName, DWORD style, DWORD exStyle, HWND parent,
                     HMENU menu, HINSTANCE instance, RECT rect)
{
    bool child = style & WS_CHILD;
    auto record = std::make_unique<Window>();
    record->windowClass = &windowClass;
    record->procedure = windowClass.procedure;
    record->caption = windowName ? windowName : "";
    record->style = style & ~DWORD(WS_VISIBLE);  // shown after creation, with its messages
    record->exStyle = exStyle;
    record->instance = instance;
    record->extra.resize(size_t(windowClass.windowExtra));
    // The one parent argument has two meanings: a child lies inside its parent, while a top-level
    // window is merely owned by it. Exactly one of the two fields can be set.
    record->parent = child ? parent : nullptr;
    record->owner = child ? nullptr : parent;
    record->menu = child || menu ? menu : classMenu(windowClass, instance);  // a child's "menu" is its id
    record->rect = rect;
    HWND handle = toHwnd(windowTable().add(std::move(record)));
    if (!handle)
        return nullptr;
    // The handle exists only once the table has taken the record, so the record learns its own
    // handle here.
    Window* w = findWindow(handle);
    w->handle = handle;
    if (Menu* bar = child ? nullptr : findMenu(w->menu))
        bar->window = handle;
    if (Window* p = child ? findWindow(parent) : nullptr)
        p->children.push_back(handle);
    return handle;
}

// A sizable window starts within the track sizes its procedure gives.
void applyTrackLimits(HWND handle)
{
    Window* w = findWindow(handle);
    if (!w || !isTopLevel(*w) || !(w->style & WS_THICKFRAME))
        return;
    // The query may run the window procedure, so the record is looked up again before its
    // rectangle is changed.
    MINMAXINFO limits = queryMinMax(*w);
    if (!(w = findWindow(handle)))
        return;
    LONG cx = std::clamp(w->rect.right - w->rect.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
    LONG cy = std::clamp(w->rect.bottom - w->rect.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
    // The top left corner stays put and only the far edges move: a width of 100 with a minimum of
    // 120 ends at left + 120.
    w->rect.right = w->rect.left + cx;
    w->rect.bottom = w->rect.top + cy;
}

// WM_NCCREATE and WM_CREATE, then the first WM_SIZE and WM_MOVE. False when refused.
bool sendCreationMessages(HWND handle, CREATESTRUCTA& create)
{
    if (!sendTo(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        logFailure(Area::User, Reason::InvalidCall, "CreateWindowExA", "the window procedure refused WM_NCCREATE");
        return false;
    }
    if (!findWindow(handle))
        return false;
    introduceToBackend(*findWindow(handle));
    if (sendTo(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        logFailure(Area::User, Reason::InvalidCall, "CreateWindowExA", "the window procedure refused WM_CREATE");
        return false;
    }
    Window* w = findWindow(handle);
    if (!w)
        return false;
    LONG clientWidth = w->client.right - w->client.left, clientHeight = w->client.bottom - w->client.top;
    sendTo(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientWidth, clientHeight));
    if (!(w = findWindow(handle)))
        return false;
    POINT origin = isTopLevel(*w) ? clientOriginOnScreen(*w) : POINT{w->client.left, w->client.top};
    sendTo(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    return findWindow(handle) != nullptr;
}

}  // namespace

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    ensureInputSink();
    const WindowClass* windowClass = classOfName(className);
    DWORD error = 0;
    if (const char* problem = creationProblem(windowClass, parent, style, menu, error)) {
        SetLastError(error);
        std::string name = className && !IS_INTRESOURCE(className) ? className : "#atom";
        logFailure(Area::User, windowClass ? Reason::InvalidCall : Reason::NotFound, "CreateWindowExA",
                   windowClass ? problem : "no window class \"" + name + "\"");
        return nullptr;
    }
    bool child = style & WS_CHILD;
    if (!child && !(style & WS_POPUP)) {
        style |= WS_CLIPSIBLINGS | WS_CAPTION;  // overlapped windows always have a caption
        exStyle |= WS_EX_WINDOWEDGE;
    }
    HWND handle = addWindowRecord(*windowClass, windowName, style, exStyle, parent, menu, instance,
                                  initialRect(child, x, y, width, height));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        logFailure(Area::User, Reason::LimitExceeded, "CreateWindowExA", "too many windows");
        return nullptr;
    }
    applyTrackLimits(handle);
    Window* w = findWindow(handle);
    if (!w)
        return nullptr;
    w->client = clientFromWindowRect(*w, w->rect);
    w->normalRect = w->rect;
    CREATESTRUCTA create{param, instance, w->menu, parent, int(w->rect.bottom - w->rect.top),
                         int(w->rect.right - w->rect.left), int(w->rect.top), int(w->rect.left), LONG(style),
                         windowName, className, exStyle};
    if (!sendCreationMessages(handle, create)) {
        if (findWindow(handle))
            DestroyWindow(handle);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return findWindow(handle) ? handle : nullptr;
}

BOOL WINAPI DestroyWindow(HWND window)
{
    Window* w = validWindow(window, "DestroyWindow");
    if (!w)
        return FALSE;
    if (w->destroying)
        return TRUE;
    // Set before anything is sent, so nested calls end at the test above and topLevelWindows no
    // longer offers this window.
    w->destroying = true;
    if (w->style & WS_VISIBLE)
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND focus = GetFocus();
    // Walks from the focused window up through its parents. Meeting the window on the way means
    // the focus is on it or inside it, and it is cleared before the records go.
    for (HWND f = focus; f; f = findWindow(f) ? findWindow(f)->parent : nullptr)
        if (f == window) {
            setFocusWindow(nullptr);
            break;
        }
    if (activeTopLevel() == window) {
        // Activation passes to the last other visible window in the list, or to none when no such
        // window is left.
        HWND next = nullptr;
        for (HWND other : topLevelWindows())
            if (other != window && (findWindow(other)->style & WS_VISIBLE))
                next = other;
        setActiveWindow(next);
    }
    destroyTree(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return findWindow(window) != nullptr; }

// A window counts as visible only if it and all its parents have WS_VISIBLE. The loop also ends at
// once for an unknown handle, which the final lookup turns into FALSE.
BOOL WINAPI IsWindowVisible(HWND window)
{
    for (Window* w = findWindow(window); w; w = findWindow(w->parent))
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return findWindow(window) != nullptr;
}

BOOL WINAPI IsIconic(HWND window)
{
    Window* w = findWindow(window);
    return w && w->minimized;
}

BOOL WINAPI IsZoomed(HWND window)
{
    Window* w = findWindow(window);
    return w && w->maximized;
}

// Looks only at the window's own style; a disabled parent is not considered.
BOOL WINAPI IsWindowEnabled(HWND window)
{
    Window* w = findWindow(window);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before the call, which is also the result when nothing
// changes.
BOOL WINAPI EnableWindow(HWND window, BOOL enable)
{
    Window* w = validWindow(window, "EnableWindow");
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    // Enabling a window that is not disabled compares true with true and stops here, so WM_ENABLE
    // is sent only on a real change.
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (enable)
        w->style &= ~DWORD(WS_DISABLED);
    else
        w->style |= WS_DISABLED;
    if (!enable && GetFocus() == window)
        setFocusWindow(nullptr);
    // Sent after the style has changed, so the procedure already sees the new state.
    sendTo(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

HWND WINAPI GetParent(HWND window)
{
    Window* w = validWindow(window, "GetParent");
    if (!w)
        return nullptr;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// The text goes through WM_SETTEXT, so the window procedure decides what happens to it. Null is
// sent as an empty text.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text)
{
    Window* w = validWindow(window, "SetWindowTextA");
    if (!w)
        return FALSE;
    return sendTo(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

// A bad handle, a null buffer or a size below one gives 0 and leaves the buffer untouched.
int WINAPI GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    if (!validWindow(window, "GetWindowTextA") || !text || maxCount <= 0)
        return 0;
    return int(sendTo(window, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND window)
{
    if (!validWindow(window, "GetWindowTextLengthA"))
        return 0;
    return int(sendTo(window, WM_GETTEXTLENGTH, 0, 0));
}
