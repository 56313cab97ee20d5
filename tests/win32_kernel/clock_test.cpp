/*
 * Checks the switchable clock behind the Win32 timing calls, in virtual mode, in real mode and in
 * the parser for its setting. In virtual mode time is a number that a frame advance, a Sleep or an
 * explicit advance moves forward, and QueryPerformanceCounter and timeGetTime both read it. The
 * mode belongs to the whole process, so a test selects the clock it needs before reading time, and
 * the fixture puts the real one back.
 */
#include "win32/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mmsystem.h>
#include <windows.h>

namespace {

class VirtualClock : public ::testing::Test {
protected:
    // A step of 0.02 s is one fiftieth of a second, which is where the frequency / 50 in the test
    // below comes from.
    void SetUp() override { glow::kernel::useVirtualClock(0.02); }
    void TearDown() override { glow::kernel::useRealClock(); }

    static int64_t counter()
    {
        LARGE_INTEGER value{};
        EXPECT_TRUE(QueryPerformanceCounter(&value));
        return value.QuadPart;
    }
};

TEST_F(VirtualClock, StandsStillUntilAFrameOrSleepAdvancesIt)
{
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    int64_t start = counter();
    EXPECT_NE(start, 0);  // a zero reading would look like "not frozen" to frame timers
    // Two readings with nothing between them must be equal, which a running clock could not
    // promise.
    EXPECT_EQ(counter(), start);

    glow::kernel::advanceVirtualFrame();
    EXPECT_EQ(counter() - start, frequency.QuadPart / 50);

    DWORD ms = timeGetTime();
    Sleep(250);
    // The unsigned difference stays right even if the millisecond value wraps between the
    // readings.
    EXPECT_EQ(timeGetTime() - ms, 250u);
    // The sleep adds to the earlier frame: 0.02 s + 0.25 s = 0.27 s, seen through the other timer,
    // so both share one time source.
    EXPECT_EQ(counter() - start, frequency.QuadPart / 50 + frequency.QuadPart / 4);
}

TEST(RealClock, CounterIsMonotonicAndSleepWaits)
{
    glow::kernel::useRealClock();
    LARGE_INTEGER a{}, b{}, frequency{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&a);
    Sleep(20);
    QueryPerformanceCounter(&b);
    // 19 ms leaves room for rounding in a 20 ms sleep. There is no upper limit because a busy
    // machine may wake the thread late.
    EXPECT_GE(double(b.QuadPart - a.QuadPart) / double(frequency.QuadPart), 0.019);
}

TEST(ClockSetting, ParsesRealAndVirtualAndRejectsTheRest)
{
    struct Case {
        const char* text;
        bool ok, isVirtual;
        double step;
    };
    const Case cases[] = {
        {"real", true, false, 0.0},          {"virtual:0.0166667", true, true, 0.0166667},
        {"virtual:1", true, true, 1.0},      {"virtual:", false, false, 0},
        {"virtual:0", false, false, 0},      {"virtual:-1", false, false, 0},
        {"virtual:1x", false, false, 0},     {"fake", false, false, 0},
        // A step must move the nanosecond counter and must not overflow it within a run:
        // one microsecond to one hour.
        {"virtual:0.000001", true, true, 1e-6}, {"virtual:3600", true, true, 3600.0},
        {"virtual:0.0000009", false, false, 0}, {"virtual:3600.001", false, false, 0},
        {"virtual:1e-30", false, false, 0},  {"virtual:1e30", false, false, 0},
        {"virtual:inf", false, false, 0},    {"virtual:nan", false, false, 0},
    };
    for (const Case& c : cases) {
        bool isVirtual = false;
        double step = 0;
        EXPECT_EQ(glow::kernel::parseClockSetting(c.text, isVirtual, step), c.ok) << c.text;
        // The outputs are compared for accepted texts only; this test promises nothing about them
        // after a rejection.
        if (c.ok) {
            EXPECT_EQ(isVirtual, c.isVirtual) << c.text;
            EXPECT_DOUBLE_EQ(step, c.step) << c.text;
        }
    }
}

// In a child process: the counter it saturates would stay saturated for the other tests.
TEST(VirtualClockDeathTest, StopsAtTheEndOfTheCounterInsteadOfWrapping)
{
    // At one nanosecond per tick, 1e10 s is 1e19 ticks, above INT64_MAX at about 9.22e18, so the
    // counter must stop there. The later frame and the longest possible Sleep must leave it there.
    // The child reports through its exit code, and the expected message must appear on its
    // standard error.
    EXPECT_EXIT(
        {
            glow::kernel::useVirtualClock(3600.0);
            Sleep(1000);
            int64_t before = glow::kernel::counterTicks();
            glow::kernel::advanceVirtualClock(1e10);  // 317 years
            int64_t end = glow::kernel::counterTicks();
            glow::kernel::advanceVirtualFrame();
            Sleep(0xFFFFFFFF);
            bool ok = before > 0 && end == INT64_MAX && glow::kernel::counterTicks() == INT64_MAX;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "virtual clock reached the end of its counter");
}

TEST(ClockCalls, NullOutputsFail)
{
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

}  // namespace
