// Sizes of texture levels in the formats the loader produces.
#include "decoded_image.h"

#include <algorithm>

namespace glow::d3dx9 {

bool isCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

std::size_t rowBytes(D3DFORMAT format, UINT width)
{
    // Widths round up to whole blocks: 5 pixels need 2 blocks, so 16 bytes in DXT1 and 32 in the
    // other DXT formats.
    if (isCompressed(format))
        return std::size_t{(width + 3) / 4} * (format == D3DFMT_DXT1 ? 8 : 16);
    return std::size_t{width} * (format == D3DFMT_A32B32G32R32F ? 16 : 4);
}

std::size_t levelBytes(D3DFORMAT format, UINT width, UINT height)
{
    const UINT rows = isCompressed(format) ? (height + 3) / 4 : height;
    return rowBytes(format, width) * rows;
}

UINT fullMipCount(UINT width, UINT height)
{
    UINT levels = 1;
    // The longer side decides, halved with rounding down: 256x64 gives 9 levels, and 5 goes 5, 2,
    // 1 for 3 levels.
    for (UINT size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

}  // namespace glow::d3dx9
