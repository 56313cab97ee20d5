// DefWindowProcA's defaults and the window-state events a display delivers.
#include "user_fixture.h"

#include "backend.h"

namespace {

using test::messagesOf;
using test::received;
using test::sequenceOf;

// Drives a window with scripted display events and checks what the default handling makes of them.
// The usual path is play, then runQueue, then a look at the recorded messages and the window's
// state; nothing scripted is checked before the queue has run. Handlers set through
// test::handler() step in ahead of the defaults, and the fixture's record is cleared where
// messages from creation would get into the counts.
class Defaults : public test::UserTest {};

TEST_F(Defaults, CloseBoxSendsCloseCommandThenCloseWhichDestroys)
{
    HWND window = createMain(64, 64);
    play("close");
    runQueue();
    EXPECT_EQ(sequenceOf({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(messagesOf(WM_SYSCOMMAND)[0].wParam, WPARAM(SC_CLOSE));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Defaults, CloseCanBeRefusedByTheProgram)
{
    HWND window = createMain(64, 64);
    // Returning true for WM_CLOSE alone lets SC_CLOSE reach the default handling, which sends the
    // WM_CLOSE that is then refused, so the window survives.
    test::handler() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        return message == WM_CLOSE;
    };
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(Defaults, MinimizeMaximizeRestoreReportTheirSizeTypes)
{
    HWND window = createMain(320, 200);
    RECT display = glow::backend::displayBounds(0);
    // Creation may report sizes too; the list of six types compared at the end must start with the
    // minimize.
    received().clear();
    play("minimize");
    runQueue();
    EXPECT_TRUE(IsIconic(window));
    RECT client{1, 1, 1, 1};
    GetClientRect(window, &client);
    EXPECT_TRUE(IsRectEmpty(&client)) << "a minimized window has no client area";
    play("restore");
    runQueue();
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    play("maximize");
    runQueue();
    EXPECT_TRUE(IsZoomed(window));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, display.right - display.left) << "the frame lies outside the display";
    // Only the caption's 22 rows are taken from the height: a display 600 high would leave a
    // client area of 578.
    EXPECT_EQ(client.bottom, display.bottom - display.top - 22) << "the caption stays on it";
    play("minimize; restore");
    runQueue();
    EXPECT_TRUE(IsZoomed(window)) << "restoring a minimized maximized window maximizes it";
    // A second restore is needed because the first only undid the minimize and went back to
    // maximized.
    play("restore");
    runQueue();
    std::vector<WPARAM> types;
    for (const auto& r : messagesOf(WM_SIZE))
        types.push_back(r.wParam);
    EXPECT_EQ(types, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED, SIZE_MAXIMIZED, SIZE_MINIMIZED,
                                          SIZE_MAXIMIZED, SIZE_RESTORED}));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
}

TEST_F(Defaults, FrameDragIsOneSizeMoveBracketWithTheMinimumTrackSizeHonoured)
{
    HWND window = createMain(320, 200);
    test::handler() = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_GETMINMAXINFO)
            return false;
        // For WM_GETMINMAXINFO lParam points to a structure the handler fills in place, and the
        // limit is read from there once the message returns.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
        result = 0;
        return true;
    };
    received().clear();
    play("resize 640 480; resize 10 10");
    runQueue();
    EXPECT_EQ(sequenceOf({WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE, WM_ENTERSIZEMOVE, WM_SIZE,
                                 WM_EXITSIZEMOVE}));
    auto sizes = messagesOf(WM_SIZE);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_RESTORED));
    RECT outer{};
    GetWindowRect(window, &outer);
    // The limit of 100 applies to the outer size, so the request for a 10 by 10 client area stops
    // there.
    EXPECT_EQ(outer.right - outer.left, 100);
    EXPECT_EQ(outer.bottom - outer.top, 100);
}

TEST_F(Defaults, FocusLossIsCountedAndReported)
{
    HWND window = createMain(64, 64);
    uint64_t losses = glow::backend::focusLossCount(window);
    EXPECT_TRUE(glow::backend::windowHasFocus(window));
    received().clear();
    play("focus lost");
    runQueue();
    EXPECT_FALSE(glow::backend::windowHasFocus(window));
    EXPECT_EQ(glow::backend::focusLossCount(window), losses + 1);
    auto activate = messagesOf(WM_ACTIVATE);
    ASSERT_FALSE(activate.empty());
    // The activation state is in the low word only; the high word tells whether the window is
    // minimized, so the whole wParam is not compared.
    EXPECT_EQ(LOWORD(activate[0].wParam), WA_INACTIVE);
    play("focus gained");
    runQueue();
    EXPECT_TRUE(glow::backend::windowHasFocus(window));
    EXPECT_EQ(LOWORD(messagesOf(WM_ACTIVATE).back().wParam), WA_ACTIVE);
}

TEST_F(Defaults, HitTestingNamesThePartsOfTheWindow)
{
    HWND window = createMain(200, 100, CreateMenu());
    RECT outer{};
    GetWindowRect(window, &outer);
    // Converted to screen coordinates, which is what WM_NCHITTEST expects in lParam.
    POINT client{10, 10};
    ClientToScreen(window, &client);
    struct Case {
        POINT at;
        LRESULT hit;
    };
    // From the top, 4 of frame, 22 of caption and then the menu bar; each probe lies 5 inside its
    // part. The corner probe uses right - 1 and bottom - 1 because those edges are exclusive.
    const Case cases[] = {
        {client, HTCLIENT},
        {{outer.left + 50, outer.top + 4 + 5}, HTCAPTION},
        {{outer.left + 50, outer.top + 4 + 22 + 5}, HTMENU},
        {{outer.left + 1, outer.top + 60}, HTLEFT},
        {{outer.right - 1, outer.bottom - 1}, HTBOTTOMRIGHT},
        {{outer.right + 5, outer.top}, HTNOWHERE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.hit) << c.at.x << "," << c.at.y;
}

}  // namespace
