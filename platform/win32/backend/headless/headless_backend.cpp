// The headless display: windows live only in memory, one display with a fixed mode list,
// frames are counted (and written to PNG on request), input comes from the script.
#include "win32/backend/backend_internal.h"
#include "win32/backend/headless/headless.h"

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <algorithm>
#include <cstring>

namespace glow::backend {
namespace {

// Stands in for a real display by keeping its whole state in memory. The functions below fill one
// table of backend operations, and the script functions in it come from the player. Entering full
// screen changes the current mode held in one static state, and the desktop mode and display
// bounds are read from that same state, so they follow the switch until the window leaves full
// screen or is destroyed. A presented frame is copied into the window's record and then handed on
// to be counted and perhaps captured.
constexpr DisplayMode kDesktop{1920, 1080, 60, 32};

const std::vector<DisplayMode>& modeList()
{
    static const std::vector<DisplayMode> modes = [] {
        const std::pair<uint32_t, uint32_t> sizes[] = {
            {640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 720}, {1280, 800},
            {1280, 1024}, {1366, 768}, {1440, 900}, {1600, 900}, {1680, 1050}, {1920, 1080}};
        std::vector<DisplayMode> list;
        // All sizes come at 32 bits first and then again at 16, which makes 24 modes, each at 60
        // Hz.
        for (uint32_t bits : {32u, 16u})
            for (auto [width, height] : sizes)
                list.push_back({width, height, 60, bits});
        return list;
    }();
    return modes;
}

// The one display has a single mode, and at most one window owns it. With no owner, current is the
// desktop mode.
struct HeadlessState {
    DisplayMode current = kDesktop;
    HWND fullscreenWindow = nullptr;
};

HeadlessState& headless()
{
    static HeadlessState state;
    return state;
}

bool validDisplay(int display) { return display == 0; }

int headlessDisplayCount() { return 1; }

std::string headlessDisplayName(int display)
{
    return validDisplay(display) ? "\\\\.\\DISPLAY1" : std::string();
}

std::vector<DisplayMode> headlessDisplayModes(int display)
{
    return validDisplay(display) ? modeList() : std::vector<DisplayMode>{};
}

DisplayMode headlessDesktopMode(int display) { return validDisplay(display) ? headless().current : DisplayMode{}; }

RECT headlessDisplayBounds(int display)
{
    if (!validDisplay(display))
        return {};
    return {0, 0, LONG(headless().current.width), LONG(headless().current.height)};
}

bool headlessEnterFullscreen(HWND window, int display, const DisplayMode& mode)
{
    if (!validDisplay(display)) {
        glow::logFailure(glow::Area::Backend, glow::Reason::NotFound,
                         "headless", "enterFullscreen: no display " + std::to_string(display));
        return false;
    }
    const auto& modes = modeList();
    // A refresh rate of 0 in the request accepts a mode at any rate; size and depth must match
    // exactly. So 1280x720@0 at 32 bpp is found, while 1280x720@75 is refused because the list
    // holds only 60 Hz.
    bool listed = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return m.width == mode.width && m.height == mode.height && m.bitsPerPixel == mode.bitsPerPixel &&
               (mode.refreshRate == 0 || m.refreshRate == mode.refreshRate);
    });
    if (!listed) {
        glow::logFailure(glow::Area::Backend, glow::Reason::SystemRefused,
                         "headless", "enterFullscreen: the display has no mode " + std::to_string(mode.width) + "x" +
                                           std::to_string(mode.height) + "@" + std::to_string(mode.refreshRate) + " " +
                                           std::to_string(mode.bitsPerPixel) + " bpp");
        return false;
    }
    // The mode must change before windowPlaced is called, because headlessDisplayBounds reads it:
    // a switch to 800x600 then reports {0, 0, 800, 600}. The stored rate is 60 even when the
    // request said 0.
    HeadlessState& state = headless();
    state.current = {mode.width, mode.height, 60, mode.bitsPerPixel};
    state.fullscreenWindow = window;
    findWindow(window)->fullscreen = true;
    if (InputSink* sink = inputSink())
        sink->windowPlaced(window, headlessDisplayBounds(display));
    return true;
}

void headlessLeaveFullscreen(HWND window)
{
    // Only the window that owns the display can give it back; a call for another window leaves the
    // mode untouched.
    HeadlessState& state = headless();
    if (state.fullscreenWindow != window)
        return;
    state.fullscreenWindow = nullptr;
    state.current = kDesktop;
    if (WindowRecord* record = findWindow(window))
        record->fullscreen = false;
}

void headlessPresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes, int)
{
    if (WindowRecord* record = findWindow(window)) {
        // Frame and record can differ in size, so only the overlap is copied, from the top left
        // and without scaling. An 800x600 frame over a 640x480 record copies 2560 bytes from each
        // of the first 480 rows. Source rows are pitchBytes apart, while rows of the record are
        // packed at its width.
        int rows = std::min(height, record->height), columns = std::min(width, record->width);
        for (int y = 0; y < rows; ++y)
            std::memcpy(&record->pixels[size_t(y) * size_t(record->width)],
                        reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitchBytes), size_t(columns) * 4);
    }
    framePresented(pixels, width, height, pitchBytes);
}

void headlessWindowCreated(HWND, const WindowInfo&) {}
void headlessWindowChanged(HWND, const WindowInfo&) {}

void headlessWindowDestroyed(HWND window)
{
    if (headless().fullscreenWindow == window)
        headlessLeaveFullscreen(window);
}

void headlessWindowSurfaceChanged(HWND) {}

}  // namespace

const BackendOps& headlessBackend()
{
    // The entries are matched to the fields by position, so their order must follow BackendOps.
    // The four nulls stand where the SDL table has its pointer, non-client, clip and warp
    // functions.
    static const BackendOps table{
        "headless",
        startHeadlessScript,
        headlessDisplayCount,
        headlessDisplayName,
        headlessDisplayModes,
        headlessDesktopMode,
        headlessDisplayBounds,
        headlessEnterFullscreen,
        headlessLeaveFullscreen,
        headlessPresentFrame,
        headlessWindowCreated,
        headlessWindowChanged,
        headlessWindowDestroyed,
        headlessWindowSurfaceChanged,
        pumpHeadlessScript,
        headlessQueueFoundEmpty,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return table;
}

}  // namespace glow::backend
