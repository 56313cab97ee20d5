/*
 * Writes each failure as one line on standard error and, while at least one FailureRecorder lives,
 * keeps a copy in a process-wide list. The short logFailure passes to the longer one, which writes
 * first and records second, so the line is out before anything allocates. Recorders hold no data
 * of their own: they share the list, the mutex that guards it and the listener count.
 */
#include "log/failure_recorder.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

namespace glow {
namespace {

std::mutex& recorderMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The failures kept while recorders live; the count of live recorders.
std::vector<LoggedFailure>& recorded()
{
    static std::vector<LoggedFailure> failures;
    return failures;
}
std::atomic<int> listeners{0};

void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void record(Area area, Reason reason, std::string_view call, std::string_view text) noexcept
{
    // Read without the mutex, so with no recorder alive a failure costs neither a lock nor an
    // allocation.
    if (listeners.load() == 0)
        return;
    try {
        std::string detail(call);
        if (!call.empty())
            detail += ": ";
        detail += text;
        std::lock_guard lock(recorderMutex());
        recorded().push_back({area, reason, std::move(detail)});
    } catch (const std::bad_alloc&) {
        // The line is on standard error; only the test's copy is lost.
    }
}

}  // namespace

void logFailure(Area area, Reason reason, std::string_view call, std::string_view text) noexcept
{
    // Holds the stream across the separate writes, so lines logged by several threads cannot
    // interleave.
    flockfile(stderr);
    write("glow ");
    write(areaName(area));
    write(": ");
    write(reasonName(reason));
    write(": ");
    if (!call.empty()) {
        write(call);
        write(": ");
    }
    write(text);
    std::fputc('\n', stderr);
    funlockfile(stderr);
    std::fflush(stderr);
    record(area, reason, call, text);
}

void logFailure(Area area, Reason reason, std::string_view detail) noexcept
{
    logFailure(area, reason, {}, detail);
}

FailureRecorder::FailureRecorder()
{
    std::lock_guard lock(recorderMutex());
    // Only the first live recorder empties the list; one created inside another's lifetime also
    // sees what was kept before it.
    if (listeners.fetch_add(1) == 0)
        recorded().clear();
}

FailureRecorder::~FailureRecorder()
{
    std::lock_guard lock(recorderMutex());
    if (listeners.fetch_sub(1) == 1)
        recorded().clear();
}

std::vector<LoggedFailure> FailureRecorder::failures() const
{
    std::lock_guard lock(recorderMutex());
    return recorded();
}

bool FailureRecorder::logged(Area area, Reason reason, std::string_view part) const
{
    std::lock_guard lock(recorderMutex());
    for (const LoggedFailure& f : recorded())
        if (f.area == area && f.reason == reason && f.detail.find(part) != std::string::npos)
            return true;
    return false;
}

void FailureRecorder::clear()
{
    std::lock_guard lock(recorderMutex());
    recorded().clear();
}

}  // namespace glow
