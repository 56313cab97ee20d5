/*
 * Follows an application from start-up to close: creating the window and device, answering window
 * messages, and running the message loop. Messages are either sent, which calls the window
 * procedure at once, or posted, which leaves them for runMessageLoop() to fetch. Results show in
 * the recorded calls, in pauseDepth and renderingActive, and in the counts of advanced and
 * rendered frames. Tests that run the loop must make sure a quit message arrives, by posting one,
 * by closing the window or from a frame hook, since the loop returns on nothing else.
 */
#include "test_app.h"

#include <cstring>

namespace {

using StartupTest = AppFixture;

TEST_F(StartupTest, CreatesTheWindowAndDeviceInOrder)
{
    TestApp app;
    EXPECT_EQ(pauseDepth, 1);  // the constructor's pause
    EXPECT_FALSE(app.renderingActive);
    ASSERT_EQ(app.start(), S_OK);

    EXPECT_EQ(app.calls, (std::vector<std::string>{"initScene", "createDeviceResources", "restoreDeviceResources"}));
    // The number of checks depends on the devices and formats being tried, so any count above zero
    // will do.
    EXPECT_GT(app.capsChecks, 0);
    EXPECT_EQ(pauseDepth, 0);
    EXPECT_TRUE(app.renderingActive);
    // The application made its own window, and the same one serves as the focus window.
    EXPECT_EQ(app.focusWindow, app.mainWindow);

    RECT client;
    GetClientRect(app.mainWindow, &client);
    EXPECT_EQ(client.right - client.left, 400);
    EXPECT_EQ(client.bottom - client.top, 300);
    char caption[64] = "";
    GetWindowTextA(app.mainWindow, caption, sizeof(caption));
    EXPECT_STREQ(caption, "D3D9 Application");
    EXPECT_NE(GetMenu(app.mainWindow), nullptr);

    EXPECT_EQ(app.backBufferDesc.Width, 400u);
    EXPECT_EQ(app.backBufferDesc.Height, 300u);
    // Just the 18 characters before the adapter's name are compared.
    EXPECT_EQ(strncmp(app.deviceDescription, "HAL (pure hw vp): ", 18), 0) << app.deviceDescription;
    EXPECT_TRUE(boxes().empty());
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
}

TEST_F(StartupTest, CloseReleasesInOrderAndPostsQuit)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    // Keep the handle, because closing sets app.mainWindow to null and the destroyed window is
    // still asked about below.
    HWND window = app.mainWindow;
    app.calls.clear();
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    // Release runs in the reverse order of start-up: volatile resources first, then device
    // resources, then the scene.
    EXPECT_EQ(app.calls,
              (std::vector<std::string>{"releaseVolatileResources", "releaseDeviceResources", "shutdownScene"}));
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.direct3d, nullptr);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_FALSE(IsWindow(window));
    // A value other than 0 to begin with proves that the 0 below came from the quit message.
    WPARAM exitCode = 99;
    EXPECT_TRUE(quitPosted(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(boxes().empty());  // nothing leaked
}

TEST_F(StartupTest, AWindowOfTheApplicationsOwnIsUsedAsItIs)
{
    WNDCLASSA windowClass = {};
    // The window has to use the framework's procedure, or closing it would not release the device
    // and the scene.
    windowClass.lpfnWndProc = routeWindowMessage;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Own Window";
    RegisterClassA(&windowClass);
    TestApp app;
    HWND own = CreateWindowExA(0, "Own Window", "own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    // Setting mainWindow before start() is what makes start() adopt this window instead of
    // creating one. It keeps its size and gets no menu, and the back buffer takes the size of its
    // client area.
    app.mainWindow = own;
    ASSERT_EQ(app.start(), S_OK);
    EXPECT_EQ(app.mainWindow, own);
    EXPECT_EQ(app.focusWindow, own);
    EXPECT_EQ(GetMenu(own), nullptr);
    RECT client;
    GetClientRect(own, &client);
    EXPECT_EQ(app.backBufferDesc.Width, (UINT)client.right);
    EXPECT_EQ(app.backBufferDesc.Height, (UINT)client.bottom);
    SendMessageA(own, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(own));
}

// The second line is no valid profile entry, and with it Direct3D cannot be had at all. Start-up
// fails before a window exists, so the message box has no owner and no scene call is made.
class NoDirect3D : public AppFixture {
    std::optional<std::string> profile() override { return "[adapter]\nthis is not a profile line\n"; }
};

TEST_F(NoDirect3D, ReportsAndCreatesNoWindow)
{
    TestApp app;
    EXPECT_EQ(app.start(), ErrDirect3DUnavailable);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_TRUE(app.calls.empty());
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(failureMessage(ErrDirect3DUnavailable)) + exitSentence);
    EXPECT_EQ(shown[0].caption, "D3D9 Application");
    EXPECT_EQ(shown[0].type & MB_ICONMASK, (UINT)MB_ICONERROR);
    EXPECT_EQ(shown[0].owner, nullptr);
}

// This profile is well formed, but its one mode of 640x400 gives the application nothing it can
// use. Start-up therefore fails later than without Direct3D, and there is a window to close and a
// quit message to post.
class NoUsableDevice : public AppFixture {
    std::optional<std::string> profile() override
    {
        return "[adapter]\ndesktop = 640x400 X8R8G8B8\nmodes = 640x400 X8R8G8B8\n";
    }
};

TEST_F(NoUsableDevice, ClosesTheWindowAfterTheMessage)
{
    TestApp app;
    EXPECT_EQ(app.start(), ErrNoUsableDevice);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_EQ(app.direct3d, nullptr);
    // initScene never ran, but the window close still calls shutdownScene.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"shutdownScene"}));
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Could not find any compatible Direct3D\ndevices." + std::string(exitSentence));
    EXPECT_TRUE(quitPosted());
}

// The window procedure's rows, on a running application.
class WindowProcedure : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A failed assertion here also keeps the test body from running, so tests may rely on a
        // live window and device.
        ASSERT_EQ(app.start(), S_OK);
        window = app.mainWindow;
    }
    void TearDown() override
    {
        // Tests that close the application themselves leave mainWindow null, and there is nothing
        // more to close.
        if (app.mainWindow != nullptr)
            SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
        AppFixture::TearDown();
    }
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(window, message, wParam, lParam);
    }
    TestApp app;
    // A copy of the handle that stays usable for comparisons after app.mainWindow has been
    // cleared.
    HWND window = nullptr;
};

