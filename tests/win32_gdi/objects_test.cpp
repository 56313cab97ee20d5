/*
 * Exercises the life of GDI objects: creating bitmaps, describing them, selecting them into DCs,
 * reading them back and deleting them. Live-object counts taken before and after show that nothing
 * leaks, and failure recorders show which reason a refused call logs. Several tests depend on
 * order, since an object has to leave its DC before it can be deleted. The last tests go further
 * and check icon masks, drawing on a window's surface, and clipped fills.
 */
#include "gdi_test_support.h"

#include "log/failure_recorder.h"
#include "win32/backend/backend.h"
#include "win32/gdi/gdi.h"

#include <string>
#include <vector>

namespace {

using glow::Area;
using glow::Reason;

// The sign of the height sets the row order: positive stores the bottom row first, negative the
// top row first. At 32 bits per pixel the rows need no padding, so pixel (x, row) is simply row *
// width + x.
BITMAPINFO header32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TEST(GdiObjects, DibSectionsAreZeroedAndDescribeThemselves)
{
    // Both row orders must give the same description: bmHeight is 7 even when the header said -7.
    for (int height : {-7, 7}) {
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info = header32(5, height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bits, nullptr);
        const auto* pixels = static_cast<const uint32_t*>(bits);
        // 5 columns by 7 rows make 35 pixels.
        for (int i = 0; i < 35; ++i) EXPECT_EQ(pixels[i], 0u);
        BITMAP described{};
        EXPECT_EQ(GetObjectA(bitmap, sizeof described, &described), int(sizeof described));
        EXPECT_EQ(described.bmWidth, 5);
        EXPECT_EQ(described.bmHeight, 7);
        // 5 pixels of 4 bytes each.
        EXPECT_EQ(described.bmWidthBytes, 20);
        EXPECT_EQ(described.bmBitsPixel, 32);
        EXPECT_EQ(described.bmBits, bits);
        EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));
        EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

TEST(GdiObjects, UnsupportedDibFormatsAreRefused)
{
    BITMAPINFO info = header32(4, 4);
    info.bmiHeader.biBitCount = 24;
    // Starts as a non-null value, so the null check after the call proves that a refused call
    // clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    glow::FailureRecorder failures;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::Unsupported, "CreateDIBSection"));
    // Rebuilding the header restores 32 bits, which leaves the zero width as the only thing wrong.
    // The reason changes with it, from Unsupported to InvalidCall.
    info = header32(0, 4);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::InvalidCall, "CreateDIBSection"));
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::Unsupported, "CreateBitmap"));
}

TEST(GdiObjects, StaleForeignAndWrongKindHandlesFailWithoutHarm)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(brush));
    // The address of a local variable stands in for a handle that GDI never gave out.
    int local = 0;
    glow::FailureRecorder failures;
    EXPECT_FALSE(DeleteObject(brush)) << "stale";
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    EXPECT_FALSE(DeleteObject(&local)) << "foreign";
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&local), GetStockObject(WHITE_BRUSH)), nullptr);
    EXPECT_FALSE(DeleteObject(dc)) << "a DC is not a GDI object for DeleteObject";
    // This handle is wrong twice over: it was a brush, not a DC, and it has already been deleted.
    // Each call reports failure with its own value, here CLR_INVALID and below 0.
    EXPECT_EQ(SetBkColor(reinterpret_cast<HDC>(brush), 0), CLR_INVALID);
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(brush), LOGPIXELSY), 0);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    // One recorder has been listening since before the first bad call, so every function named
    // here must have logged InvalidHandle at least once.
    for (const char* call : {"DeleteObject", "SelectObject", "SetBkColor", "GetDeviceCaps", "DeleteDC"})
        EXPECT_TRUE(failures.logged(Area::Gdi, Reason::InvalidHandle, call)) << call;
}

TEST(GdiObjects, SelectedObjectsCannotBeDeletedAndCountsBalance)
{
    const std::size_t before = glow::gdi::liveObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = header32(8, -8);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HFONT font = makeFont(-16, FW_BOLD);
    // The three new objects are the DC, the bitmap and the font.
    EXPECT_EQ(glow::gdi::liveObjectCount(), before + 3);
    // The DC's original objects are kept, because selecting them again is what releases the bitmap
    // and the font further down.
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    ASSERT_NE(oldBitmap, nullptr);
    ASSERT_NE(oldFont, nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    glow::FailureRecorder failures;
    // The refused deletion must leave the bitmap intact. That is confirmed below, where
    // SelectObject hands the same handle back as the object being replaced.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::WrongState, "DeleteObject"));
    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "a bitmap lives in one DC at a time";
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::WrongState, "SelectObject"));
    EXPECT_EQ(SelectObject(dc, oldBitmap), bitmap);
    EXPECT_EQ(SelectObject(dc, oldFont), font);
    // Now that neither object is selected, the same call that failed above succeeds.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(glow::gdi::liveObjectCount(), before);
    // Deleting a stock object reports success but has no effect, so the object can still be
    // fetched afterwards.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects ignore deletion";
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

