// Pixel formats: sizes, the bit layout of each format, round trips, block decoding and the
// conversion Present uses.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/formats/dxt.h"
#include "d3d9/pipeline/formats/half_float.h"

namespace glow::d3d9::pipeline_test {
namespace {

// Checks the format helpers directly, without drawing. Sizes come first, then single colours
// encoded to memory and decoded again, then compressed blocks decoded from hand-made bytes, and
// last the conversion to X8R8G8B8. Expected bits and colours are written out by hand, so an
// encoder and a decoder that share the same mistake do not hide it from the layout test.
TEST(Formats, SizesAndPitches) {
    struct Case {
        D3DFORMAT format;
        uint32_t width, height, pitch;
        size_t bytes;
    };
    // Rows are packed with no padding to four bytes: three R5G6B5 pixels take 6. Block formats
    // count whole 4x4 blocks, so a 5x5 DXT1 image is 2 blocks of 8 bytes across and 2 rows of them
    // down, 32 bytes in all.
    const Case cases[] = {
        {D3DFMT_A32B32G32R32F, 3, 2, 48, 96}, {D3DFMT_X8R8G8B8, 5, 1, 20, 20}, {D3DFMT_R5G6B5, 3, 3, 6, 18},
        {D3DFMT_L8, 7, 2, 7, 14},             {D3DFMT_D24S8, 2, 2, 8, 16},      {D3DFMT_D16, 3, 1, 6, 6},
        {D3DFMT_DXT1, 5, 5, 16, 32},          {D3DFMT_DXT5, 2, 1, 16, 16},      {D3DFMT_DXT3, 8, 8, 32, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowPitch(c.format, c.width), c.pitch) << c.format;
        EXPECT_EQ(imageBytes(c.format, c.width, c.height), c.bytes) << c.format;
    }
    // An unknown format yields a null info and a zero pitch, so code that takes formats from
    // outside has to test the pointer before using it.
    EXPECT_EQ(formatInfo(D3DFORMAT(12345)), nullptr);
    EXPECT_EQ(rowPitch(D3DFORMAT(12345), 4), 0u);
    EXPECT_TRUE(formatInfo(D3DFMT_D15S1)->hasStencil);
    EXPECT_FALSE(formatInfo(D3DFMT_D24X8)->hasStencil);
}

// Each format's memory layout, from one known colour.
TEST(Formats, EncodedBitsOfEachFormat) {
    const Color c = {1.0f, 0.5f, 0.25f, 0.75f};
    struct Case {
        D3DFORMAT format;
        uint64_t bits;
        Color decoded;
    };
    // Channels round to nearest: 0.5 * 255 = 127.5 becomes 0x80 and 0.75 * 255 = 191.25 becomes
    // 0xBF. Unused X bits are written as ones. L8 stores red, not a weighted brightness, and
    // channels a float format lacks decode as 1, whereas A8 decodes its colour as 0.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0xBFFF8040, {1, 128 / 255.f, 64 / 255.f, 191 / 255.f}},
        {D3DFMT_X8R8G8B8, 0xFFFF8040, {1, 128 / 255.f, 64 / 255.f, 1}},
        {D3DFMT_A8B8G8R8, 0xBF4080FF, {1, 128 / 255.f, 64 / 255.f, 191 / 255.f}},
        {D3DFMT_R5G6B5, 0xFC08, {1, 32 / 63.f, 8 / 31.f, 1}},
        {D3DFMT_X1R5G5B5, 0xFE08, {1, 16 / 31.f, 8 / 31.f, 1}},
        {D3DFMT_A1R5G5B5, 0xFE08, {1, 16 / 31.f, 8 / 31.f, 1}},
        {D3DFMT_A4R4G4B4, 0xBF84, {1, 8 / 15.f, 4 / 15.f, 11 / 15.f}},
        {D3DFMT_A2R10G10B10, 0xBFF80100, {1, 512 / 1023.f, 256 / 1023.f, 2 / 3.f}},
        {D3DFMT_L8, 0xFF, {1, 1, 1, 1}},
        {D3DFMT_A8, 0xBF, {0, 0, 0, 191 / 255.f}},
        {D3DFMT_A8L8, 0xBFFF, {1, 1, 1, 191 / 255.f}},
        {D3DFMT_R32F, std::bit_cast<uint32_t>(1.0f), {1, 1, 1, 1}},
        {D3DFMT_R16F, 0x3C00, {1, 1, 1, 1}},
        {D3DFMT_G16R16F, 0x38003C00, {1, 0.5f, 1, 1}},
    };
    for (const Case& k : cases) {
        std::byte raw[16] = {};
        encodePixel(k.format, c.data(), raw);
        // Only the format's own bytes are copied, so the rest must start at zero for the
        // comparison to hold. The expected values assume little-endian order, and an entry wider
        // than 64 bits would not fit here.
        uint64_t bits = 0;
        std::memcpy(&bits, raw, formatInfo(k.format)->bitsPerElement / 8);
        EXPECT_EQ(bits, k.bits) << "format " << k.format;
        Image image{k.format, 1, 1, 16, raw};
        Color out;
        decodeTexel(image, 0, 0, out.data());
        // The comparison is with the rounded value, not the original colour: green in R5G6B5 comes
        // back as 32 / 63, not 0.5.
        EXPECT_TRUE(closeTo(out, k.decoded, 1e-6f)) << "format " << k.format;
    }
}

TEST(Formats, FloatFormatsRoundTripOutsideTheUnitRange) {
    const Color c = {-3.5f, 1e4f, 0.1f, 65504.0f};
    for (D3DFORMAT f : {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}) {
        std::byte raw[16];
        encodePixel(f, c.data(), raw);
        Image image{f, 1, 1, 16, raw};
        Color out;
        decodeTexel(image, 0, 0, out.data());
        // Near 1e4 half floats are 8 apart, so rounding can be off by at most 4. The 32-bit format
        // has to return the exact values. 65504 is the largest finite half.
        float tolerance = f == D3DFMT_A16B16G16R16F ? 4.0f : 0.0f;   // half: 11 significant bits
        EXPECT_TRUE(closeTo(out, c, tolerance)) << f;
    }
    EXPECT_EQ(floatToHalf(1e6f), 0x7C00);            // overflow to infinity
    // Negative zero keeps its sign bit.
    EXPECT_EQ(floatToHalf(-0.0f), 0x8000);
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));   // smallest subnormal
    // The smallest subnormal has to survive in both directions and not be flushed to zero.
    EXPECT_EQ(floatToHalf(std::ldexp(1.0f, -24)), 0x0001);
}

