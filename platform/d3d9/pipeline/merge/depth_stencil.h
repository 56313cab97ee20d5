// Reading and writing depth and stencil values in the depth formats' memory. Depth is held
// as an unsigned integer at the format's precision (D32F keeps the float's bits, which
// order like integers for the non-negative depths the pipeline writes).
#pragma once

#include "d3d9/pipeline/image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace glow::d3d9 {

struct DepthLayout {
    uint32_t bytes = 0;          // 2 or 4; 0 for formats that are not depth formats
    uint32_t depthBits = 0;
    uint32_t depthShift = 0;     // position of depth inside the element
    uint32_t stencilBits = 0;    // stencil sits in the low bits
    bool isFloat = false;
};

inline DepthLayout depthLayout(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return {2, 16, 0, 0, false};
    case D3DFMT_D15S1: return {2, 15, 1, 1, false};
    case D3DFMT_D24S8: return {4, 24, 8, 8, false};
    case D3DFMT_D24X8: return {4, 24, 8, 0, false};
    case D3DFMT_D24X4S4: return {4, 24, 8, 4, false};
    case D3DFMT_D32: return {4, 32, 0, 0, false};
    case D3DFMT_D32F_LOCKABLE: return {4, 32, 0, 0, true};
    default: return {};
    }
}

// Depth in [0, 1] at the layout's precision, rounded to nearest.
inline uint32_t quantizeDepth(const DepthLayout& layout, float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    if (!(z == z)) z = 0;
    if (layout.isFloat) return std::bit_cast<uint32_t>(z);
    double maxValue = double((uint64_t(1) << layout.depthBits) - 1);
    return uint32_t(double(z) * maxValue + 0.5);
}

inline uint32_t loadElement(const DepthLayout& layout, const std::byte* p) {
    if (layout.bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeElement(const DepthLayout& layout, std::byte* p, uint32_t v) {
    if (layout.bytes == 2) {
        uint16_t s = uint16_t(v);
        std::memcpy(p, &s, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

inline uint32_t depthOf(const DepthLayout& layout, uint32_t element) {
    if (layout.depthBits == 32) return element;
    return (element >> layout.depthShift) & ((1u << layout.depthBits) - 1);
}

inline uint32_t stencilOf(const DepthLayout& layout, uint32_t element) {
    return layout.stencilBits ? element & ((1u << layout.stencilBits) - 1) : 0;
}

inline uint32_t makeElement(const DepthLayout& layout, uint32_t depth, uint32_t stencil,
                            uint32_t old) {
    if (layout.depthBits == 32) return depth;
    uint32_t depthMask = ((1u << layout.depthBits) - 1) << layout.depthShift;
    uint32_t stencilMask = layout.stencilBits ? (1u << layout.stencilBits) - 1 : 0;
    return (old & ~(depthMask | stencilMask)) | ((depth << layout.depthShift) & depthMask) |
           (stencil & stencilMask);
}

}  // namespace glow::d3d9
