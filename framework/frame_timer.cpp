/*
 * Turns a raw clock reading into application time that stops during a pause. FrameTimer picks a
 * source on its first valid command, then passes commands to counterCommand or millisecondCommand,
 * which do the same arithmetic in ticks or in seconds. Running time is the current reading minus a
 * base. A freeze stores the reading, and the later resume moves the base forward by the length of
 * the pause, so running time continues where it stopped.
 */
#include "frame_timer.h"

#include <mmsystem.h>

namespace {

BOOL systemFrequency(LARGE_INTEGER* frequency) { return QueryPerformanceFrequency(frequency); }
BOOL systemCounter(LARGE_INTEGER* counter) { return QueryPerformanceCounter(counter); }
DWORD systemMilliseconds() { return timeGetTime(); }

FrameTimerClock clockSource = {systemFrequency, systemCounter, systemMilliseconds};

// Process-wide timer state. Only one of the two triples is used in a process, chosen by
// whether the performance counter answers on the first call.
struct TimerState {
    bool initialized = false;
    bool usesCounter = false;
    LONGLONG ticksPerSecond = 0;
    LONGLONG counterBase = 0, counterLast = 0, counterFrozenAt = 0;  // 0 = not frozen
    double secondsBase = 0.0, secondsLast = 0.0, secondsFrozenAt = 0.0;
    bool isFrozen = true;  // starts frozen with a freeze time of 0
};
TimerState timer;

// These two need the real time even while frozen: a resume measures how long the pause lasted, and
// absolute time runs on through it.
bool readsLiveClock(TimerCommand command)
{
    return command == ClockResume || command == ClockReadAbsolute;
}

LONGLONG counterNow(TimerCommand command)
{
    // Zero means no stored freeze time, so in the initial state, frozen at 0, reads still reach
    // the live clock.
    if (timer.counterFrozenAt != 0 && !readsLiveClock(command))
        return timer.counterFrozenAt;
    LARGE_INTEGER counter;
    counter.QuadPart = 0;
    clockSource.queryCounter(&counter);
    return counter.QuadPart;
}

double secondsNow(TimerCommand command)
{
    if (timer.secondsFrozenAt != 0.0 && !readsLiveClock(command))
        return timer.secondsFrozenAt;
    return (double)clockSource.readMilliseconds() * 0.001;
}

float counterCommand(TimerCommand command)
{
    LONGLONG now = counterNow(command);
    double ticks = (double)timer.ticksPerSecond;
    switch (command) {
    case ClockReadDelta: {
        // Subtracting as integers before dividing keeps small differences exact. While frozen,
        // `now` and counterLast are both the freeze time, so the delta is 0.
        double delta = (double)(now - timer.counterLast) / ticks;
        timer.counterLast = now;
        return (float)delta;
    }
    case ClockReadRunning:
        return (float)((double)(now - timer.counterBase) / ticks);
    case ClockRestart:
        timer.counterBase = now;
        timer.counterLast = now;
        timer.counterFrozenAt = 0;
        timer.isFrozen = false;
        return 0.0f;
    case ClockResume:
        // With base 1000, a freeze at 5000 and a resume at 8000, the base becomes 4000 and running
        // time is 4000 ticks before and after. From the initial state the base becomes `now`, so
        // running time starts at 0.
        if (timer.isFrozen)
            timer.counterBase += now - timer.counterFrozenAt;
        timer.counterFrozenAt = 0;
        // Keeps the pause out of the next delta.
        timer.counterLast = now;
        timer.isFrozen = false;
        return 0.0f;
    case ClockFreeze:
        // A second freeze must not replace the first freeze time, or the time between them would
        // count as running.
        if (!timer.isFrozen) {
            timer.counterFrozenAt = now;
            timer.counterLast = now;
            timer.isFrozen = true;
        }
        return 0.0f;
    case ClockStepForward:
        // Moves the stored freeze time on by a tenth of a second, so while frozen both running
        // time and the next delta grow by that much.
        timer.counterFrozenAt += timer.ticksPerSecond / 10;
        return 0.0f;
    case ClockReadAbsolute:
        return (float)((double)now / ticks);
    }
    return -1.0f;
}

float millisecondCommand(TimerCommand command)
{
    double now = secondsNow(command);
    switch (command) {
    case ClockReadDelta: {
        double delta = now - timer.secondsLast;
        timer.secondsLast = now;
        return (float)delta;
    }
    case ClockReadRunning:
        return (float)(now - timer.secondsBase);
    case ClockRestart:
        timer.secondsBase = now;
        timer.secondsLast = now;
        timer.secondsFrozenAt = 0.0;
        timer.isFrozen = false;
        return 0.0f;
    case ClockResume:
        if (timer.isFrozen)
            timer.secondsBase += now - timer.secondsFrozenAt;
        timer.secondsFrozenAt = 0.0;
        timer.secondsLast = now;
        timer.isFrozen = false;
        return 0.0f;
    case ClockFreeze:
        if (!timer.isFrozen) {
            timer.secondsFrozenAt = now;
            timer.secondsLast = now;
            timer.isFrozen = true;
        }
        return 0.0f;
    case ClockStepForward:
        timer.secondsFrozenAt += (double)0.1f;  // the float nearest a tenth, widened
        return 0.0f;
    case ClockReadAbsolute:
        return (float)now;
    }
    return -1.0f;
}

}  // namespace

float FrameTimer(TimerCommand command)
{
    int value = (int)command;
    // Relies on the commands being numbered without gaps; a rejected value returns before a source
    // is chosen.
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
    return timer.usesCounter ? counterCommand(command) : millisecondCommand(command);
}

void installFrameTimerClock(const FrameTimerClock& clock)
{
    clockSource = clock;
    // Bases taken from the old clock mean nothing against the new one, so they are dropped with
    // it.
    timer = TimerState();
}
