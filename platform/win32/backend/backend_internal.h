// Shared by the backends: the window records every backend keeps, and the tables to choose from.
#pragma once

#include "win32/backend/backend.h"

#include <map>
#include <optional>
#include <vector>

namespace glow::backend {

struct WindowRecord {
    WindowInfo info;
    std::vector<uint32_t> pixels;  // client area, X8R8G8B8, width * height
    int width = 0, height = 0;
    bool hasFocus = false;
    uint64_t focusLosses = 0;
    bool fullscreen = false;
    RECT fullscreenArea{};  // the display it covers while `fullscreen`
    std::vector<uint32_t> menuBar;  // width × info.menuBarHeight
    int menuBarWidth = 0;
    std::vector<uint32_t> popup;
    int popupWidth = 0, popupHeight = 0;
    POINT popupAt{};
};

struct PointerState {
    bool visible = true;
    std::vector<uint32_t> image;
    int width = 0, height = 0;
    POINT hotSpot{};
    bool clipped = false;
    RECT clip{};
};
const PointerState& pointerState();

// The windows the window manager told us about.
std::map<HWND, WindowRecord>& windowRecords();
WindowRecord* findWindow(HWND window);
// Sizes the surface to the client rect, keeping what fits of the old pixels.
void fitSurface(WindowRecord& record);
// The active top-level window: the focused one, else the newest visible one.
HWND activeWindow();
// Records a focus change; counts losses.
void noteFocus(HWND window, bool gained);
void noteKey(UINT virtualKey, bool down);
InputSink* inputSink();
// A backend that can read the display's global key state registers a reader; it answers
// nullopt for keys it cannot map, which then come from the key table.
using GlobalKeyReader = std::optional<bool> (*)(UINT virtualKey);
void setGlobalKeyReader(GlobalKeyReader reader);

const BackendOps& headlessBackend();
const BackendOps& sdlBackend();

}  // namespace glow::backend
