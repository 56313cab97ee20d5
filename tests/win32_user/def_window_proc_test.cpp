// DefWindowProcA's defaults and the window-state events a display delivers.
#include "user_fixture.h"

#include "win32/backend/backend.h"

namespace {

using test::messagesOf;
using test::received;
using test::sequenceOf;

// Plays scripted display events, lets runQueue deliver them, and then checks the messages the
// fixture recorded along with the window's final state. A test clears received() after createMain
// where messages from creation would spoil its counts. Where the program's own reaction matters,
// test::handler() sees each message first: returning true answers it with the given result, and
// returning false leaves it to the default handling.
class Defaults : public test::UserTest {};

TEST_F(Defaults, CloseBoxSendsCloseCommandThenCloseWhichDestroys)
{
    HWND window = createMain(64, 64);
    play("close");
    runQueue();
    // sequenceOf keeps only the listed messages, in the order they arrived, so others in between
    // do not disturb the comparison.
    EXPECT_EQ(sequenceOf({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(messagesOf(WM_SYSCOMMAND)[0].wParam, WPARAM(SC_CLOSE));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Defaults, CloseCanBeRefusedByTheProgram)
{
    HWND window = createMain(64, 64);
    // Only WM_CLOSE is claimed. WM_SYSCOMMAND still gets the default handling, which turns
    // SC_CLOSE into WM_CLOSE, and the chain stops there before anything is destroyed. SendMessageA
    // returns after all of this, so no runQueue is needed.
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
    received().clear();
    play("minimize");
    runQueue();
    EXPECT_TRUE(IsIconic(window));
    // Starts out as a non-empty pattern in places the call must overwrite, so a GetClientRect that
    // left the rectangle untouched could not pass for a zero-sized client area at the origin.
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
    EXPECT_EQ(client.bottom, display.bottom - display.top - 22) << "the caption stays on it";
    // Minimizing keeps the maximized state underneath, so getting back to 320 by 200 takes two
    // restores: the first returns to maximized, the second to the normal size.
    play("minimize; restore");
    runQueue();
    EXPECT_TRUE(IsZoomed(window)) << "restoring a minimized maximized window maximizes it";
    play("restore");
    runQueue();
    std::vector<WPARAM> types;
    for (const auto& r : messagesOf(WM_SIZE))
        types.push_back(r.wParam);
    // One entry for each of the six state changes. The fifth is SIZE_MAXIMIZED although the
    // command was a restore, because the type names the state reached and not the command given.
    EXPECT_EQ(types, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED, SIZE_MAXIMIZED, SIZE_MINIMIZED,
                                          SIZE_MAXIMIZED, SIZE_RESTORED}));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
}

// The program's Alt+Enter while minimized or maximized: popup style, no menu, the display
// switched; the restore must cover the display again. Back in a window before the restore,
// the window returns to its windowed place.
TEST_F(Defaults, RestoringAWindowSwitchedToFullScreenWhileMinimizedOrMaximizedCoversTheDisplay)
{
    const glow::backend::DisplayMode mode{800, 600, 60, 32};
    struct Case {
        int show;
        bool backToWindowFirst;
    };
    const Case cases[] = {{SW_MINIMIZE, false}, {SW_MINIMIZE, true}, {SW_MAXIMIZE, false}, {SW_MAXIMIZE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.show == SW_MINIMIZE ? "minimized" : "maximized") +
                     (c.backToWindowFirst ? ", back in a window" : ", in full screen"));
        HWND window = createMain(320, 200, CreateMenu());
        RECT windowed{};
        // Taken before the window is minimized or maximized, so this is the outer rectangle a
        // restore must bring back once the window has left full screen.
        GetWindowRect(window, &windowed);
        ShowWindow(window, c.show);
        // SetMenu with null detaches the menu without destroying it, so the handle stays usable
        // for putting the menu back below.
        HMENU menu = GetMenu(window);
        SetWindowLongA(window, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
        SetMenu(window, nullptr);
        ASSERT_TRUE(glow::backend::enterFullscreen(window, 0, mode));
        if (c.show == SW_MINIMIZE) {
            EXPECT_TRUE(IsIconic(window)) << "the display's placement does not restore the window";
        }
        if (c.backToWindowFirst) {
            // Full screen is left while the window is still minimized or maximized; style and menu
            // follow, so the later restore has to compute its frame from the windowed style again.
            glow::backend::leaveFullscreen(window);
            SetWindowLongA(window, GWL_STYLE, LONG(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
            SetMenu(window, menu);
        }
        // Drops the sizes reported by the steps above, so that the single WM_SIZE demanded below
        // can only come from the restore.
        received().clear();
        play("restore");
        runQueue();
        EXPECT_FALSE(IsIconic(window));
        EXPECT_FALSE(IsZoomed(window));
        RECT outer{}, client{};
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        auto sizes = messagesOf(WM_SIZE);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_RESTORED));
        // WM_SIZE carries the client size, while windowed is the outer rectangle. Both match only
        // if frame, caption and menu bar are accounted for again: 320 by 200 inside the old
        // outline. In full screen the popup style has no frame, so the client area is the full 800
        // by 600.
        if (c.backToWindowFirst) {
            EXPECT_EQ(outer.left, windowed.left);
            EXPECT_EQ(outer.top, windowed.top);
            EXPECT_EQ(outer.right, windowed.right);
            EXPECT_EQ(sizes[0].lParam, MAKELPARAM(320, 200));
        } else {
            EXPECT_EQ(outer.left, 0);
            EXPECT_EQ(outer.top, 0);
            EXPECT_EQ(client.right, 800);
            EXPECT_EQ(client.bottom, 600);
            EXPECT_EQ(sizes[0].lParam, MAKELPARAM(800, 600));
            // The other branch has already left full screen, so both kinds of case reach
            // DestroyWindow in windowed mode and the next case starts from there with a new
            // window.
            glow::backend::leaveFullscreen(window);
        }
        DestroyWindow(window);
    }
}

TEST_F(Defaults, FrameDragIsOneSizeMoveBracketWithTheMinimumTrackSizeHonoured)
{
    HWND window = createMain(320, 200);
    test::handler() = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_GETMINMAXINFO)
            return false;
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
        result = 0;
        return true;
    };
    received().clear();
    // Without "drag begin" each resize is a complete drag of its own, hence two brackets with one
    // WM_SIZE in each.
    play("resize 640 480; resize 10 10");
    runQueue();
    EXPECT_EQ(sequenceOf({WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE, WM_ENTERSIZEMOVE, WM_SIZE,
                                 WM_EXITSIZEMOVE}));
    auto sizes = messagesOf(WM_SIZE);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(sizes[0].wParam, WPARAM(SIZE_RESTORED));
    // The resize step asks for a client size, but the minimum track size limits the outer
    // rectangle. Asking for 10 by 10 therefore ends at 100 by 100 measured over the frame, not
    // over the client area.
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 100);
    EXPECT_EQ(outer.bottom - outer.top, 100);
}

