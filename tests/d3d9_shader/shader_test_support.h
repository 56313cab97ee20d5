// Helpers for the shader tests: build programs from listings and run one batch.
#pragma once

#include "d3d9/shader/shader.h"
#include "d3d9/shader/vm/vm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace shader_test {

using namespace glow::d3d9::shader;

inline std::vector<DWORD> assembleOrFail(const std::string& listing) {
    std::vector<DWORD> tokens;
    std::string errors;
    EXPECT_EQ(assemble(listing, tokens, errors), S_OK) << errors << "\n" << listing;
    return tokens;
}

inline std::shared_ptr<const Program> build(const std::string& listing, Stage stage) {
    std::shared_ptr<const Program> program;
    std::string reason;
    const std::vector<DWORD> tokens = assembleOrFail(listing);
    EXPECT_EQ(createProgram(tokens, stage, program, reason), S_OK) << reason << "\n" << listing;
    return program;
}

// Constant registers a test can fill; spans as the device would hand them over.
struct ConstantFile {
    float f[256][4] = {};
    int i[16][4] = {};
    BOOL b[16] = {};
    unsigned floatCount = 256;
    Constants view() const { return {std::span<const float[4]>(f, floatCount), i, b}; }
};

// Every lane of a batch, whatever its width.
inline constexpr LaneMask kEveryLane = kAllLanes;

inline std::unique_ptr<Batch> makeBatch() {
    auto batch = std::make_unique<Batch>();  // value-initialised: registers start at zero
    batch->laneCount = kLanes;
    batch->live = kEveryLane;
    return batch;
}

// Same value, or both NaN.
inline bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

inline bool closeFloat(float a, float b, float relative) {
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b)) return sameFloat(a, b);
    return std::fabs(a - b) <= relative * std::max(1.0f, std::fabs(b));
}

}  // namespace shader_test
