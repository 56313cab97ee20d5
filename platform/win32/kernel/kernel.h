// What the kernel part offers the rest of the platform beyond the Win32 calls: the clock
// (real or virtual), the registry loader, and the one-line failure log.
#pragma once

#include <windef.h>

#include <string>
#include <string_view>
#include <vector>

namespace glow::kernel {

// ---- Failure log: one line on standard error, "glow: <area>: <text>", that tests can match.
void logFailure(std::string_view area, std::string_view text);

// ---- Clock. GLOW_CLOCK=virtual:<seconds per frame> makes the clock virtual: it stands
// still except for one step per frame tick (see the display backend), Sleep, and
// the headless script's time waits. Otherwise it is the monotonic clock.
constexpr int64_t kCounterFrequency = 1'000'000'000;  // counter ticks are nanoseconds

bool virtualClockActive();
double virtualFrameStep();
// Seconds since the process started (virtual or real); never 0 for a counter reading.
double clockSeconds();
int64_t counterTicks();
void advanceVirtualClock(double seconds);  // no effect on the real clock
void advanceVirtualFrame();                // one frame step
// Tests switch the clock without environment variables.
void useVirtualClock(double secondsPerFrame);
void useRealClock();
// Parses a GLOW_CLOCK value: "real", "virtual:<seconds>" (seconds > 0). False when malformed.
bool parseClockSetting(std::string_view text, bool& isVirtual, double& step);

// ---- Registry, read from a text file (GLOW_REGISTRY, else $XDG_CONFIG_HOME/glow/registry.ini,
// else ~/.config/glow/registry.ini). Format, one item per line:
//   ; comment                                   (also lines starting with #)
//   [HKEY_LOCAL_MACHINE\Software\Microsoft\DirectX SDK]
//   "DX9SDK Samples Path"="C:\\DXSDK\\Samples"   (REG_SZ; \\ and \" are escapes)
//   @="default value"                            (the key's unnamed value)
// Key paths and value names compare without letter case. Values are REG_SZ only.
struct RegistryError {
    int line;
    std::string message;
};
// Replaces the registry with the parsed text; bad lines are skipped and returned.
std::vector<RegistryError> loadRegistryText(std::string_view text);
// Forgets the loaded registry, so the next call reads the file again.
void resetRegistry();

// ---- The module handle the process's resources belong to.
HINSTANCE processInstance();

}  // namespace glow::kernel
