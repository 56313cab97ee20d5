// Text output: ExtTextOutA and TextOutA place one run; DrawTextA lays out lines in a rectangle.
#include "log/log.h"
#include "win32/gdi/device_context.h"
#include "win32/gdi/font.h"
#include "win32/gdi/guarded.h"
#include "win32/gdi/text_painter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace glow;
using namespace glow::gdi;

namespace {

// dc is borrowed from the object table, so a Painting must not outlast the caller's hold on
// gdiMutex.
struct Painting {
    DeviceContext* dc;
    FontFace* face;
    DrawTarget target;
};

// Gathers what drawing needs in the order handle, font, target, and returns nothing at the first
// that fails. call names the entry point in the log. The caller holds the lock.
std::optional<Painting> beginPainting(HDC handle, const char* call)
{
    auto* dc = objectTable().find<DeviceContext>(handle);
    if (!dc) {
        logFailure(Area::Gdi, Reason::InvalidHandle, call, "not a device context handle");
        return std::nullopt;
    }
    FontFace* face = selectedFace(*dc);
    if (!face) {
        logFailure(Area::Gdi, Reason::InvalidCall, call, "no font available");
        return std::nullopt;
    }
    auto target = drawTargetOf(*dc, call);
    if (!target) return std::nullopt;
    return Painting{dc, face, *target};
}

// One run at a cell whose top-left is (x, top): background first when opaque, then glyphs.
void paintRun(const Painting& p, const RECT& clip, std::string_view text, int x, int top,
              std::span<const int> advances)
{
    // The width comes from the same advances the glyphs are drawn with, so the background ends
    // where the run does.
    const int width = runWidth(*p.face, text, advances);
    if (p.dc->bkMode == OPAQUE)
        fillRect(p.target.pixels, clip, RECT{x, top, x + width, top + p.face->metrics().tmHeight},
                 pixelOf(p.dc->bkColor));
    drawRun(p.target.pixels, clip, *p.face, text, x, top, advances, pixelOf(p.dc->textColor));
}

}  // namespace

BOOL WINAPI ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                        const INT* spacing)
{
    return guarded<BOOL>("ExtTextOutA", FALSE, [&]() -> BOOL {
        std::lock_guard lock(gdiMutex());
        const char* call = "ExtTextOutA";
        // Refused before anything is drawn, so an unsupported option never leaves a partial
        // result.
        if (options & ~UINT(ETO_OPAQUE | ETO_CLIPPED)) {
            logFailure(Area::Gdi, Reason::Unsupported, call, "only ETO_OPAQUE and ETO_CLIPPED are supported");
            return FALSE;
        }
        if (count > 0 && !text) {
            logFailure(Area::Gdi, Reason::InvalidCall, call, "no text");
            return FALSE;
        }
        auto painting = beginPainting(handle, call);
        if (!painting) return FALSE;
        const Painting& p = *painting;
        // Null text gets this far only with a count of 0, and the empty literal stands in for it.
        // Such a call can still fill a rectangle through ETO_OPAQUE.
        const std::string_view run(text ? text : "", count);
        std::span<const int> advances;
        // The caller's array must hold one distance per character. Without it the span stays
        // empty.
        if (spacing) advances = std::span<const int>(spacing, count);

        const TEXTMETRICA& m = p.face->metrics();
        const int width = runWidth(*p.face, run, advances);
        const UINT align = p.dc->textAlign;
        // TA_CENTER includes the TA_RIGHT bit, so it is compared as a whole and first; a plain bit
        // test would right-align centred text. With x = 100 and a width of 31, centring starts at
        // 85.
        if ((align & TA_CENTER) == TA_CENTER) x -= width / 2;
        else if (align & TA_RIGHT) x -= width;
        int top = y;
        // TA_BASELINE includes the TA_BOTTOM bit in the same way. With y = 50 and an ascent of 13,
        // the cell starts at 37.
        if ((align & TA_BASELINE) == TA_BASELINE) top = y - m.tmAscent;
        else if (align & TA_BOTTOM) top = y - m.tmHeight;

        // Clipping starts from the bitmap's bounds and can only shrink, so the caller's rectangle
        // cannot widen it.
        RECT clip = boundsOf(p.target.pixels);
        if (rect && (options & ETO_CLIPPED)) clip = intersect(clip, *rect);
        if (rect && (options & ETO_OPAQUE)) fillRect(p.target.pixels, clip, *rect, pixelOf(p.dc->bkColor));
        // ETO_OPAQUE without a rectangle fills the text's own cell, as the opaque mode does.
        if (p.dc->bkMode == OPAQUE || ((options & ETO_OPAQUE) && !rect))
            fillRect(p.target.pixels, clip, RECT{x, top, x + width, top + m.tmHeight}, pixelOf(p.dc->bkColor));
        // The glyphs come last, because either fill would cover them.
        drawRun(p.target.pixels, clip, *p.face, run, x, top, advances, pixelOf(p.dc->textColor));
        finishDrawing(p.target);
        return TRUE;
    });
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
    // The count is checked before its conversion to UINT, where -1 would become 4294967295
    // characters. No lock is taken here, since ExtTextOutA locks the same non-recursive mutex.
    if (count < 0) {
        glow::logFailure(glow::Area::Gdi, glow::Reason::InvalidCall, "TextOutA", "negative count");
        return FALSE;
    }
    return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

namespace {

// Format bits outside this set make DrawTextA refuse the call. DT_LEFT and DT_TOP are zero, so
// they need no entry.
constexpr UINT kDrawTextFormats = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_WORDBREAK | DT_SINGLELINE |
                                  DT_EXPANDTABS | DT_NOCLIP | DT_CALCRECT | DT_NOPREFIX | DT_HIDEPREFIX;

// advances has one entry for each character of text, and underlined indexes both. paintLine relies
// on this, so a change to text calls for measure again.
struct Line {
    std::string text;
    std::vector<int> advances;  // per character: tab stops and prefixes already applied
    int underlined = -1;        // index of the character marked by '&', or -1
    int width = 0;
};

// Removes '&' prefixes ("&&" is a literal '&'); returns where the underline goes.
int stripPrefixes(std::string& text)
{
    std::string out;
    int underlined = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '&' at the very end has nothing to mark and stays as text. If several characters are
        // marked, the last wins: "&File && E&xit" becomes "File & Exit" with the underline at
        // index 8.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&') underlined = int(out.size());
        }
        out.push_back(text[i]);
    }
    text = std::move(out);
    return underlined;
}

