// libFuzzer target: any bytes through both image decoders of the texture loader (our DDS
// reader and the wrapper of the small decoders for PNG, JPEG, BMP, TGA, HDR), then the mip
// chain builder on what they accept.
#include "d3dx9/texture/decoded_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    for (auto decode : {glow::d3dx9::decodeDds, glow::d3dx9::decodeWithStb}) {
        glow::d3dx9::DecodedImage image;
        std::string reason;
        // Large images are legal but slow to filter; the decoders' checks are under test.
        if (SUCCEEDED(decode(file, image, reason)) && image.width * image.height <= 256 * 256)
            (void)glow::d3dx9::completeMipChain(image, 0, reason);
    }
    return 0;
}
