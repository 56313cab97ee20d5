// The float bilinear kernel, every twin (plain, 256-bit, 512-bit) and through the sampler, against
// the one-lane routine bit for bit: the short path on whole interior batches and on batches
// where one lane sits just past the interior (on the last texel, before the first, or not a
// number), which must fall to the general path's clamped or wrapped corners; and the general
// path on coordinates of every awkward kind.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/sampler/bilinear_float4.h"
#include "d3d9/pipeline/sampler/texture_sampler.h"

#include <iterator>
#include <limits>
#include <vector>

namespace glow::d3d9::pipeline_test {
namespace {

using shader::kLanes;

struct KernelTexture {
    uint32_t width, height;
    DWORD address;
    uint32_t padColumns;   // rows longer than the texels in use
};

// One lane of the batch set apart from the interior ones, on a chosen axis. Sizes are mostly
// powers of two, so the texel coordinates survive the trip through u and v exactly.
struct OddLane {
    const char* name;
    float texelCoordinate;   // u * size - 0.5 on that axis; the other axis stays interior
    bool onV;
    bool live = true;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// In the first column and the padding: a corner read with weight 0 still shows (inf * 0),
// so reading the texel after the last one instead of the last one again cannot pass.
constexpr float kInf = std::numeric_limits<float>::infinity();

const KernelTexture kTextures[] = {
    {8, 4, D3DTADDRESS_CLAMP, 0},
    {16, 8, D3DTADDRESS_WRAP, 0},
    {6, 5, D3DTADDRESS_CLAMP, 3},
    {2, 2, D3DTADDRESS_CLAMP, 0},
};

// `last` stands for width - 1 or height - 1; the coordinate is last + offset.
struct OddLaneAtLast {
    const char* name;
    float offsetFromLast;
    bool onV;
};

// The plan the sampler makes for one linear level with clamp or power-of-two wrap.
SamplerPlan floatPlan(const Image& image, DWORD address) {
    SamplerPlan p;
    p.route = SamplerPlan::Route::BilinearFloat4;
    p.linear = true;
    p.wrap = address == D3DTADDRESS_WRAP;
    p.image = &image;
    p.width = float(image.width);
    p.height = float(image.height);
    p.lastX = int(image.width) - 1;
    p.lastY = int(image.height) - 1;
    p.rowTexels = float(image.pitch / 16);
    return p;
}

// Whether a texel coordinate has both of its corners inside a level of `size` texels.
bool bothCornersInside(float texelCoordinate, uint32_t size) {
    const float corner = std::floor(texelCoordinate);
    return corner >= 0 && corner + 1 <= float(size - 1);
}

TEST(BilinearKernel, InteriorBatchesAndTheirNeighboursMatchTheOneLaneRoutine) {
    // An odd lane at a fixed texel coordinate, or relative to the last texel.
    const OddLane kFixed[] = {
        {"none", 0.25f, false},
        {"left of the first centre", -1e-3f, false},
        {"above the first centre", -0.5f, true},
        {"not a number", kNaN, false},
        {"dead and not a number", kNaN, true, false},
        {"dead and far outside", 1e9f, false, false},
    };
    const OddLaneAtLast kAtLast[] = {
        {"on the last column", 0.0f, false},
        {"just before the last column", -1e-3f, false},
        {"on the last row", 0.0f, true},
        {"past the last row", 0.75f, true},
    };

    for (const KernelTexture& k : kTextures) {
        Texture texture(D3DFMT_A32B32G32R32F, k.width + k.padColumns, k.height);
        Image& image = texture.images[0];
        image.width = k.width;
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width + k.padColumns; ++x)
                texture.level(0).write(x, y, {float(x * 3 + y) / 7.0f, -0.0f, float((x + y) % 4) * 1e30f,
                                              x == 0 || x >= k.width ? kInf : 0.5f});
        SamplerSetup setup;
        setup.texture = &texture.view;
        setup.address[0] = setup.address[1] = k.address;
        setup.magFilter = setup.minFilter = D3DTEXF_LINEAR;

        std::vector<OddLane> odd(std::begin(kFixed), std::end(kFixed));
        for (const OddLaneAtLast& a : kAtLast)
            odd.push_back({a.name, float(a.onV ? k.height - 1 : k.width - 1) + a.offsetFromLast, a.onV});

        for (const OddLane& o : odd) {
            // Interior lanes spread over [0, last) on both axes, fractions of every size.
            shader::LaneVec coord{}, rgba{};
            for (unsigned l = 0; l < kLanes; ++l) {
                const float tu = float(l % (k.width - 1)) + float(l % 7) / 7.0f;
                const float tv = float(l % (k.height - 1)) + float(l % 5) / 5.0f;
                coord.v[0][l] = (tu + 0.5f) / float(k.width);
                coord.v[1][l] = (tv + 0.5f) / float(k.height);
            }
            const unsigned oddLane = 13;
            const float size = float(o.onV ? k.height : k.width);
            coord.v[o.onV ? 1 : 0][oddLane] = (o.texelCoordinate + 0.5f) / size;
            const shader::LaneMask mask = o.live ? shader::kAllLanes : shader::kAllLanes & ~(shader::LaneMask(1) << oddLane);

            shader::SampleRequest request;
            request.mask = mask;
            request.coord = &coord;
            request.mode = shader::LodMode::Level;
            TextureSamplerImpl sampler;
            sampler.bind(&setup);
            sampler.sample(0, request, rgba);
            float expected[kLanes][4] = {};
            bool interior = true;
            for (unsigned l = 0; l < kLanes; ++l) {
                if (!(mask >> l & 1)) continue;
                const float uvw[3] = {coord.v[0][l], coord.v[1][l], 0};
                sampleTexture(setup, uvw, 0, expected[l]);
                interior = interior && bothCornersInside(uvw[0] * float(k.width) - 0.5f, k.width) &&
                           bothCornersInside(uvw[1] * float(k.height) - 0.5f, k.height);
            }
            auto expectLanes = [&](const shader::LaneVec& got, shader::LaneMask lanes, const char* route) {
                for (unsigned l = 0; l < kLanes; ++l) {
                    if (!(lanes >> l & 1)) continue;
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ(floatBits(got.v[c][l]), floatBits(expected[l][c]))
                            << route << ", " << k.width << "x" << k.height << " address " << k.address
                            << ", odd lane " << o.name << ": lane " << l << " channel " << c;
                }
            };
            // Through the sampler, dead lanes reading zero.
            expectLanes(rgba, shader::kAllLanes, "sampler");
            // Each twin takes exactly the interior batches, and both agree with the one-lane routine.
            const SamplerPlan plan = floatPlan(image, k.address);
            const struct {
                const char* name;
                bool (*read)(const SamplerPlan&, shader::LaneMask, const shader::LaneVec&, shader::LaneVec&);
            } kTwins[] = {{"plain", bilinearInteriorPlain}, {"wide", bilinearInteriorWide}, {"wide512", bilinearInteriorWide512}};
            for (const auto& twin : kTwins) {
                shader::LaneVec out{};
                const bool taken = twin.read(plan, mask, coord, out);
                EXPECT_EQ(taken, interior) << twin.name << ", " << o.name << ", " << k.width << "x" << k.height;
                if (taken) expectLanes(out, mask, twin.name);
            }
            // Both paths in one call, whichever lanes lie inside.
            for (auto both : {bilinearFloat4Wide, bilinearFloat4Wide512}) {
                shader::LaneVec out{};
                both(plan, mask, coord, out);
                expectLanes(out, mask, both == bilinearFloat4Wide ? "wide, both paths" : "wide512, both paths");
            }
        }
    }
}

// The general path of every twin on coordinates far outside, on texel edges, huge and not
// numbers at all, for clamp and power-of-two wrap, one-texel levels and padded rows.
TEST(BilinearKernel, GeneralTwinsMatchTheOneLaneRoutine) {
    const float kAwkward[][2] = {
        {0.1f, 0.2f},  {0.99f, 0.01f}, {0.0f, 1.0f},     {-0.3f, 0.4f},  {1.7f, -2.2f},  {-0.01f, 0.6f},
        {3.3f, 0.9f},  {1e9f, -1e9f},  {kInf, 0.5f},     {0.5f, -kInf},  {kNaN, 0.3f},   {0.3f, kNaN},
        {-4.9f, 5.1f}, {-0.0f, 0.9375f}, {1.0f, -0.0625f}, {-1e-30f, 2.0f}, {0.5f, 0.5f},  {-1e30f, 1e30f},
    };
    const KernelTexture kGeneral[] = {
        {8, 4, D3DTADDRESS_CLAMP, 0}, {8, 4, D3DTADDRESS_WRAP, 0}, {5, 3, D3DTADDRESS_CLAMP, 2},
        {1, 1, D3DTADDRESS_CLAMP, 0}, {1, 2, D3DTADDRESS_WRAP, 0},
    };
    for (const KernelTexture& k : kGeneral) {
        Texture texture(D3DFMT_A32B32G32R32F, k.width + k.padColumns, k.height);
        Image& image = texture.images[0];
        image.width = k.width;
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width + k.padColumns; ++x)
                texture.level(0).write(x, y, {float(x) / 3.0f, float(y) * 1e30f, -0.0f, x >= k.width ? kInf : 0.25f});
        SamplerSetup setup;
        setup.texture = &texture.view;
        setup.address[0] = setup.address[1] = k.address;
        setup.magFilter = setup.minFilter = D3DTEXF_LINEAR;

        shader::LaneVec coord{};
        for (unsigned l = 0; l < kLanes; ++l) {
            coord.v[0][l] = kAwkward[l % std::size(kAwkward)][0];
            coord.v[1][l] = kAwkward[(l + l / std::size(kAwkward)) % std::size(kAwkward)][1];
        }
        const SamplerPlan plan = floatPlan(image, k.address);
        // The 512-bit twin reads the lanes of every sixteen that holds an awkward one itself.
        auto wide512 = [](const SamplerPlan& p, const shader::LaneVec& c, shader::LaneVec& out) {
            bilinearFloat4Wide512(p, shader::kAllLanes, c, out);
        };
        const struct {
            const char* name;
            void (*read)(const SamplerPlan&, const shader::LaneVec&, shader::LaneVec&);
        } kTwins[] = {{"plain", bilinearGeneralPlain}, {"wide", bilinearGeneralWide}, {"wide512", wide512}};
        for (const auto& twin : kTwins) {
            shader::LaneVec out{};
            twin.read(plan, coord, out);
            for (unsigned l = 0; l < kLanes; ++l) {
                float expected[4];
                const float uvw[3] = {coord.v[0][l], coord.v[1][l], 0};
                sampleTexture(setup, uvw, 0, expected);
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(floatBits(out.v[c][l]), floatBits(expected[c]))
                        << twin.name << ", " << k.width << "x" << k.height
                        << " address " << k.address << ": lane " << l << " channel " << c;
            }
        }
    }
}

}  // namespace
}  // namespace glow::d3d9::pipeline_test
