// Sizes of texture levels in the formats the loader produces.
#include "d3dx9/texture/decoded_image.h"

#include <algorithm>

namespace glow::d3dx9 {

bool isCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// For DXT this is a row of blocks, not of pixels: width 5 needs 2 blocks, so 16 bytes in DXT1 and
// 32 in the others.
std::size_t rowBytes(D3DFORMAT format, UINT width)
{
    if (isCompressed(format))
        return std::size_t{(width + 3) / 4} * (format == D3DFMT_DXT1 ? 8 : 16);
    return std::size_t{width} * (format == D3DFMT_A32B32G32R32F ? 16 : 4);
}

std::size_t levelBytes(D3DFORMAT format, UINT width, UINT height)
{
    const UINT rows = isCompressed(format) ? (height + 3) / 4 : height;
    return rowBytes(format, width) * rows;
}

// Halves the longer side down to 1: 256 x 64 gives 9 levels, 5 x 3 gives 3 (5, 2, 1).
UINT fullMipCount(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

// An empty result means the size is accepted; callers test for that.
std::string imageSizeRefusal(const char* kind, std::size_t width, std::size_t height, std::size_t maxPixels)
{
    const std::string size = std::string(kind) + " image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Checked before the area, so the product is only formed from sides within the limit.
    if (width > kMaxImageSide || height > kMaxImageSide)
        return size + ", larger than the limit of " + std::to_string(kMaxImageSide) + " pixels a side";
    if (width * height > maxPixels)
        return size + ", more than the limit of " + std::to_string(maxPixels) + " pixels in all";
    return {};
}

}  // namespace glow::d3dx9
