// Pixel formats: sizes and kinds for allocation, and the conversions between a format's
// memory and float RGBA that the sampler, the output merger and Present use. Beside it in
// this folder: the block-compressed codec (dxt.h), half floats (half_float.h) and the sRGB
// curve (srgb.h).
#pragma once

#include "d3d9/pipeline/image.h"

#include <cstddef>
#include <cstdint>

namespace glow::d3d9 {

struct FormatInfo {
    uint32_t bitsPerElement;  // per pixel, or per 4x4 block for compressed formats
    uint32_t blockSize;       // 1, or 4 for DXT
    bool isDepth, hasStencil, isFloat, hasAlpha, isCompressed;
};

// Null for formats the device does not know.
const FormatInfo* formatInfo(D3DFORMAT format);

// Whether colours of the format can be read or written through the sRGB curve: unsigned
// fixed-point colour formats; not float, depth or signed (bump map) formats.
bool hasSrgbForm(D3DFORMAT format);

// Bytes per row (per row of blocks for compressed formats); 0 for unknown formats.
uint32_t rowPitch(D3DFORMAT format, uint32_t width);

// Bytes of a whole width x height image with rowPitch rows; 0 for unknown formats.
size_t imageBytes(D3DFORMAT format, uint32_t width, uint32_t height);

// Reads `count` texels of one row starting at (x, y) as RGBA floats. Formats without a
// channel read it as 0 (colour) or 1 (alpha); luminance replicates into r, g and b.
// Compressed formats decode the blocks the texels fall in. False for formats that hold
// no colour (depth) or are unknown.
bool readTexels(const Image& image, uint32_t x, uint32_t y, uint32_t count, float (*rgba)[4]);

// Writes `count` pixels of one row starting at (x, y) from RGBA floats: float formats
// unclamped, integer formats clamped to [0, 1] and rounded to nearest. False for formats
// that cannot be render targets (compressed, depth, unknown).
bool writePixels(const Image& image, uint32_t x, uint32_t y, uint32_t count,
                 const float (*rgba)[4]);

// Decodes one texel to RGBA (no bounds check; x < width, y < height).
void decodeTexel(const Image& image, uint32_t x, uint32_t y, float rgba[4]);

// Encodes one RGBA value into the bytes of one pixel of `format` (not compressed).
void encodePixel(D3DFORMAT format, const float rgba[4], std::byte* out);

// Packs an RGBA value as a D3DCOLOR (0xAARRGGBB), clamped and rounded.
uint32_t packColor(const float rgba[4]);
void unpackColor(uint32_t argb, float rgba[4]);

// Converts a whole colour image to X8R8G8B8 rows for the display (float formats are
// clamped). `dest` holds height rows of destPitch bytes. False for formats that hold no
// colour.
bool convertToX8R8G8B8(const Image& source, std::byte* dest, uint32_t destPitch);

}  // namespace glow::d3d9
