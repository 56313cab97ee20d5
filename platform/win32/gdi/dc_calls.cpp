// Device contexts: making and freeing them, selecting objects, and their drawing state.
#include "win32/gdi/brush.h"
#include "win32/gdi/device_context.h"
#include "win32/gdi/font.h"
#include "win32/gdi/guarded.h"
#include "win32/gdi/stock_objects.h"

#include <string>

#include "win32/backend/backend.h"
#include "log/log.h"

namespace glow::gdi {
namespace {

// Creates a DC with the default objects selected and counts those selections, so that deselectAll
// can later take back exactly one for each slot. The caller must hold the GDI lock.
void* addDc(DeviceContext::Target target, HWND window)
{
    auto dc = std::make_unique<DeviceContext>();
    dc->target = target;
    dc->window = window;
    dc->bitmap = defaultBitmap();
    dc->font = defaultFont();
    dc->brush = defaultBrush();
    auto& table = objectTable();
    // Looking up by the handle's own kind lets one loop serve three object types. A handle that
    // finds no object is skipped.
    for (void* selected : {dc->bitmap, dc->font, dc->brush})
        if (auto* object = table.find(selected, table.kindOf(selected))) ++object->selectionCount;
    return table.add(ObjectKind::DeviceContext, std::move(dc));
}

// Reads the slots from the DC itself, so it has to run before the DC's handle is removed from the
// table.
void deselectAll(DeviceContext& dc)
{
    auto& table = objectTable();
    for (void* selected : {dc.bitmap, dc.font, dc.brush})
        if (auto* object = table.find(selected, table.kindOf(selected))) --object->selectionCount;
}

DeviceContext* findDc(HDC handle, const char* call)
{
    auto* dc = objectTable().find<DeviceContext>(handle);
    if (!dc) logFailure(Area::Gdi, Reason::InvalidHandle, call, "not a device context handle");
    return dc;
}

// Swaps one selection slot of a DC, keeping the selection counts right.
void* swapSelection(void*& slot, void* handle, GdiObject& object)
{
    void* previous = slot;
    auto& table = objectTable();
    // The old object may have been deleted while selected, so it is looked up again and skipped if
    // gone. Selecting the same font or brush twice lowers and then raises its count, leaving it
    // unchanged.
    if (auto* old = table.find(previous, table.kindOf(previous))) --old->selectionCount;
    ++object.selectionCount;
    slot = handle;
    return previous;
}

}  // namespace

// Resolves the target anew on each call, so the DC stores no pixel pointer that could go stale.
// Callers draw into the result and then pass it to finishDrawing.
std::optional<DrawTarget> drawTargetOf(const DeviceContext& dc, const char* call)
{
    switch (dc.target) {
    case DeviceContext::Target::Screen:
        logFailure(Area::Gdi, Reason::WrongState,
                   call, "the screen DC takes no drawing; draw into a window or a bitmap");
        return std::nullopt;
    case DeviceContext::Target::Window: {
        const backend::WindowSurface surface = backend::windowSurface(dc.window);
        if (!surface.pixels) {
            logFailure(Area::Gdi, Reason::WrongState, call, "the window has no client surface");
            return std::nullopt;
        }
        // The view counts its pitch in pixels: 2560 bytes become 640.
        return DrawTarget{{surface.pixels, surface.pitchBytes / 4, surface.width, surface.height}, dc.window};
    }
    case DeviceContext::Target::Memory: break;
    }
    const auto* bitmap = objectTable().find<Bitmap>(dc.bitmap);
    // view() reads the storage as 32-bit pixels, so a monochrome bitmap has to be turned away
    // here. The lookup also catches a bitmap deleted while selected.
    if (!bitmap || bitmap->bitsPerPixel != 32) {
        logFailure(Area::Gdi, Reason::InvalidCall, call, "drawing needs a 32-bit bitmap selected into the memory DC");
        return std::nullopt;
    }
    return DrawTarget{bitmap->view(), nullptr};
}

// To be called once the pixels are written, so the backend learns that the window's surface
// changed. Targets in memory carry a null window and need no notice.
void finishDrawing(const DrawTarget& target)
{
    if (target.window) backend::windowSurfaceChanged(target.window);
}

}  // namespace glow::gdi

