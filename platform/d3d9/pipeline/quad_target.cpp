/*
 * Moves a quad between a render target and channel vectors by one of three paths, chosen by
 * format. 8-bit RGBA pixels travel as packed 32-bit integers, four-float pixels are copied as they
 * are and transposed, and the other formats are converted pixel by pixel. The first two share
 * copyRows, which applies the coverage mask in both directions.
 */
#include "quad_target.h"

#include "formats.h"

#include <type_traits>

namespace glow::d3d9 {
namespace {

using quad::F4;
using quad::I4;
using quad::U4;

std::byte* pixelAddress(const Image& target, uint32_t bytes, int x, int y) {
    return target.bits + size_t(y) * target.pitch + size_t(x) * bytes;
}

// Copies the covered pixels of both rows between the target and `pixels` (four pixels of
// `bytes` each, quad order). Fixed sizes, so every copy is a plain load and store.
template <bool toTarget, uint32_t bytes>
void copyRows(const Image& target, int qx, int qy, unsigned mask, void* pixels) {
    auto* quadBytes = static_cast<std::byte*>(pixels);
    auto copy = [](std::byte* memory, std::byte* local, auto length) {
        if constexpr (toTarget) std::memcpy(memory, local, length);
        else std::memcpy(local, memory, length);
    };
    for (int row = 0; row < 2; ++row) {
        // Each row owns two mask bits. Mask 0xE gives pair 2 for the top row, so only its right
        // pixel moves, and pair 3 for the bottom row, which moves in one copy.
        unsigned pair = mask >> (2 * row) & 3;
        if (!pair) continue;
        std::byte* memory = pixelAddress(target, bytes, qx, qy + row);
        std::byte* local = quadBytes + size_t(2 * row) * bytes;
        if (pair == 3) {
            copy(memory, local, std::integral_constant<size_t, 2 * bytes>{});
            continue;
        }
        if (pair & 1) copy(memory, local, std::integral_constant<size_t, bytes>{});
        if (pair & 2) copy(memory + bytes, local + bytes, std::integral_constant<size_t, bytes>{});
    }
}

bool isRgba8(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

F4 channelOf(U4 raw, int shift) { return __builtin_convertvector((raw >> shift) & 0xFF, F4) / 255.0f; }

// Truncation of values in [0.5, 255.5], where the signed conversion equals the unsigned one.
U4 quantize(F4 v) { return U4(__builtin_convertvector(quad::saturate(v) * 255.0f + 0.5f, I4)); }

}  // namespace

void readQuad(const Image& target, int qx, int qy, unsigned mask, QuadColor& out) {
    if (isRgba8(target.format)) {
        // Zeroed first because copyRows leaves the lanes of uncovered pixels as they were.
        U4 raw = {0, 0, 0, 0};
        copyRows<false, 4>(target, qx, qy, mask, &raw);
        out.c[0] = channelOf(raw, 16);
        out.c[1] = channelOf(raw, 8);
        out.c[2] = channelOf(raw, 0);
        // The top byte of an X8 pixel is ignored and alpha reads as 1.
        out.c[3] = target.format == D3DFMT_X8R8G8B8 ? quad::splat(1) : channelOf(raw, 24);
        return;
    }
    F4 pixels[4] = {};
    if (target.format == D3DFMT_A32B32G32R32F) {
        copyRows<false, 16>(target, qx, qy, mask, pixels);
    } else {
        for (int i = 0; i < 4; ++i) {
            if (!(mask >> i & 1)) continue;
            float rgba[4];
            decodeTexel(target, uint32_t(qx + (i & 1)), uint32_t(qy + (i >> 1)), rgba);
            pixels[i] = quad::load(rgba);
        }
    }
    // Until here each vector holds one pixel's four channels; the transpose makes each hold one
    // channel of four pixels.
    quad::transpose(pixels);
    for (int c = 0; c < 4; ++c) out.c[c] = pixels[c];
}

void writeQuad(const Image& target, uint32_t bytes, int qx, int qy, unsigned mask, const QuadColor& color) {
    if (isRgba8(target.format)) {
        // ORed in last, so an X8 pixel stores alpha 255 whatever the colour's alpha: 0.5 quantizes
        // to 0x80, and 0x80 | 0xFF is 0xFF.
        U4 forcedAlpha = U4{} + (target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
        // Each quantized channel fits in 8 bits, so the shifted fields cannot overlap: (r, g, b,
        // a) = (1, 0.5, 0, 1) packs to 0xFFFF8000.
        U4 raw = quantize(color.c[3]) << 24 | quantize(color.c[0]) << 16 | quantize(color.c[1]) << 8 |
                 quantize(color.c[2]) | forcedAlpha;
        copyRows<true, 4>(target, qx, qy, mask, &raw);
        return;
    }
    F4 pixels[4] = {color.c[0], color.c[1], color.c[2], color.c[3]};
    quad::transpose(pixels);
    if (target.format == D3DFMT_A32B32G32R32F) {
        copyRows<true, 16>(target, qx, qy, mask, pixels);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (!(mask >> i & 1)) continue;
        float rgba[4];
        quad::store(rgba, pixels[i]);
        // Only this path uses `bytes`; the two above have their pixel size fixed by the format.
        encodePixel(target.format, rgba, pixelAddress(target, bytes, qx + (i & 1), qy + (i >> 1)));
    }
}

}  // namespace glow::d3d9
