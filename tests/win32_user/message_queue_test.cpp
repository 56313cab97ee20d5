// The queue: order, peeking with and without removal, filters, quit, paint, sends.
#include "user_fixture.h"

#include "log/failure_recorder.h"

namespace {

using test::messagesOf;

class Queue : public test::UserTest {};

TEST_F(Queue, PostedMessagesComeInOrderAndPeekWithoutRemovalLeavesThem)
{
    HWND window = createMain(50, 50);
    MSG msg;
    // Dispatching matters here, not just removing: PM_REMOVE does not take a WM_PAINT off the
    // queue, so without DefWindowProcA validating the window this loop would never end.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);  // the creation's paint
    PostMessageA(window, WM_USER + 1, 11, 0);
    PostMessageA(window, WM_USER + 2, 22, 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1)) << "still there";
    // Equal lower and upper bounds let through just that one message. The earlier WM_USER + 1
    // stays queued, and the next unfiltered peek finds it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 22u) << "a range filter skips the first";
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, QuitComesAfterPostedMessagesAndEndsGetMessageWithItsCode)
{
    // A null window posts to the thread itself, so the test needs no window and no paint message
    // gets in between.
    PostMessageA(nullptr, WM_USER, 0, 0);
    PostQuitMessage(7);
    MSG msg;
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER));
    // GetMessageA returns zero for WM_QUIT alone, which is what ends an ordinary message loop; the
    // code given to PostQuitMessage travels in wParam.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit was taken";
}

TEST_F(Queue, SendCallsTheProcedureAtOnceAndReturnsItsResult)
{
    HWND window = createMain(50, 50);
    // Returning false passes a message on to DefWindowProcA, so only WM_USER is answered here: 21
    // goes in and 42 comes back as the result of the send.
    test::handler() = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != WM_USER)
            return false;
        result = LRESULT(wParam * 2);
        return true;
    };
    EXPECT_EQ(SendMessageA(window, WM_USER, 21, 0), 42);
    EXPECT_EQ(messagesOf(WM_USER).size(), 1u);
}

TEST_F(Queue, PaintIsAskedForOnceUntilTheWindowIsValidated)
{
    HWND window = createMain(50, 50);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
    // The first peek took WM_PAINT with PM_REMOVE, yet it is offered again, because the message
    // stands for an invalid area and lasts until that area is validated.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "not validated yet";
    DispatchMessageA(&msg);  // DefWindowProcA validates
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, WaitingWhenNoInputCanArriveEndsTheProgramWithCode3)
{
    glow::FailureRecorder failures;
    MSG msg;
    // There is no window, no posted message and no script, so a real wait would block for good.
    // The call is expected to hand out WM_QUIT with code 3 instead.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_TRUE(failures.logged(glow::Area::User, glow::Reason::WrongState,
                                "headless: message queue is empty and no input can arrive"));
}

// A whole-program run that renders on after its script ended: its window is closed after 300
// turns of its loop and the run ends with 4; without a window, or when the window ignores the
// close, the quit with 4 comes by itself.
TEST_F(Queue, PollingOnAfterTheInputEndedClosesTheWindowAndEndsWithCode4)
{
    enum class Program { QuitsWhenClosed, IgnoresTheClose, HasNoWindow };
    struct Case {
        Program program;
        int quitAtTurn;  // the turn of the loop that hands out WM_QUIT
        bool closed;     // the window saw the close box
    };
    // A window gets its close after 300 empty turns. One that ignores it is given 300 more, so the
    // quit comes at 600. The first program posts its own quit with 0 when destroyed, but the code
    // checked below is 4 for it too.
    const Case cases[] = {{Program::QuitsWhenClosed, 300, true},
                          {Program::IgnoresTheClose, 600, true},
                          {Program::HasNoWindow, 300, false}};
    for (const Case& c : cases) {
        // The fixture's SetUp and TearDown are called by hand so that each case starts with an
        // empty queue and an empty message log. Handles of earlier rounds stay in created_, and
        // TearDown skips them through IsWindow.
        SetUp();
        if (c.program != Program::HasNoWindow)
            createMain(50, 50);
        const bool ignores = c.program == Program::IgnoresTheClose;
        // Claiming WM_CLOSE as handled keeps it from DefWindowProcA, which would destroy the
        // window. The flag is captured by value, since the handler is stored outside this scope.
        test::handler() = [ignores](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
            if (message == WM_DESTROY)
                PostQuitMessage(0);
            return ignores && message == WM_CLOSE;
        };
        // Switched on just for the polling loop and off again right after it, so that other tests
        // with an empty queue are not ended by it.
        glow::backend::endRunsWithoutInput(true);
        testing::internal::CaptureStderr();
        MSG msg{};
        int turns = 0, quitAt = 0;
        // Only an empty peek counts as a turn; dispatched messages use up the guard but not the
        // count. The bound of 1000 leaves room beyond the longest case, 600, and quitAt stays 0 if
        // no quit ever comes.
        for (int i = 0; i < 1000 && !quitAt; ++i) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ++turns;
                continue;
            }
            if (msg.message == WM_QUIT)
                quitAt = turns;
            else
                DispatchMessageA(&msg);
        }
        std::string log = testing::internal::GetCapturedStderr();
        glow::backend::endRunsWithoutInput(false);
        int program = int(c.program);
        EXPECT_EQ(quitAt, c.quitAtTurn) << program << "\n" << log;
        EXPECT_EQ(msg.wParam, 4u) << program;
        // The close box arrives as WM_SYSCOMMAND with SC_CLOSE before any WM_CLOSE, so this holds
        // even for the window that swallows the close.
        bool closed = !messagesOf(WM_SYSCOMMAND).empty() && messagesOf(WM_SYSCOMMAND).back().wParam == SC_CLOSE;
        EXPECT_EQ(closed, c.closed) << program;
        EXPECT_NE(log.find("no input can arrive (the script has ended, or there is none)"), std::string::npos) << log;
        TearDown();
    }
}

