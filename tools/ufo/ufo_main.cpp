// ufo_gen OUTPUT_DIR: writes ufo.x (text encoding) and its hull texture into OUTPUT_DIR.
#include "ufo_model.h"

#include <stb_image_write.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ufo_gen OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto file = glow::tools::writeXFile(glow::tools::makeUfo(), glow::tools::XEncoding::Text);
    std::ofstream out(dir + "/ufo.x", std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "ufo_gen: cannot write %s/ufo.x\n", dir.c_str());
        return 1;
    }
    const int size = 64;
    const auto pixels = glow::tools::makeHullTexture(size);
    const std::string texture = dir + "/" + glow::tools::kHullTextureName;
    if (!stbi_write_png(texture.c_str(), size, size, 4, pixels.data(), size * 4)) {
        std::fprintf(stderr, "ufo_gen: cannot write %s\n", texture.c_str());
        return 1;
    }
    return 0;
}