// A drag with several steps is one size-move loop: the bracket opens at the first step,
// every placement comes inside it, and the loop dispatches what arrives meanwhile (paint,
// posted messages) until the drag ends.
TEST_F(Defaults, UserDragRunsOneSizeMoveLoopFromItsFirstStepToItsEnd)
{
    HWND window = createMain(320, 200);
    RECT before{};
    GetWindowRect(window, &before);
    // Each WM_SIZE posts a message that only a running message loop can deliver. Finding WM_USER +
    // 1 inside the bracket thus shows that the size-move loop serves the queue itself. Returning
    // false keeps the default handling in place.
    test::handler() = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_SIZE)
            PostMessageA(window, WM_USER + 1, 0, 0);
        return false;
    };
    received().clear();
    // Steps that arrive together make one placement; the waits keep these apart.
    play("drag begin; resize 400 300; wait 0.05s; resize 420 310; wait 0.05s; move 50 60; wait 0.05s;"
         "resize 500 400; wait 0.05s; drag end; key press A");
    runQueue();
    const UINT inside[] = {WM_ENTERSIZEMOVE, WM_SIZING, WM_SIZE, WM_MOVING, WM_MOVE, WM_PAINT, WM_USER + 1,
                           WM_EXITSIZEMOVE};
    std::vector<UINT> order = sequenceOf({WM_ENTERSIZEMOVE, WM_SIZE, WM_MOVE, WM_EXITSIZEMOVE});
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), UINT(WM_ENTERSIZEMOVE));
    EXPECT_EQ(order.back(), UINT(WM_EXITSIZEMOVE));
    EXPECT_EQ(messagesOf(WM_ENTERSIZEMOVE).size(), 1u);
    EXPECT_EQ(messagesOf(WM_EXITSIZEMOVE).size(), 1u);
    std::vector<LPARAM> sizes;
    for (const auto& r : messagesOf(WM_SIZE))
        sizes.push_back(r.lParam);
    EXPECT_EQ(sizes, (std::vector<LPARAM>{MAKELPARAM(400, 300), MAKELPARAM(420, 310), MAKELPARAM(500, 400)}));
    // Everything the loop dispatched lies between the bracket's ends.
    size_t enter = 0, exit = 0;
    // Each end was counted exactly once above, so these indexes are the only matches and not
    // merely the last ones.
    for (size_t i = 0; i < received().size(); ++i) {
        if (received()[i].message == WM_ENTERSIZEMOVE) enter = i;
        if (received()[i].message == WM_EXITSIZEMOVE) exit = i;
    }
    for (UINT message : inside) {
        bool within = false;
        for (size_t i = enter; i <= exit; ++i)
            within = within || received()[i].message == message;
        EXPECT_TRUE(within) << "message " << std::hex << message << " is not inside the bracket";
    }
    for (size_t i = exit + 1; i < received().size(); ++i)
        EXPECT_NE(received()[i].message, UINT(WM_SIZE)) << "a step came after the bracket";
    // The key press is scripted right behind "drag end", so it must be recorded after
    // WM_EXITSIZEMOVE.
    EXPECT_EQ(sequenceOf({WM_EXITSIZEMOVE, WM_KEYDOWN}), (std::vector<UINT>{WM_EXITSIZEMOVE, WM_KEYDOWN}))
        << "input after the drag's end is the program's loop's, not the size-move loop's";
    RECT after{};
    GetWindowRect(window, &after);
    // The move step sets the outer corner and the resize steps set the client size, so the last
    // resize must leave the corner at (50, 60).
    EXPECT_EQ(after.left, 50);
    EXPECT_EQ(after.top, 60);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 400);
}

