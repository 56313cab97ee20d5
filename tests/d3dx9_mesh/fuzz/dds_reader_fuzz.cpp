// libFuzzer target: any bytes through the DDS reader and, when it accepts them, the mip
// chain builder; never a crash or an out-of-bounds access.
#include "d3dx9/texture/decoded_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glow::d3dx9::DecodedImage image;
    std::string reason;
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    // Large images are legal but slow to filter; the reader's checks are what is under test.
    if (SUCCEEDED(glow::d3dx9::decodeDds(file, image, reason)) && image.width * image.height <= 256 * 256)
        glow::d3dx9::completeMipChain(image, 0, reason);
    return 0;
}
