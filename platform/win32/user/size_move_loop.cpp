// The size-move loop. A frame drag or move by the user runs, as on the desktop, as a modal
// loop inside the window's default processing of WM_SYSCOMMAND SC_SIZE / SC_MOVE: it sends
// WM_ENTERSIZEMOVE, turns each step the display reports into WM_SIZING or WM_MOVING and a
// placement (WM_SIZE, WM_MOVE), dispatches whatever else arrives meanwhile (paint, posted
// messages, keys), and sends WM_EXITSIZEMOVE once the display says the drag has ended. A
// program can thus pause at the start and measure its window once, at the end.
#include "log/log.h"
#include "win32/user/window_manager.h"

#include <algorithm>
#include <map>
#include <utility>

namespace glow::user {
namespace {

constexpr WPARAM kSizingBottomRight = 8;  // WMSZ_BOTTOMRIGHT

struct UserDrag {
    HWND window = nullptr;
    bool ended = false;    // the pointer let go
    bool looping = false;  // its size-move loop runs
    bool refused = false;  // the window cannot be sized now: the drag's steps are dropped
    // Steps not applied yet; only the latest geometry of each kind counts.
    std::optional<SIZE> clientSize;
    std::optional<POINT> topLeft;
};

// The drags are named by the token their posted command carries; one at a time takes steps
// (there is one pointer). A drag stays until its loop has run, or its window is gone.
struct DragBook {
    std::map<LPARAM, UserDrag> drags;
    LPARAM open = 0;                 // the drag that takes steps, 0 for none
    LPARAM nextToken = 0x53000000;   // far from the small values keyboard commands carry
};

DragBook& book()
{
    static DragBook drags;
    return drags;
}

UserDrag* dragOf(LPARAM token)
{
    auto found = book().drags.find(token);
    return found == book().drags.end() ? nullptr : &found->second;
}

UserDrag* openDrag() { return book().open ? dragOf(book().open) : nullptr; }

bool hasSteps(const UserDrag& drag) { return drag.clientSize || drag.topLeft; }

// One placement for the steps that arrived since the last: WM_SIZING / WM_MOVING may adjust
// the rectangle; a new size keeps within the window's track sizes.
void applySteps(HWND window, UserDrag& drag)
{
    std::optional<SIZE> size = std::exchange(drag.clientSize, std::nullopt);
    std::optional<POINT> topLeft = std::exchange(drag.topLeft, std::nullopt);
    Window* w = findWindow(window);
    if (!w || !(size || topLeft))
        return;
    RECT rect = w->rect;
    if (topLeft)
        rect = {topLeft->x, topLeft->y, topLeft->x + (rect.right - rect.left), topLeft->y + (rect.bottom - rect.top)};
    if (size) {
        FrameInsets in = frameInsets(w->style, w->exStyle, hasMenuBar(*w));
        MINMAXINFO limits = queryMinMax(*w);
        if (!(w = findWindow(window)))
            return;
        rect.right = rect.left + std::clamp(size->cx + in.left + in.right, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
        rect.bottom = rect.top + std::clamp(size->cy + in.top + in.bottom, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
        sendTo(window, WM_SIZING, kSizingBottomRight, reinterpret_cast<LPARAM>(&rect));
    } else {
        sendTo(window, WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect));
    }
    if ((w = findWindow(window)))
        placeWindow(*w, rect, SWP_NOZORDER | SWP_NOACTIVATE);
}

void endDrag(LPARAM token)
{
    book().drags.erase(token);
    if (book().open == token)
        book().open = 0;
}

// Until the drag ends: apply its steps, dispatch everything else. WM_QUIT ends the loop and
// is handed on to the loop outside, as every modal loop does.
void runUserDrag(HWND window, LPARAM token)
{
    sendTo(window, WM_ENTERSIZEMOVE, 0, 0);
    auto stop = [window, token] {
        UserDrag* drag = dragOf(token);
        return !drag || drag->ended || hasSteps(*drag) || !findWindow(window);
    };
    for (;;) {
        if (UserDrag* drag = dragOf(token))
            applySteps(window, *drag);
        UserDrag* drag = dragOf(token);
        if (!drag || (drag->ended && !hasSteps(*drag)) || !findWindow(window))
            break;
        MSG msg;
        if (!nextMessageUntil(msg, stop))
            continue;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    endDrag(token);
    if (findWindow(window))
        sendTo(window, WM_EXITSIZEMOVE, 0, 0);
}

const char* refusalOf(const Window& w, bool sizing)
{
    if (sizing && (w.minimized || w.maximized || !(w.style & WS_THICKFRAME)))
        return "SC_SIZE: the window has no sizing frame now (minimized, maximized or fixed)";
    return nullptr;
}

}  // namespace

void userDragStarted(HWND window, bool sizing)
{
    if (!findWindow(window))
        return;
    DragBook& drags = book();
    if (UserDrag* open = openDrag()) {
        if (open->window == window)
            return;  // the drag already runs
        open->ended = true;  // one pointer: that drag is over
    }
    // Drags of windows that are gone, and earlier drags of this window whose command the
    // program answered itself (a full-screen program swallows SC_SIZE), will never run.
    std::erase_if(drags.drags, [window](const auto& entry) {
        const UserDrag& drag = entry.second;
        return !findWindow(drag.window) || (drag.window == window && !drag.looping);
    });
    LPARAM token = drags.nextToken++;
    UserDrag& drag = drags.drags[token];
    drag.window = window;
    drags.open = token;
    PostMessageA(window, WM_SYSCOMMAND, sizing ? SC_SIZE : SC_MOVE, token);
}

void userDragStep(HWND window, std::optional<SIZE> clientSize, std::optional<POINT> topLeft)
{
    UserDrag* open = openDrag();
    HWND target = window ? window : (open ? open->window : eventTarget(nullptr));
    if (!open || open->window != target) {
        userDragStarted(target, clientSize.has_value());
        open = openDrag();
        if (!open || open->window != target)
            return;
        open->clientSize = clientSize;
        open->topLeft = topLeft;
        userDragEnded(target);
        return;
    }
    if (clientSize)
        open->clientSize = clientSize;
    if (topLeft)
        open->topLeft = topLeft;
}

void userDragEnded(HWND window)
{
    UserDrag* open = openDrag();
    if (!open || (window && open->window != window))
        return;
    open->ended = true;
    if (open->refused)
        endDrag(book().open);
    book().open = 0;
}

void runSizeMoveLoop(HWND window, bool sizing, LPARAM lParam)
{
    Window* w = findWindow(window);
    if (!w)
        return;
    UserDrag* drag = dragOf(lParam);
    bool fromUser = drag && drag->window == window && !drag->looping && !drag->refused;
    if (const char* refusal = refusalOf(*w, sizing)) {
        logFailure(Area::User, Reason::WrongState, "DefWindowProcA", refusal);
        if (fromUser && drag->ended)
            endDrag(lParam);
        else if (fromUser)
            drag->refused = true;  // it goes when it ends
        return;
    }
    if (!fromUser) {
        sendTo(window, WM_ENTERSIZEMOVE, 0, 0);
        if (findWindow(window))
            sendTo(window, WM_EXITSIZEMOVE, 0, 0);
        return;
    }
    drag->looping = true;
    runUserDrag(window, lParam);
}

void forgetUserDrags()
{
    book().drags.clear();
    book().open = 0;
}

}  // namespace glow::user
