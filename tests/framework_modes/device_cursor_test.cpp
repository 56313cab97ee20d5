/*
 * Checks how makeDeviceCursor turns a Windows cursor into the ARGB image that the Direct3D device
 * shows. Most tests build a CursorImage from masks or colours, register it under a made-up handle,
 * pass that handle to makeDeviceCursor and call shown(), after which pixel() reads single pixels
 * from the backend's pointer state. The cases cover monochrome and colour images, the system
 * arrow, the overlaid mark and a handle that is no cursor.
 */
#include "../framework/test_app.h"

#include "log/failure_recorder.h"
#include "win32/backend/backend_internal.h"
#include "win32/gdi/gdi.h"

namespace {

constexpr uint32_t kClear = 0, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kMark = 0xFF808080;

// Cursor images registered under handles of our own, so each test draws exactly the
// pixels it checks.
HCURSOR registerImage(glow::gdi::CursorImage image)
{
    // The counter is static, so two registrations in one process do not share a handle.
    static uintptr_t next = 0x7C500000;
    HCURSOR handle = reinterpret_cast<HCURSOR>(next++);
    glow::gdi::registerIconImage(handle, std::move(image));
    return handle;
}

// A monochrome image: per pixel 'X' black, 'o' white, 'i' inverting, else transparent.
glow::gdi::CursorImage monochrome(int width, int height, std::vector<std::string> rows, POINT hotSpot)
{
    glow::gdi::CursorImage image;
    image.width = width;
    image.height = height;
    image.hotSpot = hotSpot;
    int stride = image.maskStrideBytes();
    // AND bits set and XOR bits clear mean transparent, so pixels outside the given rows need no
    // entry. The rows must fit in width and height, since the loop below writes without clipping.
    image.andMask.assign(size_t(stride) * height, 0xFF);
    image.xorMask.assign(size_t(stride) * height, 0x00);
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++) {
            char cell = rows[y][x];
            // The leftmost pixel is the highest bit of its byte: x = 9 gives byte 1 and bit 0x40.
            uint8_t bit = uint8_t(0x80 >> (x % 8));
            size_t at = y * size_t(stride) + x / 8;
            // Clearing the AND bit makes the pixel opaque, and the XOR bit then picks black (0) or
            // white (1). An 'i' keeps its AND bit and sets XOR, which on a screen inverts what
            // lies below.
            if (cell == 'X' || cell == 'o')
                image.andMask[at] &= uint8_t(~bit);
            if (cell == 'o' || cell == 'i')
                image.xorMask[at] |= bit;
        }
    return image;
}

class DeviceCursor : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_EQ(app.start(), S_OK);
    }
    void TearDown() override
    {
        if (app.mainWindow != nullptr)
            SendMessageA(app.mainWindow, WM_COMMAND, CommandExit, 0);
        AppFixture::TearDown();
    }
    // What the device shows as its cursor.
    const glow::backend::PointerState& shown()
    {
        // pixel() reads the same pointer state without this call, so a test calls shown() after it
        // has set a cursor.
        app.device->ShowCursor(TRUE);
        return glow::backend::pointerState();
    }
    uint32_t pixel(int x, int y)
    {
        const auto& p = glow::backend::pointerState();
        return p.image[size_t(y) * size_t(p.width) + size_t(x)];
    }
    TestApp app;
};

TEST_F(DeviceCursor, MonochromeTakesTheXorHalfUnderTheAndMask)
{
    HCURSOR cursor = registerImage(monochrome(32, 32, {"Xo.i", "oX"}, {3, 1}));
    ASSERT_EQ(makeDeviceCursor(app.device, cursor, false), S_OK);
    const auto& p = shown();
    ASSERT_EQ(p.width, 32);
    ASSERT_EQ(p.height, 32);
    EXPECT_EQ(p.hotSpot.x, 3);
    EXPECT_EQ(p.hotSpot.y, 1);
    EXPECT_EQ(pixel(0, 0), kBlack);
    EXPECT_EQ(pixel(1, 0), kWhite);
    EXPECT_EQ(pixel(2, 0), kClear);
    EXPECT_EQ(pixel(3, 0), kClear);  // would invert the screen: transparent
    EXPECT_EQ(pixel(0, 1), kWhite);
    EXPECT_EQ(pixel(1, 1), kBlack);
    EXPECT_EQ(pixel(31, 31), kClear);
}

