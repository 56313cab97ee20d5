// The headless display: the script player's waits, frame captures, display modes, full
// screen and window surfaces, driven through the real window manager.
#include "log/failure_recorder.h"
#include "win32/backend/backend.h"
#include "win32/backend/script.h"
#include "win32/kernel/kernel.h"
#include "win32/user/user_test_hooks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

// The default procedure answers WM_PAINT by validating the window, which lets drainPaint() come to
// an end.
LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test gets its own visible window and starts with a drained queue. Script, message queue and
// clock are shared by the whole process, so TearDown has to put back what a test changed.
class HeadlessDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static keeps the first result: a window class name can be registered only once per
        // process, and a second RegisterClassA for the next test would fail.
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = plainProcedure;
            wc.lpszClassName = "Headless Test";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        glow::user::resetQueue();
        window_ = CreateWindowExA(0, "Headless Test", "test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        // A paint message left over from creation would be found by a later unfiltered poll, and
        // the clock test needs its first poll to find nothing.
        drainPaint();
    }
    void TearDown() override
    {
        // Steps a failed test never reached must not play into the next test. The clock is
        // restored below because the tests that switch to the virtual one don't switch back
        // themselves.
        glow::backend::playScript({});
        DestroyWindow(window_);
        glow::user::resetQueue();
        glow::kernel::useRealClock();
    }

    // The ASSERT leaves only this helper, so after a parse error the test body still runs on,
    // without its script.
    void play(const char* text)
    {
        auto parsed = glow::backend::parseScript(text);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        glow::backend::playScript(parsed.steps);
    }

    void drainPaint()
    {
        MSG msg;
        // PM_REMOVE does not take WM_PAINT off the queue; it keeps coming until the window is
        // validated, so each one has to be dispatched for the loop to end.
        while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
            DispatchMessageA(&msg);
    }

    bool keyArrives()
    {
        MSG msg;
        // The filter lets all keyboard messages through, so a key-up or character message is
        // removed too and answers false. Every call is also a poll, and an empty one moves waits
        // and the virtual clock on.
        return PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) && msg.message == WM_KEYDOWN;
    }

    void present()
    {
        // A 4 by 2 picture in one colour, 32 bits a pixel, so a row takes 4 * 4 = 16 bytes. The
        // capture test looks for this size and the surface test for this colour.
        std::vector<uint32_t> pixels(4 * 2, 0x00FF8000);
        glow::backend::presentFrame(window_, pixels.data(), 4, 2, 16, 0);
    }

    HWND window_ = nullptr;
};

TEST_F(HeadlessDisplay, FrameWaitCountsTurnsOfARenderingLoop)
{
    play("wait 2f; key press A");
    uint64_t presentedBefore = glow::backend::presentedFrameCount();
    int turns = 0;
    // The first two polls are empty and each is followed by a present, which meets "wait 2f"; the
    // third poll brings the key, leaving turns at 2. The bound of 10 keeps a wait that never ends
    // from hanging the test.
    while (!keyArrives() && turns < 10) {
        present();  // the loop renders whenever its queue is empty
        ++turns;
    }
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(glow::backend::presentedFrameCount() - presentedBefore, 2u);
}

TEST_F(HeadlessDisplay, VirtualClockStepsOncePerEmptyPoll)
{
    glow::kernel::useVirtualClock(0.25);
    double start = glow::kernel::clockSeconds();
    present();
    EXPECT_DOUBLE_EQ(glow::kernel::clockSeconds(), start) << "presenting takes no time by itself";
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_DOUBLE_EQ(glow::kernel::clockSeconds() - start, 0.25);
    // With a message waiting, the next poll is not empty, so the total stays at the 0.25 of the
    // first poll.
    PostMessageA(window_, WM_USER, 0, 0);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_DOUBLE_EQ(glow::kernel::clockSeconds() - start, 0.25) << "a poll that finds a message is no frame";
}

TEST_F(HeadlessDisplay, TimeWaitEndsWhenTheClockHasMovedOnThatFar)
{
    glow::kernel::useVirtualClock(0.25);
    play("wait 1s; key press A");
    int polls = 0;
    // Polls one to four find nothing and add 0.25 s each, reaching 1 s; the fifth returns the key
    // and is not counted.
    while (!keyArrives() && polls < 20)
        ++polls;
    EXPECT_EQ(polls, 4) << "four empty polls of a quarter second each";
}

TEST_F(HeadlessDisplay, WaitingProgramEndsWaitsItCannotMeet)
{
    glow::kernel::useVirtualClock(0.01);
    play("wait 5f; wait 2s; key press A");
    double start = glow::kernel::clockSeconds();
    glow::FailureRecorder failures;
    MSG msg;
    // GetMessageA blocks, so this program can present no frames while it waits. The frame wait is
    // therefore given up with a logged failure, and the time wait is met by moving the clock. The
    // elapsed time is 2.0 and not 2.05, so the abandoned five frames add nothing.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    EXPECT_TRUE(failures.logged(glow::Area::Backend, glow::Reason::MalformedInput, "script line 1: \"wait 5f\" ends early"));
    EXPECT_NEAR(glow::kernel::clockSeconds() - start, 2.0, 1e-9) << "the clock jumps to the end of the time wait";
}

