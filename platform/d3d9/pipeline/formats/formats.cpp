// Format table and per-format texel codecs.
#include "d3d9/pipeline/formats/formats.h"

#include "d3d9/pipeline/formats/dxt.h"
#include "d3d9/pipeline/formats/half_float.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace glow::d3d9 {
namespace {

constexpr FormatInfo colour(uint32_t bits, bool alpha, bool isFloat = false) {
    return {bits, 1, false, false, isFloat, alpha, false};
}
constexpr FormatInfo depth(uint32_t bits, bool stencil, bool isFloat = false) {
    return {bits, 1, true, stencil, isFloat, false, false};
}
// The bit count here covers a whole 4x4 block, so 64 means 8 bytes for 16 texels. Code that
// divides bitsPerElement by 8 gets bytes per block, not per pixel.
constexpr FormatInfo block(uint32_t bits, bool alpha) {
    return {bits, 4, false, false, false, alpha, true};
}

struct Entry {
    D3DFORMAT format;
    FormatInfo info;
};

// Lookups match on the format value, so the order of rows carries no meaning. formatInfo hands out
// pointers into this table, which therefore has to outlive every caller. The index formats have no
// depth flag, so functions that accept only colour must exclude them by name.
constexpr Entry kFormats[] = {
    {D3DFMT_A32B32G32R32F, colour(128, true, true)},
    {D3DFMT_A16B16G16R16F, colour(64, true, true)},
    {D3DFMT_G32R32F, colour(64, false, true)},
    {D3DFMT_R32F, colour(32, false, true)},
    {D3DFMT_G16R16F, colour(32, false, true)},
    {D3DFMT_R16F, colour(16, false, true)},
    {D3DFMT_A8R8G8B8, colour(32, true)},
    {D3DFMT_X8R8G8B8, colour(32, false)},
    {D3DFMT_A8B8G8R8, colour(32, true)},
    {D3DFMT_X8B8G8R8, colour(32, false)},
    {D3DFMT_R8G8B8, colour(24, false)},
    {D3DFMT_A4R4G4B4, colour(16, true)},
    {D3DFMT_X4R4G4B4, colour(16, false)},
    {D3DFMT_R5G6B5, colour(16, false)},
    {D3DFMT_X1R5G5B5, colour(16, false)},
    {D3DFMT_A1R5G5B5, colour(16, true)},
    {D3DFMT_A2R10G10B10, colour(32, true)},
    {D3DFMT_A2B10G10R10, colour(32, true)},
    {D3DFMT_A16B16G16R16, colour(64, true)},
    {D3DFMT_G16R16, colour(32, false)},
    {D3DFMT_L8, colour(8, false)},
    {D3DFMT_L16, colour(16, false)},
    {D3DFMT_A8, colour(8, true)},
    {D3DFMT_A8L8, colour(16, true)},
    {D3DFMT_V8U8, colour(16, false)},
    {D3DFMT_X8L8V8U8, colour(32, false)},
    {D3DFMT_DXT1, block(64, true)},
    {D3DFMT_DXT2, block(128, true)},
    {D3DFMT_DXT3, block(128, true)},
    {D3DFMT_DXT4, block(128, true)},
    {D3DFMT_DXT5, block(128, true)},
    {D3DFMT_D16, depth(16, false)},
    {D3DFMT_D16_LOCKABLE, depth(16, false)},
    {D3DFMT_D15S1, depth(16, true)},
    {D3DFMT_D24S8, depth(32, true)},
    {D3DFMT_D24X8, depth(32, false)},
    {D3DFMT_D24X4S4, depth(32, true)},
    {D3DFMT_D32, depth(32, false)},
    {D3DFMT_D32F_LOCKABLE, depth(32, false, true)},
    {D3DFMT_INDEX16, {16, 1, false, false, false, false, false}},
    {D3DFMT_INDEX32, {32, 1, false, false, false, false, false}},
};

// The value must already be masked to its field, and bits must stay below 32 for the shift. The
// largest field value gives exactly 1: 31 in five bits is 31 / 31.
float unorm(uint32_t v, uint32_t bits) { return float(v) / float((1u << bits) - 1); }

// Signed 8-bit values (bump maps): -127..127 over -1..1, and -128 reads as -1 too.
float snorm8(uint32_t byte) { return std::max(float(int8_t(uint8_t(byte))) / 127.0f, -1.0f); }

// The lowest result is -127, so -1 becomes byte 0x81 and -128 is never produced. The casts through
// int8_t and uint8_t leave only the low 8 bits set, which lets callers shift and OR the result
// without sign bits spilling into neighbouring channels.
uint32_t toSnorm8(float v) {
    if (!(v > -1.0f)) v = -1.0f;   // also NaN
    if (v > 1.0f) v = 1.0f;
    return uint32_t(uint8_t(int8_t(std::lround(v * 127.0f))));
}

uint32_t toUnorm(float v, uint32_t bits) {
    float maxValue = float((1u << bits) - 1);
    if (!(v > 0.0f)) return 0;   // also NaN
    // Returning here also keeps large values and infinity away from the float-to-integer cast
    // below, which is undefined when the value does not fit.
    if (v >= 1.0f) return uint32_t(maxValue);
    // Adding a half before truncation rounds to nearest: 0.5 in eight bits is 127.5 + 0.5, stored
    // as 128.
    return uint32_t(v * maxValue + 0.5f);
}

// Copying bytes avoids any alignment requirement on the row pointer or pitch. Multi-byte values
// are taken in the host's byte order.
template <typename T>
T load(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The number of bytes written follows the deduced type. That is why the 16-bit formats cast to
// uint16_t first: an uncast uint32_t expression would write four bytes and run over the next
// pixel.
template <typename T>
void store(std::byte* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

void set(float out[4], float r, float g, float b, float a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

}  // namespace

const FormatInfo* formatInfo(D3DFORMAT format) {
    // Formats below 256 by direct index; the FOURCC codes by search.
    static const auto small = [] {
        // Value-initialised, so small codes without a table row stay null and read as unknown. The
        // table is built once, on the first call.
        std::array<const FormatInfo*, 256> table{};
        for (const Entry& e : kFormats)
            if (uint32_t(e.format) < table.size()) table[e.format] = &e.info;
        return table;
    }();
    if (uint32_t(format) < small.size()) return small[format];
    for (const Entry& e : kFormats)
        if (e.format == format) return &e.info;
    return nullptr;
}

uint32_t rowPitch(D3DFORMAT format, uint32_t width) {
    const FormatInfo* info = formatInfo(format);
    if (!info) return 0;
    // A partly covered block still takes a full one: a DXT1 row 5 texels wide needs (5 + 3) / 4 =
    // 2 blocks, or 16 bytes. Even width 0 counts as one block here, whereas an uncompressed row of
    // width 0 is 0 bytes.
    if (info->isCompressed) return std::max(1u, (width + 3) / 4) * (info->bitsPerElement / 8);
    // Rows are tightly packed with no rounding to four bytes, so three R8G8B8 pixels give a pitch
    // of 9.
    return width * (info->bitsPerElement / 8);
}

size_t imageBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    const FormatInfo* info = formatInfo(format);
    if (!info) return 0;
    // The row count is a size_t so that the product below is not cut to 32 bits. A 5x5 DXT5 image
    // has 2 rows of 2 blocks, 2 * 32 = 64 bytes.
    size_t rows = info->isCompressed ? std::max(1u, (height + 3) / 4) : height;
    return rows * rowPitch(format, width);
}

// Works by exclusion, so a new table row that is neither float nor depth counts as having an sRGB
// form unless it is named here. Compressed, luminance and alpha-only formats all pass.
bool hasSrgbForm(D3DFORMAT format) {
    const FormatInfo* info = formatInfo(format);
    if (!info || info->isFloat || info->isDepth || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32) return false;
    return format != D3DFMT_V8U8 && format != D3DFMT_X8L8V8U8;
}

void decodeTexel(const Image& image, uint32_t x, uint32_t y, float out[4]) {
    // Compressed formats must leave before the row address is computed: their pitch steps over
    // four texel rows at once, so y * pitch would land in the wrong place.
    switch (image.format) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: decodeBlockTexel(image, x, y, out); return;
    default: break;
    }
    const std::byte* p = image.bits + size_t(y) * image.pitch;
    switch (image.format) {
    case D3DFMT_A32B32G32R32F: std::memcpy(out, p + size_t(x) * 16, 16); return;
    // Green and blue that a one- or two-channel format lacks read as 1, as does alpha. This
    // differs from A8, whose missing colour reads as 0.
    case D3DFMT_G32R32F: {
        const std::byte* t = p + size_t(x) * 8;
        set(out, load<float>(t), load<float>(t + 4), 1, 1);
        return;
    }
    case D3DFMT_R32F: set(out, load<float>(p + size_t(x) * 4), 1, 1, 1); return;
    case D3DFMT_A16B16G16R16F: {
        const std::byte* t = p + size_t(x) * 8;
        for (int c = 0; c < 4; ++c) out[c] = halfToFloat(load<uint16_t>(t + 2 * c));
        return;
    }
    case D3DFMT_G16R16F: {
        const std::byte* t = p + size_t(x) * 4;
        set(out, halfToFloat(load<uint16_t>(t)), halfToFloat(load<uint16_t>(t + 2)), 1, 1);
        return;
    }
    case D3DFMT_R16F: set(out, halfToFloat(load<uint16_t>(p + size_t(x) * 2)), 1, 1, 1); return;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        uint32_t v = load<uint32_t>(p + size_t(x) * 4);
        unpackColor(v, out);
        // The top byte of an X8 pixel may hold anything, so the alpha just unpacked from it is
        // replaced.
        if (image.format == D3DFMT_X8R8G8B8) out[3] = 1.0f;
        return;
    }
    case D3DFMT_A8B8G8R8:
    // Red sits in the lowest byte here, the reverse of A8R8G8B8, so unpackColor can't be shared.
    case D3DFMT_X8B8G8R8: {
        uint32_t v = load<uint32_t>(p + size_t(x) * 4);
        set(out, unorm(v & 0xFF, 8), unorm((v >> 8) & 0xFF, 8), unorm((v >> 16) & 0xFF, 8),
            image.format == D3DFMT_X8B8G8R8 ? 1.0f : unorm(v >> 24, 8));
        return;
    }
    case D3DFMT_R8G8B8: {
        // The bytes lie in memory as blue, green, red, hence the descending indices. There is no
        // 24-bit integer to load, and a 32-bit load would read past the last pixel.
        const std::byte* t = p + size_t(x) * 3;
        set(out, unorm(uint32_t(t[2]), 8), unorm(uint32_t(t[1]), 8), unorm(uint32_t(t[0]), 8), 1);
        return;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        uint32_t v = load<uint16_t>(p + size_t(x) * 2);
        set(out, unorm((v >> 8) & 15, 4), unorm((v >> 4) & 15, 4), unorm(v & 15, 4),
            image.format == D3DFMT_X4R4G4B4 ? 1.0f : unorm(v >> 12, 4));
        return;
    }
    case D3DFMT_R5G6B5: {
        uint32_t v = load<uint16_t>(p + size_t(x) * 2);
        set(out, unorm(v >> 11, 5), unorm((v >> 5) & 63, 6), unorm(v & 31, 5), 1);
        return;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        uint32_t v = load<uint16_t>(p + size_t(x) * 2);
        set(out, unorm((v >> 10) & 31, 5), unorm((v >> 5) & 31, 5), unorm(v & 31, 5),
            image.format == D3DFMT_X1R5G5B5 ? 1.0f : float(v >> 15));
        return;
    }
    case D3DFMT_A2R10G10B10: {
        uint32_t v = load<uint32_t>(p + size_t(x) * 4);
        set(out, unorm((v >> 20) & 1023, 10), unorm((v >> 10) & 1023, 10), unorm(v & 1023, 10),
            unorm(v >> 30, 2));
        return;
    }
    // Same layout as A2R10G10B10 with red and blue exchanged. The two alpha bits give only 0, 1/3,
    // 2/3 and 1.
    case D3DFMT_A2B10G10R10: {
        uint32_t v = load<uint32_t>(p + size_t(x) * 4);
        set(out, unorm(v & 1023, 10), unorm((v >> 10) & 1023, 10), unorm((v >> 20) & 1023, 10),
            unorm(v >> 30, 2));
        return;
    }
    case D3DFMT_A16B16G16R16: {
        const std::byte* t = p + size_t(x) * 8;
        for (int c = 0; c < 4; ++c) out[c] = unorm(load<uint16_t>(t + 2 * c), 16);
        return;
    }
    case D3DFMT_G16R16: {
        uint32_t v = load<uint32_t>(p + size_t(x) * 4);
        set(out, unorm(v & 0xFFFF, 16), unorm(v >> 16, 16), 1, 1);
        return;
    }
    case D3DFMT_L8: {
        float l = unorm(uint32_t(p[x]), 8);
        set(out, l, l, l, 1);
        return;
    }
    case D3DFMT_L16: {
        float l = unorm(load<uint16_t>(p + size_t(x) * 2), 16);
        set(out, l, l, l, 1);
        return;
    }
    case D3DFMT_A8: set(out, 0, 0, 0, unorm(uint32_t(p[x]), 8)); return;
    case D3DFMT_A8L8: {
        uint32_t v = load<uint16_t>(p + size_t(x) * 2);
        float l = unorm(v & 0xFF, 8);
        set(out, l, l, l, unorm(v >> 8, 8));
        return;
    }
    case D3DFMT_V8U8: {
        uint32_t v = load<uint16_t>(p + size_t(x) * 2);
        set(out, snorm8(v & 0xFF), snorm8(v >> 8), 1, 1);
        return;
    }
    // Two signed bytes followed by an unsigned one, which is returned in blue. The top byte is
    // ignored.
    case D3DFMT_X8L8V8U8: {
        uint32_t v = load<uint32_t>(p + size_t(x) * 4);
        set(out, snorm8(v & 0xFF), snorm8((v >> 8) & 0xFF), unorm((v >> 16) & 0xFF, 8), 1);
        return;
    }
    // Depth, index and unknown formats end up here as opaque black. The function can't report
    // failure, so readTexels turns such formats away before calling it.
    default: set(out, 0, 0, 0, 1); return;
    }
}

