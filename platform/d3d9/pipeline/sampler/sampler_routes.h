// The sampler's routes, shared by the files that hold them: the one-lane routine (mip levels,
// cube maps, volumes), the batch routine for one level of a 2D texture, and the bilinear
// kernel for float textures. texture_sampler.cpp plans a sampler and picks one of them.
#pragma once

#include "d3d9/pipeline/sampler/texture_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glow::d3d9 {

using shader::kAllLanes;

// Applies an address mode to an integer texel index; -1 means "the border colour".
inline int addressTexel(int i, int n, DWORD mode) {
    if (i >= 0 && i < n) return i;
    switch (mode) {
    case D3DTADDRESS_WRAP: return ((i % n) + n) % n;
    case D3DTADDRESS_MIRROR: {
        int period = 2 * n;
        int m = ((i % period) + period) % period;
        return m < n ? m : period - 1 - m;
    }
    case D3DTADDRESS_BORDER: return -1;
    case D3DTADDRESS_MIRRORONCE: {
        int m = i < 0 ? -i - 1 : i;
        return std::min(m, n - 1);
    }
    default: return std::clamp(i, 0, n - 1);   // CLAMP, and unknown modes
    }
}

// Floor to int, safe for huge values and NaN.
inline int floorToInt(float v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -16777216.0f, 16777216.0f);
    return int(std::floor(v));
}

struct LevelView;
using TexelFetch = void (*)(const LevelView& level, uint32_t x, uint32_t y, uint32_t z, float out[4]);

struct LevelView {
    const Image* image;
    uint32_t width, height, depth;
    size_t slicePitch;
    TexelFetch fetch;
};

// The fast texel read for a level's format (a general decode for the rest).
TexelFetch fetchFor(D3DFORMAT format, bool volume);

// One level of a 2D texture for a whole batch, any format and address mode; lanes outside
// `mask` read zero.
void filterBatch2D(const SamplerSetup& s, const LevelView& level, shader::LaneMask mask,
                   const shader::LaneVec& coord, bool linear, shader::LaneVec& rgba);

// Bilinear reads of the plan's one A32B32G32R32F level (route BilinearFloat4); lanes outside
// `mask` read zero, as the other routes leave them.
void bilinearFloat4(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                    shader::LaneVec& rgba);

// Point and bilinear reads of one A8R8G8B8, X8R8G8B8, A4R4G4B4 or X4R4G4B4 level in wide
// registers, with the same bits as the one-lane routine; false (nothing written) for other
// formats, on machines without the instructions, for the border mode, a level one texel
// wide or too large for 32-bit offsets.
bool sampleArgbWide(const SamplerSetup& s, const Image& image, shader::LaneMask mask, const shader::LaneVec& coord,
                    bool linear, shader::LaneVec& rgba);

// The one-lane routine for each lane of the mask, with that lane's level of detail.
void sampleLaneByLane(const SamplerSetup& s, const shader::SampleRequest& request, shader::LaneVec& rgba);

}  // namespace glow::d3d9