TEST_F(Defaults, FocusLossIsCountedAndReported)
{
    HWND window = createMain(64, 64);
    // The test compares against this starting value rather than zero, so focus changes during
    // creation do not matter.
    uint64_t losses = glow::backend::focusLossCount(window);
    EXPECT_TRUE(glow::backend::windowHasFocus(window));
    received().clear();
    play("focus lost");
    runQueue();
    EXPECT_FALSE(glow::backend::windowHasFocus(window));
    EXPECT_EQ(glow::backend::focusLossCount(window), losses + 1);
    auto activate = messagesOf(WM_ACTIVATE);
    ASSERT_FALSE(activate.empty());
    EXPECT_EQ(LOWORD(activate[0].wParam), WA_INACTIVE);
    play("focus gained");
    runQueue();
    EXPECT_TRUE(glow::backend::windowHasFocus(window));
    // Messages are not cleared between the two steps, so the gain is the last WM_ACTIVATE and the
    // loss the first.
    EXPECT_EQ(LOWORD(messagesOf(WM_ACTIVATE).back().wParam), WA_ACTIVE);
}

// Restored from outside (a taskbar) while no window is active: the command still reaches
// the window, which is active again, and has the focus, before it sees its size.
TEST_F(Defaults, AMinimizedWindowWithoutTheFocusIsActivatedAndRestored)
{
    HWND window = createMain(200, 100);
    bool focusedAtSize = false;
    // The focus is sampled while the size message is being handled, because a check after runQueue
    // could not tell whether the focus came before or after it. Testing for SIZE_RESTORED skips
    // the WM_SIZE of the minimize.
    test::handler() = [&](HWND w, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
        if (message == WM_SIZE && wParam == SIZE_RESTORED)
            focusedAtSize = glow::backend::windowHasFocus(w);
        return false;
    };
    play("minimize; focus lost; restore");
    runQueue();
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_TRUE(focusedAtSize);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 200);
}

TEST_F(Defaults, HitTestingNamesThePartsOfTheWindow)
{
    HWND window = createMain(200, 100, CreateMenu());
    RECT outer{};
    GetWindowRect(window, &outer);
    // WM_NCHITTEST takes screen coordinates, so the client point is converted before it joins the
    // table.
    POINT client{10, 10};
    ClientToScreen(window, &client);
    struct Case {
        POINT at;
        LRESULT hit;
    };
    // The offsets walk down the window: 5 below the 4 of frame lies in the caption, and 22 further
    // lies in the menu bar. Right and bottom are exclusive, so right - 1 and bottom - 1 is the
    // last pixel still in the corner, while right + 5 is outside.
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
