// The batched 2D sampler against the one-lane routine, lane by lane and bit for bit, over
// the formats, sizes and address modes that take its fast paths, awkward coordinates (huge,
// infinite, not numbers), sweeps across the edges, and lanes that do not execute.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/sampler/texture_sampler.h"

#include <array>
#include <iterator>
#include <limits>
#include <string>

namespace glow::d3d9::pipeline_test {
namespace {

using shader::kLanes;

// The two trailing fields default to zero, so a case that gives five values has tightly packed
// rows and a single level. A case with 3 for padColumns and width 6 gets rows of 9 texels, of
// which 6 belong to the level.
struct BatchCase {
    D3DFORMAT format;
    uint32_t width, height;
    DWORD address;
    DWORD filter;
    uint32_t padColumns = 0;    // rows longer than the texels in use
    uint32_t maxMipLevel = 0;   // levels below it exist; the batch reads this one
};

class SamplerBatch : public ::testing::TestWithParam<BatchCase> {};

// Coordinates inside, outside, on texel edges and centres, and not numbers at all; lanes
// take them in turn.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Lanes index this table modulo its length. 0.0625 is the centre of the first of 8 columns, while
// 0.625 falls on the edge before column 5. -1e-30 less its floor rounds to exactly 1 in float, so
// a wrap that takes the fraction ends on the far edge, not inside it.
const float kCoords[][2] = {
    {0.1f, 0.2f},   {0.5f, 0.5f},    {0.99f, 0.01f}, {0.0f, 1.0f},     {-0.3f, 0.4f}, {1.7f, -2.2f},
    {-0.01f, 0.6f}, {0.25f, 0.75f},  {3.3f, 0.9f},   {1e9f, -1e9f},    {kInf, 0.5f},  {0.5f, -kInf},
    {std::numeric_limits<float>::quiet_NaN(), 0.3f}, {0.3f, 0.123f},   {-4.9f, 5.1f}, {0.625f, 0.375f},
    {0.0625f, 0.125f}, {-0.0f, 0.9375f}, {1.0f, -0.0625f}, {-1e-30f, 2.0f},   {0.1874f, 0.3124f},
};

// A sweep across the level and a texel or two past each edge, where clamped, wrapped and
// mirrored neighbours part from the texel beside them.
shader::LaneVec sweepCoords(uint32_t width, uint32_t height) {
    shader::LaneVec coord{};
    for (unsigned l = 0; l < kLanes; ++l) {
        // Sixteen lanes move in half-texel steps from -2.8 to 4.7 texels. Each further group of
        // sixteen repeats the walk, shifted by 0.37 of the level, so wide levels are reached
        // beyond their first columns too.
        coord.v[0][l] = (float(l % 16) * 0.25f - 1.4f) * 2.0f / float(width) + float(l / 16) * 0.37f;
        // The row moves 0.6 of a texel for every four lanes, starting 2.2 texels before the edge.
        // Within a group of four each lane adds 0.29 of the level, and the final -0.4 pushes part
        // of the sweep to negative coordinates.
        coord.v[1][l] = (float(l / 4) * 0.3f - 1.1f) * 2.0f / float(height) + 0.29f * float(l % 4) - 0.4f;
    }
    return coord;
}

// Each vector width the 8-bit reads may take (the ones this processor lacks fall back to the
// next), the widest restored afterwards.
constexpr SamplerVectors kWidths[] = {SamplerVectors::Portable, SamplerVectors::Wide256, SamplerVectors::Wide512};

// Holds the width limit for one scope. The destructor also runs when a failed ASSERT leaves the
// test early, so a narrow limit can't leak into later tests. It sets Wide512 rather than the
// previous value, so nested limits would not restore the outer one.
struct WidthLimit {
    explicit WidthLimit(SamplerVectors widest) { limitSamplerVectors(widest); }
    ~WidthLimit() { limitSamplerVectors(SamplerVectors::Wide512); }
    // A copy would lift the limit when it is destroyed, while the first object is still meant to
    // hold it.
    WidthLimit(const WidthLimit&) = delete;
    WidthLimit& operator=(const WidthLimit&) = delete;
};

shader::LaneVec awkwardCoords() {
    shader::LaneVec coord{};
    for (unsigned l = 0; l < kLanes; ++l) {
        // With 21 pairs in the table, lane 21 starts again at the first pair. Both components use
        // the same index, so a pair stays together in one lane.
        coord.v[0][l] = kCoords[l % std::size(kCoords)][0];
        coord.v[1][l] = kCoords[l % std::size(kCoords)][1];
    }
    return coord;
}

// One batch read against the one-lane routine lane by lane, with all lanes and with partial
// masks whose dead lanes must read zero.
void expectEveryLaneMatches(const SamplerSetup& setup, const shader::LaneVec& coord) {
    // The second mask only has bits below 32, so higher lanes are all dead; its low byte 0x3C
    // leaves lanes 0 and 1 dead and 2 to 5 live. The third mixes live and dead lanes over all 64
    // bits.
    for (shader::LaneMask mask :
         {~shader::LaneMask(0), shader::LaneMask(0xA5C35A3Cu), shader::LaneMask(0x8E01F7306C5AB4D9ull)}) {
        shader::SampleRequest request;
        request.mask = mask;
        request.coord = &coord;
        request.mode = shader::LodMode::Level;
        // Starts at zero, so a dead lane passes if the sampler leaves it alone or writes +0, and
        // fails on anything else.
        shader::LaneVec rgba{};
        // Created and bound while the caller's width limit is already in force, so the limit
        // applies whether the width is chosen at bind or at sample.
        TextureSamplerImpl sampler;
        sampler.bind(&setup);
        sampler.sample(0, request, rgba);
        for (unsigned l = 0; l < kLanes; ++l) {
            float expected[4] = {0, 0, 0, 0};
            // Shift binds tighter than &, so this tests bit l. For a dead lane the expected value
            // simply stays zero.
            if (mask >> l & 1) {
                float uvw[3] = {coord.v[0][l], coord.v[1][l], 0};
                sampleTexture(setup, uvw, 0, expected);
            }
            // Comparing bits lets equal NaNs match and tells -0 from +0, which a float comparison
            // would not. A failing ASSERT returns from this helper only; the calling test goes on
            // with its next coordinates or width.
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(floatBits(rgba.v[k][l]), floatBits(expected[k]))
                    << "lane " << l << " channel " << k << " mask " << std::hex << mask << " at (" << coord.v[0][l]
                    << ", " << coord.v[1][l] << ")";
        }
    }
}

TEST_P(SamplerBatch, EveryLaneMatchesTheOneLaneRoutine) {
    const BatchCase& c = GetParam();
    const uint32_t levels = c.maxMipLevel + 1;
    // The base level is scaled up so that level maxMipLevel comes out at the size the case names.
    // For 4 x 2 with maxMipLevel 2 the base is 16 x 8, and halving it twice gives 4 x 2.
    Texture texture(c.format, (c.width + c.padColumns) << c.maxMipLevel, c.height << c.maxMipLevel, levels);
    for (uint32_t i = 0; i < levels; ++i) {
        Image& image = texture.images[i];
        // Narrowing the image after its memory is laid out leaves the row pitch as it was. A
        // reader that stepped rows by width would drift: 9 allocated columns less 3 leave 6 in
        // use, but rows still start 9 texels apart.
        image.width -= c.padColumns << (c.maxMipLevel - i);
        // Red follows x and green follows y, so a misplaced fetch shows. Blue also depends on the
        // level: texel (1, 1) has 10 % 11 = 10, or 1.0, in level 0, and 11 % 11 = 0 in level 1.
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                texture.level(i).write(x, y, {float(x) / float(image.width), float(y) / float(image.height),
                                              float((x * 7 + y * 3 + i) % 11) / 10.0f, float((x + y) % 3) / 2.0f});
    }
    SamplerSetup setup;
    setup.texture = &texture.view;
    setup.maxMipLevel = c.maxMipLevel;
    setup.address[0] = setup.address[1] = c.address;
    setup.magFilter = setup.minFilter = c.filter;
    // Red and alpha get different values, so border texels with swapped channels would not pass
    // unnoticed.
    setup.border[0] = 0.25f;
    setup.border[3] = 0.5f;

    // The level actually read, after trimming; its size scales the sweep so that the edges it
    // crosses are those of the texels in use, not of the padding.
    const Image& used = texture.images[c.maxMipLevel];
    for (SamplerVectors width : kWidths) {
        // Must be a named object: a temporary would be destroyed at the end of the statement and
        // lift the limit before any read.
        WidthLimit limit(width);
        SCOPED_TRACE("vector width " + std::to_string(int(width)));
        expectEveryLaneMatches(setup, awkwardCoords());
        expectEveryLaneMatches(setup, sweepCoords(used.width, used.height));
    }
}

// Every value of every channel read back as the value over 255 (or 15), through each filter
// and route: the batch routines convert without dividing and must agree with the division.
struct ChannelCase {
    D3DFORMAT format;
    uint32_t bits;   // a channel's
    // Set for the X formats, whose top bits are filled here like any alpha but must read back as
    // 1.
    bool opaque;
};

// A 16 x 16 texture holds 256 texels, enough for each 8-bit channel to take all its values: xor
// with 5, subtraction from top and multiplication by the odd number 7 each permute the range. With
// 4 bits every value comes up 16 times.
TEST(SamplerBatchChannels, EveryChannelValueReadsAsItsQuotient) {
    for (ChannelCase f : {ChannelCase{D3DFMT_A8R8G8B8, 8, false}, ChannelCase{D3DFMT_X8R8G8B8, 8, true},
                          ChannelCase{D3DFMT_A4R4G4B4, 4, false}, ChannelCase{D3DFMT_X4R4G4B4, 4, true}}) {
        const uint32_t top = (1u << f.bits) - 1;
        // Texel i holds a, r, g, b = i ^ 5, i, top - i, 7 i (each modulo the channel's range).
        auto channels = [&](uint32_t i) {
            return std::array<uint32_t, 4>{(i ^ 5) & top, i & top, (top - i) & top, (i * 7) & top};
        };
        Texture texture(f.format, 16, 16);
        Image& image = texture.images[0];
        for (uint32_t i = 0; i < 256; ++i) {
            const auto [a, r, g, b] = channels(i);
            // For i = 10 the channels are 15, 10, 245, 70 with 8 bits, packed as 0x0F0AF546, and
            // 15, 10, 5, 6 with 4 bits, packed as 0xFA56.
            const uint32_t texel = a << (3 * f.bits) | r << (2 * f.bits) | g << f.bits | b;
            // Four channels of f.bits bits take f.bits / 2 bytes: 4 or 2. Copying the first bytes
            // of the 32-bit value relies on a little-endian machine, where they are the low ones.
            std::memcpy(image.bits + (i / 16) * image.pitch + (i % 16) * (f.bits / 2), &texel, f.bits / 2);
        }
        SamplerSetup setup;
        setup.texture = &texture.view;
        setup.address[0] = setup.address[1] = D3DTADDRESS_CLAMP;
        for (SamplerVectors width : kWidths)
            for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
                WidthLimit limit(width);
                setup.magFilter = setup.minFilter = filter;
                TextureSamplerImpl sampler;
                sampler.bind(&setup);
                // kLanes must divide 256. Otherwise the last batch would run past texel 255 and
                // compare clamped reads with channels of texels that don't exist.
                for (uint32_t first = 0; first < 256; first += kLanes) {
                    shader::LaneVec coord{}, rgba{};
                    for (unsigned l = 0; l < kLanes; ++l) {
                        // Texel 18 is column 2, row 1, giving u = 2.5 / 16 = 0.15625. Division by
                        // 16 is exact in binary, so the linear weights come out as exactly 0 and
                        // 1.
                        coord.v[0][l] = (float((first + l) % 16) + 0.5f) / 16.0f;   // texel centres: no blending
                        coord.v[1][l] = (float((first + l) / 16) + 0.5f) / 16.0f;
                    }
                    shader::SampleRequest request;
                    request.mask = ~shader::LaneMask(0);
                    request.coord = &coord;
                    request.mode = shader::LodMode::Level;
                    sampler.sample(0, request, rgba);
                    for (unsigned l = 0; l < kLanes; ++l) {
                        const auto [a, r, g, b] = channels(first + l);
                        // channels gives a, r, g, b but the sampler returns r, g, b, a, hence the
                        // reordering.
                        const float expected[4] = {float(r) / float(top), float(g) / float(top),
                                                   float(b) / float(top), f.opaque ? 1.0f : float(a) / float(top)};
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(floatBits(rgba.v[k][l]), floatBits(expected[k]))
                                << "format " << f.format << " texel " << first + l << " channel " << k << " filter "
                                << filter << " width " << int(width);
                    }
                }
            }
    }
}

// Wrapping 8 columns can be done with a bit mask and wrapping 5 cannot, so WRAP appears with both
// kinds of size. On levels one texel wide, the linear neighbours in x coincide. A new fast path
// needs entries here to be compared at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, SamplerBatch,
    ::testing::Values(BatchCase{D3DFMT_A32B32G32R32F, 8, 4, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A32B32G32R32F, 5, 3, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A32B32G32R32F, 8, 4, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A32B32G32R32F, 6, 5, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 3},
                      BatchCase{D3DFMT_A32B32G32R32F, 4, 2, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 0, 2},
                      BatchCase{D3DFMT_A32B32G32R32F, 1, 1, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A32B32G32R32F, 8, 4, D3DTADDRESS_WRAP, D3DTEXF_POINT},
                      BatchCase{D3DFMT_A32B32G32R32F, 5, 3, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A32B32G32R32F, 5, 3, D3DTADDRESS_BORDER, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 8, 8, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 2, 1, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 7, 5, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 3},
                      BatchCase{D3DFMT_A8R8G8B8, 16, 4, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 2, 2, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 3, 5, D3DTADDRESS_WRAP, D3DTEXF_POINT},
                      BatchCase{D3DFMT_A8R8G8B8, 8, 4, D3DTADDRESS_WRAP, D3DTEXF_POINT, 0, 1},
                      BatchCase{D3DFMT_A8R8G8B8, 5, 3, D3DTADDRESS_MIRROR, D3DTEXF_POINT},
                      BatchCase{D3DFMT_A8R8G8B8, 5, 4, D3DTADDRESS_BORDER, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 3, 2, D3DTADDRESS_BORDER, D3DTEXF_POINT},
                      BatchCase{D3DFMT_A8R8G8B8, 4, 3, 0, D3DTEXF_LINEAR},   // no mode set: clamps
                      BatchCase{D3DFMT_A8R8G8B8, 5, 3, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 3},
                      BatchCase{D3DFMT_A8R8G8B8, 6, 5, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 1, 1, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A8R8G8B8, 6, 5, D3DTADDRESS_MIRRORONCE, D3DTEXF_POINT},
                      BatchCase{D3DFMT_X8R8G8B8, 7, 2, D3DTADDRESS_MIRRORONCE, D3DTEXF_LINEAR, 1},
                      BatchCase{D3DFMT_X8R8G8B8, 8, 8, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_X8R8G8B8, 3, 7, D3DTADDRESS_CLAMP, D3DTEXF_POINT},
                      BatchCase{D3DFMT_X8R8G8B8, 6, 3, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 2},
                      BatchCase{D3DFMT_X8R8G8B8, 1, 4, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A4R4G4B4, 8, 4, D3DTADDRESS_WRAP, D3DTEXF_POINT},
                      BatchCase{D3DFMT_A4R4G4B4, 5, 6, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A4R4G4B4, 7, 5, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 3},
                      BatchCase{D3DFMT_A4R4G4B4, 16, 2, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A4R4G4B4, 3, 3, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_A4R4G4B4, 5, 6, D3DTADDRESS_CLAMP, D3DTEXF_POINT},
                      BatchCase{D3DFMT_A4R4G4B4, 6, 4, D3DTADDRESS_BORDER, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_X4R4G4B4, 2, 3, D3DTADDRESS_WRAP, D3DTEXF_LINEAR},
                      BatchCase{D3DFMT_X4R4G4B4, 7, 3, D3DTADDRESS_MIRROR, D3DTEXF_POINT}));

}  // namespace
}  // namespace glow::d3d9::pipeline_test
