// D3DXCreateTextureFromFile per image format: size, format, full box-filtered mip chain,
// managed pool; and the failures for missing, unreadable and unsupported files.
#include <d3dx9.h>

#include "log/failure_recorder.h"
#include "test_device.h"

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A 4 x 2 image: left half red, right half blue, alpha 0x80 on the bottom row.
std::vector<uint8_t> rgbaPixels()
{
    // Rows run from the top down with four bytes a pixel, so a row is 16 bytes and the image 32.
    std::vector<uint8_t> p;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            // The pixel at (0, 1) becomes FF 00 00 80, which reads back from an A8R8G8B8 texture
            // as 0x80FF0000.
            p.insert(p.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), uint8_t(y ? 0x80 : 0xFF)});
        }
    return p;
}

std::vector<uint8_t> rgbPixels()
{
    std::vector<uint8_t> rgb;
    const auto rgba = rgbaPixels();
    // Steps over every fourth byte, the alpha, which leaves 24 of the 32 bytes and a row stride of
    // 12.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return rgb;
}

// The stream is a temporary that closes at the end of the statement, so the data is flushed before
// a caller hands the path to the loader. A size of 0 still creates the file, and the empty-file
// case relies on that.
void writeFile(const fs::path& path, const void* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// DDS writer for fixtures: 32-bit BGRA or a FourCC format, with the given level data.
void writeDds(const fs::path& path, UINT width, UINT height, DWORD fourCC, const std::vector<std::vector<uint8_t>>& levels,
              bool alpha = true)
{
    // 31 DWORDs are the 124 bytes that the first field declares. With the four magic bytes in
    // front, level data starts at byte 128. Fields not set below stay zero.
    uint32_t header[31] = {};
    header[0] = 124;
    // The 0x20000 bit marks the mip count as valid, so a file with one level does not claim to
    // have a chain.
    header[1] = 0x1007 | (levels.size() > 1 ? 0x20000 : 0);
    header[2] = height;
    header[3] = width;
    header[6] = static_cast<uint32_t>(levels.size());
    header[18] = 32;  // pixel format
    if (fourCC) {
        header[19] = 0x4;
        header[20] = fourCC;
    } else {
        // The 0x1 bit and the alpha mask below have to agree, so both follow the same flag. The
        // masks describe a little-endian DWORD: bytes 10 20 30 40 in the file are blue, green,
        // red, alpha and read as 0x40302010.
        header[19] = 0x40 | (alpha ? 0x1 : 0);
        header[21] = 32;
        header[22] = 0xFF0000;
        header[23] = 0xFF00;
        header[24] = 0xFF;
        header[25] = alpha ? 0xFF000000 : 0;
    }
    header[26] = 0x1000;
    std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
    const auto* bytes = reinterpret_cast<const uint8_t*>(header);
    file.insert(file.end(), bytes, bytes + sizeof header);
    // Levels follow one another without padding, largest first. Their sizes are not compared with
    // width and height, which lets a test write a file with too little data.
    for (const auto& level : levels)
        file.insert(file.end(), level.begin(), level.end());
    writeFile(path, file.data(), file.size());
}

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from here, so the test body does not run and dir stays empty.
        // TearDown still runs after a skip and has to cope with that.
        if (!test.device)
            GTEST_SKIP() << "no reference device";
        // The process id keeps test processes that run side by side out of each other's files.
        dir = fs::temp_directory_path() / ("glow_texture_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    // Loads and checks the common defaults; returns level `level` texels as DWORDs.
    IDirect3DTexture9* load(const std::string& file, D3DFORMAT format, UINT width, UINT height, UINT levels)
    {
        // Starts as null so that a failed load can be told from a good one. The checks are EXPECT
        // because ASSERT needs a void function; callers must therefore test the result for null
        // themselves. The texture returned belongs to the caller, who must Release it.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, file.c_str(), &texture), S_OK) << file;
        if (!texture)
            return nullptr;
        // The count covers the whole chain down to 1 x 1: a 4 x 2 image has 4 x 2, 2 x 1 and 1 x
        // 1, so 3 levels.
        EXPECT_EQ(texture->GetLevelCount(), levels) << file;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, format) << file;
        EXPECT_EQ(desc.Width, width) << file;
        EXPECT_EQ(desc.Height, height) << file;
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED) << file;
        return texture;
    }

    // Fits only formats with four bytes a texel. Tests on float or DXT textures lock the level and
    // read the bits themselves.
    static DWORD texel(IDirect3DTexture9* texture, UINT level, UINT x, UINT y)
    {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), S_OK);
        DWORD value = 0;
        // Pitch is the distance between rows in bytes and may be more than width * 4, so the
        // offset is built from it and not from the width.
        std::memcpy(&value, static_cast<const std::byte*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        texture->UnlockRect(level);
        return value;
    }

    TestDevice test;
    // Empty until SetUp has found a device; TearDown takes that as nothing to remove.
    fs::path dir;
};

