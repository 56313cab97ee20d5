// The SDL2 display: real windows (decorated from the style, with our menu bar drawn above
// the client area), displays as adapters, exclusive full screen, and present through a
// streaming texture stretched over the client area.
#include "win32/backend/sdl/sdl_display.h"

#include "log/log.h"
#include "win32/backend/headless/headless.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace glow::backend::sdl {
namespace {

// Shows the program's windows through SDL and keeps them in step with the window manager's
// records. Each HWND maps to an SdlWindow in one shared map; creation adds the entry, later
// changes are compared with it so that mostly differences reach SDL, and destruction removes it.
// Presented frames, GDI drawing, the menu bar and popups are uploaded into textures, and redraw
// composes these into the window. SDL's video part is opened on first need by videoReady, and
// handles without an SDL window are skipped or refused. Presented frames and empty queue polls
// also go to the headless functions, which count them.
void logSdl(const std::string& what) { glow::logFailure(glow::Area::Backend, glow::Reason::SystemRefused,
                                                        "sdl", what + ": " + SDL_GetError()); }

LONG widthOf(const RECT& r) { return r.right - r.left; }
LONG heightOf(const RECT& r) { return r.bottom - r.top; }

// videoReady comes first because the display count means nothing until SDL's video part is open.
bool validDisplay(int display) { return videoReady() && display >= 0 && display < SDL_GetNumVideoDisplays(); }

// Reduces SDL's pixel formats to the two depths offered to the program: a 24-bit XRGB format is
// reported as 32, RGB565 as 16. SDL gives a rate of 0 when it is unknown, which becomes 60.
DisplayMode toDisplayMode(const SDL_DisplayMode& mode)
{
    uint32_t bits = SDL_BITSPERPIXEL(mode.format) >= 24 ? 32 : 16;
    return {uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate > 0 ? mode.refresh_rate : 60), bits};
}

// Takes the pointer by reference and clears it, so that a later upload makes a new texture and
// redraw leaves the layer out.
void destroyTexture(SDL_Texture*& texture)
{
    if (texture)
        SDL_DestroyTexture(texture);
    texture = nullptr;
}

// Replaces `texture` by one holding the pixels (X8R8G8B8 or ARGB, top row first).
void uploadTexture(SDL_Renderer* renderer, SDL_Texture*& texture, const uint32_t* pixels, int width, int height,
                   int pitchBytes, bool blended)
{
    int oldWidth = 0, oldHeight = 0;
    if (texture)
        SDL_QueryTexture(texture, nullptr, nullptr, &oldWidth, &oldHeight);
    // A texture cannot change its size, so a new one is made only when the size differs; frames of
    // a steady size reuse the old one. If creation fails the pointer stays null and the layer is
    // not drawn.
    if (!texture || oldWidth != width || oldHeight != height) {
        destroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture) {
            logSdl("SDL_CreateTexture");
            return;
        }
    }
    SDL_SetTextureBlendMode(texture, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_UpdateTexture(texture, nullptr, pixels, pitchBytes);
}

// Where the SDL window's content goes for the window's client rectangle: our menu bar sits
// between the window system's frame and the client area.
SDL_Point contentOrigin(const WindowInfo& info)
{
    // With a client top of 50 and a 20-pixel menu bar the content starts at 30. contentSize adds
    // the same 20 to the height, so the client area itself ends up where the record says.
    return {int(info.clientRect.left), int(info.clientRect.top) - info.menuBarHeight};
}
SDL_Point contentSize(const WindowInfo& info)
{
    // An SDL window needs at least one pixel each way, while a client rectangle may be empty.
    return {std::max(1, int(widthOf(info.clientRect))), std::max(1, int(heightOf(info.clientRect)) + info.menuBarHeight)};
}

// Windows parks a minimized window near -32000, far left of ordinary positions; that placement is
// the sign of minimizing here.
bool minimizedPlacement(const WindowInfo& info) { return info.windowRect.left <= -30000; }

