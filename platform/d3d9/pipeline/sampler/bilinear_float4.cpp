// The bilinear kernel for one level of A32B32G32R32F (the demo's render targets): texel
// addresses of a batch worked out four lanes at a time, then four whole-texel loads per lane
// lerped as they lie. Batches whose samples all lie inside the level take a shorter path.
#include "d3d9/pipeline/four_lanes.h"
#include "d3d9/pipeline/sampler/bilinear_float4.h"
#include "d3d9/pipeline/sampler/sampler_routes.h"

#include <cstring>
#include <limits>

namespace glow::d3d9 {
namespace {

using four::F4;
using four::I4;
using four::load4;
using four::max4;
using four::min4;
using four::shuffle2;

inline F4 splat4(float x) { return F4{x, x, x, x}; }

// Keeps the lanes where `condition` (a vector comparison) holds, zero elsewhere.
inline F4 keep4(F4 v, I4 condition) {
    I4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= condition;
    F4 kept;
    std::memcpy(&kept, &bits, sizeof kept);
    return kept;
}

template <int K>
inline F4 broadcast(F4 a) { return shuffle2<K, K, K, K>(a, a); }

// floorLane of four lanes, as a float: NaN reads 0, and values beyond 2^24 are clamped
// first, so every result is an integer the float holds exactly.
inline F4 floor4(F4 v) {
    const F4 bound = splat4(16777216.0f);
    const F4 c = keep4(min4(max4(v, -bound), bound), v == v);
    const F4 truncated = __builtin_convertvector(__builtin_convertvector(c, I4), F4);
    return truncated - keep4(splat4(1.0f), truncated > c);
}

// finiteOrZero of four lanes.
inline F4 finiteOrZero4(F4 v) {
    I4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0x7FFFFFFF;
    F4 magnitude;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    return keep4(v, magnitude <= std::numeric_limits<float>::max());
}

// Texels of four lanes (x y z w each) into four channel rows of those lanes.
inline void transposeInto(const F4 t[4], shader::LaneVec& rgba, unsigned lane) {
    const F4 ab01 = shuffle2<0, 4, 1, 5>(t[0], t[1]), cd01 = shuffle2<0, 4, 1, 5>(t[2], t[3]);
    const F4 ab23 = shuffle2<2, 6, 3, 7>(t[0], t[1]), cd23 = shuffle2<2, 6, 3, 7>(t[2], t[3]);
    const F4 rows[4] = {shuffle2<0, 1, 4, 5>(ab01, cd01), shuffle2<2, 3, 6, 7>(ab01, cd01),
                        shuffle2<0, 1, 4, 5>(ab23, cd23), shuffle2<2, 3, 6, 7>(ab23, cd23)};
    for (int c = 0; c < 4; ++c) std::memcpy(&rgba.v[c][lane], &rows[c], sizeof(F4));
}

// Texel indices of one axis from floored coordinates plus 0 or 1, as the address modes give
// them, as floats (exact: they are integers): clamp as a min/max (past 2^24 the clamp decides
// anyway), power-of-two wrap as a mask on the integers.
struct ClampIndex {
    static F4 apply(F4 floored, int step, float last) { return min4(max4(floored + float(step), F4{}), splat4(last)); }
};
struct WrapPowerOfTwoIndex {
    static F4 apply(F4 floored, int step, float last) {
        return __builtin_convertvector((__builtin_convertvector(floored, I4) + step) & int(last), F4);
    }
};

// The bilinear read of one lane: its four corners loaded whole and lerped as they lie, with
// that lane's weights broadcast.
inline F4 lerpCorners(const std::byte* t00, const std::byte* t10, const std::byte* t01, const std::byte* t11,
                      F4 fx, F4 fy) {
    const F4 c00 = load4(t00), c10 = load4(t10), c01 = load4(t01), c11 = load4(t11);
    const F4 top = c00 + (c10 - c00) * fx;
    const F4 bottom = c01 + (c11 - c01) * fx;
    return top + (bottom - top) * fy;
}
inline F4 bilinearTexel(const std::byte* bits, uint32_t o00, uint32_t o10, uint32_t o01, uint32_t o11, F4 fx, F4 fy) {
    return lerpCorners(bits + o00, bits + o10, bits + o01, bits + o11, fx, fy);
}

// Byte offsets of four texels from their texel numbers.
inline void storeOffsets(F4 texelNumbers, uint32_t out[4]) {
    const I4 bytes = __builtin_convertvector(texelNumbers, I4) << 4;
    std::memcpy(out, &bytes, sizeof bytes);
}

// Where the bilinear reads of a batch fetch from and how they blend: byte offsets of the four
// corners and the two weights of every lane. Kept in memory, so the gather reads each offset
// with one load.
struct BilinearTaps {
    alignas(16) uint32_t o00[shader::kLanes], o10[shader::kLanes], o01[shader::kLanes], o11[shader::kLanes];
    alignas(16) float ax[shader::kLanes], ay[shader::kLanes];
};

// The taps of one A32B32G32R32F level, four lanes at a time as vectors.
template <typename Index>
void bilinearTaps(const SamplerPlan& p, const shader::LaneVec& coord, BilinearTaps& taps) {
    const float lastX = float(p.lastX), lastY = float(p.lastY);
    for (unsigned lane = 0; lane < shader::kLanes; lane += 4) {
        const F4 fu = load4(&coord.v[0][lane]) * p.width - 0.5f;
        const F4 fv = load4(&coord.v[1][lane]) * p.height - 0.5f;
        const F4 x0 = floor4(fu), y0 = floor4(fv);
        const F4 ax = finiteOrZero4(fu - x0), ay = finiteOrZero4(fv - y0);
        std::memcpy(&taps.ax[lane], &ax, sizeof ax);
        std::memcpy(&taps.ay[lane], &ay, sizeof ay);
        // Texel numbers row * rowTexels + column, exact in floats for the levels the plan admits.
        const F4 columns0 = Index::apply(x0, 0, lastX), columns1 = Index::apply(x0, 1, lastX);
        const F4 rows0 = Index::apply(y0, 0, lastY) * p.rowTexels, rows1 = Index::apply(y0, 1, lastY) * p.rowTexels;
        storeOffsets(rows0 + columns0, &taps.o00[lane]);
        storeOffsets(rows0 + columns1, &taps.o10[lane]);
        storeOffsets(rows1 + columns0, &taps.o01[lane]);
        storeOffsets(rows1 + columns1, &taps.o11[lane]);
    }
}

// Bilinear reads of one A32B32G32R32F level: the taps of every lane first, then per lane four
// 16-byte loads lerped as they lie, and a transpose into channel rows per four lanes. Working
// out all taps before any load lets the loads of many lanes overlap. The same operations in
// the same order as the one-lane routine, so the results are bit for bit the same.
template <typename Index>
void bilinearFloat4With(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    BilinearTaps t;
    bilinearTaps<Index>(p, coord, t);
    const std::byte* bits = p.image->bits;
    for (unsigned l = 0; l < shader::kLanes; l += 4) {
        const F4 ax = load4(&t.ax[l]), ay = load4(&t.ay[l]);
        const F4 texels[4] = {
            bilinearTexel(bits, t.o00[l], t.o10[l], t.o01[l], t.o11[l], broadcast<0>(ax), broadcast<0>(ay)),
            bilinearTexel(bits, t.o00[l + 1], t.o10[l + 1], t.o01[l + 1], t.o11[l + 1], broadcast<1>(ax), broadcast<1>(ay)),
            bilinearTexel(bits, t.o00[l + 2], t.o10[l + 2], t.o01[l + 2], t.o11[l + 2], broadcast<2>(ax), broadcast<2>(ay)),
            bilinearTexel(bits, t.o00[l + 3], t.o10[l + 3], t.o01[l + 3], t.o11[l + 3], broadcast<3>(ax), broadcast<3>(ay)),
        };
        transposeInto(texels, rgba, l);
    }
}

// Lanes whose condition (a vector comparison) fails, as bits 0-3.
inline shader::LaneMask failing4(I4 condition) {
#if defined(__SSE__)
    F4 bits;
    std::memcpy(&bits, &condition, sizeof bits);
    return shader::LaneMask(__builtin_ia32_movmskps(bits)) ^ 0xFu;
#else
    shader::LaneMask failing = 0;
    for (int i = 0; i < 4; ++i) failing |= shader::LaneMask(condition[i] == 0) << i;
    return failing;
#endif
}

// The taps of a batch whose samples all lie inside the level, each with its right and lower
// neighbour: the other three corners follow from the upper-left one, so only its offset is kept.
struct InteriorTaps {
    alignas(16) uint32_t o00[shader::kLanes];
    alignas(16) float ax[shader::kLanes], ay[shader::kLanes];
};

// Works out the interior taps of every lane and returns the lanes that are not interior. For
// 0 <= fu < lastX (false for NaN) truncation is the floor, the fraction is finite, and neither
// the clamp nor a wrap moves a corner, so the values are those of the general path. Lanes
// that fail read texel (0, 0), so every load stays inside the level whatever the result.
shader::LaneMask interiorTaps(const SamplerPlan& p, const shader::LaneVec& coord, InteriorTaps& taps) {
    const F4 lastX = splat4(float(p.lastX)), lastY = splat4(float(p.lastY));
    shader::LaneMask outside = 0;
    for (unsigned lane = 0; lane < shader::kLanes; lane += 4) {
        const F4 fu = load4(&coord.v[0][lane]) * p.width - 0.5f;
        const F4 fv = load4(&coord.v[1][lane]) * p.height - 0.5f;
        const I4 inside = (fu >= 0.0f) & (fu < lastX) & (fv >= 0.0f) & (fv < lastY);
        outside |= failing4(inside) << lane;
        const F4 x0 = __builtin_convertvector(__builtin_convertvector(fu, I4), F4);
        const F4 y0 = __builtin_convertvector(__builtin_convertvector(fv, I4), F4);
        const F4 ax = fu - x0, ay = fv - y0;
        std::memcpy(&taps.ax[lane], &ax, sizeof ax);
        std::memcpy(&taps.ay[lane], &ay, sizeof ay);
        const I4 offsets = (__builtin_convertvector(y0 * p.rowTexels + x0, I4) << 4) & inside;
        std::memcpy(&taps.o00[lane], &offsets, sizeof offsets);
    }
    return outside;
}

// The reads of an interior batch: per lane one offset, and the corners at fixed distances from it.
void bilinearInterior(const SamplerPlan& p, const InteriorTaps& t, shader::LaneVec& rgba) {
    const std::byte* bits = p.image->bits;
    const size_t pitch = p.image->pitch;
    auto texel = [bits, pitch](uint32_t o00, F4 fx, F4 fy) {
        const std::byte* t00 = bits + o00;
        return lerpCorners(t00, t00 + 16, t00 + pitch, t00 + pitch + 16, fx, fy);
    };
    for (unsigned l = 0; l < shader::kLanes; l += 4) {
        const F4 ax = load4(&t.ax[l]), ay = load4(&t.ay[l]);
        const F4 texels[4] = {
            texel(t.o00[l], broadcast<0>(ax), broadcast<0>(ay)),
            texel(t.o00[l + 1], broadcast<1>(ax), broadcast<1>(ay)),
            texel(t.o00[l + 2], broadcast<2>(ax), broadcast<2>(ay)),
            texel(t.o00[l + 3], broadcast<3>(ax), broadcast<3>(ay)),
        };
        transposeInto(texels, rgba, l);
    }
}

}  // namespace

bool bilinearInteriorPlain(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                           shader::LaneVec& rgba) {
    // A level one texel wide or high has no interior.
    if (p.lastX <= 0 || p.lastY <= 0) return false;
    InteriorTaps taps;
    if (interiorTaps(p, coord, taps) & mask) return false;
    bilinearInterior(p, taps, rgba);
    return true;
}

void bilinearGeneralPlain(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    if (p.wrap) bilinearFloat4With<WrapPowerOfTwoIndex>(p, coord, rgba);
    else bilinearFloat4With<ClampIndex>(p, coord, rgba);
}

void bilinearFloat4Plain(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                         shader::LaneVec& rgba) {
    if (!bilinearInteriorPlain(p, mask, coord, rgba)) bilinearGeneralPlain(p, coord, rgba);
}

namespace {

// Lanes outside the mask read zero.
[[gnu::noinline]] void zeroDeadLanes(shader::LaneMask mask, shader::LaneVec& rgba) {
    alignas(64) float keep[shader::kLanes];
    for (unsigned l = 0; l < shader::kLanes; ++l) keep[l] = (mask >> l & 1) ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c)
        for (unsigned l = 0; l < shader::kLanes; ++l) rgba.v[c][l] = keep[l] != 0 ? rgba.v[c][l] : 0.0f;
}

}  // namespace

void bilinearFloat4(const SamplerPlan& p, shader::LaneMask mask, const shader::LaneVec& coord,
                    shader::LaneVec& rgba) {
    bilinearFloat4Wide512(p, mask, coord, rgba);   // the narrower twins where the machine lacks it
    if ((mask & kAllLanes) != kAllLanes) zeroDeadLanes(mask, rgba);
}

}  // namespace glow::d3d9
