/*
 * Drives a running recording application through window messages and checks how the Direct3D
 * device follows a change of window size or mode. The tests start the app, cause a change by a
 * simulated frame drag, a backend script or a menu command, then compare the logged scene
 * callbacks, the back buffer size and the pause depth. Derived fixtures supply a profile text that
 * makes the device get lost or its Reset fail, and AppFixture::SetUp installs that text before the
 * test body calls start().
 */
#include "test_app.h"

#include "win32/backend/script.h"

namespace {

// Mode changes on a running application.
class ModeSwitch : public AppFixture {
protected:
    void TearDown() override
    {
        // Tests that end in a fatal error have already lost the window, so the close is sent just
        // for a window that still exists. It has to come before the base TearDown, which drains
        // the messages that closing leaves behind.
        if (app.mainWindow != nullptr)
            SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
        AppFixture::TearDown();
    }
    void dragFrameTo(int clientWidth, int clientHeight, int left = 10, int top = 10)
    {
        // AdjustWindowRect turns the client size into an outer frame for the window's current
        // style, with TRUE for a menu bar. Its left and top come out negative, so the outer size
        // is the difference of the edges, not right and bottom.
        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRect(&frame, (DWORD)GetWindowLongA(app.mainWindow, GWL_STYLE), TRUE);
        SendMessageA(app.mainWindow, WM_ENTERSIZEMOVE, 0, 0);
        SetWindowPos(app.mainWindow, nullptr, left, top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER);
        SendMessageA(app.mainWindow, WM_EXITSIZEMOVE, 0, 0);
    }
    TestApp app;
};

TEST_F(ModeSwitch, ResizingResetsToTheNewClientSize)
{
    ASSERT_EQ(app.start(), S_OK);
    app.calls.clear();
    dragFrameTo(640, 480);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "restoreDeviceResources"}));
    EXPECT_EQ(app.backBufferDesc.Width, 640u);
    EXPECT_EQ(app.backBufferDesc.Height, 480u);
    EXPECT_EQ(app.presentParams.BackBufferWidth, 640u);
    EXPECT_EQ(pauseDepth, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ModeSwitch, MaximizeAndRestoreFollowTheClientSize)
{
    ASSERT_EQ(app.start(), S_OK);
    auto play = [](const char* script) {
        glow::backend::playScript(glow::backend::parseScript(script).steps);
        MSG message;
        // Pending steps keep the loop alive even when the queue is empty for a moment, and the
        // PM_NOREMOVE peek keeps it going after the last step until the remaining messages are
        // dispatched.
        while (glow::backend::pendingScriptSteps() > 0 || PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
    };
    play("maximize");
    EXPECT_TRUE(app.windowMaximized);
    RECT client;
    GetClientRect(app.mainWindow, &client);
    EXPECT_GT(client.right, 400);
    EXPECT_EQ(app.backBufferDesc.Width, (UINT)client.right);
    EXPECT_EQ(app.backBufferDesc.Height, (UINT)client.bottom);
    play("restore");
    EXPECT_FALSE(app.windowMaximized);
    EXPECT_EQ(app.backBufferDesc.Width, 400u);
    EXPECT_EQ(app.backBufferDesc.Height, 300u);
    EXPECT_EQ(pauseDepth, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ModeSwitch, MovingOnlyUpdatesTheBounds)
{
    ASSERT_EQ(app.start(), S_OK);
    RECT client;
    GetClientRect(app.mainWindow, &client);
    app.calls.clear();
    // Passing the current client size keeps the size equal and moves the frame to (77, 55), so no
    // callback may be logged.
    dragFrameTo(client.right, client.bottom, 77, 55);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_EQ(app.windowedBounds.left, 77);
    EXPECT_EQ(app.windowedBounds.top, 55);
}

TEST_F(ModeSwitch, NoOtherVariantMeansNoSwitch)
{
    app.catalogue.windowedCombosOnly = true;
    ASSERT_EQ(app.start(), S_OK);
    EXPECT_EQ(app.settings.fullscreenChoice.combo, nullptr);
    app.calls.clear();
    SendMessageA(app.mainWindow, WM_COMMAND, CommandSwitchFullscreen, 0);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(pauseDepth, 0);
}

TEST_F(ModeSwitch, SettingsFromFullscreenReturnToAWindowFirst)
{
    ASSERT_EQ(app.start(), S_OK);
    SendMessageA(app.mainWindow, WM_COMMAND, CommandSwitchFullscreen, 0);
    // Without this stop the checks below would also pass for an app that never left its window.
    ASSERT_FALSE(app.isWindowed);
    SendMessageA(app.mainWindow, WM_COMMAND, CommandConfigDisplay, 0);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_TRUE(app.settings.windowed);
    EXPECT_EQ(pauseDepth, 0);
}

// A frame drag while the device is lost cannot reset it yet: the reset that brings the device
// back applies the new size.
class ResizeWhileLost : public ModeSwitch {
    std::optional<std::string> profile() override
    {
        return std::string("[device HAL]\nlost_after_presents = 1\nresettable_after_polls = 2\n");
    }
};

TEST_F(ResizeWhileLost, IsAppliedByTheResetThatRecoversTheDevice)
{
    ASSERT_EQ(app.start(), S_OK);
    expectAppliedAtRecovery(app, [this] { dragFrameTo(640, 480); });
    EXPECT_EQ(app.backBufferDesc.Width, 640u);
    EXPECT_EQ(app.backBufferDesc.Height, 480u);
}

// A failed reset is fatal with the message of its code, after a frame drag and when it should
// bring a lost device back.
struct ResetFailureCase {
    const char* name;
    const char* code;
    const char* message;
    bool recovering;  // the reset of a lost device, else the reset of a frame drag
};

class ResetFailure : public ModeSwitch, public testing::WithParamInterface<ResetFailureCase> {
    std::optional<std::string> profile() override
    {
        // In the recovering cases the first present loses the device, so the failing Reset is
        // reached from renderStep; in the others it is reached from the drag.
        return std::string("[device HAL]\nfail = Reset ") + GetParam().code + "\n" +
               (GetParam().recovering ? "lost_after_presents = 1\n" : "");
    }
};

TEST_P(ResetFailure, IsFatalWithItsMessage)
{
    ASSERT_EQ(app.start(), S_OK);
    if (GetParam().recovering) {
        // The loop ends as soon as the fatal error has cleared mainWindow; five frames bound it if
        // that does not happen.
        for (int frame = 0; frame < 5 && app.mainWindow != nullptr; ++frame)
            app.renderStep();
    } else {
        dragFrameTo(320, 240);
    }
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(GetParam().message) + exitSentence);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_TRUE(quitPosted());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResetFailure,
    testing::Values(ResetFailureCase{"OutOfVideoMemory", "D3DERR_OUTOFVIDEOMEMORY", "Not enough video memory.", false},
                    ResetFailureCase{"Other", "E_FAIL", "Could not reset the Direct3D device.", false},
                    ResetFailureCase{"OutOfVideoMemoryRecovering", "D3DERR_OUTOFVIDEOMEMORY",
                                     "Not enough video memory.", true},
                    ResetFailureCase{"OtherRecovering", "E_FAIL", "Could not reset the Direct3D device.", true}),
    [](const testing::TestParamInfo<ResetFailureCase>& info) { return info.param.name; });

}  // namespace