// Writes exactly the bytes of one pixel, and out needs no alignment. Float formats keep values
// outside 0 to 1; the fixed-point ones clamp through toUnorm or toSnorm8, where NaN becomes the
// lowest value.
void encodePixel(D3DFORMAT format, const float c[4], std::byte* out) {
    auto u = [&](int channel, uint32_t bits) { return toUnorm(c[channel], bits); };
    switch (format) {
    case D3DFMT_A32B32G32R32F: std::memcpy(out, c, 16); return;
    case D3DFMT_G32R32F: store(out, c[0]); store(out + 4, c[1]); return;
    case D3DFMT_R32F: store(out, c[0]); return;
    case D3DFMT_A16B16G16R16F:
        for (int i = 0; i < 4; ++i) store(out + 2 * i, floatToHalf(c[i]));
        return;
    case D3DFMT_G16R16F: store(out, floatToHalf(c[0])); store(out + 2, floatToHalf(c[1])); return;
    case D3DFMT_R16F: store(out, floatToHalf(c[0])); return;
    case D3DFMT_A8R8G8B8: store(out, packColor(c)); return;
    // Unused X bits are written as ones, so the same memory read as A8R8G8B8 is opaque.
    case D3DFMT_X8R8G8B8: store(out, packColor(c) | 0xFF000000u); return;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
        uint32_t a = format == D3DFMT_X8B8G8R8 ? 255u : u(3, 8);
        store(out, u(0, 8) | (u(1, 8) << 8) | (u(2, 8) << 16) | (a << 24));
        return;
    }
    case D3DFMT_R8G8B8:
        out[0] = std::byte(u(2, 8));
        out[1] = std::byte(u(1, 8));
        out[2] = std::byte(u(0, 8));
        return;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        uint32_t a = format == D3DFMT_X4R4G4B4 ? 15u : u(3, 4);
        store(out, uint16_t((a << 12) | (u(0, 4) << 8) | (u(1, 4) << 4) | u(2, 4)));
        return;
    }
    // Green has one bit more than red and blue. For example (1, 0.5, 0) gives 31, 32 and 0, stored
    // as 0xFC00.
    case D3DFMT_R5G6B5: store(out, uint16_t((u(0, 5) << 11) | (u(1, 6) << 5) | u(2, 5))); return;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        // A single alpha bit rounds like any other channel, so 0.5 and above is stored as 1.
        uint32_t a = format == D3DFMT_X1R5G5B5 ? 1u : u(3, 1);
        store(out, uint16_t((a << 15) | (u(0, 5) << 10) | (u(1, 5) << 5) | u(2, 5)));
        return;
    }
    case D3DFMT_A2R10G10B10:
        store(out, (u(3, 2) << 30) | (u(0, 10) << 20) | (u(1, 10) << 10) | u(2, 10));
        return;
    case D3DFMT_A2B10G10R10:
        store(out, (u(3, 2) << 30) | (u(2, 10) << 20) | (u(1, 10) << 10) | u(0, 10));
        return;
    case D3DFMT_A16B16G16R16:
        for (int i = 0; i < 4; ++i) store(out + 2 * i, uint16_t(u(i, 16)));
        return;
    case D3DFMT_G16R16: store(out, u(0, 16) | (u(1, 16) << 16)); return;
    // Luminance is taken from red alone; green and blue are dropped, not averaged in.
    case D3DFMT_L8: out[0] = std::byte(u(0, 8)); return;
    case D3DFMT_L16: store(out, uint16_t(u(0, 16))); return;
    case D3DFMT_A8: out[0] = std::byte(u(3, 8)); return;
    case D3DFMT_A8L8: store(out, uint16_t(u(0, 8) | (u(3, 8) << 8))); return;
    case D3DFMT_V8U8: store(out, uint16_t(toSnorm8(c[0]) | (toSnorm8(c[1]) << 8))); return;
    case D3DFMT_X8L8V8U8: store(out, toSnorm8(c[0]) | (toSnorm8(c[1]) << 8) | (u(2, 8) << 16) | 0xFF000000u); return;
    // Compressed, depth, index and unknown formats leave out untouched.
    default: return;
    }
}

