// Calls that work on any GDI object: deletion, stock objects, description, brushes.
#include "log/log.h"
#include "win32/gdi/brush.h"
#include "win32/gdi/device_context.h"
#include "win32/gdi/font.h"
#include "win32/gdi/guarded.h"
#include "win32/gdi/stock_objects.h"
#include "win32/gdi/text_painter.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace glow;
using namespace glow::gdi;

// Frees a bitmap, font or brush by dropping it from the object table, which also makes the handle
// stale. The lock spans the checks and the removal, so the object cannot become selected in
// between.
BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    std::lock_guard lock(gdiMutex());
    auto& table = objectTable();
    const ObjectKind kind = table.kindOf(object);
    // The zero kind is no enumerator; kindOf returns it for a handle that names nothing live.
    if (kind == ObjectKind{} || kind == ObjectKind::DeviceContext) {
        logFailure(Area::Gdi, Reason::InvalidHandle, "DeleteObject", "not a bitmap, font or brush handle");
        return FALSE;
    }
    GdiObject* found = table.find(object, kind);
    // This test comes before the selection test, so deleting a stock object succeeds even while it
    // is selected.
    if (found->stock) return TRUE;  // stock objects outlive every request to delete them
    if (found->selectionCount > 0) {
        logFailure(Area::Gdi, Reason::WrongState, "DeleteObject", "the object is still selected into a device context");
        return FALSE;
    }
    table.remove(object);
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int id)
{
    // The object may be created by this very call, so running out of memory has to be caught here.
    return guarded<HGDIOBJ>("GetStockObject", nullptr, [&]() -> HGDIOBJ {
        std::lock_guard lock(gdiMutex());
        void* object = stockObject(id);
        if (!object) logFailure(Area::Gdi, Reason::Unsupported,
                                "GetStockObject", "stock object " + std::to_string(id) + " is not offered");
        return object;
    });
}

DWORD WINAPI GetObjectType(HGDIOBJ object)
{
    std::lock_guard lock(gdiMutex());
    auto& table = objectTable();
    switch (table.kindOf(object)) {
    case ObjectKind::Bitmap: return OBJ_BITMAP;
    case ObjectKind::Font: return OBJ_FONT;
    case ObjectKind::Brush: return OBJ_BRUSH;
    case ObjectKind::DeviceContext:
        // find cannot return null here, because kindOf has just confirmed the kind under the same
        // lock.
        return table.find<DeviceContext>(object)->target == DeviceContext::Target::Memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
    }
}

// Fills a BITMAP or LOGFONTA; with no buffer, says how many bytes it would write.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer)
{
    std::lock_guard lock(gdiMutex());
    auto& table = objectTable();
    // find yields null for a handle of another kind, so each branch takes only its own objects,
    // and brushes and device contexts reach the refusal at the end.
    if (auto* bitmap = table.find<Bitmap>(object)) {
        if (!buffer) return sizeof(BITMAP);
        // A bitmap description is written whole or refused, unlike a font's, which may be cut
        // short.
        if (size < int(sizeof(BITMAP))) {
            logFailure(Area::Gdi, Reason::InvalidCall, "GetObjectA", "buffer smaller than BITMAP");
            return 0;
        }
        BITMAP info{};
        info.bmWidth = bitmap->width;
        info.bmHeight = bitmap->height;
        info.bmWidthBytes = bitmap->strideBytes;
        info.bmPlanes = 1;
        info.bmBitsPixel = WORD(bitmap->bitsPerPixel);
        // Only a DIB section shares its pixel memory with the program; other bitmaps report null.
        info.bmBits = bitmap->dibSection ? bitmap->bits.get() : nullptr;
        std::memcpy(buffer, &info, sizeof info);
        return sizeof info;
    }
    if (auto* font = table.find<Font>(object)) {
        if (!buffer) return sizeof(LOGFONTA);
        // A short buffer receives the leading part of the structure, and a larger one is filled
        // only up to its size. The return value is the number of bytes written.
        const int count = std::min<int>(size, sizeof(LOGFONTA));
        if (count <= 0) {
            logFailure(Area::Gdi, Reason::InvalidCall, "GetObjectA", "buffer size is not positive");
            return 0;
        }
        std::memcpy(buffer, &font->logFont, std::size_t(count));
        return count;
    }
    logFailure(Area::Gdi, Reason::InvalidHandle, "GetObjectA", "not a bitmap or font handle");
    return 0;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    return guarded<HBRUSH>("CreateSolidBrush", nullptr, [&]() -> HBRUSH {
        std::lock_guard lock(gdiMutex());
        auto brush = std::make_unique<Brush>();
        // Keeps the three colour bytes and drops the top one, so 0x02FF8000 is stored as
        // 0x00FF8000.
        brush->color = color & 0x00FFFFFF;
        return static_cast<HBRUSH>(objectTable().add(ObjectKind::Brush, std::move(brush)));
    });
}

// Returns 1 on success and 0 on refusal. All three arguments are checked before the draw target is
// requested.
int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = objectTable().find<DeviceContext>(handle);
    auto* brush = objectTable().find<Brush>(brushHandle);
    if (!dc || !brush || !rect) {
        logFailure(Area::Gdi, !dc || !brush ? Reason::InvalidHandle : Reason::InvalidCall, "FillRect",
                   !dc ? "not a device context handle" : !brush ? "not a brush handle" : "no rectangle");
        return 0;
    }
    auto target = drawTargetOf(*dc, "FillRect");
    if (!target) return 0;
    // A hollow brush paints nothing, yet the call still succeeds. Other brushes are clipped to the
    // target's bounds, so the rectangle may extend beyond them.
    if (!brush->hollow) fillRect(target->pixels, boundsOf(target->pixels), *rect, pixelOf(brush->color));
    finishDrawing(*target);
    return 1;
}
