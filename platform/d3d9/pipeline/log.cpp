#include "d3d9/pipeline/log.h"

#include <cstdio>

namespace glow::d3d9 {

void logPipeline(std::string_view reason) {
    std::fprintf(stderr, "glow d3d9 pipeline: %.*s\n", static_cast<int>(reason.size()),
                 reason.data());
}

HRESULT refuse(std::string_view reason) {
    logPipeline(reason);
    return kInvalidCall;
}

}  // namespace glow::d3d9
