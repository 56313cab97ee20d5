/*
 * Draws short strings with ExtTextOutA and DrawTextA into memory bitmaps, then inspects the pixels
 * to see where the ink landed and how it was blended. Most tests draw white on black in a zeroed
 * bitmap, so a pixel's value is the glyph coverage itself and the opaque background does not count
 * as ink. Expected positions come from the font's own metrics and text widths instead of fixed
 * numbers. Calls that only measure, and flags that are refused, are checked by their results.
 */
#include "gdi_test_support.h"

#include "log/failure_recorder.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// Adds a selected bold font and white-on-black colours to the canvas. The base class is built
// first, so its DC is ready when the font is selected.
struct TextCanvas : DibCanvas {
    HFONT font;
    HGDIOBJ previousFont;
    TEXTMETRICA metrics{};
    TextCanvas(int w, int h, bool topDown = true, DWORD quality = ANTIALIASED_QUALITY)
        : DibCanvas(w, h, topDown), font(makeFont(-16, FW_BOLD, "Arial", 0, quality))
    {
        previousFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        GetTextMetricsA(dc, &metrics);
    }
    ~TextCanvas()
    {
        // This runs before the base destructor, while the DC still exists, and the font has to
        // leave the DC before it is deleted.
        SelectObject(dc, previousFont);
        DeleteObject(font);
    }
    LONG textWidth(const char* text) const
    {
        SIZE size{};
        GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
        return size.cx;
    }
};

TEST(TextOutput, GlyphsLandInsideTheirCellWithGreyCoverage)
{
    TextCanvas canvas(64, 32);
    ASSERT_TRUE(ExtTextOutA(canvas.dc, 10, 5, ETO_OPAQUE, nullptr, "Ag", 2, nullptr));
    const RECT ink = inkBounds(canvas);
    EXPECT_GE(ink.left, 10);
    // The box's right edge is exclusive, and one extra column is allowed for ink that spills over
    // the last advance.
    EXPECT_LE(ink.right, 10 + canvas.textWidth("Ag") + 1);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + canvas.metrics.tmHeight);
    std::set<uint32_t> levels;
    for (int i = 0; i < canvas.width * canvas.height; ++i) {
        const uint32_t p = canvas.pixels[i];
        // White text: the three channels carry the same coverage.
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
        levels.insert(p & 0xFF);
    }
    // Full coverage also proves that something was drawn: an empty canvas gives a box with left 64
    // and right 0, which would pass the left and right limits above.
    EXPECT_TRUE(levels.count(255));
    EXPECT_GT(levels.size(), 4u) << "antialiased glyphs have intermediate grey levels";
}

TEST(TextOutput, MonochromeQualityGivesOnlyFullOrNoCoverage)
{
    TextCanvas canvas(64, 32, true, NONANTIALIASED_QUALITY);
    ExtTextOutA(canvas.dc, 2, 2, ETO_OPAQUE, nullptr, "Ag", 2, nullptr);
    for (int i = 0; i < canvas.width * canvas.height; ++i)
        EXPECT_TRUE(canvas.pixels[i] == 0 || canvas.pixels[i] == 0x00FFFFFF) << std::hex << canvas.pixels[i];
}

TEST(TextOutput, OpaqueFillsTheCellWithTheBackgroundAndTextBlendsOverIt)
{
    TextCanvas canvas(64, 32);
    SetBkColor(canvas.dc, RGB(0, 0, 255));      // blue background
    SetTextColor(canvas.dc, RGB(255, 0, 0));    // red text
    ExtTextOutA(canvas.dc, 4, 4, ETO_OPAQUE, nullptr, "H", 1, nullptr);
    const LONG cellRight = 4 + canvas.textWidth("H");
    // The cell's top-left corner lies outside the strokes of the H, so it shows the pure
    // background. RGB(0, 0, 255) is stored as 0x000000FF in the bitmap.
    EXPECT_EQ(canvas.at(4, 4), 0x000000FFu);
    // The last column and row inside the cell; one column further right must be untouched.
    EXPECT_EQ(canvas.at(cellRight - 1, 4 + canvas.metrics.tmHeight - 1), 0x000000FFu);
    EXPECT_EQ(canvas.at(cellRight, 4), 0u) << "nothing right of the cell";
    EXPECT_EQ(canvas.at(3, 4), 0u) << "nothing left of the cell";
    bool sawRed = false;
    for (int i = 0; i < canvas.width * canvas.height; ++i) {
        const uint32_t p = canvas.pixels[i];
        EXPECT_EQ((p >> 8) & 0xFF, 0u) << "red over blue never adds green";
        // Blending splits each pixel between the two colours: coverage 100 gives red 100 and blue
        // 155, together 255. The limit of 256 leaves one step for rounding.
        EXPECT_EQ(((p >> 16) & 0xFF) + (p & 0xFF) <= 256u, true);
        sawRed |= p == 0x00FF0000;
    }
    EXPECT_TRUE(sawRed);

    SetBkMode(canvas.dc, TRANSPARENT);
    // A colour unlike the text, the background or zero, so a pixel that keeps it was certainly not
    // painted.
    std::fill(canvas.pixels, canvas.pixels + canvas.width * canvas.height, 0x00123456u);
    ExtTextOutA(canvas.dc, 4, 4, 0, nullptr, "H", 1, nullptr);
    EXPECT_EQ(canvas.at(4, 4), 0x00123456u) << "transparent mode keeps what is under the cell";
}

