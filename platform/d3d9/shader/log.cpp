/*
 * Writes one prefixed line; the explicit length prints views without a terminating null.
 */
#include "d3d9/shader/log.h"

#include <cstdio>

namespace glow::d3d9::shader {

void logReason(std::string_view reason) {
    std::fprintf(stderr, "glow d3d9 shader: %.*s\n", static_cast<int>(reason.size()), reason.data());
}

}  // namespace glow::d3d9::shader
