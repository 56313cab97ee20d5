/*
 * Turns a logical font into a sized FreeType face and rasterises single characters from it.
 * makeFont refuses what cannot be drawn, has matchFontFile pick a file and passes it to
 * FontFace::open, which loads the face and lets size() scale it and fill in the metrics. After
 * that, glyph() and textWidth() draw on a cache that render() fills one character at a time. All
 * faces share one FreeType library object.
 */
#include "win32/gdi/font.h"

#include "log/log.h"
#include "win32/gdi/guarded.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glow::gdi {
namespace {

// Initialised on first use. A failure is remembered as null and not tried again, so open() checks
// for it.
FT_Library freetype()
{
    // Lives for the process: faces may be closed as late as static destruction.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

// 8-bit text is Windows-1252: ASCII and Latin-1, with typographic marks in 0x80..0x9F.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F needs the table: 0x80 becomes 0x20AC, while 0xE9 is already its own code point.
FT_ULong codePoint(unsigned char ch)
{
    return ch >= 0x80 && ch < 0xA0 ? kCp1252High[ch - 0x80] : ch;
}

// The vertical extent Windows uses for a cell: the OS/2 table's Windows ascent and descent.
struct CellUnits {
    double ascent, descent, averageWidth, lineGap;
};

CellUnits cellUnits(FT_Face face)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // Fallback values for a face without usable OS/2 data. FreeType's descender is negative below
    // the baseline, so it is negated to give a positive extent.
    CellUnits units{double(face->ascender), double(-face->descender), face->max_advance_width / 2.0, 0};
    // FreeType marks a missing OS/2 table with version 0xFFFF. The sum must be above zero because
    // size() divides by it.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        units.ascent = os2->usWinAscent;
        units.descent = os2->usWinDescent;
        units.averageWidth = os2->xAvgCharWidth;
    }
    if (hhea) {
        // External leading: what the typographic line gap adds beyond the Windows cell.
        const double typoLine = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
        // Ascender 1900, descender -500 and gap 100 make a line of 2500; against a cell of 2400
        // that leaves 100. A cell taller than the line gives 0.
        units.lineGap = std::max(0.0, typoLine - (units.ascent + units.descent));
    }
    return units;
}

}  // namespace

std::unique_ptr<FontFace> FontFace::open(const FontFile& file, const LOGFONTA& logFont,
                                         std::string& reason)
{
    if (!freetype()) {
        reason = "FreeType could not be initialised";
        return nullptr;
    }
    std::unique_ptr<FontFace> font(new FontFace());
    font->file_ = file;
    font->antialiased_ = logFont.lfQuality != NONANTIALIASED_QUALITY;
    if (FT_New_Face(freetype(), file.path.c_str(), file.index, &font->face_) != 0) {
        // Keeps the destructor from closing a face that was not opened. If size() fails further
        // down, the destructor does close the face.
        font->face_ = nullptr;
        reason = "cannot open font file " + file.path;
        return nullptr;
    }
    if (!font->size(logFont, reason)) return nullptr;
    return font;
}

FontFace::~FontFace()
{
    if (face_) FT_Done_Face(face_);
}

