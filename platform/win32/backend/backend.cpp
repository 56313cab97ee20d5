// The seam's front: picks a backend, forwards to its table, and keeps what every backend
// shares (window surfaces, focus counters, the key table, the cursor).
#include "win32/backend/backend_internal.h"

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace glow::backend {
namespace {

// One instance serves the whole process, and nothing here locks it. The window records, focus,
// keys and cursor live outside the backend's table, so each backend works on the same copy.
struct SeamState {
    const BackendOps* ops = nullptr;
    InputSink* sink = nullptr;
    std::map<HWND, WindowRecord> windows;
    std::array<bool, 256> keys{};
    POINT cursor{0, 0};
    PointerState pointer;
    HWND focused = nullptr;
    GlobalKeyReader globalKeys = nullptr;
    bool inputEnded = false;  // the last pump said no input can arrive again
    uint64_t turnsWithoutInput = 0;
    bool endRunsWithoutInput = false;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

// The backends this build has; the SDL backend adds itself here when it is built.
const BackendOps* backendNamed(std::string_view name)
{
    if (name == "headless")
        return &headlessBackend();
    if (name == "sdl")
        return &sdlBackend();
    return nullptr;
}

// Chooses the backend on first use and keeps it until selectBackend replaces it. An empty
// GLOW_BACKEND counts as unset: with DISPLAY set it gives "sdl", with neither display variable
// "headless". An unknown name is logged once, because the headless fallback is stored too.
const BackendOps& ops()
{
    SeamState& state = seam();
    if (!state.ops) {
        const char* wanted = std::getenv("GLOW_BACKEND");
        bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        std::string_view name = wanted && *wanted ? std::string_view(wanted) : (display ? "sdl" : "headless");
        state.ops = backendNamed(name);
        if (!state.ops) {
            if (wanted && *wanted)
                glow::logFailure(glow::Area::Backend, glow::Reason::NotFound, "GLOW_BACKEND=\"" + std::string(name) +
                                                  "\" is not a backend of this build; using headless");
            state.ops = &headlessBackend();
        }
    }
    return *state.ops;
}

}  // namespace

// Only the table pointer changes. Existing window records stay, and the new backend gets no
// windowCreated for them, so choose before creating windows.
void selectBackend(std::string_view name)
{
    const BackendOps* chosen = backendNamed(name);
    if (!chosen) {
        glow::logFailure(glow::Area::Backend, glow::Reason::NotFound,
                         "selectBackend: no backend \"" + std::string(name) + "\"; keeping " + ops().name);
        return;
    }
    seam().ops = chosen;
}

std::map<HWND, WindowRecord>& windowRecords() { return seam().windows; }

// The pointer stays valid while other windows come and go, since map nodes do not move, but dies
// when this window is erased.
WindowRecord* findWindow(HWND window)
{
    auto& windows = seam().windows;
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : &found->second;
}

void fitSurface(WindowRecord& record)
{
    const RECT& client = record.info.clientRect;
    // An inverted rectangle counts as empty instead of giving a negative size.
    int width = std::max<LONG>(0, client.right - client.left);
    int height = std::max<LONG>(0, client.bottom - client.top);
    if (width == record.width && height == record.height)
        return;
    // New area starts white. Rows are copied one at a time because the row length changes: going
    // from 4x3 to 6x2 keeps two rows of four pixels and leaves two white columns on the right.
    std::vector<uint32_t> resized(size_t(width) * size_t(height), 0xFFFFFFFFu);
    for (int y = 0; y < std::min(height, record.height); ++y)
        std::memcpy(&resized[size_t(y) * size_t(width)], &record.pixels[size_t(y) * size_t(record.width)],
                    size_t(std::min(width, record.width)) * 4);
    record.pixels = std::move(resized);
    record.width = width;
    record.height = height;
}

HWND activeWindow()
{
    SeamState& state = seam();
    if (state.focused && findWindow(state.focused))
        return state.focused;
    HWND newest = nullptr;
    for (auto& [handle, record] : state.windows)
        if (record.info.visible)
            newest = handle;  // handles grow with creation, so the map's last is the newest
    return newest;
}

// A loss counts only if the window had the focus, so repeated loss reports add one. A gain does
// not clear the previous window's flag; that needs its own loss report, which may come after the
// gain, because a loss resets `focused` only when it still names the losing window.
void noteFocus(HWND window, bool gained)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return;
    if (!gained && record->hasFocus)
        ++record->focusLosses;
    record->hasFocus = gained;
    if (gained)
        seam().focused = window;
    else if (seam().focused == window)
        seam().focused = nullptr;
}

// Keeps generic and sided modifiers in step. A generic 0x11 also sets 0xA0 + 2 * 1 = 0xA2. In the
// other direction, releasing 0xA0 while 0xA1 is held leaves 0x10 down.
void noteKey(UINT virtualKey, bool down)
{
    auto& keys = seam().keys;
    keys[virtualKey & 0xFF] = down;
    // A generic modifier stands for its left twin.
    if (virtualKey >= 0x10 && virtualKey <= 0x12)
        keys[0xA0 + 2 * (virtualKey - 0x10)] = down;
    // The generic modifier keys follow their left/right twins.
    auto twin = [&](UINT generic, UINT left, UINT right) {
        if (virtualKey == left || virtualKey == right)
            keys[generic] = keys[left] || keys[right];
    };
    twin(0x10, 0xA0, 0xA1);
    twin(0x11, 0xA2, 0xA3);
    twin(0x12, 0xA4, 0xA5);
}

InputSink* inputSink() { return seam().sink; }

// ---- The seam's operations

int displayCount() { return ops().displayCount(); }
std::string displayName(int display) { return ops().displayName(display); }
std::vector<DisplayMode> displayModes(int display) { return ops().displayModes(display); }
DisplayMode desktopMode(int display) { return ops().desktopMode(display); }
RECT displayBounds(int display) { return ops().displayBounds(display); }

HMONITOR displayMonitor(int display)
{
    if (display < 0 || display >= displayCount())
        return nullptr;
    // The handle is a number made from the index, not an address: display 0 gives 0x4D000001,
    // display 1 gives 0x4D000002. It must not be dereferenced.
    return reinterpret_cast<HMONITOR>(uintptr_t(0x4D000001 + display));
}

bool enterFullscreen(HWND window, int display, const DisplayMode& mode)
{
    if (!findWindow(window)) {
        glow::logFailure(glow::Area::Backend, glow::Reason::InvalidHandle, "enterFullscreen: unknown window");
        return false;
    }
    if (!ops().enterFullscreen(window, display, mode))
        return false;
    // Looked up again after the backend call, so a window removed during the switch is not written
    // to. Only the area is stored here; fullscreenArea also needs the record's `fullscreen` flag.
    if (WindowRecord* record = findWindow(window))
        record->fullscreenArea = displayBounds(display);
    return true;
}

std::optional<RECT> fullscreenArea(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record || !record->fullscreen)
        return std::nullopt;
    return record->fullscreenArea;
}