void measure(Line& line, FontFace& face, bool expandTabs)
{
    // Tab stops lie eight average characters apart, and the lower bound of 1 keeps the division
    // below from dividing by zero.
    const int tabStop = std::max<int>(1, 8 * face.metrics().tmAveCharWidth);
    line.advances.clear();
    int x = 0;
    for (char ch : line.text) {
        int advance = face.glyph(static_cast<unsigned char>(ch)).advance;
        // Advances to the next stop, counted from the start of the line. With stops every 56
        // pixels, a tab at x = 60 advances 52 to reach 112, and one exactly at 56 advances a full
        // 56.
        if (ch == '\t' && expandTabs) advance = (x / tabStop + 1) * tabStop - x;
        line.advances.push_back(advance);
        x += advance;
    }
    line.width = x;
}

// Splits at line breaks (unless single-line) and, with DT_WORDBREAK, wraps at spaces.
std::vector<Line> layOut(std::string_view text, UINT format, FontFace& face, int maxWidth)
{
    std::vector<std::string> paragraphs;
    // In single-line mode line breaks stay in the text as ordinary characters.
    if (format & DT_SINGLELINE) {
        paragraphs.emplace_back(text);
    } else {
        std::size_t start = 0;
        // The loop runs one step past the last character to emit the final paragraph. Empty text
        // therefore gives one empty line, and "a\n" gives "a" and an empty line.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
                paragraphs.emplace_back(text.substr(start, i - start));
                // Steps over the second half of a "\r\n" pair, which would otherwise add an empty
                // line.
                if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
                start = i + 1;
            }
        }
    }
    std::vector<Line> lines;
    const bool expandTabs = format & DT_EXPANDTABS;
    for (std::string& paragraph : paragraphs) {
        Line whole;
        whole.text = paragraph;
        if (!(format & DT_NOPREFIX)) {
            // Prefixes go before measuring, so a removed '&' takes up no width. DT_HIDEPREFIX
            // still removes them and only drops the underline.
            whole.underlined = stripPrefixes(whole.text);
            if (format & DT_HIDEPREFIX) whole.underlined = -1;
        }
        measure(whole, face, expandTabs);
        if (!(format & DT_WORDBREAK) || whole.width <= maxWidth) {
            lines.push_back(std::move(whole));
            continue;
        }
        // Greedy wrap: take words while they fit; a word wider than the box stands alone.
        std::size_t begin = 0;
        while (begin < whole.text.size()) {
            std::size_t end = begin, lastBreak = std::string::npos;
            int width = 0;
            // The end == begin case takes at least one character even when the box is narrower
            // than that, which keeps the outer loop moving forward.
            while (end < whole.text.size() && (width + whole.advances[end] <= maxWidth || end == begin)) {
                if (whole.text[end] == ' ') lastBreak = end;
                width += whole.advances[end++];
            }
            // Backs up to the last space when text remains. With advances of 10 and a box of 90,
            // "one two three" is first taken up to "one two t" and then cut to "one two". Without
            // a space to return to, the line ends at the character that did not fit, even inside a
            // word.
            if (end < whole.text.size() && lastBreak != std::string::npos && lastBreak > begin) end = lastBreak;
            Line part;
            part.text = whole.text.substr(begin, end - begin);
            // The underline goes to the part that holds the marked character, with its index made
            // relative to that part.
            if (whole.underlined >= int(begin) && whole.underlined < int(end))
                part.underlined = whole.underlined - int(begin);
            // Measured afresh rather than copied from the whole paragraph, because tab stops count
            // from the start of the new line.
            measure(part, face, expandTabs);
            lines.push_back(std::move(part));
            // The spaces at the break are skipped, so they neither end this line nor indent the
            // next.
            begin = end;
            while (begin < whole.text.size() && whole.text[begin] == ' ') ++begin;
        }
    }
    return lines;
}

