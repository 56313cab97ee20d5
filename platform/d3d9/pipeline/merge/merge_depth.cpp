#include "d3d9/pipeline/merge/merge_depth.h"

#include "d3d9/pipeline/merge/merge_lanes.h"

#include <cstring>

namespace glow::d3d9 {
namespace {

using namespace merge;
using shader::kLanes;
using shader::LaneMask;

using D4 = double __attribute__((vector_size(32)));

// quantizeDepth of four lanes. Clamping with saturate4 rather than std::clamp turns -0 into
// +0, which quantizes the same; the products and sums are exact in double, as there.
I4 quantize4(F4 z, double maxValue) {
    D4 scaled = __builtin_convertvector(saturate4(z), D4) * maxValue + 0.5;
    return __builtin_convertvector(scaled, I4);
}

// Four depth elements as one vector of their own width, so a covered quad is two moves.
template <typename Element>
struct ElementVector;
template <>
struct ElementVector<uint16_t> {
    using type = uint16_t __attribute__((vector_size(8)));
};
template <>
struct ElementVector<uint32_t> {
    using type = U4;
};

// A quad's depth elements: two of `Element` on each row. A covered quad moves both rows
// whole; a partial one only its covered lanes, since the others may lie outside the
// surface.
template <typename Element>
struct DepthRows {
    std::byte* top;
    size_t pitch;
    unsigned covered;

    std::byte* element(unsigned i) const { return top + (i >> 1) * pitch + (i & 1) * sizeof(Element); }

    using Elements = typename ElementVector<Element>::type;

    U4 load() const {
        Elements e{};
        auto* lanes = reinterpret_cast<std::byte*>(&e);
        if (covered == 0xF) {
            std::memcpy(lanes, top, 2 * sizeof(Element));
            std::memcpy(lanes + 2 * sizeof(Element), top + pitch, 2 * sizeof(Element));
        } else {
            for (unsigned i = 0; i < 4; ++i)
                if (covered >> i & 1) std::memcpy(lanes + i * sizeof(Element), element(i), sizeof(Element));
        }
        return __builtin_convertvector(e, U4);
    }

    // Failing lanes hold their old value, so a covered quad is still two row stores.
    void store(U4 values) const {
        Elements e = __builtin_convertvector(values, Elements);
        const auto* lanes = reinterpret_cast<const std::byte*>(&e);
        if (covered == 0xF) {
            std::memcpy(top, lanes, 2 * sizeof(Element));
            std::memcpy(top + pitch, lanes + 2 * sizeof(Element), 2 * sizeof(Element));
            return;
        }
        for (unsigned i = 0; i < 4; ++i)
            if (covered >> i & 1) std::memcpy(element(i), lanes + i * sizeof(Element), sizeof(Element));
    }
};

template <typename Element, typename Passes>
LaneMask depthTestQuads(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x,
                        const int* y, const float* depth, Passes passes) {
    const double maxValue = double((1u << layout.depthBits) - 1);
    const uint32_t lowBits = (1u << layout.depthBits) - 1, depthMask = lowBits << layout.depthShift;
    const Image& surface = *o.depth;
    for (unsigned lane = 0; lane < kLanes; lane += 4) {
        unsigned covered = mask >> lane & 0xF;
        if (!covered) continue;
        DepthRows<Element> rows{surface.bits + size_t(y[lane]) * surface.pitch + size_t(x[lane]) * sizeof(Element),
                                surface.pitch, covered};
        U4 stored = rows.load();
        I4 incoming = quantize4(load4(depth + lane), maxValue);
        // Depths of at most 24 bits compare the same signed as unsigned.
        I4 pass = passes(incoming, I4(stored >> layout.depthShift & lowBits));
        unsigned passing = laneBits(pass) & covered;
        mask &= ~(LaneMask(covered & ~passing) << lane);
        if (!o.depthWrite || !passing) continue;
        U4 written = (stored & ~depthMask) | (U4(incoming) << layout.depthShift);
        rows.store(pass ? written : stored);
    }
    return mask;
}

template <typename Element>
LaneMask depthTestQuads(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x,
                        const int* y, const float* depth) {
    auto run = [&](auto passes) { return depthTestQuads<Element>(o, layout, mask, x, y, depth, passes); };
    switch (o.depthFunc) {
    case D3DCMP_NEVER: return run([](I4, I4) { return I4{}; });
    case D3DCMP_LESS: return run([](I4 v, I4 r) { return v < r; });
    case D3DCMP_EQUAL: return run([](I4 v, I4 r) { return v == r; });
    case D3DCMP_LESSEQUAL: return run([](I4 v, I4 r) { return v <= r; });
    case D3DCMP_GREATER: return run([](I4 v, I4 r) { return v > r; });
    case D3DCMP_NOTEQUAL: return run([](I4 v, I4 r) { return v != r; });
    case D3DCMP_GREATEREQUAL: return run([](I4 v, I4 r) { return v >= r; });
    default: return run([](I4, I4) { return I4{} - 1; });
    }
}

}  // namespace

LaneMask depthTestQuads(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x,
                        const int* y, const float* depth) {
    if (layout.bytes == 2) return depthTestQuads<uint16_t>(o, layout, mask, x, y, depth);
    return depthTestQuads<uint32_t>(o, layout, mask, x, y, depth);
}

}  // namespace glow::d3d9