TEST_F(WindowProcedure, MinimumTrackingSize)
{
    MINMAXINFO limits = {};
    send(WM_GETMINMAXINFO, 0, (LPARAM)&limits);
    EXPECT_EQ(limits.ptMinTrackSize.x, 100);
    EXPECT_EQ(limits.ptMinTrackSize.y, 100);
}

TEST_F(WindowProcedure, MenuLoopFreezesTheClock)
{
    // Reading the delta once moves its starting point to now, so time spent in start-up plays no
    // part.
    FrameTimer(ClockReadDelta);
    float runningBefore = FrameTimer(ClockReadRunning);
    send(WM_ENTERMENULOOP);
    EXPECT_FALSE(app.renderingActive);
    EXPECT_EQ(pauseDepth, 1);
    fakeTicks() += 5 * 1000000LL;
    EXPECT_EQ(FrameTimer(ClockReadDelta), 0.0f);
    send(WM_EXITMENULOOP);
    EXPECT_TRUE(app.renderingActive);
    // Each clock reading adds a millisecond, so the running time is compared with a bound and not
    // for equality.
    EXPECT_LT(FrameTimer(ClockReadRunning) - runningBefore, 0.1f);  // the 5 s in the menu do not count
}

// Pauses are counted, and rendering is active at a depth of exactly 0. The depth here goes 1, 2,
// 1, 0, then -1 for an unpause too many, which stops rendering just as a pause does, until a
// further pause brings it back to 0.
TEST_F(WindowProcedure, NestedPausesAndUnbalancedUnpauses)
{
    send(WM_ENTERSIZEMOVE);
    send(WM_ENTERMENULOOP);
    EXPECT_EQ(pauseDepth, 2);
    send(WM_EXITMENULOOP);
    EXPECT_FALSE(app.renderingActive);
    send(WM_EXITSIZEMOVE);
    EXPECT_TRUE(app.renderingActive);
    app.setPaused(false);
    EXPECT_EQ(pauseDepth, -1);
    EXPECT_FALSE(app.renderingActive);
    app.setPaused(true);
    EXPECT_TRUE(app.renderingActive);
}