void applyIcon(SDL_Window* window, const WindowInfo& info)
{
    if (info.icon.empty() || info.iconWidth <= 0 || info.iconHeight <= 0)
        return;
    // The surface only borrows the pixels of info.icon, so it must be freed before they go away.
    // SDL_SetWindowIcon keeps its own copy, which is why freeing it straight after is fine. SDL
    // does not take const pixels, hence the cast.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(info.icon.data()), info.iconWidth,
                                                           info.iconHeight, 32, info.iconWidth * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) {
        logSdl("window icon");
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Only the frame bits matter to the window system; changing its decorations can restack
// the window, so other style changes (WS_DISABLED under a modal dialog) leave it alone.
constexpr DWORD kFrameBits = WS_CAPTION | WS_THICKFRAME;

void applyStyle(SdlWindow& w, DWORD style)
{
    w.style = style;
    // WS_CAPTION is made of two bits, one of which is WS_BORDER, so the whole mask is compared: a
    // window with a thin border alone gets no title bar.
    SDL_SetWindowBordered(w.window, (style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.window, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

void applyGeometry(HWND handle, SdlWindow& w, const WindowInfo& info)
{
    WindowRecord* record = findWindow(handle);
    if (record && record->fullscreen)
        return;  // the display owns the geometry in full screen
    if (minimizedPlacement(info)) {
        // The flag makes the minimize and restore requests go out once per change, not on each
        // update. While minimized, the parked rectangle is not passed on as a position.
        if (!w.minimized) {
            w.minimized = true;
            SDL_MinimizeWindow(w.window);
        }
        return;
    }
    if (w.minimized) {
        w.minimized = false;
        SDL_RestoreWindow(w.window);
    }
    SDL_Point size = contentSize(info), origin = contentOrigin(info);
    // The distance from the SDL content origin to the window rectangle's corner. A window at
    // 100,100 with its client area at 108,131 and a 20-pixel menu bar has its origin at 108,111,
    // so the offset is -8,-11.
    w.frameOffset = {info.windowRect.left - origin.x, info.windowRect.top - origin.y};
    int currentWidth = 0, currentHeight = 0, currentX = 0, currentY = 0;
    SDL_GetWindowSize(w.window, &currentWidth, &currentHeight);
    SDL_GetWindowPosition(w.window, &currentX, &currentY);
    // Size and position are requested only when SDL's current values differ, and each request is
    // remembered in the window's entry.
    if (currentWidth != size.x || currentHeight != size.y) {
        w.setSize = size;
        SDL_SetWindowSize(w.window, size.x, size.y);
    }
    if (currentX != origin.x || currentY != origin.y) {
        w.setPosition = origin;
        SDL_SetWindowPosition(w.window, origin.x, origin.y);
    }
    if (info.minimumClient.cx > 0 && info.minimumClient.cy > 0)
        SDL_SetWindowMinimumSize(w.window, int(info.minimumClient.cx), int(info.minimumClient.cy) + info.menuBarHeight);
}

bool sdlStart() { return videoReady(); }

// SDL reports an error as a negative count, which is turned into no displays.
int sdlDisplayCount() { return videoReady() ? std::max(0, SDL_GetNumVideoDisplays()) : 0; }

std::string sdlDisplayName(int display)
{
    return validDisplay(display) ? "\\\\.\\DISPLAY" + std::to_string(display + 1) : std::string();
}

std::vector<DisplayMode> sdlDisplayModes(int display)
{
    std::vector<DisplayMode> modes;
    if (!validDisplay(display))
        return modes;
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0)
            continue;
        DisplayMode m = toDisplayMode(mode);
        // SDL lists modes per pixel format, and formats that differ there can become equal after
        // toDisplayMode. Each such mode is listed once.
        bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& k) {
            return k.width == m.width && k.height == m.height && k.refreshRate == m.refreshRate &&
                   k.bitsPerPixel == m.bitsPerPixel;
        });
        if (!known)
            modes.push_back(m);
    }
    return modes;
}

DisplayMode sdlDesktopMode(int display)
{
    SDL_DisplayMode mode;
    if (!validDisplay(display) || SDL_GetDesktopDisplayMode(display, &mode) != 0)
        return {};
    return toDisplayMode(mode);
}