TEST(GdiObjects, DeviceStateSettersReturnThePreviousValueAndRefuseOthers)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    // Each setter returns the value it replaces, so these first calls on a new DC also reveal its
    // defaults: black text, a white background and opaque mode.
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetTextColor(dc, RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(dc, RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetTextAlign(dc, TA_LEFT | TA_TOP), UINT(TA_LEFT | TA_TOP));
    glow::FailureRecorder failures;
    // Zero is the failure result here. The logged reason separates a mode that exists but is not
    // handled from a value such as 3 that is no background mode at all.
    EXPECT_EQ(SetMapMode(dc, 2 /* MM_LOMETRIC */), 0);
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::Unsupported, "SetMapMode"));
    EXPECT_EQ(SetBkMode(dc, 3), 0);
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::InvalidCall, "SetBkMode"));
    DeleteDC(dc);
}

// Reads a bitmap as a 32-bit bottom-up DIB, the way the cursor code does.
std::vector<uint32_t> readBottomUp(HDC dc, HBITMAP bitmap, int width, int height)
{
    // The filler differs from the values the tests expect, so a pixel that GetDIBits left
    // unwritten cannot pass as black or white.
    std::vector<uint32_t> rows(std::size_t(width) * height, 0xDEADBEEF);
    BITMAPINFO info = header32(width, height);
    // GetDIBits returns the number of rows copied, so anything but the full height is a failure.
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, UINT(height), rows.data(), &info, DIB_RGB_COLORS), height);
    return rows;
}

TEST(GdiObjects, GetDIBitsReadsMonochromeAndColourBitmapsInOrOutOfADc)
{
    // 16 × 2 monochrome: top row has the leftmost pixel set, bottom row the rightmost.
    const uint8_t mono[] = {0x80, 0x00, 0x00, 0x01};
    // At one bit per pixel a row of 16 takes 2 bytes, top row first. The highest bit is the
    // leftmost pixel: 0x80 sets column 0 of the top row, and the final 0x01 sets column 15 of the
    // bottom row.
    HBITMAP mask = CreateBitmap(16, 2, 1, 1, mono);
    ASSERT_NE(mask, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The result must be the same whether or not the bitmap is selected into the DC used for
    // reading.
    for (bool selected : {false, true}) {
        HGDIOBJ previous = selected ? SelectObject(dc, mask) : nullptr;
        const std::vector<uint32_t> rows = readBottomUp(dc, mask, 16, 2);
        EXPECT_EQ(rows[0 * 16 + 15], 0x00FFFFFFu) << "buffer row 0 is the bottom row";
        EXPECT_EQ(rows[0 * 16 + 0], 0u);
        EXPECT_EQ(rows[1 * 16 + 0], 0x00FFFFFFu);
        EXPECT_EQ(rows[1 * 16 + 15], 0u);
        // Taken out of the DC again so that the mask can be deleted at the end.
        if (selected) SelectObject(dc, previous);
    }
    BITMAP described{};
    GetObjectA(mask, sizeof described, &described);
    EXPECT_EQ(described.bmBitsPixel, 1);
    EXPECT_EQ(described.bmWidthBytes, 2);

    BITMAPINFO info = header32(3, -2);
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    static_cast<uint32_t*>(bits)[0] = 0x00112233;  // top-left
    const std::vector<uint32_t> rows = readBottomUp(dc, colour, 3, 2);
    // The source stores its top row first and the copy stores it last, so the top-left pixel moves
    // from index 0 to 1 * 3 + 0 = 3.
    EXPECT_EQ(rows[3], 0x00112233u);
    EXPECT_EQ(rows[0], 0u);
    DeleteObject(colour);
    DeleteObject(mask);
    DeleteDC(dc);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(GdiObjects, IconInfoHandsOutTheArrowMasksAsFreshBitmaps)
{
    // A made-up handle value, which GetIconInfo knows only between registerIconImage and
    // forgetIconImage.
    auto cursor = reinterpret_cast<HCURSOR>(0x1234);
    glow::gdi::registerIconImage(cursor, glow::gdi::arrowCursorImage());
    // Counted after registration, so the later comparison covers just the bitmaps that GetIconInfo
    // creates.
    const std::size_t before = glow::gdi::liveObjectCount();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // With no colour bitmap, the mask holds both halves stacked, which makes it 2 * 32 = 64 rows
    // high.
    EXPECT_EQ(info.hbmColor, nullptr);
    EXPECT_EQ(info.xHotspot, 0u);
    EXPECT_EQ(info.yHotspot, 0u);
    BITMAP mask{};
    ASSERT_EQ(GetObjectA(info.hbmMask, sizeof mask, &mask), int(sizeof mask));
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64) << "AND mask above the XOR mask";
    HDC dc = CreateCompatibleDC(nullptr);
    const std::vector<uint32_t> rows = readBottomUp(dc, info.hbmMask, 32, 64);
    // The rows were read bottom-up, so picture row y of the AND half is buffer row 63 - y. The XOR
    // half starts at picture row 32, giving 63 - (32 + y) = 31 - y. For (1, 2) these are buffer
    // rows 61 and 29.
    const auto andBit = [&](int x, int y) { return rows[std::size_t(63 - y) * 32 + x] != 0; };
    const auto xorBit = [&](int x, int y) { return rows[std::size_t(31 - y) * 32 + x] != 0; };
    EXPECT_FALSE(andBit(0, 0));  // the tip is opaque black
    EXPECT_FALSE(xorBit(0, 0));
    EXPECT_FALSE(andBit(1, 2));  // inside is opaque white
    EXPECT_TRUE(xorBit(1, 2));
    EXPECT_TRUE(andBit(31, 31));  // far corner is transparent
    EXPECT_FALSE(xorBit(31, 31));
    DeleteDC(dc);
    // The caller owns the returned mask; without this deletion the count below would be one too
    // high.
    DeleteObject(info.hbmMask);
    EXPECT_EQ(glow::gdi::liveObjectCount(), before);

    glow::gdi::forgetIconImage(cursor);
    glow::FailureRecorder failures;
    EXPECT_FALSE(GetIconInfo(cursor, &info));
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::InvalidHandle, "GetIconInfo"));
}

