/*
 * Makes each stock object the first time it is wanted and keeps its handle in a function-local
 * static for the rest of the process. Objects pass through addStock, which marks them before they
 * enter the object table; the mark makes DeleteObject leave them alone and the live count skip
 * them. stockObject caches by id, and the default font and brush are entries in that same cache.
 * The cache has no lock, so callers hold gdiMutex.
 */
#include "win32/gdi/stock_objects.h"

#include "win32/gdi/brush.h"
#include "win32/gdi/device_context.h"
#include "win32/gdi/font.h"

#include <array>
#include <cstring>

namespace glow::gdi {
namespace {

// DEFAULT_GUI_FONT is 17, so the cache has 18 entries for ids 0 to 17.
constexpr int kStockIds = DEFAULT_GUI_FONT + 1;

void* addStock(ObjectKind kind, std::unique_ptr<GdiObject> object)
{
    if (!object) return nullptr;
    object->stock = true;
    return objectTable().add(kind, std::move(object));
}

void* makeStockBrush(COLORREF color, bool hollow)
{
    auto brush = std::make_unique<Brush>();
    brush->color = color;
    brush->hollow = hollow;
    return addStock(ObjectKind::Brush, std::move(brush));
}

void* makeStockFont(const char* face, LONG height, LONG weight)
{
    LOGFONTA logFont{};
    logFont.lfHeight = height;
    logFont.lfWeight = weight;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfQuality = ANTIALIASED_QUALITY;
    // The structure starts zeroed and the copy stops one short of the field, so the name keeps its
    // terminator.
    std::strncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
    return addStock(ObjectKind::Font, makeFont(logFont, "GetStockObject"));
}

void* makeStock(int id)
{
    switch (id) {
    case WHITE_BRUSH: return makeStockBrush(RGB(255, 255, 255), false);
    case LTGRAY_BRUSH: return makeStockBrush(RGB(192, 192, 192), false);
    case GRAY_BRUSH: return makeStockBrush(RGB(128, 128, 128), false);
    case DKGRAY_BRUSH: return makeStockBrush(RGB(64, 64, 64), false);
    case BLACK_BRUSH: return makeStockBrush(RGB(0, 0, 0), false);
    case NULL_BRUSH: return makeStockBrush(0, true);
    // The system font is a bold sans face with a 16-pixel cell; the GUI font the 8-point
    // dialog face; the fixed fonts a monospace face of the same cell.
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: return makeStockFont("System", 16, FW_BOLD);
    case DEFAULT_GUI_FONT:
    // A negative height sets the character height without internal leading: 8 points at 96 dpi is
    // 8 * 96 / 72, about 11 pixels. The positive heights are whole cells.
    case ANSI_VAR_FONT: return makeStockFont("MS Shell Dlg", -11, FW_NORMAL);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return makeStockFont("monospace", 16, FW_NORMAL);
    default: return nullptr;
    }
}

}  // namespace

void* stockObject(int id)
{
    static std::array<void*, kStockIds> made{};
    if (id < 0 || id >= kStockIds) return nullptr;
    // Null also marks "not made yet", so an id that gave nothing is tried again on the next
    // request.
    if (!made[id]) made[id] = makeStock(id);
    return made[id];
}

void* defaultBitmap()
{
    static void* bitmap = addStock(ObjectKind::Bitmap, makeBitmap(1, 1, 1, false));
    return bitmap;
}

void* defaultFont() { return stockObject(SYSTEM_FONT); }
void* defaultBrush() { return stockObject(WHITE_BRUSH); }

}  // namespace glow::gdi
