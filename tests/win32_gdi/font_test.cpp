/*
 * Checks how CreateFontA turns a request into a font: which faces resolve, what the sign of the
 * height means, how widths add up and which requests are refused. Successful fonts are mostly
 * selected into a memory DC and judged by the metrics and extents read back through it. Refusals
 * must return null and also leave a logged reason, so a recorder is set up before the failing
 * call.
 */
#include "gdi_test_support.h"

#include "log/failure_recorder.h"

#include <string>

namespace {

// Selects the font while it is being constructed and takes over its ownership, so callers pass
// makeFont's result straight in and never delete it themselves.
struct SelectedFont {
    HDC dc;
    HFONT font;
    HGDIOBJ previous;
    SelectedFont(HDC d, HFONT f) : dc(d), font(f), previous(SelectObject(d, f)) {}
    ~SelectedFont()
    {
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    TEXTMETRICA metrics() const
    {
        TEXTMETRICA m{};
        EXPECT_TRUE(GetTextMetricsA(dc, &m));
        return m;
    }
    // The length is passed explicitly, so an empty string is a valid request for zero characters.
    SIZE extent(const std::string& text) const
    {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size));
        return size;
    }
};

TEST(Fonts, WindowsFaceNamesResolveAndUnknownFacesGiveNoFontAndNoLeak)
{
    for (const char* face : {"Arial", "arial", "MS Shell Dlg", "MS Shell Dlg 2", "sans-serif"}) {
        HFONT font = makeFont(-16, FW_NORMAL, face);
        EXPECT_NE(font, nullptr) << face;
        DeleteObject(font);
    }
    // Counted after the loop has deleted its fonts, so the comparison at the end sees only what
    // the failed request left behind.
    const std::size_t before = glow::gdi::liveObjectCount();
    glow::FailureRecorder failures;
    EXPECT_EQ(makeFont(-16, FW_BOLD, "No Such Face Anywhere"), nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::Gdi, glow::Reason::NotFound, "CreateFontA"));
    EXPECT_EQ(glow::gdi::liveObjectCount(), before);
}

TEST(Fonts, NegativeHeightIsTheCharacterHeightPositiveTheCellHeight)
{
    HDC dc = CreateCompatibleDC(nullptr);
    {
        // A negative height leaves out the internal leading: with a leading of 2, a request for
        // -16 would give a tmHeight of 18.
        SelectedFont character(dc, makeFont(-16, FW_BOLD));
        const TEXTMETRICA m = character.metrics();
        // Liberation Sans: the cell (Windows ascent + descent) is larger than the em square.
        EXPECT_EQ(m.tmHeight - m.tmInternalLeading, 16);
        EXPECT_EQ(m.tmHeight, m.tmAscent + m.tmDescent);
        EXPECT_GT(m.tmInternalLeading, 0);
        EXPECT_EQ(character.extent(" ").cy, m.tmHeight);
    }
    // A positive height already includes the leading, so a request for 20 must report exactly 20.
    for (int cell : {10, 20, 33}) {
        SelectedFont font(dc, makeFont(cell, FW_NORMAL));
        EXPECT_EQ(font.metrics().tmHeight, cell);
        EXPECT_EQ(font.extent("A").cy, cell);
    }
    DeleteDC(dc);
}

TEST(Fonts, ExtentIsTheSumOfAdvancesAndBoldIsWider)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LONG regularWidth = 0;
    {
        SelectedFont regular(dc, makeFont(-16, FW_NORMAL));
        regularWidth = regular.extent("Wide text").cx;
    }
    SelectedFont bold(dc, makeFont(-16, FW_BOLD));
    const std::string text = "Wide text";
    LONG sum = 0;
    // Adding up single characters matches the whole string only if every advance is a whole pixel
    // and no kerning is applied between pairs.
    for (char ch : text) sum += bold.extent(std::string(1, ch)).cx;
    EXPECT_EQ(bold.extent(text).cx, sum);
    EXPECT_GT(bold.extent(text).cx, regularWidth);
    EXPECT_EQ(bold.extent("").cx, 0);
    EXPECT_EQ(bold.metrics().tmWeight, FW_BOLD);
    DeleteDC(dc);
}

TEST(Fonts, UnsupportedRequestsAreRefusedWithAReason)
{
    // Each case spoils one argument of an otherwise plain request: a width of 5, an escapement of
    // 900 tenths of a degree, an underline, ClearType. Wrapping the call in a function delays it
    // until the loop has a fresh recorder.
    const struct {
        HFONT (*make)();
        const char* reason;
    } cases[] = {
        {[] { return CreateFontA(-16, 5, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"); }, "width 0"},
        {[] { return CreateFontA(-16, 0, 900, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"); }, "rotated"},
        {[] { return CreateFontA(-16, 0, 0, 0, 400, 0, 1, 0, 0, 0, 0, 0, 0, "Arial"); }, "underline"},
        {[] { return CreateFontA(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, CLEARTYPE_QUALITY, 0, "Arial"); },
         "grey-level"},
    };
    for (const auto& c : cases) {
        glow::FailureRecorder failures;
        EXPECT_EQ(c.make(), nullptr);
        EXPECT_TRUE(failures.logged(glow::Area::Gdi, glow::Reason::Unsupported, c.reason)) << c.reason;
    }
}

TEST(Fonts, GetObjectGivesTheLogicalFontBack)
{
    HFONT font = makeFont(-16, FW_BOLD, "Arial", 1);
    ASSERT_NE(font, nullptr);
    LOGFONTA logFont{};
    EXPECT_EQ(GetObjectA(font, sizeof logFont, &logFont), int(sizeof logFont));
    // The requested height comes back, not the cell height the font ended up with.
    EXPECT_EQ(logFont.lfHeight, -16);
    EXPECT_EQ(logFont.lfWeight, FW_BOLD);
    EXPECT_EQ(logFont.lfItalic, 1);
    EXPECT_STREQ(logFont.lfFaceName, "Arial");
    DeleteObject(font);
}

}  // namespace
