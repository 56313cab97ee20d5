#include "d3d9/pipeline/merge/merge_unorm8.h"

#include "d3d9/pipeline/merge/merge_lanes.h"

namespace glow::d3d9 {
namespace {

using namespace merge;
using shader::kLanes;
using U2 = uint64_t __attribute__((vector_size(16)));

// The quad's two rows: lanes 0-1 on the top row, 2-3 below. A covered quad is two 8-byte
// moves each way; a partial one touches only its covered pixels, since the others may lie
// outside the target.
struct QuadRows {
    std::byte* top;
    size_t pitch;
    unsigned covered;   // bit i = lane i

    std::byte* pixel(unsigned i) const { return top + (i >> 1) * pitch + (i & 1) * 4; }

    // Built from scalars, not written to memory and read back as a vector: a 16-byte read of
    // smaller writes cannot be forwarded and stalls.
    U4 load() const {
        if (covered == 0xF) {
            uint64_t rows[2];
            std::memcpy(&rows[0], top, 8);
            std::memcpy(&rows[1], top + pitch, 8);
            return U4(U2{rows[0], rows[1]});
        }
        uint32_t lanes[4] = {};
        for (unsigned i = 0; i < 4; ++i)
            if (covered >> i & 1) std::memcpy(&lanes[i], pixel(i), 4);
        return U4{lanes[0], lanes[1], lanes[2], lanes[3]};
    }

    void store(U4 pixels) const {
        const auto* lanes = reinterpret_cast<const std::byte*>(&pixels);
        if (covered == 0xF) {
            std::memcpy(top, lanes, 8);
            std::memcpy(top + pitch, lanes + 8, 8);
            return;
        }
        for (unsigned i = 0; i < 4; ++i)
            if (covered >> i & 1) std::memcpy(pixel(i), lanes + 4 * i, 4);
    }
};

// Bit position of red, green, blue and alpha in an ARGB pixel.
constexpr unsigned kShift[4] = {16, 8, 0, 24};

// The destination's channel as the format decoder gives it.
F4 destination(U4 pixels, int channel) { return fromUnorm8(pixels >> kShift[channel] & 0xFF); }

// The four pixels of one quad. X8R8G8B8 stores 0xFF for alpha whatever the result, so its
// alpha channel is not computed.
template <Unorm8Blend blend, bool opaque>
U4 quadPixels(const shader::LaneVec& colors, unsigned lane, const QuadRows& rows) {
    constexpr int channels = opaque ? 3 : 4;
    F4 s[4];
    for (int c = 0; c < 4; ++c)
        if (c < channels || blend == Unorm8Blend::SourceAlphaOver) s[c] = saturate4(load4(colors.v[c] + lane));
    U4 packed = opaque ? U4{} + 0xFF000000u : U4{};
    if constexpr (blend == Unorm8Blend::Replace) {
        for (int c = 0; c < channels; ++c) packed |= unorm8(s[c]) << kShift[c];
        return packed;
    }
    U4 dest = rows.load();
    const F4 one{1, 1, 1, 1};
    for (int c = 0; c < channels; ++c) {
        F4 d = destination(dest, c), out;
        if constexpr (blend == Unorm8Blend::Add) {
            // s * 1 + d * 1 is exactly s + d; both lie in [0, 1], so only the top needs a clamp.
            out = min4(s[c] + d, one);
        } else {
            out = saturate4(s[c] * s[3] + d * (one - s[3]));
        }
        packed |= unorm8(out) << kShift[c];
    }
    return packed;
}

template <Unorm8Blend blend, bool opaque>
void mergeQuads(const Image& target, shader::LaneMask mask, const int* x, const int* y,
                const shader::LaneVec& colors) {
    for (unsigned lane = 0; lane < kLanes; lane += 4) {
        unsigned covered = mask >> lane & 0xF;
        if (!covered) continue;
        QuadRows rows{target.bits + size_t(y[lane]) * target.pitch + size_t(x[lane]) * 4, target.pitch, covered};
        rows.store(quadPixels<blend, opaque>(colors, lane, rows));
    }
}

template <bool opaque>
void mergeQuads(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                const shader::LaneVec& colors) {
    switch (blend) {
    case Unorm8Blend::Replace: return mergeQuads<Unorm8Blend::Replace, opaque>(target, mask, x, y, colors);
    case Unorm8Blend::Add: return mergeQuads<Unorm8Blend::Add, opaque>(target, mask, x, y, colors);
    case Unorm8Blend::SourceAlphaOver:
        return mergeQuads<Unorm8Blend::SourceAlphaOver, opaque>(target, mask, x, y, colors);
    }
}

}  // namespace

void mergeUnorm8Plain(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                      const shader::LaneVec& colors) {
    if (target.format == D3DFMT_X8R8G8B8) mergeQuads<true>(target, blend, mask, x, y, colors);
    else mergeQuads<false>(target, blend, mask, x, y, colors);
}

void mergeUnorm8(const Image& target, Unorm8Blend blend, shader::LaneMask mask, const int* x, const int* y,
                 const shader::LaneVec& colors) {
    mergeUnorm8Wide(target, blend, mask, x, y, colors);
}

}  // namespace glow::d3d9
