// A device context: where drawing lands (a selected bitmap, a window's client surface, or
// the screen, which takes no drawing) and the drawing state set on it.
#pragma once

#include "win32/gdi/bitmap.h"
#include "win32/gdi/objects.h"

#include <optional>

namespace glow::gdi {

struct DeviceContext final : GdiObject {
    static constexpr ObjectKind kKind = ObjectKind::DeviceContext;
    enum class Target { Memory, Window, Screen };

    Target target = Target::Memory;
    HWND window = nullptr;  // for window DCs
    void* bitmap = nullptr; // selected objects, by handle, so a stale one is noticed
    void* font = nullptr;
    void* brush = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
};

// Where a DC's drawing goes: the pixels, and the window to tell afterwards (or null).
struct DrawTarget {
    PixelView pixels;
    HWND window = nullptr;
};

// The pixels a DC draws into; logs and returns nothing when the DC cannot be drawn on.
std::optional<DrawTarget> drawTargetOf(const DeviceContext& dc, const char* call);
void finishDrawing(const DrawTarget& target);

// DCs start with these selected (the caller holds the lock).
void* defaultBitmap();
void* defaultFont();
void* defaultBrush();

}  // namespace glow::gdi