// Negative heights ask for the character (em) height, positive ones for the cell height
// (ascent + descent), and 0 for the default cell of 16 pixels, all in pixels at 96 dpi.
bool FontFace::size(const LOGFONTA& logFont, std::string& reason)
{
    // The units per em used as a scale below have meaning just for scalable faces.
    if (!FT_IS_SCALABLE(face_)) {
        reason = "font file is not scalable: " + file_.path;
        return false;
    }
    const CellUnits units = cellUnits(face_);
    const double unitsPerEm = face_->units_per_EM;
    // Zero here means the request was for an em height, so the cell height has to be derived
    // later.
    const int cellHeight = logFont.lfHeight > 0 ? logFont.lfHeight : logFont.lfHeight == 0 ? 16 : 0;
    // With 2048 units per em and a cell of 2400 units, height 16 gives an em of 16 * 2048 / 2400 =
    // 13.65 pixels, while height -16 gives an em of exactly 16.
    const double em = cellHeight > 0 ? cellHeight * unitsPerEm / (units.ascent + units.descent)
                                     : -double(logFont.lfHeight);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    // FreeType takes sizes in 1/64 pixel, so 13.65 pixels become 874. The width stays 0, which
    // makes it follow the height.
    request.height = std::lround(em * 64);
    if (FT_Request_Size(face_, &request) != 0) {
        reason = "cannot size font " + file_.family;
        return false;
    }
    const double scale = em / unitsPerEm;
    TEXTMETRICA& m = metrics_;
    // The cell height and the descent are rounded; the ascent takes the rest, so a positive
    // request gets exactly the cell it asked for.
    m.tmHeight = cellHeight > 0 ? cellHeight : std::lround((units.ascent + units.descent) * scale);
    m.tmDescent = std::lround(units.descent * scale);
    m.tmAscent = m.tmHeight - m.tmDescent;
    // Clamped because a cell can be smaller than the em.
    m.tmInternalLeading = std::max<LONG>(0, m.tmHeight - std::lround(em));
    m.tmExternalLeading = std::lround(units.lineGap * scale);
    m.tmAveCharWidth = std::lround(units.averageWidth * scale);
    m.tmMaxCharWidth = std::lround(face_->max_advance_width * scale);
    m.tmWeight = logFont.lfWeight == 0 ? FW_NORMAL : logFont.lfWeight;
    m.tmDigitizedAspectX = m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 32;
    m.tmLastChar = 255;
    m.tmDefaultChar = 31;
    m.tmBreakChar = 32;
    m.tmItalic = logFont.lfItalic ? 1 : 0;
    // In spite of its name, TMPF_FIXED_PITCH is set for variable-pitch fonts, hence the inverted
    // test. The upper four bits carry the requested family.
    m.tmPitchAndFamily = (FT_IS_FIXED_WIDTH(face_) ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                         (logFont.lfPitchAndFamily & 0xF0);
    m.tmCharSet = logFont.lfCharSet;
    return true;
}

// Entries are not replaced once filled, so the reference stays good as long as the face lives. A
// character that failed to render is kept too, as a blank.
const Glyph& FontFace::glyph(unsigned char ch)
{
    if (!glyphs_[ch]) glyphs_[ch] = render(ch);
    return *glyphs_[ch];
}

int FontFace::textWidth(std::string_view text)
{
    int width = 0;
    // The cast matters where char is signed: 0xE9 would otherwise be negative and no index into
    // the 256 entries. Advances are simply added up, without kerning, and empty text gives 0.
    for (char ch : text) width += glyph(static_cast<unsigned char>(ch)).advance;
    return width;
}

// Copies everything out of the face's glyph slot, because the next load overwrites it.
Glyph FontFace::render(unsigned char ch)
{
    Glyph out;
    const FT_Int32 target = antialiased_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    // A character the face lacks yields index 0, its missing-glyph shape.
    const FT_UInt index = FT_Get_Char_Index(face_, codePoint(ch));
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | target) != 0) return out;
    FT_GlyphSlot slot = face_->glyph;
    // Applied before the advance is read, since emboldening widens it.
    if (file_.embolden) FT_GlyphSlot_Embolden(slot);
    if (file_.oblique) FT_GlyphSlot_Oblique(slot);
    // Rounds 1/64 pixels to whole ones: 620 gives 652 >> 6 = 10.
    out.advance = int((slot->advance.x + 32) >> 6);
    // On failure the glyph keeps its advance but has no coverage, so text still spaces correctly.
    if (FT_Render_Glyph(slot, antialiased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return out;

    const FT_Bitmap& bitmap = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = int(bitmap.width);
    out.rows = int(bitmap.rows);
    out.coverage.resize(std::size_t(out.width) * out.rows);
    for (int y = 0; y < out.rows; ++y) {
        // FreeType's rows lie pitch bytes apart and may be padded; the copy is packed to the
        // glyph's width.
        const unsigned char* src = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        uint8_t* dst = out.coverage.data() + std::size_t(y) * out.width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < out.width; ++x) dst[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        } else {
            // Grey bitmaps may use fewer than 256 levels; stretch them to 0..255.
            const int levels = std::max<int>(bitmap.num_grays - 1, 1);
            // With 17 levels the divisor is 16, so 16 becomes 255 and 8 becomes 127.
            for (int x = 0; x < out.width; ++x) dst[x] = uint8_t(src[x] * 255 / levels);
        }
    }
    return out;
}

// The first test that fails sets the reason, and an empty reason means the request passed. Nothing
// is opened before that.
std::unique_ptr<Font> makeFont(const LOGFONTA& logFont, const char* call)
{
    std::string reason;
    if (logFont.lfWidth != 0) reason = "only width 0 (the face's own proportions) is supported";
    else if (logFont.lfEscapement != 0 || logFont.lfOrientation != 0) reason = "rotated text is not supported";
    else if (logFont.lfUnderline || logFont.lfStrikeOut) reason = "underline and strike-out are not supported";
    else if (logFont.lfWeight < 0 || logFont.lfWeight > 1000) reason = "weight outside 0..1000";
    else if (logFont.lfQuality > ANTIALIASED_QUALITY) reason = "only grey-level and monochrome glyphs are offered";
    if (!reason.empty()) {
        logFailure(Area::Gdi, Reason::Unsupported, call, reason);
        return nullptr;
    }
    // The name may fill the whole array without a terminator, so its length is bounded.
    const std::string_view faceName(logFont.lfFaceName, strnlen(logFont.lfFaceName, LF_FACESIZE));
    const int weight = logFont.lfWeight == 0 ? FW_NORMAL : logFont.lfWeight;
    const std::optional<FontFile> file = matchFontFile(faceName, weight, logFont.lfItalic != 0);
    if (!file) {
        logFailure(Area::Gdi, Reason::NotFound,
                   call, "no installed font matches the face \"" + std::string(faceName) + "\"");
        return nullptr;
    }
    auto font = std::make_unique<Font>();
    font->logFont = logFont;
    font->face = FontFace::open(*file, logFont, reason);
    if (!font->face) {
        logFailure(Area::Gdi, Reason::Unsupported, call, reason);
        return nullptr;
    }
    return font;
}

}  // namespace glow::gdi
