// PNG, JPEG, BMP, TGA and HDR through stb_image: 8-bit images become A8R8G8B8 (alpha in
// the file) or X8R8G8B8, HDR images A32B32G32R32F.
#include "d3dx9/texture/decoded_image.h"

#include <d3dx9tex.h>

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace glow::d3dx9 {

namespace {

// Names the format from the leading bytes alone. A result of -1 marks a kind that stb_image
// decodes but the caller must refuse. TGA has no test of its own, so unknown bytes also come out
// as TGA; decodeWithStb therefore calls this only after stbi_info_from_memory has accepted the
// data.
int fileFormatOf(std::span<const std::byte> file)
{
    auto starts = [&file](const char* magic) {
        const std::size_t length = std::strlen(magic);
        // The size test comes first so that a file shorter than the signature is not read past its
        // end.
        return file.size() >= length && std::memcmp(file.data(), magic, length) == 0;
    };
    if (starts("\x89PNG"))
        return D3DXIFF_PNG;
    if (starts("\xFF\xD8"))
        return D3DXIFF_JPG;
    if (starts("BM"))
        return D3DXIFF_BMP;
    if (starts("#?"))
        return D3DXIFF_HDR;
    if (starts("P5") || starts("P6"))
        return D3DXIFF_PPM;
    // stb_image also reads these, but they are not texture file formats of the library.
    if (starts("GIF8") || starts("8BPS") || starts("\x53\x80\xF6\x34"))
        return -1;
    return D3DXIFF_TGA;  // the one format without a signature
}

const char* formatName(int fileFormat)
{
    switch (fileFormat) {
    case D3DXIFF_PNG: return "PNG";
    case D3DXIFF_JPG: return "JPEG";
    case D3DXIFF_BMP: return "BMP";
    case D3DXIFF_HDR: return "HDR";
    case D3DXIFF_PPM: return "PPM";
    default: return "TGA";
    }
}

std::size_t bigEndian(std::span<const std::byte> file, std::size_t at)
{
    std::size_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | std::to_integer<std::size_t>(file[at + i]);
    return value;
}

// Width and height from a PNG's first chunk, when the file starts with a whole IHDR.
std::optional<std::pair<std::size_t, std::size_t>> pngHeaderSize(std::span<const std::byte> file)
{
    static constexpr unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (file.size() < sizeof kStart + 8 || std::memcmp(file.data(), kStart, sizeof kStart) != 0)
        return std::nullopt;
    return std::pair{bigEndian(file, 16), bigEndian(file, 20)};
}

// Where a PNG that the decoder refused is cut short, if it is: the decoder's own reason for
// that case is a chunk name read from past the end, often empty.
std::optional<std::string> pngTruncation(std::span<const std::byte> file)
{
    std::size_t at = 8;
    while (at + 8 <= file.size()) {
        const std::size_t end = at + 12 + bigEndian(file, at);
        const std::string type(reinterpret_cast<const char*>(file.data()) + at + 4, 4);
        if (end > file.size())
            return "the file is cut short: it ends at byte " + std::to_string(file.size()) + ", inside a chunk that runs to byte " +
                   std::to_string(end);
        if (type == "IEND")
            return std::nullopt;
        at = end;
    }
    return "the file is cut short: it ends at byte " + std::to_string(file.size()) + ", before its IEND chunk";
}

// The decoder's reason, or one of ours where its own says nothing useful.
std::string decodeFailure(int fileFormat, std::span<const std::byte> file)
{
    if (fileFormat == D3DXIFF_PNG)
        if (auto cut = pngTruncation(file))
            return *cut;
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "the data is corrupt";
}

struct StbFree {
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

HRESULT decodeWithStb(std::span<const std::byte> file, DecodedImage& image, std::string& reason)
{
    if (file.size() > INT_MAX) {
        reason = "image file too large";
        return D3DXERR_INVALIDDATA;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(file.data());
    const int size = static_cast<int>(file.size());
    image.fileFormat = fileFormatOf(file);
    if (image.fileFormat < 0) {
        reason = "GIF, PSD and PIC files are not texture formats";
        return D3DXERR_INVALIDDATA;
    }
    // The decoder refuses a large PNG as a file of no known type; its header says the size.
    if (const auto header = pngHeaderSize(file)) {
        reason = imageSizeRefusal("PNG", header->first, header->second, kMaxDecodedPixels);
        if (!reason.empty())
            return D3DXERR_INVALIDDATA;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels)) {
        reason = std::string("not a readable image: ") + decodeFailure(image.fileFormat, file);
        return D3DXERR_INVALIDDATA;
    }
    reason = imageSizeRefusal(formatName(image.fileFormat), std::size_t(width), std::size_t(height), kMaxDecodedPixels);
    if (!reason.empty())
        return D3DXERR_INVALIDDATA;
    image.levels.clear();
    if (stbi_is_hdr_from_memory(data, size)) {
        std::unique_ptr<float, StbFree> pixels(stbi_loadf_from_memory(data, size, &width, &height, &channels, 4));
        if (!pixels) {
            reason = std::string("cannot decode HDR image: ") + decodeFailure(image.fileFormat, file);
            return D3DXERR_INVALIDDATA;
        }
        image.format = D3DFMT_A32B32G32R32F;
        const auto* first = reinterpret_cast<const std::byte*>(pixels.get());
        image.levels.emplace_back(first, first + std::size_t(width) * height * 16);
    } else {
        std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(data, size, &width, &height, &channels, 4));
        if (!pixels) {
            reason = std::string("cannot decode ") + formatName(image.fileFormat) + " image: " +
                     decodeFailure(image.fileFormat, file);
            return D3DXERR_INVALIDDATA;
        }
        const bool alpha = channels == 2 || channels == 4;
        image.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        std::vector<std::byte> level(std::size_t(width) * height * 4);
        const stbi_uc* rgba = pixels.get();
        for (std::size_t i = 0; i < level.size(); i += 4) {
            level[i] = std::byte{rgba[i + 2]};
            level[i + 1] = std::byte{rgba[i + 1]};
            level[i + 2] = std::byte{rgba[i]};
            level[i + 3] = std::byte{alpha ? rgba[i + 3] : stbi_uc{0xFF}};
        }
        image.levels.push_back(std::move(level));
    }
    image.width = static_cast<UINT>(width);
    image.height = static_cast<UINT>(height);
    return S_OK;
}

}  // namespace glow::d3dx9
