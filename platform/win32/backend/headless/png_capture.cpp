// Frame captures: X8R8G8B8 rows to an opaque RGBA PNG.
#include "win32/backend/headless/headless.h"

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace glow::backend {

// Repacks the frame into a tight byte buffer in the order R, G, B, A and lets stb encode and write
// it. The caller's pixels are only read.
bool writePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitchBytes)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // The pitch counts bytes and may exceed width * 4, so the row address is worked out on a
        // byte pointer.
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitchBytes));
        for (int x = 0; x < width; ++x) {
            uint8_t* out = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // 0x00336699 becomes the bytes 33 66 99 FF. The unused top byte is replaced, or it
            // would show up as transparency.
            out[0] = uint8_t(row[x] >> 16);
            out[1] = uint8_t(row[x] >> 8);
            out[2] = uint8_t(row[x]);
            out[3] = 0xFF;
        }
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        glow::logFailure(glow::Area::Backend, glow::Reason::SystemRefused,
                         "headless", "capture: cannot write \"" + path + "\"");
        return false;
    }
    return true;
}

}  // namespace glow::backend
