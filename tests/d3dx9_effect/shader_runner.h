// Test helper: compiles a function for a profile and runs it on the shader VM over a few
// lanes, so compiled code is judged by what it computes.
#pragma once

#include "d3d9/shader/vm/vm.h"
#include "d3dx9/effect/effect_compiler.h"

#include <array>
#include <string>
#include <vector>

namespace glow::effect::testing {

using Float4 = std::array<float, 4>;

struct RunResult {
    bool compiled = false;
    std::string diagnostics;
    std::vector<Float4> outputs;  // one per lane
    std::string disassembly;      // of the compiled program
};

// Runs `entry` of `source` for `profile`. Each lane gets inputs[lane][k] in input k (vertex:
// TEXCOORDk → v-slot k in declaration order; pixel: TEXCOORDk → t slot k). Float constants
// c0.. come from `constants`. The result is the first output (POSITION or COLOR0).
RunResult runShader(const std::string& source, const std::string& entry, const std::string& profile,
                    const std::vector<std::vector<Float4>>& inputs, const std::vector<Float4>& constants = {});

}  // namespace glow::effect::testing