using namespace glow;
using namespace glow::gdi;

// Each successful call adds a new DC with default state, so each needs its own ReleaseDC. A null
// window gives a screen DC, which can answer queries and measure text but which drawTargetOf
// refuses.
HDC WINAPI GetDC(HWND window)
{
    return guarded<HDC>("GetDC", nullptr, [&]() -> HDC {
        std::lock_guard lock(gdiMutex());
        if (!window) return static_cast<HDC>(addDc(DeviceContext::Target::Screen, nullptr));
        if (!glow::backend::windowSurface(window).pixels) {
            logFailure(Area::Gdi, Reason::InvalidHandle, "GetDC", "not a window with a client area");
            return nullptr;
        }
        return static_cast<HDC>(addDc(DeviceContext::Target::Window, window));
    });
}

int WINAPI ReleaseDC(HWND window, HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "ReleaseDC");
    if (!dc) return 0;
    // A screen DC stores a null window and is therefore released with null. Memory DCs store null
    // too, so they need the separate test or ReleaseDC(nullptr, dc) would accept them.
    if (dc->target == DeviceContext::Target::Memory || dc->window != window) {
        logFailure(Area::Gdi, Reason::InvalidCall, "ReleaseDC", "the DC was not handed out by GetDC for this window");
        return 0;
    }
    deselectAll(*dc);
    objectTable().remove(handle);
    return 1;
}

// The reference DC is checked but nothing is copied from it: the new memory DC starts with the
// default bitmap, font, brush and drawing state.
HDC WINAPI CreateCompatibleDC(HDC reference)
{
    return guarded<HDC>("CreateCompatibleDC", nullptr, [&]() -> HDC {
        std::lock_guard lock(gdiMutex());
        if (reference && !findDc(reference, "CreateCompatibleDC")) return nullptr;
        return static_cast<HDC>(addDc(DeviceContext::Target::Memory, nullptr));
    });
}

BOOL WINAPI DeleteDC(HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "DeleteDC");
    if (!dc) return FALSE;
    if (dc->target != DeviceContext::Target::Memory) {
        logFailure(Area::Gdi, Reason::InvalidCall, "DeleteDC", "a DC from GetDC is given back with ReleaseDC");
        return FALSE;
    }
    // The selection counts go down first, while the DC can still be read. Otherwise a bitmap
    // selected here would go on counting as in use and SelectObject would refuse it elsewhere.
    deselectAll(*dc);
    objectTable().remove(handle);
    return TRUE;
}

// Returns the handle that was selected before, so the caller can put it back later, or null on
// failure. The kind of the object decides which slot is swapped.
HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "SelectObject");
    if (!dc) return nullptr;
    auto& table = objectTable();
    switch (table.kindOf(object)) {
    case ObjectKind::Bitmap: {
        auto* bitmap = table.find<Bitmap>(object);
        if (dc->target != DeviceContext::Target::Memory) {
            logFailure(Area::Gdi, Reason::InvalidCall, "SelectObject", "bitmaps go into memory DCs only");
            return nullptr;
        }
        // This DC's own selection already counts, so without the early return the next test would
        // report the bitmap as taken by another DC.
        if (object == dc->bitmap) return object;
        // An ordinary bitmap can be in one DC at a time. Stock bitmaps are exempt and may be
        // shared.
        if (bitmap->selectionCount > 0 && !bitmap->stock) {
            logFailure(Area::Gdi, Reason::WrongState, "SelectObject", "the bitmap is already selected into another DC");
            return nullptr;
        }
        return swapSelection(dc->bitmap, object, *bitmap);
    }
    // Fonts and brushes have no such limit; several DCs may hold the same one, each adding to its
    // count.
    case ObjectKind::Font: return swapSelection(dc->font, object, *table.find<Font>(object));
    case ObjectKind::Brush: return swapSelection(dc->brush, object, *table.find<Brush>(object));
    default:
        logFailure(Area::Gdi, Reason::InvalidHandle, "SelectObject", "not a bitmap, font or brush handle");
        return nullptr;
    }
}