TEST_F(WindowProcedure, MinimizeAndRestore)
{
    send(WM_SIZE, SIZE_MINIMIZED);
    EXPECT_TRUE(app.windowMinimized);
    EXPECT_FALSE(app.renderingActive);
    // Minimizing took one pause, and leaving that state must give back exactly one, whether the
    // window ends up maximized or restored.
    send(WM_SIZE, SIZE_MAXIMIZED);  // maximizing from minimized unpauses once
    EXPECT_FALSE(app.windowMinimized);
    EXPECT_TRUE(app.windowMaximized);
    EXPECT_EQ(pauseDepth, 0);
    // The window was not minimized this time, so restoring it must leave the depth alone; another
    // unpause would take it to -1.
    send(WM_SIZE, SIZE_RESTORED);
    EXPECT_FALSE(app.windowMaximized);
    EXPECT_EQ(pauseDepth, 0);
}

struct AnsweredCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool fullscreen;
    LRESULT expected;
};

// Each row sends one message and compares the answer. The fullscreen rows expect the application
// to answer by itself, so that moving, sizing, the menu key or monitor power saving cannot disturb
// the full screen.
class WindowProcedureAnswers : public WindowProcedure, public testing::WithParamInterface<AnsweredCase> {};

TEST_P(WindowProcedureAnswers, AnswersWithoutTheDefault)
{
    const AnsweredCase& c = GetParam();
    // Just the flag is flipped, without a real mode switch, because the flag is what the window
    // procedure looks at. It is put back before the window is closed in TearDown.
    app.isWindowed = !c.fullscreen;
    EXPECT_EQ(send(c.message, c.wParam), c.expected);
    app.isWindowed = true;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowProcedureAnswers,
    testing::Values(AnsweredCase{"HitTestInFullscreen", WM_NCHITTEST, 0, true, HTCLIENT},
                    AnsweredCase{"QuerySuspend", WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, false, TRUE},
                    AnsweredCase{"ResumeSuspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, false, TRUE},
                    AnsweredCase{"MoveInFullscreen", WM_SYSCOMMAND, SC_MOVE, true, TRUE},
                    AnsweredCase{"SizeInFullscreen", WM_SYSCOMMAND, SC_SIZE, true, TRUE},
                    AnsweredCase{"MaximizeInFullscreen", WM_SYSCOMMAND, SC_MAXIMIZE, true, TRUE},
                    AnsweredCase{"KeyMenuInFullscreen", WM_SYSCOMMAND, SC_KEYMENU, true, TRUE},
                    AnsweredCase{"MonitorPowerInFullscreen", WM_SYSCOMMAND, SC_MONITORPOWER, true, TRUE},
                    AnsweredCase{"CursorInFullscreen", WM_SETCURSOR, 0, true, TRUE},
                    AnsweredCase{"OtherCommandsGoToTheDefault", WM_COMMAND, 40001, false, 0}),
    [](const testing::TestParamInfo<AnsweredCase>& info) { return info.param.name; });

TEST_F(WindowProcedure, ExitCommandClosesTheWindow)
{
    // The command closes the window while the message is still being handled, so by the time
    // send() returns the handle is dead.
    EXPECT_EQ(send(WM_COMMAND, CommandExit), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_TRUE(quitPosted());
}

TEST_F(WindowProcedure, PaintRedrawsOnlyWhilePausedInAWindow)
{
    send(WM_PAINT);
    EXPECT_EQ(app.renders, 0);  // while running the loop draws
    send(WM_ENTERMENULOOP);
    // While paused the loop draws nothing, so a paint message has to redraw the picture. It goes
    // through renderFrame() alone, which is why renders grows and frames does not.
    send(WM_PAINT);
    EXPECT_EQ(app.renders, 1);
    EXPECT_EQ(app.frames, 0);  // the scene is not advanced
    send(WM_EXITMENULOOP);
}

// The message loop: renders only when the queue is empty and rendering is active.
class MessageLoop : public WindowProcedure {};

TEST_F(MessageLoop, RendersWhenIdleAndReturnsTheQuitCode)
{
    // The waiting messages are handled before the first frame. The frame count is raised before
    // the hook runs, so the third frame is the one that posts the quit message, and its code 5
    // becomes the loop's result.
    PostMessageA(window, WM_USER, 0, 0);
    PostMessageA(window, WM_USER, 0, 0);
    app.onAdvance = [](TestApp& self) {
        if (self.frames == 3)
            PostQuitMessage(5);
        return S_OK;
    };
    EXPECT_EQ(app.runMessageLoop(), 5);
    EXPECT_EQ(app.frames, 3);
}

TEST_F(MessageLoop, BlocksWithoutRenderingWhilePaused)
{
    app.setPaused(true);
    PostMessageA(window, WM_USER, 0, 0);
    // A paused loop waits for messages, so without this one it would never return.
    PostQuitMessage(9);
    EXPECT_EQ(app.runMessageLoop(), 9);
    EXPECT_EQ(app.frames, 0);
    app.setPaused(false);
}

TEST_F(MessageLoop, AFailedFrameClosesTheApplication)
{
    // The failure closes the window, and closing posts a quit message with code 0, which the loop
    // returns.
    app.onAdvance = [](TestApp&) { return E_FAIL; };
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_TRUE(boxes().empty());  // a failed frame has no message of its own
}

struct AcceleratorCase {
    const char* name;
    UINT message;
    WPARAM key;
    LPARAM flags;
};

class Accelerators : public MessageLoop, public testing::WithParamInterface<AcceleratorCase> {};

TEST_P(Accelerators, CloseTheApplication)
{
    const AcceleratorCase& c = GetParam();
    // The low bits of the key message hold the repeat count, here 1; the flags add the Alt state
    // where the key needs it.
    PostMessageA(window, c.message, c.key, 1 | c.flags);
    EXPECT_EQ(app.runMessageLoop(), 0);
    EXPECT_EQ(app.mainWindow, nullptr);
    // The scene's shutdown comes last in a close, so finding it at the end shows that the whole
    // release ran.
    EXPECT_EQ(app.calls.back(), "shutdownScene");
}

// Bit 29 of a key message is set while the Alt key is held.
const LPARAM altDown = 1 << 29;

INSTANTIATE_TEST_SUITE_P(Keys, Accelerators,
                         testing::Values(AcceleratorCase{"Escape", WM_KEYDOWN, VK_ESCAPE, 0},
                                         AcceleratorCase{"AltX", WM_SYSKEYDOWN, 'X', altDown}),
                         [](const testing::TestParamInfo<AcceleratorCase>& info) { return info.param.name; });

TEST_F(MessageLoop, AltEnterSwitchesToFullscreenAndBack)
{
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 | altDown);
    // A quit message is delivered after the messages already posted, so the key is handled before
    // the loop ends.
    PostQuitMessage(1);
    EXPECT_EQ(app.runMessageLoop(), 1);
    EXPECT_FALSE(app.isWindowed);
    EXPECT_FALSE(app.settings.windowed);
    EXPECT_EQ(GetMenu(window), nullptr);  // taken off in full screen
    // The menu is kept here while it is off the window, so that it can be put back on the return
    // to windowed mode.
    EXPECT_NE(app.detachedMenu, nullptr);
    EXPECT_EQ(app.presentParams.Windowed, FALSE);
    EXPECT_TRUE(app.renderingActive);
    EXPECT_TRUE(boxes().empty());

    app.calls.clear();
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 | altDown);
    PostQuitMessage(2);
    EXPECT_EQ(app.runMessageLoop(), 2);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_NE(GetMenu(window), nullptr);
    // Same adapter and device type: a reset, not a new device.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "restoreDeviceResources"}));
    // In windowed mode the back buffer follows the client area again and not the fullscreen mode.
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(app.backBufferDesc.Width, (UINT)(client.right - client.left));
}

TEST_F(MessageLoop, F2ReachesTheSettingsCommand)
{
    // From full screen the settings command first returns to a window.
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 | altDown);
    // The keys are handled in posting order, so the settings command finds the application in full
    // screen.
    PostMessageA(window, WM_KEYDOWN, VK_F2, 1);
    PostQuitMessage(3);
    EXPECT_EQ(app.runMessageLoop(), 3);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_NE(GetMenu(window), nullptr);
    EXPECT_EQ(pauseDepth, 0);
    EXPECT_NE(app.device, nullptr);
}

}  // namespace