TEST(TextOutput, DrawingIsClippedToTheBitmap)
{
    TextCanvas canvas(20, 10);
    // The rows -6 and 6 push the text over the top and bottom of a bitmap 10 rows high, while the
    // columns push it over the sides. Text that is cut off, or wholly outside as in the last call,
    // still counts as success.
    for (int x : {-30, -5, 15, 19}) {
        EXPECT_TRUE(ExtTextOutA(canvas.dc, x, -6, ETO_OPAQUE, nullptr, "WWW", 3, nullptr));
        EXPECT_TRUE(ExtTextOutA(canvas.dc, x, 6, ETO_OPAQUE, nullptr, "WWW", 3, nullptr));
    }
    EXPECT_TRUE(ExtTextOutA(canvas.dc, 100000, -100000, ETO_OPAQUE, nullptr, "W", 1, nullptr));
}

TEST(TextOutput, BottomUpBitmapsShowTextTheRightWayUp)
{
    TextCanvas topDown(40, 40, true), bottomUp(40, 40, false);
    ExtTextOutA(topDown.dc, 3, 2, ETO_OPAQUE, nullptr, "T", 1, nullptr);
    ExtTextOutA(bottomUp.dc, 3, 2, ETO_OPAQUE, nullptr, "T", 1, nullptr);
    // Each canvas is read with its own row order, so equal coordinates mean the same place in the
    // picture even though row y of the second one is stored at 39 - y.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(topDown.at(x, y, true), bottomUp.at(x, y, false)) << x << "," << y;
    EXPECT_EQ(inkBounds(bottomUp, 0, false).top, inkBounds(topDown).top);
}

TEST(TextOutput, AlignmentMovesTheReferencePoint)
{
    TextCanvas left(80, 40), centred(80, 40);
    ExtTextOutA(left.dc, 20, 10, 0, nullptr, "Hi", 2, nullptr);
    SetTextAlign(centred.dc, TA_CENTER | TA_BASELINE);
    // The reference point moves by just as much as the alignment takes back, so both strings must
    // cover the same pixels. With a width of 17, x is 20 + 8 = 28, and centring brings the left
    // edge back to 20; the baseline is one ascent below the top at 10.
    ExtTextOutA(centred.dc, 20 + left.textWidth("Hi") / 2, 10 + left.metrics.tmAscent, 0, nullptr, "Hi", 2, nullptr);
    const RECT a = inkBounds(left), b = inkBounds(centred);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(GetTextAlign(centred.dc), UINT(TA_CENTER | TA_BASELINE));
    glow::FailureRecorder failures;
    // A refused alignment reports GDI_ERROR instead of the previous flags.
    EXPECT_EQ(SetTextAlign(centred.dc, TA_UPDATECP), GDI_ERROR);
    EXPECT_TRUE(failures.logged(glow::Area::Gdi, glow::Reason::Unsupported, "TA_UPDATECP"));
}

