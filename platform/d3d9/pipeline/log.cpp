/*
 * Lets a caller log a refusal and return its error together.
 */
#include "d3d9/pipeline/log.h"

namespace glow::d3d9 {

HRESULT refuse(Reason reason, std::string_view detail) {
    logFailure(Area::D3d9Pipeline, reason, detail);
    return kInvalidCall;
}

}  // namespace glow::d3d9