TEST_F(TextureTest, EightBitFormatsPickTheFormatByAlphaAndBuildTheMipChain)
{
    const auto rgba = rgbaPixels();
    const auto rgb = rgbPixels();
    // The last argument is the row stride in bytes: 4 pixels of 4 bytes here, 4 pixels of 3 bytes
    // in the next call.
    stbi_write_png(path("alpha.png").c_str(), 4, 2, 4, rgba.data(), 16);
    stbi_write_png(path("opaque.png").c_str(), 4, 2, 3, rgb.data(), 12);
    stbi_write_bmp(path("opaque.bmp").c_str(), 4, 2, 3, rgb.data());
    stbi_write_tga(path("alpha.tga").c_str(), 4, 2, 4, rgba.data());
    // The opaque files expect 0xFF in the unused top byte too, so the loader has to fill it and
    // not leave it at zero.
    const struct {
        const char* file;
        D3DFORMAT format;
        DWORD bottomLeft;
    } cases[] = {{"alpha.png", D3DFMT_A8R8G8B8, 0x80FF0000},
                 {"opaque.png", D3DFMT_X8R8G8B8, 0xFFFF0000},
                 {"opaque.bmp", D3DFMT_X8R8G8B8, 0xFFFF0000},
                 {"alpha.tga", D3DFMT_A8R8G8B8, 0x80FF0000}};
    for (const auto& c : cases) {
        IDirect3DTexture9* texture = load(path(c.file), c.format, 4, 2, 3);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texel(texture, 0, 0, 1), c.bottomLeft) << c.file;
        // The top right pixel is opaque in both kinds of file, so one value serves all cases.
        EXPECT_EQ(texel(texture, 0, 3, 0), 0xFF0000FFu) << c.file;
        // Level 1 (2 x 1) averages each 2 x 2 block; level 2 (1 x 1) averages the two.
        const DWORD alpha = c.format == D3DFMT_A8R8G8B8 ? 0xC0u : 0xFFu;
        // A block holds two alphas of 0xFF and two of 0x80: (255 + 255 + 128 + 128) / 4 = 191.5,
        // which is rounded up to 0xC0. The left block is all red, so its colour stays pure.
        EXPECT_EQ(texel(texture, 1, 0, 0), alpha << 24 | 0xFF0000) << c.file;
        // Red and blue each average 255 and 0 to 127.5, rounded up to 0x80. Both level 1 texels
        // have the same alpha, so it does not change.
        EXPECT_EQ(texel(texture, 2, 0, 0), alpha << 24 | 0x800080) << c.file;
        texture->Release();
    }
}

