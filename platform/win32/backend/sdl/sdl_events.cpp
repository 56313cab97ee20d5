// Window-system events to the window manager: keys (the generic modifier codes, the key
// table), the mouse, configure bursts as one drag (started at the first event, ended once
// quiet), size commands, focus, close and expose.
#include "win32/backend/sdl/sdl_display.h"

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

namespace glow::backend::sdl {
namespace {

// The window manager's messages carry the generic modifier; the key table keeps both.
UINT genericKeyOf(UINT key)
{
    // The sided codes collapse here, so VK_LSHIFT and VK_RSHIFT both leave as VK_SHIFT; any other
    // key passes through unchanged.
    switch (key) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return key;
    }
}

void keyChanged(const SDL_KeyboardEvent& event, InputSink& sink)
{
    UINT sided = virtualKeyOf(event.keysym.scancode);
    // A key the table does not map changes no state and sends no message.
    if (sided == 0)
        return;
    UINT key = genericKeyOf(sided);
    bool down = event.state == SDL_PRESSED;
    // Read before noteKey records this event, since afterwards a first press could no longer be
    // told from a repeat. A release reports true for the earlier state whatever was found here.
    bool wasDown = event.repeat != 0 || keyIsDown(key);
    noteKey(sided, down);
    // Keys go to the window manager's focus window (a modal dialog's control, say), which
    // need not be the window the display delivered them to.
    sink.keyEvent(nullptr, key, down, down ? wasDown : true);
}

// Mouse events are relative to the window's content, so its position is added: (15, 30) in a
// window at (200, 100) becomes (215, 130). When the id names no window the origin stays (0, 0) and
// the point is returned as it came.
POINT screenPointOf(uint32_t windowId, int x, int y)
{
    int left = 0, top = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(windowId))
        SDL_GetWindowPosition(window, &left, &top);
    return {left + x, top + y};
}

void mouseButtonChanged(const SDL_MouseButtonEvent& event, InputSink& sink)
{
    int button = event.button == SDL_BUTTON_LEFT ? 0 : event.button == SDL_BUTTON_RIGHT ? 1 : 2;
    sink.mouseButton(windowOfSdlId(event.windowID), screenPointOf(event.windowID, event.x, event.y), button,
                     event.state == SDL_PRESSED);
}

// A configure event that does not echo our own request is a step of the user's drag; the
// first of a burst starts the drag, so the window's size-move loop runs while it lasts.
void configured(HWND handle, SdlWindow& w, const SDL_WindowEvent& event, InputSink& sink)
{
    WindowRecord* record = findWindow(handle);
    // Geometry changes of a fullscreen or minimized window are not taken as user drags.
    if (!record || record->fullscreen || w.minimized)
        return;
    bool sizing = event.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    bool bursting = w.sizeBurst || w.moveBurst;
    // The echo test holds only outside a burst. If the user drags from 800 wide to 820 and back to
    // 800, the last step equals setSize but must still be delivered, or the window manager would
    // stay at 820.
    if (sizing && event.data1 == w.setSize.x && event.data2 == w.setSize.y && !bursting)
        return;
    if (!sizing && event.data1 == w.setPosition.x && event.data2 == w.setPosition.y && !bursting)
        return;
    // Sent before the first step, and once per burst: a size event that follows a move event joins
    // the drag already running.
    if (!bursting)
        sink.dragStarted(handle, sizing);
    if (sizing) {
        w.sizeBurst = true;
        w.burstSize = {event.data1, event.data2};
        // SDL's height includes the menu bar, which is taken off for the window manager: 600 with
        // a bar of 20 gives 580. burstSize keeps the full 600, because later events are compared
        // in SDL's terms.
        sink.resizeByUser(handle, event.data1, event.data2 - w.menuBarHeight);
    } else {
        w.moveBurst = true;
        w.burstPosition = {event.data1, event.data2};
        // Goes from SDL's content origin to the window-rect origin: content at (100, 130) with an
        // offset of (-4, -30) gives (96, 100).
        sink.moveByUser(handle, {event.data1 + w.frameOffset.x, event.data2 + w.frameOffset.y});
    }
    // Each step restarts the quiet period that finishQuietBursts measures.
    w.lastConfigureMs = SDL_GetTicks();
}

