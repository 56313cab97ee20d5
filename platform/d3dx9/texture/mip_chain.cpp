// Box-filtered mip levels: each texel of a level is the mean of the 2x2 texels above it
// (a 1-texel edge repeats itself). DXT levels are decoded, filtered and encoded again.
#include "d3dx9/texture/decoded_image.h"
#include "d3dx9/texture/dxt_codec.h"

#include <d3dx9core.h>

#include <algorithm>
#include <cstring>

namespace glow::d3dx9 {

namespace {

// Makes the next smaller level from tightly packed texels. Accumulate is the type the four samples
// are summed in; for bytes the sum reaches 1020, more than a Channel can hold. Both source sides
// must be at least 1, or the clamps below wrap around.
template <typename Channel, int Channels, typename Accumulate>
std::vector<std::byte> halve(const std::vector<std::byte>& source, UINT width, UINT height, UINT& outWidth,
                             UINT& outHeight)
{
    outWidth = std::max(1u, width / 2);
    outHeight = std::max(1u, height / 2);
    std::vector<std::byte> result(std::size_t{outWidth} * outHeight * Channels * sizeof(Channel));
    const auto* in = reinterpret_cast<const Channel*>(source.data());
    auto* out = reinterpret_cast<Channel*>(result.data());
    for (UINT y = 0; y < outHeight; ++y) {
        // The clamp takes effect when a side is 1 texel long: both samples then read index 0. With
        // a longer odd side the last row or column is not sampled: 5 texels become 2, made from
        // texels 0 to 3.
        const UINT y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (UINT x = 0; x < outWidth; ++x) {
            const UINT x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            for (int c = 0; c < Channels; ++c) {
                auto at = [&](UINT px, UINT py) { return Accumulate(in[(std::size_t{py} * width + px) * Channels + c]); };
                const Accumulate sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
                // Integer means are rounded to nearest by adding 2: 10, 10, 11, 11 sum to 42 and
                // give 11. Floats need no rounding.
                if constexpr (std::is_floating_point_v<Channel>)
                    out[(std::size_t{y} * outWidth + x) * Channels + c] = sum / 4;
                else
                    out[(std::size_t{y} * outWidth + x) * Channels + c] = static_cast<Channel>((sum + 2) / 4);
            }
        }
    }
    return result;
}

// DXT level <-> plain RGBA bytes of the level's own size.
std::vector<std::byte> dxtToRgba(D3DFORMAT format, const std::vector<std::byte>& level, UINT width, UINT height)
{
    std::vector<std::byte> rgba(std::size_t{width} * height * 4);
    const std::size_t blockSize = format == D3DFMT_DXT1 ? 8 : 16;
    const UINT blocksWide = (width + 3) / 4;
    BlockPixels pixels;
    for (UINT by = 0; by < (height + 3) / 4; ++by)
        for (UINT bx = 0; bx < blocksWide; ++bx) {
            decodeDxtBlock(format, reinterpret_cast<const uint8_t*>(&level[(by * blocksWide + bx) * blockSize]), pixels);
            // Blocks are 4x4 even where the level is not, so pixels beyond its right and bottom
            // edges are dropped.
            for (UINT py = 0; py < 4 && by * 4 + py < height; ++py)
                for (UINT px = 0; px < 4 && bx * 4 + px < width; ++px)
                    std::memcpy(&rgba[((std::size_t{by} * 4 + py) * width + bx * 4 + px) * 4], &pixels[(py * 4 + px) * 4], 4);
        }
    return rgba;
}

// Inverse of dxtToRgba in layout: blocks are stored row by row, and levelBytes rounds both sides
// up to whole blocks, so each block written here has its place.
std::vector<std::byte> rgbaToDxt(D3DFORMAT format, const std::vector<std::byte>& rgba, UINT width, UINT height)
{
    std::vector<std::byte> level(levelBytes(format, width, height));
    const std::size_t blockSize = format == D3DFMT_DXT1 ? 8 : 16;
    const UINT blocksWide = (width + 3) / 4;
    BlockPixels pixels;
    for (UINT by = 0; by < (height + 3) / 4; ++by)
        for (UINT bx = 0; bx < blocksWide; ++bx) {
            // Blocks hanging over the edge repeat the last row and column.
            for (UINT py = 0; py < 4; ++py)
                for (UINT px = 0; px < 4; ++px) {
                    const UINT x = std::min(bx * 4 + px, width - 1), y = std::min(by * 4 + py, height - 1);
                    std::memcpy(&pixels[(py * 4 + px) * 4], &rgba[(std::size_t{y} * width + x) * 4], 4);
                }
            encodeDxtBlock(format, pixels, reinterpret_cast<uint8_t*>(&level[(by * blocksWide + bx) * blockSize]));
        }
    return level;
}

}  // namespace

// Keeps the levels the image already has, drops those beyond the wanted count and builds the rest
// from the smallest one kept. A count of 0 asks for the full chain, and larger counts are cut to
// it: a 256 x 256 image asked for 20 levels ends with 9. On failure the image is unchanged and
// reason is set.
HRESULT completeMipChain(DecodedImage& image, UINT levels, std::string& reason)
{
    const UINT full = fullMipCount(image.width, image.height);
    const UINT wanted = levels == 0 ? full : std::min(levels, full);
    if (image.levels.empty()) {
        reason = "image without pixels";
        return D3DXERR_INVALIDDATA;
    }
    // At least one level survives, since wanted is never below 1; the shifts and back() below rely
    // on that.
    image.levels.resize(std::min<std::size_t>(image.levels.size(), wanted));
    // Size of the last level kept: with 3 levels of a 256 x 4 image it is 64 x 1.
    UINT width = std::max(1u, image.width >> (image.levels.size() - 1));
    UINT height = std::max(1u, image.height >> (image.levels.size() - 1));
    // DXT is decoded once, here. From then on current holds unpacked texels, so each new level is
    // filtered from the previous one before its compression and encoding losses do not add up.
    std::vector<std::byte> current = isCompressed(image.format)
                                         ? dxtToRgba(image.format, image.levels.back(), width, height)
                                         : image.levels.back();
    while (image.levels.size() < wanted) {
        UINT nextWidth = 0, nextHeight = 0;
        // Byte formats share one path because each channel is averaged alone, so it does not
        // matter whether red or blue comes first.
        if (image.format == D3DFMT_A32B32G32R32F)
            current = halve<float, 4, float>(current, width, height, nextWidth, nextHeight);
        else
            current = halve<uint8_t, 4, unsigned>(current, width, height, nextWidth, nextHeight);
        width = nextWidth;
        height = nextHeight;
        // Only the stored copy is encoded; current stays unpacked for the next round.
        image.levels.push_back(isCompressed(image.format) ? rgbaToDxt(image.format, current, width, height) : current);
    }
    return S_OK;
}

}  // namespace glow::d3dx9
