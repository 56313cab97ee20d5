#include "d3d9/pipeline/merge/clear.h"

#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/merge/depth_stencil.h"

#include <algorithm>
#include <cstring>

namespace glow::d3d9 {

void prepareClear(ClearOp& op, D3DCOLOR color) {
    float rgba[4];
    unpackColor(color, rgba);
    for (unsigned i = 0; i < 4; ++i)
        if (op.targets[i]) encodePixel(op.targets[i]->format, rgba, op.pixel[i]);
}

namespace {

// Fills `count` pixels of `bytes` each with `pixel`, doubling what is already written, so
// a row takes a few block copies rather than one call per pixel.
void fillRow(std::byte* row, const std::byte* pixel, uint32_t bytes, int count) {
    size_t total = size_t(count) * bytes, done = bytes;
    std::memcpy(row, pixel, bytes);
    while (done < total) {
        size_t n = std::min(done, total - done);
        std::memcpy(row + done, row, n);
        done += n;
    }
}

// Every pixel of the rectangle set to `pixel`: the first row filled, the others copies of it.
void fillRect(const Image& t, const std::byte* pixel, uint32_t bytes, int left, int top, int right, int bottom) {
    std::byte* first = t.bits + size_t(top) * t.pitch + size_t(left) * bytes;
    fillRow(first, pixel, bytes, right - left);
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(t.bits + size_t(y) * t.pitch + size_t(left) * bytes, first, size_t(right - left) * bytes);
}

void clearTarget(const Image& t, const std::byte* pixel, int left, int top, int right, int bottom) {
    fillRect(t, pixel, formatInfo(t.format)->bitsPerElement / 8, left, top, right, bottom);
}

// Element = (old & keep) | set: what makeElement gives with the cleared fields replaced and
// every other bit (the X bits of D24X8, an uncleared depth or stencil) left as it was.
template <typename Element>
void clearDepthRows(const Image& depth, uint32_t keep, uint32_t set, int left, int top, int right, int bottom) {
    if (Element(keep) == 0) {
        // Nothing of the old value survives (D16, or depth and stencil of D24S8 together):
        // a plain fill.
        Element value = Element(set);
        std::byte pixel[sizeof value];
        std::memcpy(pixel, &value, sizeof value);
        fillRect(depth, pixel, sizeof value, left, top, right, bottom);
        return;
    }
    for (int y = top; y < bottom; ++y) {
        std::byte* row = depth.bits + size_t(y) * depth.pitch + size_t(left) * sizeof(Element);
        for (int x = 0; x < right - left; ++x) {
            Element old;
            std::memcpy(&old, row + size_t(x) * sizeof(Element), sizeof old);
            Element value = Element((old & keep) | set);
            std::memcpy(row + size_t(x) * sizeof(Element), &value, sizeof value);
        }
    }
}

void clearDepth(const ClearOp& op, int left, int top, int right, int bottom) {
    DepthLayout layout = depthLayout(op.depth->format);
    if (!layout.bytes) return;
    uint32_t depthMask = layout.depthBits == 32 ? ~0u : ((1u << layout.depthBits) - 1) << layout.depthShift;
    uint32_t stencilMask = layout.stencilBits ? (1u << layout.stencilBits) - 1 : 0;
    uint32_t cleared = 0, set = 0;
    if (op.flags & D3DCLEAR_ZBUFFER) {
        cleared |= depthMask;
        set |= (quantizeDepth(layout, op.z) << layout.depthShift) & depthMask;
    }
    if (op.flags & D3DCLEAR_STENCIL) {
        cleared |= stencilMask;
        set |= op.stencil & stencilMask;
    }
    if (layout.bytes == 2) clearDepthRows<uint16_t>(*op.depth, ~cleared, set, left, top, right, bottom);
    else clearDepthRows<uint32_t>(*op.depth, ~cleared, set, left, top, right, bottom);
}

}  // namespace

void runClear(const ClearOp& op, int x0, int y0, int x1, int y1) {
    int left = std::max<int>(x0, op.rect.left), right = std::min<int>(x1, op.rect.right);
    int top = std::max<int>(y0, op.rect.top), bottom = std::min<int>(y1, op.rect.bottom);
    if (left >= right || top >= bottom) return;
    if (op.flags & D3DCLEAR_TARGET)
        for (unsigned i = 0; i < 4; ++i)
            if (op.targets[i]) clearTarget(*op.targets[i], op.pixel[i], left, top, right, bottom);
    if ((op.flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && op.depth) clearDepth(op, left, top, right, bottom);
}

}  // namespace glow::d3d9