TEST_F(TextureTest, JpegAndHdrDecode)
{
    // A flat image leaves no edges for the compression to blur, so any texel can be checked
    // against 200.
    std::vector<uint8_t> grey(16 * 16 * 3, 200);
    stbi_write_jpg(path("grey.jpg").c_str(), 16, 16, 3, grey.data(), 95);
    IDirect3DTexture9* jpeg = load(path("grey.jpg"), D3DFMT_X8R8G8B8, 16, 16, 5);
    ASSERT_NE(jpeg, nullptr);
    const DWORD value = texel(jpeg, 0, 5, 5);
    // JPEG is lossy, so the low byte, blue, may be off by up to 3. The alpha below must be exact,
    // since the format has none and the loader fills it in.
    EXPECT_NEAR(static_cast<int>(value & 0xFF), 200, 3);
    EXPECT_EQ(value >> 24, 0xFFu);
    jpeg->Release();

    // Values above 1 would be clamped in an 8-bit format, so they show that the range survives.
    // The four pixels are equal, so the averaged 1 x 1 level must hold the same 4, 2, 1.
    const float bright[2 * 2 * 3] = {4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1};
    stbi_write_hdr(path("bright.hdr").c_str(), 2, 2, 3, bright);
    IDirect3DTexture9* hdr = load(path("bright.hdr"), D3DFMT_A32B32G32R32F, 2, 2, 2);
    ASSERT_NE(hdr, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(hdr->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    const float* rgba = static_cast<const float*>(locked.pBits);
    // Radiance files keep 8-bit mantissas with a shared exponent, hence the tolerance. The floats
    // lie in the order red, green, blue, alpha.
    EXPECT_NEAR(rgba[0], 4.0f, 0.05f);
    EXPECT_NEAR(rgba[1], 2.0f, 0.05f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    hdr->UnlockRect(1);
    hdr->Release();
}

TEST_F(TextureTest, DdsKeepsItsLevelsAndCompletesMissingOnes)
{
    // Uncompressed without mips: the chain is built.
    std::vector<uint8_t> bgra;
    // All 16 texels are equal, so the 1 x 1 level at the end of the chain must repeat them
    // exactly.
    for (int i = 0; i < 4 * 4; ++i)
        bgra.insert(bgra.end(), {0x10, 0x20, 0x30, 0x40});
    writeDds(path("plain.dds"), 4, 4, 0, {bgra});
    IDirect3DTexture9* plain = load(path("plain.dds"), D3DFMT_A8R8G8B8, 4, 4, 3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(texel(plain, 2, 0, 0), 0x40302010u);
    plain->Release();

    // DXT1 with its own two levels (8 x 8 and 4 x 4 as stored) keeps them as written; the
    // missing ones are made from the last one.
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};   // c0 = c1 = pure red
    const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};  // pure blue
    std::vector<uint8_t> level0, level1(blue, blue + 8);
    // An 8 x 8 level takes four 4 x 4 blocks of 8 bytes, while the 4 x 4 level is a single block.
    // Red above blue makes the source of a later level visible.
    for (int i = 0; i < 4; ++i)
        level0.insert(level0.end(), red, red + 8);
    writeDds(path("dxt1.dds"), 8, 8, MAKEFOURCC('D', 'X', 'T', '1'), {level0, level1});
    IDirect3DTexture9* dxt = load(path("dxt1.dds"), D3DFMT_DXT1, 8, 8, 4);
    ASSERT_NE(dxt, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(dxt->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    // A level 1 rebuilt from level 0 would be red, so blue bytes show that the stored level was
    // kept.
    EXPECT_EQ(std::memcmp(locked.pBits, blue, 8), 0);
    dxt->UnlockRect(1);
    // A 1 x 1 level still occupies a whole 8-byte block, whose first two bytes are colour 0 in
    // 5:6:5. Blue, 0x001F, also shows that it was made from level 1 and not from the red level 0.
    ASSERT_EQ(dxt->LockRect(3, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    uint16_t colour0 = 0;
    std::memcpy(&colour0, locked.pBits, 2);
    EXPECT_EQ(colour0, 0x001F) << "a generated 1 x 1 level of a blue 4 x 4 level is blue";
    dxt->UnlockRect(3);
    dxt->Release();
}

TEST_F(TextureTest, FailuresNameTheirCause)
{
    // Shared by all the failing calls below and checked once after them: none may leave a pointer
    // behind.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, path("absent.png").c_str(), &texture),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    const char text[] = "this is not an image";
    writeFile(path("text.png"), text, sizeof text);
    EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, path("text.png").c_str(), &texture), D3DXERR_INVALIDDATA);
    writeFile(path("empty.png"), text, 0);
    EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, path("empty.png").c_str(), &texture), D3DXERR_INVALIDDATA);

    // A valid image, but not a format textures are made from.
    const uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    writeFile(path("dot.gif"), gif, sizeof gif);
    glow::FailureRecorder failures;
    // The code is the same as for the text file, so only the logged message shows that the image
    // was recognised and turned down for its type.
    EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, path("dot.gif").c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(failures.logged(glow::Area::D3dxTexture, glow::Reason::MalformedInput,
                                "GIF, PSD and PIC files are not texture formats"));

    // A 4 x 4 image at 32 bits needs 64 bytes and gets 8.
    std::vector<uint8_t> short_(8, 0);
    writeDds(path("short.dds"), 4, 4, 0, {short_});
    EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, path("short.dds").c_str(), &texture), D3DXERR_INVALIDDATA);
    // 64 bytes are more than the one 16-byte block this size needs, so the refusal is due to the
    // format and not to missing data.
    writeDds(path("odd.dds"), 4, 4, MAKEFOURCC('A', 'T', 'I', '2'), {std::vector<uint8_t>(64)});
    EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, path("odd.dds").c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);

    const auto rgba = rgbaPixels();
    stbi_write_png(path("small.png").c_str(), 4, 2, 4, rgba.data(), 16);
    failures.clear();
    // Asking for 8 x 8 from a 4 x 2 image would need scaling.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(test.device, path("small.png").c_str(), 8, 8, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              E_NOTIMPL);
    EXPECT_TRUE(failures.logged(glow::Area::D3dxTexture, glow::Reason::Unsupported, "resizing images is not supported"));

    // The Ex form with a level count and the image's own size is fine.
    D3DXIMAGE_INFO info{};
    // Two levels are fewer than the three of the full chain, so the count below shows that the
    // request is honoured. This is an ASSERT because the texture is used right after.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(test.device, path("small.png").c_str(), 4, 2, 2, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture),
              S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    texture->Release();
}

}  // namespace