TEST_F(Queue, CharactersFromKeysArriveBeforeTheKeyRelease)
{
    HWND window = createMain(50, 50);
    play("key press A; key press shift+B; key press alt+C");
    runQueue();
    std::vector<std::pair<UINT, WPARAM>> keys;
    // WM_KEYDOWN to WM_SYSCHAR spans the key and character messages, both plain and system. The
    // Shift and Alt keys are left out so that the list shows just the three letters.
    for (const auto& r : test::received())
        if (r.window == window && r.message >= WM_KEYDOWN && r.message <= WM_SYSCHAR && r.wParam != VK_SHIFT &&
            r.wParam != VK_MENU)
            keys.push_back({r.message, r.wParam});
    // Key messages carry the virtual key, 'A' with or without Shift, while character messages
    // carry the typed character, 'a' or 'B'. The characters come from TranslateMessage in
    // runQueue, when the release may already be waiting, and still have to get ahead of it.
    EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'},
                                                          {WM_CHAR, 'a'},
                                                          {WM_KEYUP, 'A'},
                                                          {WM_KEYDOWN, 'B'},
                                                          {WM_CHAR, 'B'},
                                                          {WM_KEYUP, 'B'},
                                                          {WM_SYSKEYDOWN, 'C'},
                                                          {WM_SYSCHAR, 'c'},
                                                          {WM_SYSKEYUP, 'C'}}));
}

TEST_F(Queue, KeyMessagesCarryTheirLParamBits)
{
    createMain(50, 50);
    play("key down LEFT; key down LEFT; key up LEFT; key press alt+X");
    runQueue();
    auto down = messagesOf(WM_KEYDOWN);
    ASSERT_GE(down.size(), 2u);
    // Bits 0 to 15 hold the repeat count, 16 to 23 the scan code and bit 24 the extended flag, so
    // the whole value is 0x014B0001. Bit 30 is clear because the key was up before.
    EXPECT_EQ(down[0].lParam, LPARAM(1 | (0x4B << 16) | (1 << 24))) << "repeat 1, scan code, extended key";
    EXPECT_EQ(down[1].lParam & (1 << 30), LPARAM(1 << 30)) << "auto-repeat: it was down before";
    auto up = messagesOf(WM_KEYUP);
    ASSERT_FALSE(up.empty());
    // Bits 30 and 31 are both set on a release. The cast to DWORD keeps the comparison unsigned
    // and within 32 bits, whatever the width of LPARAM.
    EXPECT_EQ(DWORD(up[0].lParam) & 0xC0000000u, 0xC0000000u) << "previous state and transition";
    auto sys = messagesOf(WM_SYSKEYDOWN);
    ASSERT_EQ(sys.size(), 2u);  // Alt, then X with Alt held
    EXPECT_EQ(sys[1].wParam, WPARAM('X'));
    EXPECT_EQ(sys[1].lParam & (1 << 29), LPARAM(1 << 29)) << "the context bit says Alt is down";
}

TEST_F(Queue, AsyncKeyStateFollowsTheScriptAndKeyStateFollowsTheQueue)
{
    createMain(50, 50);
    play("key down LEFT");
    MSG msg;
    // The peek makes the script press the key but leaves the message queued, which is the moment
    // when the two key states differ. The key filter passes over the new window's paint.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_TRUE(GetAsyncKeyState(VK_LEFT) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_LEFT) & 0x8000) << "the key message has not been taken yet";
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_TRUE(GetKeyState(VK_LEFT) & 0x8000);
    play("key up LEFT");
    runQueue();
    EXPECT_FALSE(GetAsyncKeyState(VK_LEFT) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_LEFT) & 0x8000);
}

}  // namespace