// Example: (1, 0.5, 0, 1) becomes 0xFFFF8000. Unpacking a colour and packing it again gives back
// the same 32 bits, because rounding to nearest undoes the division by 255.
uint32_t packColor(const float c[4]) {
    return (toUnorm(c[3], 8) << 24) | (toUnorm(c[0], 8) << 16) | (toUnorm(c[1], 8) << 8) |
           toUnorm(c[2], 8);
}

void unpackColor(uint32_t argb, float out[4]) {
    set(out, unorm((argb >> 16) & 0xFF, 8), unorm((argb >> 8) & 0xFF, 8), unorm(argb & 0xFF, 8),
        unorm(argb >> 24, 8));
}

bool readTexels(const Image& image, uint32_t x, uint32_t y, uint32_t count, float (*rgba)[4]) {
    const FormatInfo* info = formatInfo(image.format);
    // The index formats have table entries and no depth flag, so they need their own test.
    // Coordinates are not checked: x + count must stay within the row.
    if (!info || info->isDepth || image.format == D3DFMT_INDEX16 || image.format == D3DFMT_INDEX32)
        return false;
    for (uint32_t i = 0; i < count; ++i) decodeTexel(image, x + i, y, rgba[i]);
    return true;
}

bool writePixels(const Image& image, uint32_t x, uint32_t y, uint32_t count,
                 const float (*rgba)[4]) {
    const FormatInfo* info = formatInfo(image.format);
    if (!info || info->isDepth || info->isCompressed || image.format == D3DFMT_INDEX16 ||
        image.format == D3DFMT_INDEX32)
        return false;
    // This is a size per pixel only because compressed formats were turned away above. A block
    // format can't be written pixel by pixel.
    uint32_t bytes = info->bitsPerElement / 8;
    std::byte* p = image.bits + size_t(y) * image.pitch + size_t(x) * bytes;
    for (uint32_t i = 0; i < count; ++i) encodePixel(image.format, rgba[i], p + size_t(i) * bytes);
    return true;
}

bool convertToX8R8G8B8(const Image& source, std::byte* dest, uint32_t destPitch) {
    const FormatInfo* info = formatInfo(source.format);
    if (!info || info->isDepth || !source.bits || !dest) return false;
    for (uint32_t y = 0; y < source.height; ++y) {
        std::byte* row = dest + size_t(y) * destPitch;
        // These two formats already have the target layout, so their rows are copied with only the
        // top byte forced to 255, skipping the trip through floats.
        if (source.format == D3DFMT_X8R8G8B8 || source.format == D3DFMT_A8R8G8B8) {
            const std::byte* from = source.bits + size_t(y) * source.pitch;
            for (uint32_t x = 0; x < source.width; ++x)
                store(row + 4 * x, load<uint32_t>(from + 4 * x) | 0xFF000000u);
            continue;
        }
        // Other formats go through RGBA floats, where packColor clamps and the alpha it packs is
        // overwritten. For DXT sources each texel decodes its whole block again, so a full block
        // is decoded 16 times.
        for (uint32_t x = 0; x < source.width; ++x) {
            float c[4];
            decodeTexel(source, x, y, c);
            store(row + 4 * x, packColor(c) | 0xFF000000u);
        }
    }
    return true;
}

}  // namespace glow::d3d9