TEST_F(HeadlessDisplay, CaptureWritesTheNextPresentedFrameAsPng)
{
    // The process id keeps parallel runs apart, and removing the file first means that an old
    // capture cannot pass for a new one.
    std::string path = "/tmp/glow_capture_" + std::to_string(getpid()) + ".png";
    std::remove(path.c_str());
    play(("capture " + path).c_str());
    MSG msg;
    // This poll lets the player take the capture step. No step is pending afterwards, but the
    // picture is written only by the present that follows.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(glow::backend::pendingScriptSteps(), 0u);
    present();
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no capture at " << path;
    // A PNG starts with an 8-byte signature holding "PNG" at bytes 1 to 3. The IHDR width and
    // height follow as big-endian numbers at 16 and 20, so their low bytes are 19 and 23.
    std::vector<unsigned char> head(24);
    file.read(reinterpret_cast<char*>(head.data()), 24);
    EXPECT_EQ(std::vector<unsigned char>(head.begin() + 1, head.begin() + 4), (std::vector<unsigned char>{'P', 'N', 'G'}));
    EXPECT_EQ(head[19], 4) << "width";
    EXPECT_EQ(head[23], 2) << "height";
    std::remove(path.c_str());
}

TEST_F(HeadlessDisplay, OneDisplayWithTheFixedModeList)
{
    ASSERT_EQ(glow::backend::displayCount(), 1);
    EXPECT_STREQ(glow::backend::activeBackendName(), "headless");
    auto modes = glow::backend::displayModes(0);
    auto has = [&](uint32_t w, uint32_t h, uint32_t bits) {
        for (const auto& m : modes)
            if (m.width == w && m.height == h && m.bitsPerPixel == bits && m.refreshRate == 60)
                return true;
        return false;
    };
    EXPECT_TRUE(has(640, 480, 32));
    EXPECT_TRUE(has(640, 480, 16));
    EXPECT_TRUE(has(1920, 1080, 32));
    EXPECT_TRUE(has(1920, 1080, 16));
    auto desktop = glow::backend::desktopMode(0);
    EXPECT_EQ(desktop.width, 1920u);
    EXPECT_EQ(desktop.bitsPerPixel, 32u);
    EXPECT_TRUE(glow::backend::displayModes(1).empty());
    EXPECT_NE(glow::backend::displayMonitor(0), nullptr);
    EXPECT_EQ(glow::backend::displayMonitor(1), nullptr);
}

TEST_F(HeadlessDisplay, FullScreenCoversTheDisplayInAListedModeOnly)
{
    glow::FailureRecorder failures;
    EXPECT_FALSE(glow::backend::enterFullscreen(window_, 0, {1000, 700, 60, 32}));
    EXPECT_TRUE(failures.logged(glow::Area::Backend, glow::Reason::SystemRefused, "the display has no mode 1000x700@60 32 bpp"));
    EXPECT_FALSE(glow::backend::enterFullscreen(window_, 3, {640, 480, 60, 32}));
    EXPECT_TRUE(failures.logged(glow::Area::Backend, glow::Reason::NotFound, "no display 3"));

    // A popup without a frame has a client area as large as the window, so both rectangles can be
    // held to 800x600.
    SetWindowLongA(window_, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(glow::backend::enterFullscreen(window_, 0, {800, 600, 60, 32}));
    RECT rect{}, client{};
    GetWindowRect(window_, &rect);
    GetClientRect(window_, &client);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 600);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(glow::backend::desktopMode(0).width, 800u) << "the display runs in the new mode";
    auto surface = glow::backend::windowSurface(window_);
    EXPECT_EQ(surface.width, 800);
    EXPECT_EQ(surface.height, 600);
    glow::backend::leaveFullscreen(window_);
    EXPECT_EQ(glow::backend::desktopMode(0).width, 1920u);
}

TEST_F(HeadlessDisplay, WindowSurfaceFollowsTheClientAreaAndShowsPresents)
{
    RECT client{};
    GetClientRect(window_, &client);
    auto surface = glow::backend::windowSurface(window_);
    ASSERT_NE(surface.pixels, nullptr);
    EXPECT_EQ(surface.width, client.right);
    EXPECT_EQ(surface.height, client.bottom);
    EXPECT_EQ(surface.pitchBytes, surface.width * 4);
    present();
    EXPECT_EQ(glow::backend::windowSurface(window_).pixels[0], 0x00FF8000u);
    // The surface is fetched again after the resize, since the earlier description holds the old
    // size.
    SetWindowPos(window_, nullptr, 0, 0, 300, 260, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window_, &client);
    surface = glow::backend::windowSurface(window_);
    EXPECT_EQ(surface.width, client.right);
    EXPECT_EQ(surface.height, client.bottom);
    EXPECT_EQ(surface.pixels[0], 0x00FF8000u) << "what fits of the old picture stays";
    // The handle is kept to ask for the surface of a destroyed window. The new window below gives
    // TearDown a live one to destroy.
    HWND gone = window_;
    DestroyWindow(window_);
    EXPECT_EQ(glow::backend::windowSurface(gone).pixels, nullptr);
    window_ = CreateWindowExA(0, "Headless Test", "test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
