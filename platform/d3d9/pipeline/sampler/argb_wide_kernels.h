// The read loops of the two wide kernels for ARGB texels of 8 and 4 bits a channel, for the files that compile them:
// sample_argb_wide.cpp (256 bits) and sample_argb_wide512.cpp (512 bits). Each includer
// defines, in this namespace and before including this, kStep (lanes a step), the vector
// types Floats and Ints of that many lanes, and the few steps the compiler's vector
// arithmetic does not give: floorLanes, gatherTexels, byteOfEach, readPairs, allLanes. Each
// includer gets its own copy (an unnamed namespace) for its own target. Every lane takes the
// plain routine's float operations in its order; nothing here may contract them.
#pragma once

#include "d3d9/pipeline/sampler/argb_wide.h"

#include "d3d9/pipeline/sampler/unorm_exact.h"

#include <cstring>
#include <limits>

namespace glow::d3d9 {
namespace {

inline Floats splat(float v) { return Floats{} + v; }
inline Ints splat(int v) { return Ints{} + v; }

inline Floats loadFloats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The texel a sample falls after on one axis and the fraction past it, as texelCorners in
// the plain routine: a floor safe for NaN and huge values; a fraction that is not finite
// weighs 0.
struct AxisCorner {
    Ints index;
    Floats fraction;
};

inline AxisCorner axisCorner(Floats coord, float size, float offset) {
    const Floats f = coord * size - offset;
    Floats c = f < -16777216.0f ? splat(-16777216.0f) : f;
    c = 16777216.0f < c ? splat(16777216.0f) : c;
    c = f == f ? c : Floats{};
    // Within +-2^24 the floor is a whole number the float holds exactly, the int's own value.
    const Floats whole = floorLanes(c);
    const Floats d = f - whole;
    const Floats magnitude = Floats(Ints(d) & 0x7FFFFFFF);
    return {__builtin_convertvector(whole, Ints), magnitude <= std::numeric_limits<float>::max() ? d : Floats{}};
}

// Clamp and power-of-two wrap in registers, the other modes (never the border here) through
// the one-lane rule.
inline Ints address(const ArgbAxis& a, Ints i) {
    if (a.wrapMask) return i & (a.size - 1);
    if (a.mode == D3DTADDRESS_CLAMP) {
        i = i < 0 ? Ints{} : i;
        return splat(a.size - 1) < i ? splat(a.size - 1) : i;
    }
    for (unsigned l = 0; l < kStep; ++l) i[l] = addressTexel(i[l], a.size, a.mode);
    return i;
}

struct Argb {
    Floats c[4];
};

// One channel to float as the plain routine's division by 255 or 15 (see unorm_exact.h).
inline Floats toFloat(Ints v, float high, float low) {
    const Floats f = __builtin_convertvector(v, Floats);
    return f * high + f * low;
}

// The two texel layouts: how a lane's two neighbouring texels are read at once, one texel
// alone, and a texel's channels.
struct Layout8888 {   // A8R8G8B8, X8R8G8B8
    static constexpr int kShift = 2;   // log2 of the bytes a texel

    static void pairs(const std::byte* bits, Ints at, Ints& low, Ints& high) { readPairs(bits, at, low, high); }

    static Ints one(const std::byte* bits, Ints row, Ints x, Ints) { return gatherTexels(bits, row + (x << 2)); }

    static Argb unpack(Ints raw, bool opaque) {
        Argb t;
        t.c[0] = toFloat(byteOfEach(raw, 2), kUnorm8High, kUnorm8Low);
        t.c[1] = toFloat(byteOfEach(raw, 1), kUnorm8High, kUnorm8Low);
        t.c[2] = toFloat(byteOfEach(raw, 0), kUnorm8High, kUnorm8Low);
        t.c[3] = opaque ? splat(1.0f) : toFloat(byteOfEach(raw, 3), kUnorm8High, kUnorm8Low);
        return t;
    }
};

struct Layout4444 {   // A4R4G4B4, X4R4G4B4
    static constexpr int kShift = 1;

    static void pairs(const std::byte* bits, Ints at, Ints& low, Ints& high) {
        const Ints both = gatherTexels(bits, at);
        low = both & 0xFFFF;
        high = (both >> 16) & 0xFFFF;
    }

    // A 32-bit read of the last texel would run past the level, so it goes through the pair
    // before it.
    static Ints one(const std::byte* bits, Ints row, Ints x, Ints lastPair) {
        const Ints pair = x < lastPair ? x : lastPair;
        Ints low, high;
        pairs(bits, row + (pair << 1), low, high);
        return x == pair ? low : high;
    }

