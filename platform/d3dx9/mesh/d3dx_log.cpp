/*
 * Prints both views with explicit lengths, since a string_view need not end in a zero.
 */
#include "d3dx9/mesh/d3dx_log.h"

#include <cstdio>

namespace glow::d3dx9 {

void logFailure(std::string_view call, std::string_view reason)
{
    std::fprintf(stderr, "d3dx: %.*s: %.*s\n", static_cast<int>(call.size()), call.data(),
                 static_cast<int>(reason.size()), reason.data());
}

}  // namespace glow::d3dx9
