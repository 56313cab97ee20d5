// The SDL2 backend's shared state: one SDL window, renderer and textures per top-level
// window, and the helpers its files share.
#pragma once

#include "win32/backend/backend_internal.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>

namespace glow::backend::sdl {

// A frame drag or move arrives as a burst of configure events, with no word of the button's
// release; the drag has ended once the burst has been quiet this long.
constexpr uint32_t kBurstQuietMs = 250;

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // the last presented frame (or the GDI surface)
    int frameWidth = 0, frameHeight = 0;
    SDL_Texture* menuBar = nullptr;
    SDL_Texture* popup = nullptr;
    DWORD style = 0;
    int menuBarHeight = 0;
    bool minimized = false, maximized = false;
    bool active = false;  // the window manager's active window is on top
    // Geometry we set ourselves: configure events that only echo it are not user drags.
    SDL_Point setPosition{0, 0};
    SDL_Point setSize{0, 0};
    // The configure burst in progress, if any.
    bool sizeBurst = false, moveBurst = false;
    uint32_t lastConfigureMs = 0;
    SDL_Point burstSize{0, 0}, burstPosition{0, 0};
    POINT frameOffset{0, 0};  // window-rect origin minus the SDL content origin
    uint64_t lastPresentMs = 0;
};

std::map<HWND, SdlWindow>& sdlWindows();
SdlWindow* sdlWindowOf(HWND window);
HWND windowOfSdlId(uint32_t id);

// Initialises SDL's video on first use; false (logged once) when no display can be opened.
bool videoReady();

// Draws the menu bar, the frame and a popup into the window and shows the result.
void redraw(HWND window);

// SDL scancode to the Windows virtual-key code; 0 for keys the platform does not map.
UINT virtualKeyOf(SDL_Scancode scancode);
// The key's state from the display itself (X11's keymap), whatever window has the focus;
// nullopt where the display cannot tell (Wayland, no window yet) or the key has no keysym.
std::optional<bool> globalKeyDown(UINT virtualKey);

bool pumpSdlEvents(bool mayWait);
// Ends the drags whose configure bursts have gone quiet.
void finishQuietBursts(uint32_t nowMs);
void applyPointer();
void applyClip();
void warpPointer(POINT screen);

}  // namespace glow::backend::sdl