// One laid-out line at its horizontal place in the rectangle, with its prefix underline.
void paintLine(const Painting& p, const RECT& clip, const Line& line, const RECT& box, UINT format, int top)
{
    int x = box.left;
    if (format & DT_CENTER) x = box.left + (box.right - box.left - line.width) / 2;
    else if (format & DT_RIGHT) x = box.right - line.width;
    paintRun(p, clip, line.text, x, top, line.advances);
    if (line.underlined < 0) return;
    // Adds up the advances before the marked character to find its left edge. The underline is one
    // pixel high and as wide as that character's advance.
    for (int k = 0; k < line.underlined; ++k) x += line.advances[std::size_t(k)];
    const int y = top + p.face->metrics().tmAscent + 1;
    fillRect(p.target.pixels, clip, RECT{x, y, x + line.advances[std::size_t(line.underlined)], y + 1},
             pixelOf(p.dc->textColor));
}

}  // namespace

// Returns the height of the text; with DT_VCENTER or DT_BOTTOM, the offset from the top of
// the rectangle to the bottom of the drawn text.
int WINAPI DrawTextA(HDC handle, LPCSTR text, int count, LPRECT rect, UINT format)
{
    return guarded<int>("DrawTextA", 0, [&]() -> int {
        std::lock_guard lock(gdiMutex());
        const char* call = "DrawTextA";
        if (format & ~kDrawTextFormats) {
            logFailure(Area::Gdi, Reason::Unsupported, call, "unsupported DT_ format bits");
            return 0;
        }
        // Null text is accepted only with a count of 0. A negative count asks for strlen below, so
        // it needs a real string.
        if (!rect || (!text && count != 0)) {
            logFailure(Area::Gdi, Reason::InvalidCall, call, "no rectangle or no text");
            return 0;
        }
        // beginPainting would also require a draw target, which DT_CALCRECT does not need; here
        // the target is fetched only after measuring.
        auto* dc = objectTable().find<DeviceContext>(handle);
        FontFace* face = dc ? selectedFace(*dc) : nullptr;
        if (!face) {
            logFailure(Area::Gdi, !dc ? Reason::InvalidHandle : Reason::InvalidCall, call,
                       !dc ? "not a device context handle" : "no font available");
            return 0;
        }
        const std::string_view all(text ? text : "", count < 0 ? std::strlen(text) : std::size_t(count));
        const std::vector<Line> lines = layOut(all, format, *face, rect->right - rect->left);
        const int lineHeight = face->metrics().tmHeight;
        const int height = lineHeight * int(lines.size());
        int maxWidth = 0;
        for (const Line& line : lines) maxWidth = std::max(maxWidth, line.width);

        if (format & DT_CALCRECT) {
            // Only the right and bottom edges change. Three lines of 16 pixels put the bottom 48
            // below the top, and the right edge follows the widest line.
            rect->right = rect->left + maxWidth;
            rect->bottom = rect->top + height;
            return height;
        }
        auto target = drawTargetOf(*dc, call);
        if (!target) return 0;

        int top = rect->top;
        // Vertical alignment applies to single-line text only; several lines always start at the
        // top of the rectangle.
        if (format & DT_SINGLELINE) {
            if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
            else if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
        }
        // DT_NOCLIP lifts only the caller's rectangle. The bitmap's bounds still apply, so drawing
        // stays inside its pixels.
        const RECT clip = (format & DT_NOCLIP) ? boundsOf(target->pixels) : intersect(*rect, boundsOf(target->pixels));
        const Painting painting{dc, face, *target};
        for (std::size_t i = 0; i < lines.size(); ++i)
            paintLine(painting, clip, lines[i], *rect, format, top + int(i) * lineHeight);
        finishDrawing(*target);
        // For a 16-pixel line centred in a rectangle 40 high, top is 12 below the rectangle's top
        // and the result is 28.
        return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + height : height;
    });
}
