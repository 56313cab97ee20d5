/*
 * Fills a rectangle of the render targets and the depth-stencil image with fixed values.
 * prepareClear encodes the colour once for each target's format, and runClear copies those bytes
 * into the part of the clear that lies inside the bounds it is given. prepareClear must therefore
 * come first when targets are cleared.
 */
#include "clear.h"

#include "depth_stencil.h"
#include "formats.h"

#include <algorithm>
#include <cstring>

namespace glow::d3d9 {

void prepareClear(ClearOp& op, D3DCOLOR color) {
    float rgba[4];
    unpackColor(color, rgba);
    for (unsigned i = 0; i < 4; ++i)
        if (op.targets[i]) encodePixel(op.targets[i]->format, rgba, op.pixel[i]);
}

void runClear(const ClearOp& op, int x0, int y0, int x1, int y1) {
    // Bounds 0 to 64 and a clear from 50 to 100 leave 50 to 64; right and bottom are exclusive.
    int left = std::max<int>(x0, op.rect.left), right = std::min<int>(x1, op.rect.right);
    int top = std::max<int>(y0, op.rect.top), bottom = std::min<int>(y1, op.rect.bottom);
    if (left >= right || top >= bottom) return;
    if (op.flags & D3DCLEAR_TARGET) {
        for (unsigned i = 0; i < 4; ++i) {
            const Image* t = op.targets[i];
            if (!t) continue;
            uint32_t bytes = formatInfo(t->format)->bitsPerElement / 8;
            for (int y = top; y < bottom; ++y) {
                std::byte* row = t->bits + size_t(y) * t->pitch + size_t(left) * bytes;
                for (int x = left; x < right; ++x, row += bytes) std::memcpy(row, op.pixel[i], bytes);
            }
        }
    }
    if ((op.flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && op.depth) {
        DepthLayout layout = depthLayout(op.depth->format);
        uint32_t z = quantizeDepth(layout, op.z);
        for (int y = top; y < bottom; ++y) {
            std::byte* row = op.depth->bits + size_t(y) * op.depth->pitch + size_t(left) * layout.bytes;
            for (int x = left; x < right; ++x, row += layout.bytes) {
                // Depth and stencil share an element, so the old one is read to keep whichever
                // half is not being cleared.
                uint32_t old = loadElement(layout, row);
                uint32_t depth = (op.flags & D3DCLEAR_ZBUFFER) ? z : depthOf(layout, old);
                uint32_t stencil = (op.flags & D3DCLEAR_STENCIL) ? op.stencil : stencilOf(layout, old);
                storeElement(layout, row, makeElement(layout, depth, stencil, old));
            }
        }
    }
}

}  // namespace glow::d3d9