TEST_F(DeviceCursor, TheArrowIsAHalfHighImageWithItsTipAsHotSpot)
{
    ASSERT_EQ(makeDeviceCursor(app.device, LoadCursorA(nullptr, IDC_ARROW), false), S_OK);
    const auto& p = shown();
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.height, 32);
    EXPECT_EQ(pixel(0, 0), kBlack);
    EXPECT_EQ(pixel(1, 2), kWhite);
    EXPECT_EQ(pixel(20, 2), kClear);
}

TEST_F(DeviceCursor, ColourKeepsItsColoursWithFullAlpha)
{
    glow::gdi::CursorImage image;
    image.width = 16;
    image.height = 8;
    image.hotSpot = {15, 7};
    image.colors.assign(16 * 8, 0x00123456);
    image.colors[1] = 0x00FF0000;
    // A zero AND mask makes the image opaque; the 0x80 below marks pixel (0, 0) alone, which must
    // come out clear although its colour is 0x00123456.
    image.andMask.assign(size_t(image.maskStrideBytes()) * 8, 0x00);
    image.andMask[0] = 0x80;  // pixel (0, 0) transparent
    ASSERT_EQ(makeDeviceCursor(app.device, registerImage(image), false), S_OK);
    const auto& p = shown();
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 8);
    EXPECT_EQ(p.hotSpot.x, 15);
    EXPECT_EQ(p.hotSpot.y, 7);
    EXPECT_EQ(pixel(0, 0), kClear);
    EXPECT_EQ(pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(2, 0), 0xFF123456u);
    EXPECT_EQ(pixel(15, 7), 0xFF123456u);
}

TEST_F(DeviceCursor, TheMarkLightsOnlyItsPatternInTheCorner)
{
    // Row 0 of the mark is 0xCCC0: columns 0, 1, 4, 5, 8 and 9.
    HCURSOR cursor = registerImage(monochrome(32, 32, {".o..", "", "", "", "", "........"}, {0, 0}));
    ASSERT_EQ(makeDeviceCursor(app.device, cursor, true), S_OK);
    shown();
    EXPECT_EQ(pixel(0, 0), kMark);
    // Column 1 belongs to the mark too, but the cursor's own white pixel must not be darkened to
    // grey.
    EXPECT_EQ(pixel(1, 0), kWhite);
    EXPECT_EQ(pixel(2, 0), kClear);
    EXPECT_EQ(pixel(9, 0), kMark);
    EXPECT_EQ(pixel(12, 0), kClear);
    EXPECT_EQ(pixel(0, 4), kMark);   // row 4 is 0xCCC0 again
    EXPECT_EQ(pixel(0, 5), kClear);  // below the mark
    EXPECT_EQ(pixel(2, 1), kMark);   // row 1 is 0xA2A0: columns 0, 2, 6, 8, 10
    EXPECT_EQ(pixel(1, 1), kClear);
}

TEST_F(DeviceCursor, AHandleThatIsNoCursorFailsWithoutTouchingTheDevice)
{
    HCURSOR good = registerImage(monochrome(32, 32, {"X"}, {0, 0}));
    ASSERT_EQ(makeDeviceCursor(app.device, good, false), S_OK);
    shown();
    glow::FailureRecorder failures;
    // A brush is a valid GDI object but no icon or cursor. The mark is requested as well: its row
    // 0 covers column 0, the pixel checked below.
    HRESULT hr = makeDeviceCursor(app.device, (HCURSOR)GetStockObject(WHITE_BRUSH), true);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(failures.logged(glow::Area::Gdi, glow::Reason::InvalidHandle, "GetIconInfo"));
    EXPECT_EQ(pixel(0, 0), kBlack);  // the earlier cursor is still the device's
}

}  // namespace
