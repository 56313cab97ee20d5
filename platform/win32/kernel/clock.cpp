// The performance counter, the millisecond clock and Sleep, over either the monotonic clock
// or the virtual clock of headless runs.
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <mmsystem.h>
#include <windows.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace glow::kernel {
namespace {

// One instance serves the whole process. Ticks are nanoseconds in both modes; step is the seconds
// one virtual frame adds and stays 0 on the real clock.
struct ClockState {
    bool configured = false;
    bool isVirtual = false;
    double step = 0.0;
    int64_t virtualTicks = kCounterFrequency;  // starts at 1 s so no reading is 0
    int64_t realStart = 0;
};

ClockState& state()
{
    static ClockState clock;
    return clock;
}

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Reads GLOW_CLOCK on the first call and only then. The functions below that use the state reach
// it through here, so the setting is applied before the first reading or switch.
ClockState& configured()
{
    ClockState& clock = state();
    if (clock.configured)
        return clock;
    clock.configured = true;
    // Backdated by one second, so the real clock too starts at 1 s and not at 0.
    clock.realStart = monotonicNanoseconds() - kCounterFrequency;
    if (const char* setting = std::getenv("GLOW_CLOCK"); setting && *setting) {
        if (!parseClockSetting(setting, clock.isVirtual, clock.step)) {
            logFailure(Area::Kernel, Reason::MalformedInput, "clock", std::string("GLOW_CLOCK=\"") + setting +
                                    "\" is not \"real\" or \"virtual:<seconds per frame>\" with 0.000001 to 3600 "
                                    "seconds; using the real clock");
            clock.isVirtual = false;
        }
    }
    return clock;
}

}  // namespace

// Leaves both outputs untouched on failure, so a caller keeps what it had. "virtual:0.02" gives a
// virtual clock with a step of 0.02 s.
bool parseClockSetting(std::string_view text, bool& isVirtual, double& step)
{
    if (text == "real") {
        isVirtual = false;
        step = 0.0;
        return true;
    }
    constexpr std::string_view prefix = "virtual:";
    if (!text.starts_with(prefix))
        return false;
    // strtod needs a terminated string, which a string_view doesn't promise.
    std::string number(text.substr(prefix.size()));
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    // Text left after the number fails, and the negated range test also refuses NaN, which
    // compares false with both bounds.
    if (number.empty() || *end != '\0' || !(value >= kMinimumVirtualStep && value <= kMaximumVirtualStep))
        return false;
    isVirtual = true;
    step = value;
    return true;
}

bool virtualClockActive() { return configured().isVirtual; }
double virtualFrameStep() { return configured().step; }

int64_t counterTicks()
{
    ClockState& clock = configured();
    if (clock.isVirtual)
        return clock.virtualTicks;
    return monotonicNanoseconds() - clock.realStart;
}

double clockSeconds() { return double(counterTicks()) / double(kCounterFrequency); }

// The counter holds about 292 years of nanoseconds; a run that gets there stops the clock
// at its last tick rather than wrapping to the past.
void advanceVirtualClock(double seconds)
{
    ClockState& clock = configured();
    // Written as a negation so that NaN is dropped along with zero and negative times.
    if (!clock.isVirtual || !(seconds > 0.0))
        return;
    constexpr int64_t last = std::numeric_limits<int64_t>::max();
    const double ticks = std::round(seconds * double(kCounterFrequency));
    // The bound on ticks comes first because converting a double of 2^63 or more to int64_t is
    // undefined; comparing with the room left avoids overflowing the sum. 0.016 s adds 16,000,000
    // ticks.
    if (ticks < 0x1p63 && int64_t(ticks) < last - clock.virtualTicks) {
        clock.virtualTicks += int64_t(ticks);
        return;
    }
    // Logged on arrival only; later advances find the counter already there.
    if (clock.virtualTicks != last)
        logFailure(Area::Kernel, Reason::LimitExceeded,
                   "clock", "the virtual clock reached the end of its counter; it stands still from here");
    clock.virtualTicks = last;
}

void advanceVirtualFrame() { advanceVirtualClock(configured().step); }

void useVirtualClock(double secondsPerFrame)
{
    // Going through configured() first uses up the environment setting, which could otherwise
    // replace this choice at the next reading.
    ClockState& clock = configured();
    clock.isVirtual = true;
    clock.step = secondsPerFrame;
}

void useRealClock()
{
    ClockState& clock = configured();
    clock.isVirtual = false;
    clock.step = 0.0;
}

}  // namespace glow::kernel

using namespace glow;

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall, "QueryPerformanceFrequency: null output");
        return FALSE;
    }
    frequency->QuadPart = kernel::kCounterFrequency;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall, "QueryPerformanceCounter: null output");
        return FALSE;
    }
    count->QuadPart = kernel::counterTicks();
    return TRUE;
}

// Milliseconds wrap at 2^32 as on the real system.
DWORD WINAPI timeGetTime() { return DWORD(uint64_t(kernel::counterTicks() / 1'000'000)); }
DWORD WINAPI GetTickCount() { return timeGetTime(); }

MMRESULT WINAPI timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT WINAPI timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

void WINAPI Sleep(DWORD milliseconds)
{
    // A virtual sleep returns at once and moves the counter instead, so waiting costs no real
    // time.
    if (kernel::virtualClockActive()) {
        kernel::advanceVirtualClock(milliseconds / 1000.0);
        return;
    }
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1'000'000};
    // An interrupted nanosleep stores the time left in wait, so the loop sleeps only the
    // remainder.
    while (nanosleep(&wait, &wait) != 0) {
    }
}