void leaveFullscreen(HWND window)
{
    if (findWindow(window))
        ops().leaveFullscreen(window);
}

void presentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes, int syncInterval)
{
    // The pitch is in bytes and may exceed the row: a width of 640 needs at least 2560.
    if (!pixels || width <= 0 || height <= 0 || pitchBytes < width * 4) {
        glow::logFailure(glow::Area::Backend, glow::Reason::InvalidCall, "presentFrame: no pixels or a bad size/pitch");
        return;
    }
    ops().presentFrame(window, pixels, width, height, pitchBytes, syncInterval);
}

uint64_t focusLossCount(HWND window)
{
    WindowRecord* record = findWindow(window);
    return record ? record->focusLosses : 0;
}

bool windowHasFocus(HWND window)
{
    WindowRecord* record = findWindow(window);
    return record && record->hasFocus;
}

const char* activeBackendName() { return ops().name; }

// The result points into the record's own pixels, so a resize or the window's destruction
// invalidates it. Fetch it anew for each use.
WindowSurface windowSurface(HWND window)
{
    WindowRecord* record = findWindow(window);
    if (!record || record->width == 0 || record->height == 0)
        return {};
    return {record->pixels.data(), record->width, record->height, record->width * 4};
}

void windowSurfaceChanged(HWND window)
{
    if (findWindow(window))
        ops().windowSurfaceChanged(window);
}

void windowCreated(HWND window, const WindowInfo& info)
{
    WindowRecord& record = seam().windows[window];
    // Resets the whole record, so a handle value used before starts with no old pixels or focus
    // losses. The record is complete before the backend is told, so the backend can look it up.
    record = WindowRecord{};
    record.info = info;
    fitSurface(record);
    ops().windowCreated(window, info);
    if (info.focused)
        noteFocus(window, true);
}

void windowChanged(HWND window, const WindowInfo& info)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return;
    record->info = info;
    fitSurface(*record);
    ops().windowChanged(window, info);
    // Compared with the record after the backend call, so only a real change reaches noteFocus.
    if (info.focused != record->hasFocus)
        noteFocus(window, info.focused);
}

void windowDestroyed(HWND window)
{
    if (!findWindow(window))
        return;
    // The backend is told while the record still exists; erasing comes last because it also frees
    // the surface.
    ops().windowDestroyed(window);
    if (seam().focused == window)
        seam().focused = nullptr;
    seam().windows.erase(window);
}

void setInputSink(InputSink* sink) { seam().sink = sink; }

bool startBackend() { return ops().start(); }

void queueFoundEmpty()
{
    SeamState& state = seam();
    // Relies on pumpEvents having run first to set `inputEnded`. Three empty polls after input has
    // ended give 3; one poll while input is possible returns the count to 0.
    state.turnsWithoutInput = state.inputEnded ? state.turnsWithoutInput + 1 : 0;
    ops().queueFoundEmpty();
}

