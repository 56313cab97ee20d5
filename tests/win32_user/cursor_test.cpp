// The cursor: position, confinement and conversion to client coordinates.
#include "user_fixture.h"

#include "log/failure_recorder.h"

namespace {

// Sets the cursor's clip, position and shape through the Win32 calls and reads each one back. The
// clip belongs to no window, so it could outlive the test that set it; TearDown lifts it before
// the base fixture's own teardown, which also covers a test that an ASSERT ended early.
class Cursor : public test::UserTest {
protected:
    void TearDown() override
    {
        ClipCursor(nullptr);
        UserTest::TearDown();
    }
};

TEST_F(Cursor, ClipConfinesThePositionUntilReleased)
{
    RECT clip{100, 100, 200, 150};
    ASSERT_TRUE(ClipCursor(&clip));
    RECT read{};
    GetClipCursor(&read);
    EXPECT_EQ(read.left, 100);
    EXPECT_EQ(read.bottom, 150);
    // Right and bottom of a clip are exclusive, left and top inclusive: x 500 is pulled back to
    // 199 and y 10 is pushed down to 100.
    SetCursorPos(500, 10);
    POINT at{};
    GetCursorPos(&at);
    EXPECT_EQ(at.x, 199);
    EXPECT_EQ(at.y, 100);
    ClipCursor(nullptr);
    SetCursorPos(500, 10);
    GetCursorPos(&at);
    EXPECT_EQ(at.x, 500);
    GetClipCursor(&read);
    EXPECT_EQ(read.right, GetSystemMetrics(SM_CXSCREEN)) << "released: the whole display";
}

TEST_F(Cursor, ScreenPointsConvertToTheClientAreaAndBack)
{
    HWND window = createMain(200, 100, CreateMenu());
    RECT outer{};
    GetWindowRect(window, &outer);
    // Frame 4, caption 22 and menu bar 20 precede the client area, which leaves client point (10,
    // 5).
    SetCursorPos(outer.left + 4 + 10, outer.top + 4 + 22 + 20 + 5);
    POINT at{};
    GetCursorPos(&at);
    ASSERT_TRUE(ScreenToClient(window, &at));
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 5);
    ASSERT_TRUE(ClientToScreen(window, &at));
    EXPECT_EQ(at.x, outer.left + 14);
    EXPECT_FALSE(ScreenToClient(window, nullptr));
}

TEST_F(Cursor, SetCursorTakesOnlyCursorHandles)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    glow::FailureRecorder failures;
    // The cursor is already null here, so a null result alone would not show a refusal; the logged
    // failure does.
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(uintptr_t(0x1234))), nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::InvalidHandle, "SetCursor"));
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::Unsupported, "LoadCursorA"));
    EXPECT_EQ(GetCursor(), nullptr);
}

}  // namespace