TEST(GdiObjects, WindowDcDrawsIntoTheWindowSurface)
{
    // The window exists only as far as the backend is told about it, and no CreateWindow call is
    // involved.
    auto window = reinterpret_cast<HWND>(0x7001);
    glow::backend::WindowInfo info{};
    info.clientRect = RECT{0, 0, 120, 40};
    info.windowRect = info.clientRect;
    glow::backend::windowCreated(window, info);
    const glow::backend::WindowSurface surface = glow::backend::windowSurface(window);
    ASSERT_NE(surface.pixels, nullptr);
    // Mid grey is neither the text colour nor the background colour, so any black or white found
    // later was painted by DrawTextA.
    std::fill(surface.pixels, surface.pixels + surface.width * surface.height, 0x00808080u);

    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    RECT client{0, 0, surface.width, surface.height};
    EXPECT_GT(DrawTextA(dc, "Loading", -1, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 0);
    // The default DC paints black text on an opaque white cell in the middle.
    EXPECT_EQ(surface.pixels[0], 0x00808080u);
    // Column 2 of the middle row is still grey, which shows that the opaque background covers the
    // text cell and not the whole rectangle.
    EXPECT_EQ(surface.pixels[(surface.height / 2) * surface.width + 2], 0x00808080u);
    bool black = false, white = false;
    for (int i = 0; i < surface.width * surface.height; ++i) {
        black |= surface.pixels[i] == 0;
        white |= surface.pixels[i] == 0x00FFFFFF;
    }
    EXPECT_TRUE(black && white);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    // A DC can be released once; the second attempt returns 0.
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    glow::backend::windowDestroyed(window);

    glow::FailureRecorder failures;
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_TRUE(failures.logged(Area::Gdi, Reason::InvalidHandle, "GetDC"));
}

}  // namespace

namespace {

TEST(GdiObjects, FillRectPaintsTheBrushColourInsideTheBitmapOnly)
{
    DibCanvas canvas(8, 4);
    // A COLORREF keeps red in the low byte, so this brush is 0x00332211, while a DIB pixel keeps
    // blue there. Reading 0x00112233 back proves the channels were swapped.
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    // Reaches past the 8 by 4 bitmap on the left and at the bottom. What remains is columns 0 to 4
    // and rows 1 to 3, since the right edge 5 is exclusive.
    RECT area{-3, 1, 5, 100};
    EXPECT_EQ(FillRect(canvas.dc, &area, brush), 1);
    EXPECT_EQ(canvas.at(0, 1), 0x00112233u);
    EXPECT_EQ(canvas.at(4, 3), 0x00112233u);
    EXPECT_EQ(canvas.at(5, 1), 0u);
    EXPECT_EQ(canvas.at(0, 0), 0u);
    EXPECT_EQ(FillRect(canvas.dc, &area, reinterpret_cast<HBRUSH>(canvas.bitmap)), 0) << "a bitmap is no brush";
    DeleteObject(brush);
}

}  // namespace
