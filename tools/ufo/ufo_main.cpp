// ufo_gen OUTPUT_DIR: writes ufo.x (text encoding) and its hull texture into OUTPUT_DIR.
// ufo_gen --seeds OUTPUT_DIR: writes a small box in every X encoding (reader fuzzing seeds).
#include "ufo_model.h"

#include <stb_image_write.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A failed open already puts the stream in its fail state and turns the write into a no-op, so the
// single test after the write covers both failures.
bool writeBytes(const std::string& path, const std::vector<std::byte>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::fprintf(stderr, "ufo_gen: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// Returns the process exit code. The first failed write ends the run with 1, and seeds written
// before it stay on disk.
int writeSeeds(const std::string& dir)
{
    using glow::tools::XEncoding;
    const glow::tools::XModel box = glow::tools::makeSmallBox();
    const struct {
        const char* name;
        XEncoding encoding;
        unsigned floatBits;
    } seeds[] = {{"box_txt.x", XEncoding::Text, 32},       {"box_bin.x", XEncoding::Binary, 32},
                 {"box_bin64.x", XEncoding::Binary, 64},   {"box_tzip.x", XEncoding::CompressedText, 32},
                 {"box_bzip.x", XEncoding::CompressedBinary, 32}};
    for (const auto& seed : seeds)
        if (!writeBytes(dir + "/" + seed.name, glow::tools::writeXFile(box, seed.encoding, seed.floatBits)))
            return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before the argument count below, which would reject this three-argument form.
    if (argc == 3 && std::string(argv[1]) == "--seeds")
        return writeSeeds(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ufo_gen [--seeds] OUTPUT_DIR\n");
        // Exit code 2 marks a wrong call, 1 a failed write.
        return 2;
    }
    const std::string dir = argv[1];
    if (!writeBytes(dir + "/ufo.x", glow::tools::writeXFile(glow::tools::makeUfo(), glow::tools::XEncoding::Text)))
        return 1;
    const int size = 64;
    const auto pixels = glow::tools::makeHullTexture(size);
    const std::string texture = dir + "/" + glow::tools::kHullTextureName;
    // The name comes from the same constant that makeUfo stores in its Hull material, so the
    // model's reference matches this file beside it. The last argument is the row stride in bytes:
    // 64 pixels of 4 channels make 256. stb returns 0 on failure.
    if (!stbi_write_png(texture.c_str(), size, size, 4, pixels.data(), size * 4)) {
        std::fprintf(stderr, "ufo_gen: cannot write %s\n", texture.c_str());
        return 1;
    }
    return 0;
}
