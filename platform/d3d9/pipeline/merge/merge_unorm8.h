// The output merger's fast path for 8-bit ARGB targets (A8R8G8B8, X8R8G8B8) with every
// channel written: replace, the additive ONE/ONE blend and SRCALPHA/INVSRCALPHA, done per
// 2x2 quad in one pass from the pixel program's outputs to the target's two rows.
#pragma once

#include "d3d9/pipeline/image.h"

#include "d3d9/shader/vm/vm.h"

namespace glow::d3d9 {

enum class Unorm8Blend {
    Replace,           // no blending
    Add,               // ONE, ONE, ADD
    SourceAlphaOver,   // SRCALPHA, INVSRCALPHA, ADD
};

inline bool isUnorm8Argb(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Merges the lanes of `mask` (2x2 quads as mergeBatch takes them) into an 8-bit ARGB
// target with the arithmetic of the per-pixel merge, so both give the same bytes.
void mergeUnorm8(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                 const shader::LaneVec& colors);

// mergeUnorm8's twins, which give the same bytes: the plain one for any machine, one quad a
// step, and a 256-bit one, two quads a step, which runs the plain one where the machine
// lacks the instructions. mergeUnorm8 takes the 256-bit one.
void mergeUnorm8Plain(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                      const shader::LaneVec& colors);
void mergeUnorm8Wide(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                     const shader::LaneVec& colors);

}  // namespace glow::d3d9
