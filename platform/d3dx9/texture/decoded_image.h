// An image decoded from a file, in the texture format it will be uploaded as: level 0
// first, each level tightly packed (rows of pixels, or rows of 4x4 blocks for DXT).
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace glow::d3dx9 {

struct DecodedImage {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0;
    int fileFormat = 0;  // D3DXIMAGE_FILEFORMAT
    std::vector<std::vector<std::byte>> levels;
};

// The largest image decoded: 16384 pixels a side (the widest texture of any device of the
// interface's time) and, for the compressed file formats whose few bytes can ask for any
// size, 64 M pixels in all (256 MiB as A8R8G8B8).
constexpr UINT kMaxImageSide = 16384;
constexpr std::size_t kMaxDecodedPixels = std::size_t{1} << 26;
// Empty when an image of that size may be decoded; else says why not.
std::string imageSizeRefusal(const char* kind, std::size_t width, std::size_t height, std::size_t maxPixels);

bool isCompressed(D3DFORMAT format);
// Bytes of one level of the format; rows of blocks for DXT.
std::size_t levelBytes(D3DFORMAT format, UINT width, UINT height);
std::size_t rowBytes(D3DFORMAT format, UINT width);
UINT fullMipCount(UINT width, UINT height);

// Each returns S_OK or D3DXERR_INVALIDDATA with the reason filled in.
HRESULT decodeWithStb(std::span<const std::byte> file, DecodedImage& image, std::string& reason);
HRESULT decodeDds(std::span<const std::byte> file, DecodedImage& image, std::string& reason);
// Adds box-filtered levels until there are `levels` in all (or the full chain for 0).
HRESULT completeMipChain(DecodedImage& image, UINT levels, std::string& reason);

}  // namespace glow::d3dx9
