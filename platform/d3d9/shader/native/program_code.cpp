// A program's native code, compiled once on first use: every thread running the program
// shares it.
#include "d3d9/shader/native/native.h"
#include "d3d9/shader/shader.h"

namespace glow::d3d9::shader {

const CompiledRuns* Program::nativeCode() const {
    std::call_once(nativeOnce_, [this] { native_ = native::compile(*code_); });
    return native_.get();
}

}  // namespace glow::d3d9::shader
