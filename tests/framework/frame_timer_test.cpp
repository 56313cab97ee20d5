/*
 * Drives FrameTimer with a clock moved by hand and checks running time, frame deltas and absolute
 * time across freezing, resuming, stepping and restarting. The fixture's tests run twice, once on
 * the performance counter and once on the millisecond clock, and must give the same results within
 * the tolerances. The timer keeps its state between calls, so the order of commands within a test
 * matters. Installing the clock comes first, and the tests then take the timer to be frozen at
 * zero.
 */
#include <gtest/gtest.h>

#include "frame_timer.h"

namespace {

// A hand-driven clock: the performance counter at one million ticks per second and the
// millisecond clock move together.
LONGLONG fakeTicks = 0;
// When false, the frequency query fails, and the timer has to fall back to the millisecond clock.
bool counterAvailable = true;

BOOL fakeFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000000;
    return counterAvailable ? TRUE : FALSE;
}
BOOL fakeCounter(LARGE_INTEGER* counter)
{
    counter->QuadPart = fakeTicks;
    return TRUE;
}
// Whole milliseconds only: 1999 ticks still read as 1.
DWORD fakeMilliseconds() { return (DWORD)(fakeTicks / 1000); }

// The added half rounds to the nearest tick, so a product just below a whole number does not lose
// one.
void advance(double seconds) { fakeTicks += (LONGLONG)(seconds * 1000000.0 + 0.5); }

class FrameTimerTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // This comes before the install, so the timer gets the right answer whenever it asks for
        // the frequency.
        counterAvailable = GetParam();
        fakeTicks = 100 * 1000000LL;  // the machine has been up for a while
        installFrameTimerClock({fakeFrequency, fakeCounter, fakeMilliseconds});
    }
};

TEST_P(FrameTimerTest, StartsFrozenAndRunsFromZeroAfterResume)
{
    EXPECT_EQ(FrameTimer(ClockFreeze), 0.0f);  // already frozen: nothing changes
    advance(3.0);
    EXPECT_EQ(FrameTimer(ClockResume), 0.0f);
    EXPECT_FLOAT_EQ(FrameTimer(ClockReadRunning), 0.0f);
    advance(0.25);
    EXPECT_NEAR(FrameTimer(ClockReadRunning), 0.25f, 1e-4);
    // Reading the running time just before did not move the delta's starting point, otherwise this
    // would be 0.
    EXPECT_NEAR(FrameTimer(ClockReadDelta), 0.25f, 1e-4);
    advance(0.5);
    EXPECT_NEAR(FrameTimer(ClockReadDelta), 0.5f, 1e-4);  // measured from the last reading
    // Absolute time ignores the freeze: 100 at the start, plus 3, 0.25 and 0.5.
    EXPECT_NEAR(FrameTimer(ClockReadAbsolute), 103.75f, 1e-3);
}

TEST_P(FrameTimerTest, PauseStopsRunningTimeButNotAbsoluteTime)
{
    FrameTimer(ClockResume);
    advance(2.0);
    float runningBefore = FrameTimer(ClockReadRunning);
    float absoluteBefore = FrameTimer(ClockReadAbsolute);
    FrameTimer(ClockReadDelta);

    FrameTimer(ClockFreeze);
    advance(5.0);
    EXPECT_EQ(FrameTimer(ClockReadDelta), 0.0f);  // exactly zero while frozen
    EXPECT_FLOAT_EQ(FrameTimer(ClockReadRunning), runningBefore);
    FrameTimer(ClockFreeze);  // a freeze inside a freeze is ignored
    advance(1.0);
    FrameTimer(ClockResume);

    EXPECT_FLOAT_EQ(FrameTimer(ClockReadRunning), runningBefore);
    // Absolute time went on through both parts of the pause, 5 and 1 seconds.
    EXPECT_NEAR(FrameTimer(ClockReadAbsolute) - absoluteBefore, 6.0f, 1e-3);
    advance(0.125);
    // The first delta after the pause counts only the time since resuming.
    EXPECT_NEAR(FrameTimer(ClockReadDelta), 0.125f, 1e-4);
    EXPECT_NEAR(FrameTimer(ClockReadRunning), runningBefore + 0.125f, 1e-4);
}

// A step works on a frozen timer: running time goes from 1.0 to 1.1, and the next delta is the
// same tenth and not the usual zero.
TEST_P(FrameTimerTest, StepForwardAdvancesFrozenTimeByATenth)
{
    FrameTimer(ClockResume);
    advance(1.0);
    FrameTimer(ClockFreeze);
    float frozen = FrameTimer(ClockReadRunning);
    EXPECT_EQ(FrameTimer(ClockStepForward), 0.0f);
    EXPECT_NEAR(FrameTimer(ClockReadRunning), frozen + 0.1f, 1e-5);
    EXPECT_NEAR(FrameTimer(ClockReadDelta), 0.1f, 1e-5);
}

TEST_P(FrameTimerTest, RestartSetsANewBase)
{
    FrameTimer(ClockResume);
    advance(4.0);
    EXPECT_EQ(FrameTimer(ClockRestart), 0.0f);
    EXPECT_EQ(FrameTimer(ClockReadRunning), 0.0f);
    advance(0.5);
    EXPECT_NEAR(FrameTimer(ClockReadRunning), 0.5f, 1e-4);
}

TEST_P(FrameTimerTest, UnknownCommandsFailAndChangeNothing)
{
    FrameTimer(ClockResume);
    advance(1.0);
    // One value lies above the known commands and one below. The delta afterwards still covers the
    // full second, so neither call moved its starting point.
    EXPECT_EQ(FrameTimer((TimerCommand)7), -1.0f);
    EXPECT_EQ(FrameTimer((TimerCommand)-1), -1.0f);
    EXPECT_NEAR(FrameTimer(ClockReadDelta), 1.0f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Clocks, FrameTimerTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "PerformanceCounter" : "MillisecondClock";
                         });

TEST(FrameTimerMillisecondClock, ResolutionIsOneMillisecond)
{
    // This test stands outside the fixture, so it sets up the clock itself.
    counterAvailable = false;
    fakeTicks = 0;
    installFrameTimerClock({fakeFrequency, fakeCounter, fakeMilliseconds});
    FrameTimer(ClockResume);
    fakeTicks += 1500;  // 1.5 ms: the clock sees 1 ms
    EXPECT_NEAR(FrameTimer(ClockReadDelta), 0.001f, 1e-7);
}

}  // namespace