void windowEvent(const SDL_WindowEvent& event, InputSink& sink)
{
    HWND handle = windowOfSdlId(event.windowID);
    SdlWindow* w = sdlWindowOf(handle);
    if (!w)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MOVED: configured(handle, *w, event, sink); break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // The flag lets only the first of several minimize events through, and it also makes
        // configured() ignore geometry until the restore.
        if (!w->minimized) {
            w->minimized = true;
            sink.sizeCommand(handle, SizeEvent::Minimize);
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Remembered so that the later restore event is passed on as a command.
        w->maximized = true;
        sink.sizeCommand(handle, SizeEvent::Maximize);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // From minimized or maximized alike; a restore we asked for ourselves echoes nothing.
        if (w->minimized || w->maximized) {
            w->minimized = w->maximized = false;
            sink.sizeCommand(handle, SizeEvent::Restore);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The focus is recorded before the sink hears of it, so code run by the sink finds the new
        // state.
        noteFocus(handle, true);
        sink.focusChanged(handle, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        noteFocus(handle, false);
        sink.focusChanged(handle, false);
        break;
    case SDL_WINDOWEVENT_CLOSE: sink.closeBox(handle); break;
    case SDL_WINDOWEVENT_EXPOSED:
        // Shows the kept textures again at once, before the sink is told of the exposure.
        redraw(handle);
        sink.exposed(handle);
        break;
    default: break;
    }
}

void deliver(const SDL_Event& event, InputSink& sink)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: keyChanged(event.key, sink); break;
    case SDL_MOUSEMOTION:
        sink.mouseMoved(windowOfSdlId(event.motion.windowID),
                        screenPointOf(event.motion.windowID, event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: mouseButtonChanged(event.button, sink); break;
    case SDL_WINDOWEVENT: windowEvent(event.window, sink); break;
    case SDL_QUIT: break;  // each window's close box arrives as its own event
    default: break;
    }
}

bool burstPending()
{
    for (auto& [handle, w] : sdlWindows())
        if (w.sizeBurst || w.moveBurst)
            return true;
    return false;
}

}  // namespace

void finishQuietBursts(uint32_t nowMs)
{
    InputSink* sink = inputSink();
    for (auto& [handle, w] : sdlWindows()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. With a last step at 1000 the burst is still open at 1249 and ends at 1250. nowMs
        // must come from SDL_GetTicks, as lastConfigureMs does.
        if (!(w.sizeBurst || w.moveBurst) || nowMs - w.lastConfigureMs < kBurstQuietMs)
            continue;
        // The size the user ended on becomes the known one, so a late event repeating it does not
        // start a new drag.
        if (w.sizeBurst)
            w.setSize = w.burstSize;
        if (w.moveBurst)
            w.setPosition = w.burstPosition;
        // Cleared before dragEnded, so a nested call from there does not end the same drag twice.
        // The burst closes even when there is no sink to tell.
        w.sizeBurst = w.moveBurst = false;
        if (sink)
            sink->dragEnded(handle);
    }
}

bool pumpSdlEvents(bool mayWait)
{
    InputSink* sink = inputSink();
    // Without a sink the events stay in SDL's queue, and the result says only whether video is
    // available.
    if (!videoReady() || !sink)
        return videoReady();
    SDL_Event event;
    bool any = false;
    while (SDL_PollEvent(&event)) {
        deliver(event, *sink);
        any = true;
    }
    // Waits only if the queue was empty, so a pass that delivered something returns without delay.
    if (!any && mayWait) {
        // Wake in time to close a burst; otherwise wait for the window system.
        int timeout = burstPending() ? int(kBurstQuietMs / 2) : 100;
        if (SDL_WaitEventTimeout(&event, timeout))
            deliver(event, *sink);
    }
    // Runs on every pass, with or without events, because silence is the only sign that a drag has
    // ended.
    finishQuietBursts(SDL_GetTicks());
    return true;
}

void applyPointer()
{
    if (!videoReady())
        return;
    // The custom cursor now in use, owned here: SDL needs it alive until another one replaces it.
    static SDL_Cursor* colour = nullptr;
    const PointerState& pointer = pointerState();
    SDL_Cursor* next = nullptr;
    if (!pointer.image.empty()) {
        // The surface borrows the pointer's pixels, four bytes each, without copying them. The
        // cursor made from it keeps its own copy, so the surface can be freed straight away.
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pointer.image.data()), pointer.width,
                                                                pointer.height, 32, pointer.width * 4,
                                                                SDL_PIXELFORMAT_ARGB8888);
        if (image) {
            next = SDL_CreateColorCursor(image, int(pointer.hotSpot.x), int(pointer.hotSpot.y));
            SDL_FreeSurface(image);
        }
        if (!next)
            glow::logFailure(glow::Area::Backend, glow::Reason::SystemRefused,
                             "sdl", std::string("colour cursor: ") + SDL_GetError());
    }
    // The new cursor is set before the old one is freed, so the one on screen is never destroyed.
    // With no image, or after a failure, SDL's default cursor is used.
    SDL_SetCursor(next ? next : SDL_GetDefaultCursor());
    if (colour)
        SDL_FreeCursor(colour);
    colour = next;
    SDL_ShowCursor(pointer.visible ? SDL_ENABLE : SDL_DISABLE);
}

void warpPointer(POINT screen)
{
    if (videoReady())
        SDL_WarpMouseGlobal(int(screen.x), int(screen.y));
}

void applyClip()
{
    if (!videoReady())
        return;
    const PointerState& pointer = pointerState();
    for (auto& [handle, w] : sdlWindows()) {
        if (pointer.clipped) {
            int left = 0, top = 0;
            SDL_GetWindowPosition(w.window, &left, &top);
            // The clip is in screen coordinates but SDL wants it relative to the window. A clip
            // from (300, 200) to (700, 500) with the window at (250, 150) becomes x 50, y 50, 400
            // wide and 300 high.
            SDL_Rect area{int(pointer.clip.left) - left, int(pointer.clip.top) - top,
                          int(pointer.clip.right - pointer.clip.left), int(pointer.clip.bottom - pointer.clip.top)};
            SDL_SetWindowMouseRect(w.window, &area);
            SDL_SetWindowMouseGrab(w.window, SDL_TRUE);
        } else {
            // A null rectangle lifts the limit set by an earlier clip.
            SDL_SetWindowMouseRect(w.window, nullptr);
            SDL_SetWindowMouseGrab(w.window, SDL_FALSE);
        }
    }
}

}  // namespace glow::backend::sdl
