// The ARGB texture reads (8 and 4 bits a channel) in wide registers, shared by their 256-bit and 512-bit kernels: the
// level and its address modes as the kernels take them.
#pragma once

#include "d3d9/pipeline/sampler/sampler_routes.h"

namespace glow::d3d9 {

// An address mode on one axis; never the border on this route.
struct ArgbAxis {
    DWORD mode;
    int size;
    bool wrapMask;   // wrap with a power-of-two size: a mask of the index
};

// One A8R8G8B8, X8R8G8B8, A4R4G4B4 or X4R4G4B4 level, at least two texels wide, within
// 32-bit byte offsets.
struct ArgbLevel {
    const std::byte* bits;
    int pitch;
    bool sixteenBits;   // 4 bits a channel
    bool opaque;        // an X format: alpha reads 1
    ArgbAxis x, y;
};

// Point or bilinear reads of a whole batch, eight or sixteen lanes a step; lanes outside
// `mask` read zero. Callers check the processor first.
void readArgb256(const ArgbLevel& level, bool linear, shader::LaneMask mask, const shader::LaneVec& coord,
                 shader::LaneVec& rgba);
void readArgb512(const ArgbLevel& level, bool linear, shader::LaneMask mask, const shader::LaneVec& coord,
                 shader::LaneVec& rgba);

// Whether the processor has the 512-bit instructions the second kernel uses, asked once.
bool argb512Supported();

}  // namespace glow::d3d9
