// The boundary that turns exceptions inside a GDI call into a failed call with its line on
// the failure log.
#pragma once

#include "log/log.h"

#include <new>
#include <string_view>

namespace glow::gdi {

// Runs an entry point's body; running out of memory (or any other exception) fails the call
// with `failure` instead of crossing into the caller.
template <class Result, class Body>
Result guarded(std::string_view call, Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        logFailure(Area::Gdi, Reason::OutOfMemory, call, "out of memory");
    } catch (...) {
        logFailure(Area::Gdi, Reason::Internal, call, "internal error");
    }
    return failure;
}

}  // namespace glow::gdi
