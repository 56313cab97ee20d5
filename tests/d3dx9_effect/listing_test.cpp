// fxcompile listings of the effects in listings/ (or engine_effects/, or the program's media/)
// against the expected text in listings/.
// GLOW_UPDATE_LISTINGS=1 rewrites the expected files (review the diff before committing).
#include "d3d9/shader/shader.h"
#include "d3dx9/effect/effect_compiler.h"
#include "listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace glow::effect {
namespace {

// Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that can't
// be opened reads as an empty string.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parameter is a base name that selects both the .fx input and its .expected listing.
class Listing : public ::testing::TestWithParam<const char*> {};

TEST_P(Listing, MatchesExpected)
{
    std::filesystem::path dir = std::filesystem::path(GLOW_SOURCE_DIR) / "tests/d3dx9_effect/listings";
    std::filesystem::path input = dir / (std::string(GetParam()) + ".fx");
    // The engine-style effects keep their sources with the draw tests that use them.
    if (!std::filesystem::exists(input)) input = dir / "../engine_effects" / input.filename();
    // And the program's own effect stays in its media folder.
    if (!std::filesystem::exists(input)) input = std::filesystem::path(GLOW_SOURCE_DIR) / "media" / input.filename();
    std::filesystem::path expected = dir / (std::string(GetParam()) + ".expected");
    CompileOptions options;
    options.fileName = input.filename().string();
    EffectDescription effect;
    std::string diagnostics;
    ASSERT_TRUE(compileEffect(readFile(input), options, effect, diagnostics)) << diagnostics;
    for (const CompiledShader& s : effect.shaders) {
        std::shared_ptr<const d3d9::shader::Program> program;
        std::string reason;
        EXPECT_EQ(d3d9::shader::createProgram(std::span<const DWORD>(s.tokens.data(), s.tokens.size()),
                                              s.profile->pixel ? d3d9::shader::Stage::Pixel : d3d9::shader::Stage::Vertex,
                                              program, reason),
                  S_OK)
            << reason;
    }
    std::string listing = fxcompile::effectListing(effect);
    if (std::getenv("GLOW_UPDATE_LISTINGS")) {
        std::ofstream(expected, std::ios::binary) << listing;
        GTEST_SKIP() << "rewrote " << expected;
    }
    ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
    EXPECT_EQ(listing, readFile(expected));
}

INSTANTIATE_TEST_SUITE_P(Effects, Listing, ::testing::Values("transform", "blur", "flow", "sampling", "branches", "loops",
                                                                  "bloom_combine", "skinned_model", "basic", "hlsl"));

}  // namespace
}  // namespace glow::effect
