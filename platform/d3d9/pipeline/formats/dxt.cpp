/*
 * Turns 4x4 DXT blocks into float RGBA. A DXT1 block is 8 bytes of colour data; the other formats
 * put 8 bytes of alpha in front of the same colour half. Colours are decoded first and set an
 * alpha for each texel, which the alpha pass then replaces, so the two steps can't be swapped.
 */
#include "d3d9/pipeline/formats/dxt.h"

#include <cstring>

namespace glow::d3d9 {
namespace {

struct Rgb {
    float r, g, b;
};

Rgb expand565(uint16_t v) {
    return {float(v >> 11) / 31.0f, float((v >> 5) & 63) / 63.0f, float(v & 31) / 31.0f};
}

Rgb mix(Rgb a, Rgb b, float wa, float wb) {
    return {a.r * wa + b.r * wb, a.g * wa + b.g * wb, a.b * wa + b.b * wb};
}

// The colour half shared by all five formats. DXT1 alone has the three-colour mode with
// transparent black, chosen when colour 0 is not greater than colour 1.
void decodeColours(const std::byte* p, bool allowTransparent, float (*rgba)[4]) {
    uint16_t c0, c1;
    uint32_t bits;
    std::memcpy(&c0, p, 2);
    std::memcpy(&c1, p + 2, 2);
    std::memcpy(&bits, p + 4, 4);
    Rgb palette[4] = {expand565(c0), expand565(c1), {}, {}};
    float alpha[4] = {1, 1, 1, 1};
    // The test compares the raw 16-bit values, not the expanded colours. When transparency is not
    // allowed, entry 3 is a colour blend in either order.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = mix(palette[0], palette[1], 2.0f / 3.0f, 1.0f / 3.0f);
        palette[3] = mix(palette[0], palette[1], 1.0f / 3.0f, 2.0f / 3.0f);
    } else {
        palette[2] = mix(palette[0], palette[1], 0.5f, 0.5f);
        palette[3] = {0, 0, 0};
        alpha[3] = 0;
    }
    // Two bits per texel from the lowest bits up, row by row: texel 5 (row 1, column 1) takes bits
    // 10 and 11.
    for (int i = 0; i < 16; ++i) {
        unsigned index = (bits >> (2 * i)) & 3;
        rgba[i][0] = palette[index].r;
        rgba[i][1] = palette[index].g;
        rgba[i][2] = palette[index].b;
        rgba[i][3] = alpha[index];
    }
}

void decodeExplicitAlpha(const std::byte* p, float (*rgba)[4]) {
    uint64_t bits;
    std::memcpy(&bits, p, 8);
    for (int i = 0; i < 16; ++i) rgba[i][3] = float((bits >> (4 * i)) & 15) / 15.0f;
}

void decodeInterpolatedAlpha(const std::byte* p, float (*rgba)[4]) {
    float a0 = float(uint8_t(p[0])) / 255.0f, a1 = float(uint8_t(p[1])) / 255.0f;
    float palette[8] = {a0, a1};
    // Endpoint order picks the palette: bytes 255 and 0 give six blends from 6/7 down to 1/7,
    // while 0 and 255 give four blends from 1/5 to 4/5 plus exact 0 and 1.
    if (uint8_t(p[0]) > uint8_t(p[1])) {
        for (int i = 1; i <= 6; ++i) palette[i + 1] = (a0 * float(7 - i) + a1 * float(i)) / 7.0f;
    } else {
        for (int i = 1; i <= 4; ++i) palette[i + 1] = (a0 * float(5 - i) + a1 * float(i)) / 5.0f;
        palette[6] = 0;
        palette[7] = 1;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, p + 2, 6);
    for (int i = 0; i < 16; ++i) rgba[i][3] = palette[(bits >> (3 * i)) & 7];
}

}  // namespace

void decodeBlock(D3DFORMAT format, const std::byte* block, float (*rgba)[4]) {
    if (format == D3DFMT_DXT1) {
        decodeColours(block, true, rgba);
        return;
    }
    decodeColours(block + 8, false, rgba);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
        decodeExplicitAlpha(block, rgba);
    else
        decodeInterpolatedAlpha(block, rgba);
}

void decodeBlockTexel(const Image& image, uint32_t x, uint32_t y, float out[4]) {
    uint32_t blockBytes = image.format == D3DFMT_DXT1 ? 8 : 16;
    // One pitch step spans a row of blocks: DXT1 texel (5, 6) is in the block at pitch + 8, as
    // entry 2 * 4 + 1 = 9.
    const std::byte* block =
        image.bits + size_t(y / 4) * image.pitch + size_t(x / 4) * blockBytes;
    float texels[16][4];
    decodeBlock(image.format, block, texels);
    std::memcpy(out, texels[(y % 4) * 4 + x % 4], sizeof(float) * 4);
}

}  // namespace glow::d3d9
