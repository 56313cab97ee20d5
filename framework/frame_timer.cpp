#include "frame_timer.h"

#include <mmsystem.h>

namespace {

BOOL systemFrequency(LARGE_INTEGER* frequency) { return QueryPerformanceFrequency(frequency); }
BOOL systemCounter(LARGE_INTEGER* counter) { return QueryPerformanceCounter(counter); }
DWORD systemMilliseconds() { return timeGetTime(); }

FrameTimerClock clockSource = {systemFrequency, systemCounter, systemMilliseconds};

// The three readings the timer keeps, in the unit of the clock it reads: counter ticks,
// or seconds from the millisecond clock. A frozenAt of 0 means not frozen.
template <typename Time>
struct Readings {
    Time base, last, frozenAt;
};

// Process-wide timer state. Only one of the two sets of readings is used in a process,
// chosen by whether the performance counter answers on the first call.
struct TimerState {
    bool initialized = false;
    bool usesCounter = false;
    LONGLONG ticksPerSecond = 0;
    Readings<LONGLONG> counter = {0, 0, 0};
    Readings<double> seconds = {0.0, 0.0, 0.0};
    bool isFrozen = true;  // starts frozen with a freeze time of 0
};
TimerState timer;

LONGLONG readCounter()
{
    LARGE_INTEGER counter;
    counter.QuadPart = 0;
    clockSource.queryCounter(&counter);
    return counter.QuadPart;
}
double readSeconds() { return (double)clockSource.readMilliseconds() * 0.001; }

double counterSeconds(LONGLONG ticks) { return (double)ticks / (double)timer.ticksPerSecond; }
double plainSeconds(double seconds) { return seconds; }

// One clock's readings, the live reading, how far a step forward moves a frozen clock, and
// how a span of the clock's unit becomes seconds.
template <typename Time>
struct ClockTrack {
    Readings<Time>& readings;
    Time (*read)();
    Time step;
    double (*toSeconds)(Time);
};

template <typename Time>
float runCommand(TimerCommand command, const ClockTrack<Time>& clock)
{
    Readings<Time>& r = clock.readings;
    bool live = command == ClockResume || command == ClockReadAbsolute;
    Time now = (r.frozenAt != 0 && !live) ? r.frozenAt : clock.read();
    switch (command) {
    case ClockReadDelta: {
        double delta = clock.toSeconds(now - r.last);
        r.last = now;
        return (float)delta;
    }
    case ClockReadRunning:
        return (float)clock.toSeconds(now - r.base);
    case ClockRestart:
        r.base = now;
        r.last = now;
        r.frozenAt = 0;
        timer.isFrozen = false;
        return 0.0f;
    case ClockResume:
        if (timer.isFrozen)
            r.base += now - r.frozenAt;
        r.frozenAt = 0;
        r.last = now;
        timer.isFrozen = false;
        return 0.0f;
    case ClockFreeze:
        if (!timer.isFrozen) {
            r.frozenAt = now;
            r.last = now;
            timer.isFrozen = true;
        }
        return 0.0f;
    case ClockStepForward:
        r.frozenAt += clock.step;
        return 0.0f;
    case ClockReadAbsolute:
        return (float)clock.toSeconds(now);
    }
    return -1.0f;
}

}  // namespace

float FrameTimer(TimerCommand command)
{
    int value = (int)command;
    if (value < ClockRestart || value > ClockReadDelta)
        return -1.0f;
    if (!timer.initialized) {
        timer.initialized = true;
        LARGE_INTEGER frequency;
        frequency.QuadPart = 0;
        timer.usesCounter = clockSource.queryFrequency(&frequency) != FALSE;
        if (timer.usesCounter)
            timer.ticksPerSecond = frequency.QuadPart;
    }
    if (timer.usesCounter)
        return runCommand(command, ClockTrack<LONGLONG>{timer.counter, readCounter, timer.ticksPerSecond / 10,
                                                        counterSeconds});
    // A tenth of a second as the float nearest it, widened.
    return runCommand(command, ClockTrack<double>{timer.seconds, readSeconds, (double)0.1f, plainSeconds});
}

void installFrameTimerClock(const FrameTimerClock& clock)
{
    clockSource = clock;
    // Bases taken from the old clock mean nothing against the new one, so they are dropped with
    // it.
    timer = TimerState();
}
