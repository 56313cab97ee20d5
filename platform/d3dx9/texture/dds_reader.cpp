// DDS files: 2D images in DXT1-DXT5, 32-bit and 24-bit RGB and A32B32G32R32F, with the
// mip levels the file holds. Every size is checked against the bytes that are there.
#include "d3dx9/texture/decoded_image.h"

#include <d3dx9tex.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace glow::d3dx9 {

namespace {

// Turns the bytes of a DDS file into a DecodedImage. The header is copied out and checked,
// pickFormat() maps its pixel format to a texture format plus a Source saying how the bytes must
// change, and each level in turn is cut from the file and passed through convertLevel(). The two
// structs mirror the file's layout field by field, so their order and sizes must not change.
struct DdsPixelFormat {
    uint32_t size, flags, fourCC, rgbBitCount, redMask, greenMask, blueMask, alphaMask;
};

struct DdsHeader {
    uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount, reserved1[11];
    DdsPixelFormat pixelFormat;
    uint32_t caps, caps2, caps3, caps4, reserved2;
};
// 31 fields of 4 bytes each; padding or a lost field would shift everything read after it.
static_assert(sizeof(DdsHeader) == 124);

constexpr uint32_t kFourCC = 0x4, kRgb = 0x40, kAlphaPixels = 0x1;
constexpr uint32_t kMipMapCount = 0x20000;
constexpr uint32_t kCubeMap = 0x200, kVolume = 0x200000;

// How the file's pixels become the texture's.
enum class Source { Same, Bgra32Swap, Bgr24 };

// Settles format and source together, and their values count only when it returns true. A
// four-character code takes precedence over the RGB masks, and those formats are copied unchanged.
bool pickFormat(const DdsPixelFormat& pf, D3DFORMAT& format, Source& source)
{
    source = Source::Same;
    if (pf.flags & kFourCC) {
        for (D3DFORMAT dxt : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
            if (pf.fourCC == static_cast<uint32_t>(dxt)) {
                format = dxt;
                return true;
            }
        if (pf.fourCC == D3DFMT_A32B32G32R32F) {
            format = D3DFMT_A32B32G32R32F;
            return true;
        }
        return false;
    }
    if (!(pf.flags & kRgb))
        return false;
    // Alpha counts only if the flag is set and the mask is the top byte; otherwise the format is
    // X8R8G8B8 and the fourth byte is overwritten later.
    const bool alpha = (pf.flags & kAlphaPixels) && pf.alphaMask == 0xFF000000;
    format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (pf.rgbBitCount == 32 && pf.redMask == 0xFF0000 && pf.greenMask == 0xFF00 && pf.blueMask == 0xFF)
        return true;
    // Red in the lowest byte means the file stores R, G, B, A, while A8R8G8B8 lies in memory as B,
    // G, R, A; the outer two colours have to trade places.
    if (pf.rgbBitCount == 32 && pf.redMask == 0xFF && pf.greenMask == 0xFF00 && pf.blueMask == 0xFF0000) {
        source = Source::Bgra32Swap;
        return true;
    }
    if (pf.rgbBitCount == 24 && pf.redMask == 0xFF0000 && pf.greenMask == 0xFF00 && pf.blueMask == 0xFF) {
        // Overrides the choice above: 24-bit pixels have no room for alpha, whatever the flags
        // say.
        format = D3DFMT_X8R8G8B8;
        source = Source::Bgr24;
        return true;
    }
    return false;
}

std::vector<std::byte> convertLevel(std::span<const std::byte> bytes, Source source, bool alpha)
{
    if (source == Source::Same) {
        std::vector<std::byte> level(bytes.begin(), bytes.end());
        if (!alpha)  // X8R8G8B8: the unused byte reads as opaque
            for (std::size_t i = 3; i < level.size(); i += 4)
                level[i] = std::byte{0xFF};
        return level;
    }
    const std::size_t stride = source == Source::Bgr24 ? 3 : 4;
    // Every converted pixel takes four bytes: 45 bytes of 24-bit data are 15 pixels and become 60
    // bytes.
    std::vector<std::byte> level(bytes.size() / stride * 4);
    for (std::size_t p = 0; p < bytes.size() / stride; ++p) {
        const std::byte* in = &bytes[p * stride];
        std::byte* out = &level[p * 4];
        if (source == Source::Bgr24) {
            std::copy_n(in, 3, out);
            out[3] = std::byte{0xFF};
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = alpha ? in[3] : std::byte{0xFF};
        }
    }
    return level;
}

}  // namespace

HRESULT decodeDds(std::span<const std::byte> file, DecodedImage& image, std::string& reason)
{
    auto fail = [&reason](std::string_view why) {
        reason = why;
        return D3DXERR_INVALIDDATA;
    };
    if (file.size() < 4 + sizeof(DdsHeader) || std::memcmp(file.data(), "DDS ", 4) != 0)
        return fail("not a DDS file");
    DdsHeader header;
    // Copied rather than cast, as the file's bytes need not be aligned for uint32_t.
    std::memcpy(&header, file.data() + 4, sizeof header);
    if (header.size != 124 || header.pixelFormat.size != 32)
        return fail("DDS header sizes are wrong");
    if (header.caps2 & (kCubeMap | kVolume))
        return fail("cube and volume DDS files do not make a 2D texture");
    if (header.width == 0 || header.height == 0)
        return fail("DDS image has no pixels");
    // The largest size_t switches off the limit on total pixels. DDS data is not compressed
    // further, so the check of each level against the bytes left in the file bounds the memory
    // instead.
    if (const std::string why = imageSizeRefusal("DDS", header.width, header.height, ~std::size_t{0}); !why.empty())
        return fail(why);
    D3DFORMAT format;
    Source source;
    if (!pickFormat(header.pixelFormat, format, source))
        return fail("unsupported DDS pixel format");

    const UINT fullChain = fullMipCount(header.width, header.height);
    // The count is used only if its flag is set and it is not zero; otherwise there is one level.
    // Capping it at the full chain keeps a huge count in the header from driving the loop.
    const UINT levels = (header.flags & kMipMapCount) && header.mipMapCount
                            ? std::min<UINT>(header.mipMapCount, fullChain) : 1;
    const std::size_t fileRowStride = source == Source::Bgr24 ? 3 : 4;
    std::size_t offset = 4 + sizeof header;
    // Set before the levels are read, so after a failure further down the image holds only the
    // levels that fitted and must not be used.
    image = DecodedImage{format, header.width, header.height, D3DXIFF_DDS, {}};
    for (UINT level = 0; level < levels; ++level) {
        const UINT w = std::max(1u, header.width >> level), h = std::max(1u, header.height >> level);
        const std::size_t bytes = isCompressed(format) || source == Source::Same
                                      ? levelBytes(format, w, h)
                                      : std::size_t{w} * h * fileRowStride;
        // The subtraction cannot wrap: offset starts at 128, which the first size check covers,
        // and grows only by amounts that passed this test.
        if (file.size() - offset < bytes)
            return fail("DDS file ends inside its pixel data");
        // The last argument is true for everything but X8R8G8B8, which keeps convertLevel() from
        // writing 0xFF over every fourth byte of DXT blocks, float pixels or real alpha.
        image.levels.push_back(convertLevel(file.subspan(offset, bytes), isCompressed(format) ? Source::Same : source,
                                            isCompressed(format) || format != D3DFMT_X8R8G8B8));
        offset += bytes;
    }
    return S_OK;
}

}  // namespace glow::d3dx9