// The handle is just validated. The answers describe desktop 0 and fixed 32-bit capabilities,
// whichever target the DC has.
int WINAPI GetDeviceCaps(HDC handle, int index)
{
    std::lock_guard lock(gdiMutex());
    if (!findDc(handle, "GetDeviceCaps")) return 0;
    const glow::backend::DisplayMode desktop = glow::backend::desktopMode(0);
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return int(desktop.width);
    case VERTRES: return int(desktop.height);
    // Millimetres of the desktop at 96 pixels per inch.
    case HORZSIZE: return int(desktop.width * 254 / 960);
    // One pixel is 25.4 / 96 mm, written as 254 / 960 to stay in integers. Multiplying first keeps
    // the precision: 1080 pixels give 274320 / 960 = 285, rounded down.
    case VERTSIZE: return int(desktop.height * 254 / 960);
    case VREFRESH: return int(desktop.refreshRate);
    // Windows reports -1 here for devices with more than 8 bits per pixel.
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
    default:
        logFailure(Area::Gdi, Reason::Unsupported,
                   "GetDeviceCaps", "index " + std::to_string(index) + " is not offered");
        return 0;
    }
}

int WINAPI SetMapMode(HDC handle, int mode)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "SetMapMode");
    if (!dc) return 0;
    if (mode != MM_TEXT) {
        logFailure(Area::Gdi, Reason::Unsupported,
                   "SetMapMode", "only MM_TEXT (one logical unit per pixel) is supported");
        return 0;
    }
    const int previous = dc->mapMode;
    dc->mapMode = mode;
    return previous;
}

// MM_TEXT is 1, so a result of 0 can only mean a bad handle.
int WINAPI GetMapMode(HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "GetMapMode");
    return dc ? dc->mapMode : 0;
}

COLORREF WINAPI SetTextColor(HDC handle, COLORREF color)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "SetTextColor");
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->textColor;
    // Clearing the top byte keeps a stored colour from ever equalling CLR_INVALID (0xFFFFFFFF),
    // which the setter and getter return for a bad handle.
    dc->textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF WINAPI GetTextColor(HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "GetTextColor");
    return dc ? dc->textColor : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC handle, COLORREF color)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "SetBkColor");
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->bkColor;
    // Masked for the same reason as the text colour.
    dc->bkColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF WINAPI GetBkColor(HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "GetBkColor");
    return dc ? dc->bkColor : CLR_INVALID;
}

UINT WINAPI SetTextAlign(HDC handle, UINT align)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "SetTextAlign");
    // Zero cannot signal failure here, because TA_LEFT | TA_TOP is 0 and a valid previous value.
    if (!dc) return GDI_ERROR;
    // TA_CENTER (6) and TA_BASELINE (24) have both bits of their field set, so they double as the
    // masks for the horizontal and vertical parts.
    const UINT horizontal = align & TA_CENTER;
    const UINT vertical = align & TA_BASELINE;
    if (align & TA_UPDATECP) {
        logFailure(Area::Gdi, Reason::Unsupported,
                   "SetTextAlign", "TA_UPDATECP (drawing from the current position) is not supported");
        return GDI_ERROR;
    }
    // Values 4 and 16 are the upper bit of a field alone, which names no alignment. TA_RIGHT |
    // TA_BOTTOM (2 + 8) passes, while 4 or any bit outside the two fields is refused.
    if ((align & ~UINT(TA_CENTER | TA_BASELINE)) != 0 || horizontal == 4 || vertical == 16) {
        logFailure(Area::Gdi, Reason::InvalidCall, "SetTextAlign", "unknown alignment bits");
        return GDI_ERROR;
    }
    const UINT previous = dc->textAlign;
    dc->textAlign = align;
    return previous;
}

UINT WINAPI GetTextAlign(HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "GetTextAlign");
    return dc ? dc->textAlign : GDI_ERROR;
}

// Both modes are nonzero, which leaves 0 free to report failure. A refused mode leaves the DC
// unchanged.
int WINAPI SetBkMode(HDC handle, int mode)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "SetBkMode");
    if (!dc) return 0;
    if (mode != OPAQUE && mode != TRANSPARENT) {
        logFailure(Area::Gdi, Reason::InvalidCall, "SetBkMode", "the mode is neither OPAQUE nor TRANSPARENT");
        return 0;
    }
    const int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

int WINAPI GetBkMode(HDC handle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = findDc(handle, "GetBkMode");
    return dc ? dc->bkMode : 0;
}
