// The framework's single clock: application time that can be frozen while paused, a per-frame
// delta, and an absolute time that keeps running through pauses. Seconds as 32-bit floats.
#pragma once

#include <windows.h>

enum TimerCommand {
    ClockRestart = 0,
    ClockResume = 1,
    ClockFreeze = 2,
    ClockStepForward = 3,
    ClockReadAbsolute = 4,
    ClockReadRunning = 5,
    ClockReadDelta = 6,
};

// Commands 0 to 3 return 0.0, 4 to 6 a time; any other value returns -1.0 and changes nothing.
float FrameTimer(TimerCommand command);

// Where the timer reads the time: the performance counter when queryFrequency succeeds, the
// millisecond clock otherwise. The program uses the system's clocks.
struct FrameTimerClock {
    BOOL (*queryFrequency)(LARGE_INTEGER* frequency);
    BOOL (*queryCounter)(LARGE_INTEGER* counter);
    DWORD (*readMilliseconds)();
};

// Replaces the clock and puts the timer back into its initial state (frozen, source not yet
// chosen), so a test can drive it from a counter of its own.
void installFrameTimerClock(const FrameTimerClock& clock);