namespace {

// The checksum PNG puts at the end of each chunk, worked out bit by bit without a table.
uint32_t crc32Of(const uint8_t* data, std::size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    // PNG stores its integers with the high byte first: 60000, or 0xEA60, is written as 00 00 EA
    // 60.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A PNG's signature and IHDR chunk (8-bit RGB) for the given size: all the decoder reads
// before it decides on the size.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Type and data are gathered apart because the checksum covers both but not the length, which
    // is 4 + 4 + 5 = 13 and counts the data alone.
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    putBigEndian(chunk, width);
    putBigEndian(chunk, height);
    chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
    putBigEndian(png, 13);
    png.insert(png.end(), chunk.begin(), chunk.end());
    putBigEndian(png, crc32Of(chunk.data(), chunk.size()));
    return png;
}

}  // namespace

// Files that are not images to read, or images too large to decode, are refused before
// anything large is read or allocated, with one line that names the file and the fault.
TEST_F(TextureTest, RefusedFilesSayWhatIsWrong)
{
    const std::string folder = path("folder");
    fs::create_directories(folder);
    const std::string fifo = path("pipe.png");
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the
    // test. The loader has to find out the file type first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = path("huge.dds");
    // resize_file works only on an existing file, so an empty one is made first. The size then set
    // is one byte over the limit.
    std::ofstream(huge).close();
    fs::resize_file(huge, (std::uintmax_t{384} << 20) + 1);  // sparse: nothing is written
    const std::vector<uint8_t> wide = pngHeader(60000, 60000);
    writeFile(path("wide.png"), wide.data(), wide.size());
    // Each side is below 16384, but 9000 * 9000 is 81,000,000 pixels, above 67,108,864. Only the
    // limit on the total can catch this one.
    const std::vector<uint8_t> many = pngHeader(9000, 9000);
    writeFile(path("many.png"), many.data(), many.size());
    // Noise compresses badly, which keeps the image data long enough for a cut at half the file to
    // fall inside a chunk.
    std::vector<uint8_t> noise(64 * 64 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7919 >> 3);
    stbi_write_png(path("whole.png").c_str(), 64, 64, 3, noise.data(), 64 * 3);
    // Taken while the file is complete; both cuts and the byte positions in the expected messages
    // come from it. The copy must also be made before the original is halved.
    const auto whole = fs::file_size(path("whole.png"));
    fs::copy_file(path("whole.png"), path("no_end.png"));
    fs::resize_file(path("no_end.png"), whole - 12);  // the IEND chunk is 12 bytes
    fs::resize_file(path("whole.png"), whole / 2);

    struct Case {
        std::string file;
        HRESULT expected;
        glow::Reason reason;
        std::string message;
    };
    using glow::Reason;
    // /dev/zero never reaches an end, so a loader that read before checking the file type would
    // not come back.
    const Case cases[] = {
        {folder, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Reason::UnreadableFile,
         "image file '" + folder + "' is a directory, not a regular file"},
        {"/dev/zero", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Reason::UnreadableFile,
         "image file '/dev/zero' is a character device, not a regular file"},
        {fifo, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Reason::UnreadableFile,
         "image file '" + fifo + "' is a FIFO, not a regular file"},
        {huge, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), Reason::UnreadableFile,
         "image file '" + huge + "' is larger than 384 MiB, the image file limit"},
        {path("wide.png"), D3DXERR_INVALIDDATA, Reason::MalformedInput,
         path("wide.png") + "': PNG image is 60000 x 60000 pixels, larger than the limit of 16384 pixels a side"},
        {path("many.png"), D3DXERR_INVALIDDATA, Reason::MalformedInput,
         path("many.png") + "': PNG image is 9000 x 9000 pixels, more than the limit of 67108864 pixels in all"},
        {path("whole.png"), D3DXERR_INVALIDDATA, Reason::MalformedInput,
         path("whole.png") + "': cannot decode PNG image: the file is cut short: it ends at byte " +
             std::to_string(whole / 2) + ", inside a chunk"},
        {path("no_end.png"), D3DXERR_INVALIDDATA, Reason::MalformedInput,
         "the file is cut short: it ends at byte " + std::to_string(whole - 12) + ", before its IEND chunk"},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        // A new recorder for every case lets the count of one below stand for this file alone.
        glow::FailureRecorder failures;
        EXPECT_EQ(D3DXCreateTextureFromFileA(test.device, c.file.c_str(), &texture), c.expected) << c.file;
        EXPECT_TRUE(failures.logged(glow::Area::D3dxTexture, c.reason, c.message)) << c.file;
        EXPECT_EQ(failures.failures().size(), 1u) << "one line for " << c.file;
        EXPECT_EQ(texture, nullptr);
    }
}