RECT sdlDisplayBounds(int display)
{
    SDL_Rect bounds;
    if (!validDisplay(display) || SDL_GetDisplayBounds(display, &bounds) != 0)
        return {};
    // A RECT holds edges, not a size: a 1280x1024 display placed at 1920,0 gives {1920, 0, 3200,
    // 1024}.
    return {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

bool sdlEnterFullscreen(HWND handle, int display, const DisplayMode& mode)
{
    SdlWindow* w = sdlWindowOf(handle);
    if (!w || !validDisplay(display)) {
        glow::logFailure(glow::Area::Backend, glow::Reason::NotFound,
                         "sdl", "enterFullscreen: no such window or display " + std::to_string(display));
        return false;
    }
    SDL_DisplayMode chosen{};
    bool listed = false;
    // The loop stops as soon as a mode matches, so chosen still holds SDL's own description of it,
    // with the exact pixel format, for the switch below. A requested rate of 0 takes the first
    // mode of the right size and depth.
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count && !listed; ++i) {
        if (SDL_GetDisplayMode(display, i, &chosen) != 0)
            continue;
        DisplayMode m = toDisplayMode(chosen);
        listed = m.width == mode.width && m.height == mode.height && m.bitsPerPixel == mode.bitsPerPixel &&
                 (mode.refreshRate == 0 || m.refreshRate == mode.refreshRate);
    }
    if (!listed) {
        glow::logFailure(glow::Area::Backend, glow::Reason::SystemRefused,
                         "sdl", "enterFullscreen: the display has no mode " + std::to_string(mode.width) + "x" +
                                      std::to_string(mode.height) + " " + std::to_string(mode.bitsPerPixel) + " bpp");
        return false;
    }
    // Cover the display first: without a window manager to honour the full-screen request,
    // the window would keep its old size around the switched mode.
    SDL_Rect bounds;
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowBordered(w->window, SDL_FALSE);
    SDL_SetWindowPosition(w->window, bounds.x, bounds.y);
    SDL_SetWindowSize(w->window, int(mode.width), int(mode.height));
    // The mode is set first because SDL_WINDOW_FULLSCREEN switches the display to the mode the
    // window has at that moment.
    if (SDL_SetWindowDisplayMode(w->window, &chosen) != 0 || SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN) != 0) {
        logSdl("enterFullscreen");
        return false;
    }
    // Set before the sink is told, so that applyGeometry already leaves the window alone if the
    // new placement comes back as a window change.
    findWindow(handle)->fullscreen = true;
    if (InputSink* sink = inputSink())
        sink->windowPlaced(handle, sdlDisplayBounds(display));
    return true;
}

void sdlLeaveFullscreen(HWND handle)
{
    SdlWindow* w = sdlWindowOf(handle);
    WindowRecord* record = findWindow(handle);
    if (!w || !record || !record->fullscreen)
        return;
    // A failure is only logged; the record and the window's frame are still put back to the
    // windowed state.
    if (SDL_SetWindowFullscreen(w->window, 0) != 0)
        logSdl("leaveFullscreen");
    // Must be cleared before applyGeometry, which returns early while it is set. The style has to
    // be applied again because entering full screen removed the border.
    record->fullscreen = false;
    applyStyle(*w, w->style);
    applyGeometry(handle, *w, record->info);
}

// INTERVAL_ONE and up pace to the display's refresh; the window system may not offer a
// vertical-blank wait (a virtual X server has none), so the wait is ours.
void paceToRefresh(SdlWindow& w, int syncInterval)
{
    uint64_t now = SDL_GetTicks64();
    if (syncInterval > 0) {
        SDL_DisplayMode mode;
        int display = SDL_GetWindowDisplayIndex(w.window);
        int refresh = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                          ? mode.refresh_rate
                          : 60;
        // The step is in whole milliseconds: at 60 Hz an interval of 1 gives 16 and an interval of
        // 2 gives 33. If the last present was at 1000 and now is 1010, the wait is 6 ms.
        uint64_t due = w.lastPresentMs + uint64_t(1000 * syncInterval / refresh);
        if (now < due) {
            SDL_Delay(uint32_t(due - now));
            // The delay can run over, so the clock is read again and the next frame is timed from
            // when this one really ended its wait.
            now = SDL_GetTicks64();
        }
    }
    w.lastPresentMs = now;
}

void sdlPresentFrame(HWND handle, const uint32_t* pixels, int width, int height, int pitchBytes, int syncInterval)
{
    // Without an SDL window or renderer the drawing and the pacing are skipped, but the frame is
    // still copied to the record and counted below.
    if (SdlWindow* w = sdlWindowOf(handle); w && w->renderer) {
        uploadTexture(w->renderer, w->frame, pixels, width, height, pitchBytes, false);
        redraw(handle);
        paceToRefresh(*w, syncInterval);
    }
    if (WindowRecord* record = findWindow(handle)) {
        // Copies the part that fits, unscaled, although the texture on screen is stretched over
        // the client area. The source steps by its byte pitch, the record by its own width.
        int rows = std::min(height, record->height), columns = std::min(width, record->width);
        for (int y = 0; y < rows; ++y)
            std::memcpy(&record->pixels[size_t(y) * size_t(record->width)],
                        reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitchBytes), size_t(columns) * 4);
    }
    framePresented(pixels, width, height, pitchBytes);
}

