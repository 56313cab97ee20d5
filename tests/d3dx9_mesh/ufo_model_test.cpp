// The committed model is the generator's output, so the two cannot drift apart.
#include "ufo_model.h"

#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

TEST(UfoModel, CommittedFilesMatchTheGenerator)
{
    // Binary mode keeps line ends untranslated, as the comparison below is byte for byte.
    std::ifstream in("ufo.x", std::ios::binary);
    ASSERT_TRUE(in) << "run from media/";
    const std::vector<char> committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto generated = glow::tools::writeXFile(glow::tools::makeUfo(), glow::tools::XEncoding::Text);
    // Sizes must agree before memcmp, which reads generated.size() bytes from both.
    ASSERT_EQ(committed.size(), generated.size()) << "regenerate with: build/ufo_gen media";
    EXPECT_EQ(std::memcmp(committed.data(), generated.data(), generated.size()), 0);

    int width = 0, height = 0, channels = 0;
    // The 4 asks for four channels per pixel whatever the file stores, which is the layout
    // compared with the generated texture.
    stbi_uc* pixels = stbi_load(glow::tools::kHullTextureName, &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    const std::vector<uint8_t> expected = glow::tools::makeHullTexture(width);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + expected.size()), expected);
    stbi_image_free(pixels);
}

}  // namespace
