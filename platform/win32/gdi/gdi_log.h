// One stderr line per refused call, "GDI <call>: <reason>", so tests can match the reason;
// and the boundary that turns exceptions into a failed call.
#pragma once

#include <new>
#include <string_view>

namespace glow::gdi {

void logFailure(std::string_view call, std::string_view reason) noexcept;

// Runs an entry point's body; running out of memory (or any other exception) fails the call
// with `failure` instead of crossing into the caller.
template <class Result, class Body>
Result guarded(std::string_view call, Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        logFailure(call, "out of memory");
    } catch (...) {
        logFailure(call, "internal error");
    }
    return failure;
}

}  // namespace glow::gdi