void sdlWindowCreated(HWND handle, const WindowInfo& info)
{
    if (!videoReady())
        return;
    SDL_Point size = contentSize(info), origin = contentOrigin(info);
    // Starts hidden so that the style, icon and geometry are in place before the window is first
    // seen.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    SDL_Window* window = SDL_CreateWindow(info.caption.c_str(), origin.x, origin.y, size.x, size.y, flags);
    if (!window) {
        logSdl("SDL_CreateWindow");
        return;
    }
    // Map entries do not move when others are added, so this reference stays good until the handle
    // is erased.
    SdlWindow& w = sdlWindows()[handle];
    w = SdlWindow{};
    w.window = window;
    w.menuBarHeight = info.menuBarHeight;
    w.setSize = size;
    w.setPosition = origin;
    // Any renderer SDL offers comes first, then the software one. If both fail the window still
    // exists, but redraw does nothing for it.
    w.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!w.renderer)
        w.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer)
        logSdl("SDL_CreateRenderer");
    // Lets windowOfSdlId find the way back from an SDL window to its handle; the key must be the
    // same in both places.
    SDL_SetWindowData(window, "glow.hwnd", handle);
    applyStyle(w, info.style);
    applyIcon(window, info);
    // Needed even though the window was created at this place and size: it also works out the
    // frame offset, sets the minimum size and handles a window that starts minimized.
    applyGeometry(handle, w, info);
    if (info.visible) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
    }
}

void sdlWindowChanged(HWND handle, const WindowInfo& info)
{
    SdlWindow* w = sdlWindowOf(handle);
    if (!w)
        return;
    if (info.caption != SDL_GetWindowTitle(w->window))
        SDL_SetWindowTitle(w->window, info.caption.c_str());
    if ((info.style & kFrameBits) != (w->style & kFrameBits))
        applyStyle(*w, info.style);
    // Stored even when no frame bit changed or the display is in full screen, because
    // sdlLeaveFullscreen applies the style from here.
    w->style = info.style;
    // Compared before the old height is overwritten. A changed bar moves the client area within
    // the window, so the layers are drawn again at the end.
    bool menuChanged = info.menuBarHeight != w->menuBarHeight;
    w->menuBarHeight = info.menuBarHeight;
    applyGeometry(handle, *w, info);
    bool shown = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN) != 0;
    if (info.visible && !shown) {
        SDL_ShowWindow(w->window);
        SDL_RaiseWindow(w->window);  // a window that appears comes to the front
    }
    else if (!info.visible && shown)
        SDL_HideWindow(w->window);
    // As on the desktop, the window that becomes active comes to the front.
    if (info.focused && !w->active && info.visible)
        SDL_RaiseWindow(w->window);
    w->active = info.focused;
    if (menuChanged)
        redraw(handle);
}

void sdlWindowDestroyed(HWND handle)
{
    SdlWindow* w = sdlWindowOf(handle);
    if (!w)
        return;
    // The order matters: SDL_DestroyRenderer frees the textures that belong to it, so ours go
    // first, and the renderer goes before its window. The map entry goes last because w points
    // into it.
    destroyTexture(w->frame);
    destroyTexture(w->menuBar);
    destroyTexture(w->popup);
    if (w->renderer)
        SDL_DestroyRenderer(w->renderer);
    SDL_DestroyWindow(w->window);
    sdlWindows().erase(handle);
}

// GDI drew into the client surface: show it until the next present replaces it.
void sdlWindowSurfaceChanged(HWND handle)
{
    SdlWindow* w = sdlWindowOf(handle);
    WindowSurface surface = windowSurface(handle);
    // A missing surface leaves the last frame on screen.
    if (!w || !w->renderer || !surface.pixels)
        return;
    uploadTexture(w->renderer, w->frame, surface.pixels, surface.width, surface.height, surface.pitchBytes, false);
    redraw(handle);
}

