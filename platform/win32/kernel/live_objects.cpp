// Live COM and GDI object counts, logged on request so a long whole-program run can show
// that nothing piles up (GLOW_OBJECT_COUNTS, see kernel.h).
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace glow::kernel {
namespace {

std::atomic<std::size_t> liveComObjects{0};
std::atomic<std::size_t (*)()> gdiSource{nullptr};
std::atomic<unsigned long long> framesPresented{0};

// The reporting interval in presents; 0 when GLOW_OBJECT_COUNTS is unset or malformed.
unsigned long long reportInterval()
{
    static const unsigned long long interval = [] {
        const char* text = std::getenv("GLOW_OBJECT_COUNTS");
        if (!text || !*text) return 0ull;
        unsigned long long n = 0;
        const char* end = text + std::strlen(text);
        auto [last, error] = std::from_chars(text, end, n);
        if (error != std::errc() || last != end || n == 0) {
            glow::logFailure(Area::Kernel, Reason::MalformedInput,
                             "GLOW_OBJECT_COUNTS", "expected a count of presents >= 1; object counts stay off");
            return 0ull;
        }
        return n;
    }();
    return interval;
}

void writeCounts(std::string_view when)
{
    // Without a source (a test that never started the process entry) the GDI line says so
    // rather than claiming 0.
    const auto gdi = gdiSource.load();
    const std::string gdiCount = gdi ? std::to_string(gdi()) : "not counted";
    std::fprintf(stderr, "glow: live GDI objects %.*s: %s\n", int(when.size()), when.data(), gdiCount.c_str());
    std::fprintf(stderr, "glow: live COM objects %.*s: %zu\n", int(when.size()), when.data(), liveComObjects.load());
    std::fflush(stderr);
}

}  // namespace

LiveComObject::LiveComObject() { ++liveComObjects; }
LiveComObject::LiveComObject(const LiveComObject&) { ++liveComObjects; }
LiveComObject::~LiveComObject() { --liveComObjects; }

std::size_t liveComObjectCount() { return liveComObjects.load(); }

void setLiveGdiObjectSource(std::size_t (*count)()) { gdiSource = count; }

void noteFramePresented()
{
    const unsigned long long interval = reportInterval();
    if (interval == 0) return;
    const unsigned long long frame = ++framesPresented;
    if (frame == 1 || frame % interval == 0) writeCounts("at present " + std::to_string(frame));
}

void reportLiveObjects(std::string_view when)
{
    if (reportInterval() != 0) writeCounts(when);
}

}  // namespace glow::kernel