    static Argb unpack(Ints raw, bool opaque) {
        Argb t;
        t.c[0] = toFloat((raw >> 8) & 15, kUnorm4High, kUnorm4Low);
        t.c[1] = toFloat((raw >> 4) & 15, kUnorm4High, kUnorm4Low);
        t.c[2] = toFloat(raw & 15, kUnorm4High, kUnorm4Low);
        t.c[3] = opaque ? splat(1.0f) : toFloat(raw >> 12, kUnorm4High, kUnorm4Low);
        return t;
    }
};

inline Floats lerp(Floats a, Floats b, Floats t) { return a + (b - a) * t; }

// The lanes of `bits` (one bit a lane) that execute keep their values, the others read 0.
inline void storeLanes(const Argb& t, unsigned bits, shader::LaneVec& rgba, unsigned l) {
    Ints lane;
    for (unsigned k = 0; k < kStep; ++k) lane[k] = int(1u << k);
    const Ints live = (splat(int(bits)) & lane) == lane;
    for (int c = 0; c < 4; ++c) {
        const Floats v = live ? t.c[c] : Floats{};
        std::memcpy(&rgba.v[c][l], &v, sizeof v);
    }
}

inline unsigned laneBits(shader::LaneMask mask, unsigned l) { return unsigned(mask >> l) & ((1u << kStep) - 1); }

template <class Layout>
void pointArgb(const ArgbLevel& level, shader::LaneMask mask, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    const float width = float(level.x.size), height = float(level.y.size);
    const Ints lastPair = splat(level.x.size - 2);
    for (unsigned l = 0; l < shader::kLanes; l += kStep) {
        const Ints x = address(level.x, axisCorner(loadFloats(&coord.v[0][l]), width, 0.0f).index);
        const Ints y = address(level.y, axisCorner(loadFloats(&coord.v[1][l]), height, 0.0f).index);
        storeLanes(Layout::unpack(Layout::one(level.bits, y * level.pitch, x, lastPair), level.opaque),
                   laneBits(mask, l), rgba, l);
    }
}

// The left and right texels of each lane on one row. Each lane reads the two neighbouring
// texels at `pair` (its left texel or the one before it) in one 64-bit read and takes each
// corner from the half it lies in; a right texel elsewhere (wrapped round) is read alone.
struct Columns {
    Ints x1, pair, lastPair, leftIsLow, rightIsHigh, rightIsLow;
    bool rightAlone;
};

template <class Layout>
void rowTexels(const std::byte* bits, Ints row, const Columns& c, Ints& left, Ints& right) {
    Ints low, high;
    Layout::pairs(bits, row + (c.pair << Layout::kShift), low, high);
    left = c.leftIsLow ? low : high;
    right = c.rightIsHigh ? high : low;
    if (c.rightAlone) right = (c.rightIsHigh | c.rightIsLow) ? right : Layout::one(bits, row, c.x1, c.lastPair);
}

template <class Layout>
void bilinearArgb(const ArgbLevel& level, shader::LaneMask mask, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    const float width = float(level.x.size), height = float(level.y.size);
    const bool clampX = level.x.mode == D3DTADDRESS_CLAMP && !level.x.wrapMask;
    for (unsigned l = 0; l < shader::kLanes; l += kStep) {
        const AxisCorner u = axisCorner(loadFloats(&coord.v[0][l]), width, 0.5f);
        const AxisCorner v = axisCorner(loadFloats(&coord.v[1][l]), height, 0.5f);
        Columns c;
        const Ints x0 = address(level.x, u.index);
        c.x1 = address(level.x, u.index + 1);
        c.lastPair = splat(level.x.size - 2);
        c.pair = x0 < c.lastPair ? x0 : c.lastPair;
        c.leftIsLow = x0 == c.pair;
        c.rightIsHigh = c.x1 == c.pair + 1;
        c.rightIsLow = c.x1 == c.pair;
        // Clamped right texels always lie in the pair; wrapped or mirrored ones may not.
        c.rightAlone = !clampX && !allLanes(c.rightIsHigh | c.rightIsLow);
        const Ints row0 = address(level.y, v.index) * level.pitch;
        const Ints row1 = address(level.y, v.index + 1) * level.pitch;
        Ints top[2], bottom[2];
        rowTexels<Layout>(level.bits, row0, c, top[0], top[1]);
        rowTexels<Layout>(level.bits, row1, c, bottom[0], bottom[1]);
        const Argb t00 = Layout::unpack(top[0], level.opaque), t10 = Layout::unpack(top[1], level.opaque);
        const Argb t01 = Layout::unpack(bottom[0], level.opaque), t11 = Layout::unpack(bottom[1], level.opaque);
        Argb out;
        for (int k = 0; k < 4; ++k)
            out.c[k] = lerp(lerp(t00.c[k], t10.c[k], u.fraction), lerp(t01.c[k], t11.c[k], u.fraction), v.fraction);
        storeLanes(out, laneBits(mask, l), rgba, l);
    }
}

void readArgb(const ArgbLevel& level, bool linear, shader::LaneMask mask, const shader::LaneVec& coord,
              shader::LaneVec& rgba) {
    if (level.sixteenBits) {
        if (linear) bilinearArgb<Layout4444>(level, mask, coord, rgba);
        else pointArgb<Layout4444>(level, mask, coord, rgba);
    } else {
        if (linear) bilinearArgb<Layout8888>(level, mask, coord, rgba);
        else pointArgb<Layout8888>(level, mask, coord, rgba);
    }
}

}  // namespace
}  // namespace glow::d3d9