TEST(Formats, BlockCompressedDecoding) {
    // DXT1, four-colour mode: c0 = red, c1 = blue, indices 0,1,2,3 along the first row.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    float texels[16][4];
    // The endpoints are little-endian 5:6:5 values, 0xF800 and 0x001F, and the first being larger
    // selects four-colour mode. Index byte 0xE4 is 11 10 01 00 in binary, read two bits at a time
    // from the low end, so texels 0-3 get indices 0-3.
    decodeBlock(D3DFMT_DXT1, reinterpret_cast<const std::byte*>(dxt1), texels);
    EXPECT_TRUE(closeTo({texels[0][0], texels[0][1], texels[0][2], texels[0][3]}, {1, 0, 0, 1}));
    EXPECT_TRUE(closeTo({texels[1][0], texels[1][1], texels[1][2], texels[1][3]}, {0, 0, 1, 1}));
    EXPECT_TRUE(closeTo({texels[2][0], texels[2][1], texels[2][2], texels[2][3]}, {2 / 3.f, 0, 1 / 3.f, 1}));
    EXPECT_TRUE(closeTo({texels[3][0], texels[3][1], texels[3][2], texels[3][3]}, {1 / 3.f, 0, 2 / 3.f, 1}));
    // Three-colour mode (c0 <= c1): index 3 is transparent black.
    const uint8_t dxt1b[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
    // The same endpoints swapped: index 2 is now the midpoint of the two, not a one-third step.
    decodeBlock(D3DFMT_DXT1, reinterpret_cast<const std::byte*>(dxt1b), texels);
    EXPECT_TRUE(closeTo({texels[2][0], texels[2][1], texels[2][2], texels[2][3]}, {0.5f, 0, 0.5f, 1}));
    EXPECT_TRUE(closeTo({texels[3][0], texels[3][1], texels[3][2], texels[3][3]}, {0, 0, 0, 0}));
    // DXT3: explicit 4-bit alpha, texel 1 = 0xF, texel 0 = 0x0.
    uint8_t dxt3[16] = {0xF0, 0, 0, 0, 0, 0, 0, 0};
    // The colour block follows the eight alpha bytes, so the DXT1 block above is reused as it is.
    std::memcpy(dxt3 + 8, dxt1, 8);
    decodeBlock(D3DFMT_DXT3, reinterpret_cast<const std::byte*>(dxt3), texels);
    // Byte 0xF0 holds texel 0 in its low four bits and texel 1 in its high four.
    EXPECT_FLOAT_EQ(texels[0][3], 0.0f);
    EXPECT_FLOAT_EQ(texels[1][3], 1.0f);
    // DXT5: alpha 255 and 0 with 3-bit indices 0, 1, 2 (= 6/7 a0 + 1/7 a1).
    uint8_t dxt5[16] = {255, 0, 0x08 | (0x2 << 6), 0, 0, 0, 0, 0};
    std::memcpy(dxt5 + 8, dxt1, 8);
    decodeBlock(D3DFMT_DXT5, reinterpret_cast<const std::byte*>(dxt5), texels);
    // Byte 0x88 holds index 0 in bits 0-2, index 1 in bits 3-5 and the low two bits of index 2,
    // whose top bit is in the next byte. The first alpha being larger selects the mode with steps
    // of one seventh.
    EXPECT_FLOAT_EQ(texels[0][3], 1.0f);
    EXPECT_FLOAT_EQ(texels[1][3], 0.0f);
    EXPECT_NEAR(texels[2][3], 6 / 7.0f, 1e-6f);
}

TEST(Formats, PresentConversionClampsFloatsAndForcesOpaque) {
    Surface source(D3DFMT_A32B32G32R32F, 2, 1);
    source.write(0, 0, {2.0f, -1.0f, 0.5f, 0.0f});
    source.write(1, 0, {0.0f, 1.0f, 0.25f, 1.0f});
    uint32_t out[2] = {};
    ASSERT_TRUE(convertToX8R8G8B8(source.image, reinterpret_cast<std::byte*>(out), 8));
    // Red 2.0 clamps to 0xFF, green -1.0 to 0, blue 0.5 rounds to 0x80, and the source alpha of 0
    // is replaced by 0xFF.
    EXPECT_EQ(out[0], 0xFFFF0080u);
    EXPECT_EQ(out[1], 0xFF00FF40u);
    Surface depth(D3DFMT_D24S8, 1, 1);
    // Depth data has no colour to show, so the conversion reports failure.
    EXPECT_FALSE(convertToX8R8G8B8(depth.image, reinterpret_cast<std::byte*>(out), 4));
}

}  // namespace
}  // namespace glow::d3d9::pipeline_test