void sdlNonClientChanged(HWND handle)
{
    SdlWindow* w = sdlWindowOf(handle);
    WindowRecord* record = findWindow(handle);
    if (!w || !record || !w->renderer)
        return;
    // An empty buffer means there is no bar or popup to show; its texture is dropped so that
    // redraw skips the layer. Otherwise rows are packed, so the pitch is the width times 4 bytes.
    if (record->menuBar.empty())
        destroyTexture(w->menuBar);
    else
        uploadTexture(w->renderer, w->menuBar, record->menuBar.data(), record->menuBarWidth, record->info.menuBarHeight,
                      record->menuBarWidth * 4, false);
    if (record->popup.empty())
        destroyTexture(w->popup);
    else
        uploadTexture(w->renderer, w->popup, record->popup.data(), record->popupWidth, record->popupHeight,
                      record->popupWidth * 4, false);
    redraw(handle);
}

// Runs the same frame tick and virtual clock step as the headless backend, so tick counts work
// alike under both.
void sdlQueueFoundEmpty() { headlessQueueFoundEmpty(); }

}  // namespace

std::map<HWND, SdlWindow>& sdlWindows()
{
    static std::map<HWND, SdlWindow> windows;
    return windows;
}

// The pointer stays valid until sdlWindowDestroyed erases the entry, so it should not be kept past
// that.
SdlWindow* sdlWindowOf(HWND window)
{
    auto found = sdlWindows().find(window);
    return found == sdlWindows().end() ? nullptr : &found->second;
}

// Null when the id belongs to no living window, as can happen with an event that was queued before
// its window was destroyed.
HWND windowOfSdlId(uint32_t id)
{
    SDL_Window* window = SDL_GetWindowFromID(id);
    return window ? static_cast<HWND>(SDL_GetWindowData(window, "glow.hwnd")) : nullptr;
}

bool videoReady()
{
    // Runs once, at the first call. A failure is remembered too, so it is logged once and not
    // tried again, and later calls return false. The key reader is installed only when the display
    // has opened.
    static const bool ready = [] {
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            logSdl("cannot open the display (SDL_InitSubSystem)");
            return false;
        }
        setGlobalKeyReader(globalKeyDown);
        return true;
    }();
    return ready;
}

// Draws all layers each time, since SDL does not promise to keep the back buffer's content after a
// present. Later layers cover earlier ones: the background, the menu bar, the frame, then the
// popup.
void redraw(HWND handle)
{
    SdlWindow* w = sdlWindowOf(handle);
    if (!w || !w->renderer)
        return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(w->renderer, &width, &height);
    SDL_SetRenderDrawColor(w->renderer, 0xF0, 0xF0, 0xF0, 0xFF);
    SDL_RenderClear(w->renderer);
    // Limited to the window's height so that the frame's height cannot go negative: with 15 rows
    // and a 20-pixel bar, the bar takes 15 and the frame 0.
    int bar = std::min(w->menuBarHeight, height);
    if (w->menuBar && bar > 0) {
        SDL_Rect to{0, 0, width, bar};
        SDL_RenderCopy(w->renderer, w->menuBar, nullptr, &to);
    }
    if (w->frame) {
        SDL_Rect to{0, bar, width, height - bar};
        SDL_RenderCopy(w->renderer, w->frame, nullptr, &to);
    }
    WindowRecord* record = findWindow(handle);
    if (w->popup && record) {
        // The popup's position counts from the client area, so the bar's height is added; it is
        // drawn at its own size, not stretched.
        SDL_Rect to{int(record->popupAt.x), bar + int(record->popupAt.y), record->popupWidth, record->popupHeight};
        SDL_RenderCopy(w->renderer, w->popup, nullptr, &to);
    }
    SDL_RenderPresent(w->renderer);
}

}  // namespace glow::backend::sdl

namespace glow::backend {

const BackendOps& sdlBackend()
{
    using namespace sdl;
    // Matched to the fields of BackendOps by position, so an entry out of order would fill the
    // wrong field.
    static const BackendOps table{
        "sdl",
        sdlStart,
        sdlDisplayCount,
        sdlDisplayName,
        sdlDisplayModes,
        sdlDesktopMode,
        sdlDisplayBounds,
        sdlEnterFullscreen,
        sdlLeaveFullscreen,
        sdlPresentFrame,
        sdlWindowCreated,
        sdlWindowChanged,
        sdlWindowDestroyed,
        sdlWindowSurfaceChanged,
        pumpSdlEvents,
        sdlQueueFoundEmpty,
        applyPointer,
        sdlNonClientChanged,
        applyClip,
        warpPointer,
    };
    return table;
}

}  // namespace glow::backend
