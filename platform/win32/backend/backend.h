// The display seam: what the rest of the platform needs from a display, and the input it
// delivers. One backend is chosen at start (GLOW_BACKEND = headless | sdl; headless when
// there is no DISPLAY or WAYLAND_DISPLAY); callers never know which one runs.
#pragma once

#include <windef.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glow::backend {

struct DisplayMode {
    uint32_t width, height, refreshRate, bitsPerPixel;  // 32 → X8R8G8B8, 16 → R5G6B5
};

int displayCount();
std::string displayName(int display);
std::vector<DisplayMode> displayModes(int display);
DisplayMode desktopMode(int display);
RECT displayBounds(int display);
HMONITOR displayMonitor(int display);

// Exclusive full screen: switch the display to the mode and cover it with the window;
// false when refused (unknown display, a mode the display does not list, a foreign window).
bool enterFullscreen(HWND window, int display, const DisplayMode& mode);
void leaveFullscreen(HWND window);
// The display rectangle a window covers in full screen; nothing while it is not in full screen.
std::optional<RECT> fullscreenArea(HWND window);

// Shows a finished frame in the window's client area: 32-bit X8R8G8B8 pixels, top row first.
// syncInterval 0 = immediate, 1..4 = wait for that many refreshes (headless: no wait).
void presentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes,
                  int syncInterval);
// How many frames have been presented to any window since start.
uint64_t presentedFrameCount();

// Frame ticks: a real-time loop renders one frame each time it finds its message queue
// empty, so the window manager reports each empty poll as a frame tick. The virtual clock
// (GLOW_CLOCK=virtual:<step>) steps once per tick, so every frame of such a loop sees the
// same elapsed time, and the headless script's `wait <N>f` counts ticks: N turns of the
// loop, each of which normally ends in a present. Neither can stall while a program draws
// nothing (a skipped frame, a lost device).
void queueFoundEmpty();
uint64_t frameTickCount();
// Frame ticks since pumping last said that no input can arrive again (a headless script
// that has ended, or none); 0 while input can arrive.
uint64_t turnsWithoutInput();
// Whether a program that renders on after its input has ended is closed (see the message
// queue). The process entry switches it on for whole-program runs; a test that drives a
// program's loop itself leaves it off. Either call starts the count of turns afresh.
void endRunsWithoutInput(bool on);
bool runsEndWithoutInput();

// How often the window has lost the focus; a full-screen device compares it to notice loss.
uint64_t focusLossCount(HWND window);
bool windowHasFocus(HWND window);

const char* activeBackendName();  // "headless" or "sdl"

// The client-area pixels of a window (X8R8G8B8, top row first), sized to its client rect.
// GDI draws into them; a present replaces them. {} for a window the backend does not know.
struct WindowSurface {
    uint32_t* pixels;
    int width, height, pitchBytes;
};
WindowSurface windowSurface(HWND window);
// GDI calls this after drawing into a window surface, so the display can show it.
void windowSurfaceChanged(HWND window);

// ---- Window bookkeeping: the window manager tells the backend about its top-level windows.
struct WindowInfo {
    RECT windowRect;  // screen coordinates, frame included
    RECT clientRect;  // screen coordinates
    bool visible;
    bool focused;  // the window is the active one and so gets the keyboard
    std::string caption;
    // What a real display needs to dress the window: decorations and sizing from the style,
    // the height of our own menu bar above the client area, the smallest client size
    // (WM_GETMINMAXINFO) and the class icon (X8R8G8B8 with alpha, top row first).
    DWORD style = 0;
    int menuBarHeight = 0;
    SIZE minimumClient{0, 0};
    std::vector<uint32_t> icon;
    int iconWidth = 0, iconHeight = 0;
};
void windowCreated(HWND window, const WindowInfo& info);
void windowChanged(HWND window, const WindowInfo& info);
void windowDestroyed(HWND window);

// ---- Input: the backend reports events to the window manager through this sink, which the
// window manager registers at start. A null window means "the active top-level window".
enum class SizeEvent { Minimize, Maximize, Restore };
struct KeyModifiers {
    bool alt = false, ctrl = false, shift = false;
};