bool pumpEvents(bool mayWait)
{
    bool inputPossible = ops().pumpEvents(mayWait);
    seam().inputEnded = !inputPossible;
    return inputPossible;
}

uint64_t turnsWithoutInput() { return seam().turnsWithoutInput; }

void endRunsWithoutInput(bool on)
{
    seam().endRunsWithoutInput = on;
    seam().turnsWithoutInput = 0;
}
bool runsEndWithoutInput() { return seam().endRunsWithoutInput; }

// Codes of 256 and above read as up, whereas noteKey folds them into the low byte.
bool keyIsDown(UINT virtualKey) { return virtualKey < 256 && seam().keys[virtualKey]; }

void setGlobalKeyReader(GlobalKeyReader reader) { seam().globalKeys = reader; }

bool asyncKeyIsDown(UINT virtualKey)
{
    if (virtualKey >= 256)
        return false;
    // The key table answers both when no reader is registered and when the reader cannot map the
    // key.
    if (GlobalKeyReader reader = seam().globalKeys)
        if (std::optional<bool> down = reader(virtualKey))
            return *down;
    return keyIsDown(virtualKey);
}

POINT cursorPosition() { return seam().cursor; }

void setCursorPosition(POINT screen)
{
    PointerState& pointer = seam().pointer;
    if (pointer.clipped) {
        // Right and bottom are exclusive: a clip from 0 to 640 allows x from 0 to 639. The inner
        // max keeps the upper bound from falling below the lower one for an empty rectangle, which
        // std::clamp requires.
        screen.x = std::clamp(screen.x, pointer.clip.left, std::max(pointer.clip.left, pointer.clip.right - 1));
        screen.y = std::clamp(screen.y, pointer.clip.top, std::max(pointer.clip.top, pointer.clip.bottom - 1));
    }
    seam().cursor = screen;
}

void clipCursor(const RECT* screenRect)
{
    PointerState& pointer = seam().pointer;
    pointer.clipped = screenRect != nullptr;
    if (screenRect) {
        pointer.clip = *screenRect;
        // Pulls the cursor into the new rectangle at once; the clip must be stored first because
        // setCursorPosition reads it. Releasing the clip leaves the cursor where it is.
        setCursorPosition(seam().cursor);
    }
    if (ops().clipChanged)
        ops().clipChanged();
}

const PointerState& pointerState() { return seam().pointer; }

void warpCursor(POINT screen)
{
    setCursorPosition(screen);
    // Passes the stored position, which the clip may have changed, rather than the requested one.
    // The entry may be null, so it is tested first.
    if (ops().warpCursor)
        ops().warpCursor(seam().cursor);
}

void showPointer(bool visible)
{
    // The backend hears only of real changes, so repeated calls cost nothing.
    if (seam().pointer.visible == visible)
        return;
    seam().pointer.visible = visible;
    if (ops().pointerChanged)
        ops().pointerChanged();
}

void setPointerImage(const std::vector<uint32_t>& argb, int width, int height, POINT hotSpot)
{
    PointerState& pointer = seam().pointer;
    // A bad size or too few pixels clears the image, which means the display's own arrow. Surplus
    // pixels are cut off, so a 32x32 image keeps exactly 1024.
    if (width <= 0 || height <= 0 || argb.size() < size_t(width) * size_t(height)) {
        pointer.image.clear();
        pointer.width = pointer.height = 0;
    } else {
        pointer.image.assign(argb.begin(), argb.begin() + ptrdiff_t(width) * height);
        pointer.width = width;
        pointer.height = height;
    }
    pointer.hotSpot = hotSpot;
    if (ops().pointerChanged)
        ops().pointerChanged();
}

void setMenuBarImage(HWND window, std::vector<uint32_t> pixels, int width, int height)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return;
    // The height is only checked, not stored: the record's image is read with info.menuBarHeight,
    // so the two must agree.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) {
        record->menuBar.clear();
        record->menuBarWidth = 0;
    } else {
        record->menuBar = std::move(pixels);
        record->menuBarWidth = width;
    }
    if (ops().nonClientChanged)
        ops().nonClientChanged(window);
}

void setPopupImage(HWND window, std::vector<uint32_t> pixels, int width, int height, POINT clientAt)
{
    WindowRecord* record = findWindow(window);
    if (!record)
        return;
    // Pixels and both sizes are set or emptied together, so an invalid image removes the popup and
    // leaves no stale size behind.
    bool valid = width > 0 && height > 0 && pixels.size() >= size_t(width) * size_t(height);
    record->popup = valid ? std::move(pixels) : std::vector<uint32_t>{};
    record->popupWidth = valid ? width : 0;
    record->popupHeight = valid ? height : 0;
    record->popupAt = clientAt;
    if (ops().nonClientChanged)
        ops().nonClientChanged(window);
}

}  // namespace glow::backend
