// What the kernel part offers the rest of the platform beyond the Win32 calls: the clock
// (real or virtual) and the registry loader.
#pragma once

#include <windef.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glow::kernel {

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
// The virtual step's range: at least one microsecond, so a frame moves the nanosecond counter
// and the program's float seconds, and at most an hour, so the counter lasts any run.
constexpr double kMinimumVirtualStep = 1e-6;
constexpr double kMaximumVirtualStep = 3600.0;
// Parses a GLOW_CLOCK value: "real", "virtual:<seconds>" (seconds in the range above). False
// when malformed or out of range.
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

// ---- Files from outside (models, images, effects and their includes, device profiles, input
// scripts, the registry): read whole, but only a regular file within its kind's limit. A
// directory, a device or a FIFO is refused before a byte is read and without blocking.
struct InputFileKind {
    std::string_view name;  // in messages: "model file"
    std::size_t limit;      // bytes
};
// Every limit in one place; the README's table says why each is what it is.
inline constexpr InputFileKind kModelFile{"model file", std::size_t{256} << 20};
inline constexpr InputFileKind kImageFile{"image file", std::size_t{384} << 20};
inline constexpr InputFileKind kEffectFile{"effect file", std::size_t{8} << 20};
inline constexpr InputFileKind kProfileFile{"device profile", std::size_t{1} << 20};
inline constexpr InputFileKind kScriptFile{"input script", std::size_t{1} << 20};
inline constexpr InputFileKind kRegistryFile{"registry file", std::size_t{1} << 20};

struct InputFile {
    enum class Refusal { None, Missing, NotAFile, TooLarge, Unreadable };
    std::string bytes;
    Refusal refusal = Refusal::None;
    std::string reason;  // names the file and what is wrong with it
    explicit operator bool() const { return refusal == Refusal::None; }
    DWORD win32Error() const;  // ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_FILE_TOO_LARGE, ...
};
InputFile readInputFile(std::string_view path, const InputFileKind& kind);
// "256 MiB", "12 KiB", "100 bytes".
std::string describeByteCount(std::size_t bytes);

// ---- The module handle the process's resources belong to.
HINSTANCE processInstance();

}  // namespace glow::kernel

// ---- Live object counts, for whole-program leak checks. Every COM object of the platform
// holds a LiveComObject for its lifetime. The process entry hands in the GDI count.
// GLOW_OBJECT_COUNTS=<n> (n >= 1) logs both counts, one line each
// ("glow: live COM objects at present 1000: 31"), at the first and every nth present,
// and at exit ("... at exit: 0").
namespace glow::kernel {

class LiveComObject {
public:
    LiveComObject();
    LiveComObject(const LiveComObject&);
    LiveComObject& operator=(const LiveComObject&) = default;
    ~LiveComObject();
};

std::size_t liveComObjectCount();
void setLiveGdiObjectSource(std::size_t (*count)());
// Called by the device after each frame it showed.
void noteFramePresented();
// Logs the counts now when GLOW_OBJECT_COUNTS is set; `when` ends the line's label.
void reportLiveObjects(std::string_view when);

}  // namespace glow::kernel