class InputSink {
public:
    // wasDown: the key was already down before this event (auto-repeat, or a stray up).
    virtual void keyEvent(HWND window, UINT virtualKey, bool down, bool wasDown) = 0;
    virtual void mouseMoved(HWND window, POINT screen) = 0;
    // A frame drag (sizing) or a move by the user, from its first step until the pointer
    // lets go: the window runs its size-move loop in between. Each step gives the new client
    // size or the window's new top-left; a step outside a started drag is a drag of its own.
    virtual void dragStarted(HWND window, bool sizing) = 0;
    virtual void resizeByUser(HWND window, int clientWidth, int clientHeight) = 0;
    virtual void moveByUser(HWND window, POINT topLeft) = 0;
    virtual void dragEnded(HWND window) = 0;
    virtual void sizeCommand(HWND window, SizeEvent event) = 0;
    virtual void focusChanged(HWND window, bool gained) = 0;
    virtual void closeBox(HWND window) = 0;
    virtual void menuCommand(HWND window, UINT commandId) = 0;
    // The display moved or resized a window itself (full screen covers the display).
    virtual void windowPlaced(HWND window, const RECT& screenRect) = 0;
    // Part of the window was uncovered and must be painted again.
    virtual void exposed(HWND) {}
    // A mouse button over the window; `client` is false over our menu bar.
    virtual void mouseButton(HWND, POINT, int /*button: 0 left, 1 right, 2 middle*/, bool /*down*/) {}

protected:
    ~InputSink() = default;
};
void setInputSink(InputSink* sink);

// Delivers pending input to the sink. With mayWait the call may block (or, headless, play
// the script forward) until something arrived. Returns false when no input can ever arrive
// again (a headless script that has ended), so a caller waiting for messages must not wait.
bool pumpEvents(bool mayWait);

// The backend's key table behind GetAsyncKeyState: updated as key events are delivered.
bool keyIsDown(UINT virtualKey);
// Where the backend believes the mouse cursor is, in screen coordinates.
POINT cursorPosition();
void setCursorPosition(POINT screen);
// Moves the pointer itself (SetCursorPos): the display's pointer follows.
void warpCursor(POINT screen);
// Confines the cursor (null = release).
void clipCursor(const RECT* screenRect);
// The pointer's look: visible or hidden, and an image (ARGB, top row first; empty = the
// display's own arrow) with its hot spot.
void showPointer(bool visible);
void setPointerImage(const std::vector<uint32_t>& argb, int width, int height, POINT hotSpot);

// Our non-client drawing: the menu bar image (width × menuBarHeight) above the client area,
// and a popup image drawn over the window at a point of its client area (empty = none).
void setMenuBarImage(HWND window, std::vector<uint32_t> pixels, int width, int height);
void setPopupImage(HWND window, std::vector<uint32_t> pixels, int width, int height, POINT clientAt);

// ---- The table each backend fills in (design: a table of function pointers chosen at start).
struct BackendOps {
    const char* name;
    bool (*start)();
    int (*displayCount)();
    std::string (*displayName)(int display);
    std::vector<DisplayMode> (*displayModes)(int display);
    DisplayMode (*desktopMode)(int display);
    RECT (*displayBounds)(int display);
    bool (*enterFullscreen)(HWND window, int display, const DisplayMode& mode);
    void (*leaveFullscreen)(HWND window);
    void (*presentFrame)(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes,
                         int syncInterval);
    void (*windowCreated)(HWND window, const WindowInfo& info);
    void (*windowChanged)(HWND window, const WindowInfo& info);
    void (*windowDestroyed)(HWND window);
    void (*windowSurfaceChanged)(HWND window);
    bool (*pumpEvents)(bool mayWait);
    void (*queueFoundEmpty)();
    // Pointer and non-client drawing; null where the backend has nothing to show.
    void (*pointerChanged)();
    void (*nonClientChanged)(HWND window);
    void (*clipChanged)();
    void (*warpCursor)(POINT screen);
};

// Picks the backend from GLOW_BACKEND and the display variables; a test may force one.
void selectBackend(std::string_view name);
// Reads the chosen backend's start-up settings (headless: the GLOW_SCRIPT script). Returns
// false, after logging the reason, when they are malformed. The process entry calls it
// first; otherwise it runs at the first pumpEvents, which then ends the process (status 2).
bool startBackend();

// ---- Key state for GetAsyncKeyState
// Whether the key is down now, whatever window has the focus, where the display can tell;
// elsewhere the key table of keyIsDown.
bool asyncKeyIsDown(UINT virtualKey);

}  // namespace glow::backend