TEST(TextOutput, DrawTextCentresASingleLineInTheRectangle)
{
    TextCanvas canvas(200, 60);
    RECT rect{0, 0, 200, 60};
    const char* text = "Loading... Please wait";
    const int returned = DrawTextA(canvas.dc, text, -1, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const LONG width = canvas.textWidth(text);
    // With a line height of 18 the text would start at (60 - 18) / 2 = 21. DrawTextA returns the
    // offset from the rectangle's top to the bottom of the text, which would then be 39.
    const int top = (60 - canvas.metrics.tmHeight) / 2;
    EXPECT_EQ(returned, top + canvas.metrics.tmHeight);
    // The opaque background (black here) covers the text cell; ink stays inside it.
    const RECT ink = inkBounds(canvas);
    EXPECT_GE(ink.left, (200 - width) / 2);
    EXPECT_LE(ink.right, (200 - width) / 2 + width + 1);
    EXPECT_GE(ink.top, top);
    EXPECT_LE(ink.bottom, top + canvas.metrics.tmHeight);
    // left + right is twice the centre of the ink, so a difference below 4 means the centre is
    // less than 2 pixels off.
    EXPECT_LT(std::abs((ink.left + ink.right) - 200), 4) << "centred horizontally";

    // DT_CALCRECT draws nothing. It keeps the left and top corner and moves the right and bottom
    // edges to fit the widest line and the two line heights, so an empty rectangle is a valid
    // start.
    RECT measured{10, 10, 10, 10};
    EXPECT_EQ(DrawTextA(canvas.dc, "ab\ncd", -1, &measured, DT_CALCRECT), 2 * canvas.metrics.tmHeight);
    EXPECT_EQ(measured.right, 10 + std::max(canvas.textWidth("ab"), canvas.textWidth("cd")));
    EXPECT_EQ(measured.bottom, 10 + 2 * canvas.metrics.tmHeight);
}

TEST(TextOutput, DrawTextPrefixesWrapsAndRefusesWhatItCannotDo)
{
    TextCanvas canvas(200, 100);
    RECT rect{0, 0, 200, 100};
    // Measuring overwrites the rectangle it is given, so a copy is used and rect stays whole for
    // the calls that follow.
    RECT calc = rect;
    DrawTextA(canvas.dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, canvas.textWidth("File")) << "the prefix marker takes no room";
    calc = rect;
    // A doubled marker stands for one literal ampersand.
    DrawTextA(canvas.dc, "a&&b", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, canvas.textWidth("a&b"));
    // One pixel too narrow for the whole text, which forces a break at the space and gives two
    // lines.
    calc = RECT{0, 0, canvas.textWidth("word word") - 1, 0};
    EXPECT_EQ(DrawTextA(canvas.dc, "word word", -1, &calc, DT_CALCRECT | DT_WORDBREAK), 2 * canvas.metrics.tmHeight);

    // The marked character is underlined one row below the baseline; DT_HIDEPREFIX drops the line.
    TextCanvas marked(100, 30), hidden(100, 30);
    RECT box{0, 0, 100, 30};
    DrawTextA(marked.dc, "&File", -1, &box, DT_SINGLELINE);
    DrawTextA(hidden.dc, "&File", -1, &box, DT_SINGLELINE | DT_HIDEPREFIX);
    // The two canvases differ only in the underline, so each differing pixel must lie in that one
    // row and under the F. The text starts at row 0, so an ascent of 15 would put the line in row
    // 16.
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (marked.at(x, y) != hidden.at(x, y)) {
                ++differing;
                EXPECT_EQ(y, marked.metrics.tmAscent + 1);
                EXPECT_LT(x, marked.textWidth("F"));
            }
    // Without a minimum length the loop would also pass if no underline had been drawn at all.
    EXPECT_GT(differing, marked.textWidth("F") / 2);

    glow::FailureRecorder failures;
    EXPECT_EQ(DrawTextA(canvas.dc, "x", -1, &rect, 0x8000 /* end ellipsis */), 0);
    EXPECT_TRUE(failures.logged(glow::Area::Gdi, glow::Reason::Unsupported, "DrawTextA"));
}

}  // namespace

namespace {

// Leftmost inked column of a row, or -1.
int leftmostInk(const DibCanvas& canvas, int y)
{
    // One channel is enough here, because white text on black carries the same coverage in all
    // three.
    for (int x = 0; x < canvas.width; ++x)
        if (canvas.at(x, y) & 0xFF) return x;
    return -1;
}

TEST(TextOutput, ItalicFontsLeanRight)
{
    DibCanvas canvas(40, 40);
    HFONT italic = makeFont(-32, FW_NORMAL, "Arial", 1);
    ASSERT_NE(italic, nullptr);
    HGDIOBJ previous = SelectObject(canvas.dc, italic);
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    SetBkColor(canvas.dc, RGB(0, 0, 0));
    TEXTMETRICA metrics{};
    GetTextMetricsA(canvas.dc, &metrics);
    EXPECT_EQ(metrics.tmItalic, 1);
    // The flags ask for no background, and the DC's opaque mode would only add black, which
    // inkBounds does not count.
    ExtTextOutA(canvas.dc, 10, 0, 0, nullptr, "l", 1, nullptr);
    const RECT ink = inkBounds(canvas);
    // Stops the test before rows are read from an empty box, whose top is 40 and bottom 0 and
    // which would lead leftmostInk outside the bitmap.
    ASSERT_GT(ink.bottom - ink.top, 10);
    // An upright "l" has the same left edge from top to bottom, so a top edge more than 2 columns
    // further right can only come from the slant. Both samples are taken one row in from the ends
    // of the stroke.
    EXPECT_GT(leftmostInk(canvas, ink.top + 1), leftmostInk(canvas, ink.bottom - 2) + 2);
    SelectObject(canvas.dc, previous);
    DeleteObject(italic);
}

}  // namespace
