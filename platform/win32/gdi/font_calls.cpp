// Font calls: creating fonts and measuring text with the DC's selected font.
#include "log/log.h"
#include "win32/gdi/device_context.h"
#include "win32/gdi/font.h"
#include "win32/gdi/guarded.h"
#include "win32/gdi/text_painter.h"

#include <cstring>

using namespace glow;
using namespace glow::gdi;

namespace glow::gdi {

// The DC's font, falling back to the system font if the selected one was deleted meanwhile.
FontFace* selectedFace(const DeviceContext& dc)
{
    // The DC holds a handle, so a deleted font simply is not found. The result can still be null
    // if the default font is missing too, and callers must check. The face belongs to the Font in
    // the table, so use it while holding the lock.
    auto* font = objectTable().find<Font>(dc.font);
    if (!font) font = objectTable().find<Font>(defaultFont());
    return font ? font->face.get() : nullptr;
}

}  // namespace glow::gdi

// Packs its arguments into a LOGFONTA and leaves validation, locking and registration to
// CreateFontIndirectA.
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                         DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONTA logFont{};
    logFont.lfHeight = height;
    logFont.lfWidth = width;
    logFont.lfEscapement = escapement;
    logFont.lfOrientation = orientation;
    logFont.lfWeight = weight;
    logFont.lfItalic = BYTE(italic);
    logFont.lfUnderline = BYTE(underline);
    logFont.lfStrikeOut = BYTE(strikeOut);
    logFont.lfCharSet = BYTE(charSet);
    logFont.lfOutPrecision = BYTE(outPrecision);
    logFont.lfClipPrecision = BYTE(clipPrecision);
    logFont.lfQuality = BYTE(quality);
    logFont.lfPitchAndFamily = BYTE(pitchAndFamily);
    // Copies at most 31 characters into a zeroed array of 32, so the name ends in a terminator
    // even when cut short. A null name stays empty.
    if (faceName) std::strncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&logFont);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* logFont)
{
    return guarded<HFONT>("CreateFontIndirectA", nullptr, [&]() -> HFONT {
        std::lock_guard lock(gdiMutex());
        if (!logFont) {
            logFailure(Area::Gdi, Reason::InvalidCall, "CreateFontIndirectA", "no LOGFONTA");
            return nullptr;
        }
        auto font = makeFont(*logFont, "CreateFontA");
        // makeFont has already logged the reason.
        if (!font) return nullptr;
        return static_cast<HFONT>(objectTable().add(ObjectKind::Font, std::move(font)));
    });
}

// The advance width of the characters and the font's cell height (ascent + descent).
BOOL WINAPI GetTextExtentPoint32A(HDC handle, LPCSTR text, int count, LPSIZE size)
{
    return guarded<BOOL>("GetTextExtentPoint32A", FALSE, [&]() -> BOOL {
        std::lock_guard lock(gdiMutex());
        auto* dc = objectTable().find<DeviceContext>(handle);
        // A null text is accepted with a count of 0, which measures as width 0 and the full cell
        // height.
        if (!dc || !size || count < 0 || (count > 0 && !text)) {
            logFailure(Area::Gdi, !dc ? Reason::InvalidHandle : Reason::InvalidCall, "GetTextExtentPoint32A",
                       !dc ? "not a device context handle" : "bad text or size pointer");
            return FALSE;
        }
        FontFace* face = selectedFace(*dc);
        if (!face) {
            logFailure(Area::Gdi, Reason::InvalidCall, "GetTextExtentPoint32A", "no font available");
            return FALSE;
        }
        // The count alone sets the length: the text needs no terminator, and a zero byte inside it
        // is measured like other characters. The empty literal stands in for a null pointer.
        size->cx = face->textWidth(std::string_view(text ? text : "", std::size_t(count)));
        // The height comes from the font and does not depend on the characters.
        size->cy = face->metrics().tmHeight;
        return TRUE;
    });
}

// Copies the metrics worked out when the font was opened, so nothing is measured here.
BOOL WINAPI GetTextMetricsA(HDC handle, LPTEXTMETRICA metrics)
{
    std::lock_guard lock(gdiMutex());
    auto* dc = objectTable().find<DeviceContext>(handle);
    FontFace* face = dc ? selectedFace(*dc) : nullptr;
    // One test covers a bad handle, a missing font and a null output pointer. A bad handle leaves
    // face null as well, so the log looks at dc to tell it from the other two.
    if (!face || !metrics) {
        logFailure(Area::Gdi, !dc ? Reason::InvalidHandle : Reason::InvalidCall, "GetTextMetricsA",
                   !dc ? "not a device context handle" : "no font or no TEXTMETRICA");
        return FALSE;
    }
    *metrics = face->metrics();
    return TRUE;
}
