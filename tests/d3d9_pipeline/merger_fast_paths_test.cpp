// The batched merger's fast paths against the per-pixel merge: HAL and REF draw the same
// triangles with colours from a table of awkward values (outside [0, 1], infinities, NaN,
// half steps of 1/255) over a target that already holds varied colours, with blends, alpha
// tests and depth tests, and must leave the same bytes. Triangle edges at fractional positions and an odd-sized target give partial
// quads; overlapping triangles make blending order visible.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/merge/merge_unorm8.h"

#include <limits>

namespace glow::d3d9::pipeline_test {
namespace {

constexpr uint32_t kWidth = 37, kHeight = 29;

const float kAwkward[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          -0.5f, -0.0f, 0.0f, 0.5f / 255, 1.5f / 255, 0.25f, 0.5f, 127.5f / 255, 0.999f,
                          1.0f, 1.0001f, 3.0f, 1e30f};

// Texel (x, y) of an 8x8 float texture holds awkward values, different per channel.
void fillAwkward(Surface& texels) {
    constexpr size_t n = std::size(kAwkward);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            float* p = reinterpret_cast<float*>(texels.image.bits + size_t(y) * texels.image.pitch) + 4 * x;
            for (uint32_t c = 0; c < 4; ++c) p[c] = kAwkward[(x * 5 + y * 3 + c * 7) % n];
        }
}

// A different colour at every pixel, alpha included.
void fillVaried(Surface& target) {
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t argb = (x * 0x1F3Bu + y * 0x9E37u) * 0x45D9F3Bu;
            std::memcpy(target.image.bits + size_t(y) * target.image.pitch + size_t(x) * 4, &argb, 4);
        }
}

struct Blend {
    const char* name;
    bool enable;
    DWORD src, dest;
    DWORD writeMask = 0xF;
    DWORD alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;
};

// Draws onto `target` what every case draws: a full-target quad, then overlapping
// triangles with fractional corners. Each pixel samples texel (x mod 8, y mod 8).
void drawAwkward(Pipeline& pipeline, Surface& target, const Blend& blend) {
    Texture texture(D3DFMT_A32B32G32R32F, 8, 8);
    fillAwkward(texture.level(0));
    auto ps = program("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", shader::Stage::Pixel);
    ASSERT_TRUE(ps);
    auto s = defaultState(target);
    s->pixelShader = ps.get();
    s->textures[0] = &texture.view;
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    s->renderStates[D3DRS_ALPHABLENDENABLE] = blend.enable;
    s->renderStates[D3DRS_SRCBLEND] = blend.src;
    s->renderStates[D3DRS_DESTBLEND] = blend.dest;
    s->renderStates[D3DRS_COLORWRITEENABLE] = blend.writeMask;
    s->renderStates[D3DRS_ALPHATESTENABLE] = blend.alphaFunc != D3DCMP_ALWAYS;
    s->renderStates[D3DRS_ALPHAFUNC] = blend.alphaFunc;
    s->renderStates[D3DRS_ALPHAREF] = blend.alphaRef;
    auto vertex = [](float x, float y) { return ScreenVertex{x, y, 0.5f, 1, 0xFFFFFFFF, x / 8, y / 8}; };
    std::vector<ScreenVertex> v = {vertex(0, 0), vertex(kWidth, 0), vertex(kWidth, kHeight),
                                   vertex(0, 0), vertex(kWidth, kHeight), vertex(0, kHeight),
                                   vertex(1.3f, 2.7f), vertex(30.6f, 5.1f), vertex(9.2f, 27.9f),
                                   vertex(36.5f, 0.4f), vertex(20.1f, 28.6f), vertex(3.3f, 14.5f)};
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
}

TEST(MergerFastPaths, EightBitTargetsMatchThePerPixelMerge) {
    const Blend blends[] = {
        {"replace", false, D3DBLEND_ONE, D3DBLEND_ZERO},
        {"one/one", true, D3DBLEND_ONE, D3DBLEND_ONE},
        {"srcalpha/invsrcalpha", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"bothsrcalpha", true, D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO},
        {"destcolor/srccolor", true, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
        {"one/one, rgb only", true, D3DBLEND_ONE, D3DBLEND_ONE, 0x7},
        {"alpha test >= 0x80", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xF, D3DCMP_GREATEREQUAL, 0x80},
        {"alpha test < 0x01", false, D3DBLEND_ONE, D3DBLEND_ZERO, 0xF, D3DCMP_LESS, 0x01},
        {"alpha test == 0xFF", false, D3DBLEND_ONE, D3DBLEND_ZERO, 0xF, D3DCMP_EQUAL, 0xFF},
        {"alpha test != 0x40", false, D3DBLEND_ONE, D3DBLEND_ZERO, 0xF, D3DCMP_NOTEQUAL, 0x40},
    };
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
        for (const Blend& blend : blends) {
            Surface ref(format, kWidth, kHeight), hal(format, kWidth, kHeight);
            fillVaried(ref);
            fillVaried(hal);
            Pipeline reference(DeviceTier::Reference), fast(DeviceTier::Hal, 2);
            drawAwkward(reference, ref, blend);
            drawAwkward(fast, hal, blend);
            Surface before(format, kWidth, kHeight);
            fillVaried(before);
            size_t differing = 0, drawn = 0;
            for (size_t i = 0; i < ref.memory.size(); ++i) {
                differing += ref.memory[i] != hal.memory[i];
                drawn += ref.memory[i] != before.memory[i];
            }
            EXPECT_EQ(differing, 0u) << blend.name << " on format " << format;
            EXPECT_GT(drawn, ref.memory.size() / 8) << blend.name << " on format " << format;
        }
}

// The 8-bit merge's two twins on one batch: quads in pairs, covered, partly covered and
// empty in every combination, some pairs side by side and some apart, awkward colours over
// varied pixels. Both must leave the same bytes (the draws above hold the one HAL takes to
// the per-pixel merge).
TEST(MergerFastPaths, EightBitMergeTwinsAgree) {
    constexpr unsigned kQuads = shader::kLanes / 4;
    const unsigned covered[kQuads] = {0xF, 0xF, 0xF, 0x6, 0x9, 0xF, 0x0, 0xF, 0xF, 0xF, 0x1, 0x0, 0xF, 0xF, 0x8, 0x7};
    alignas(64) int x[shader::kLanes], y[shader::kLanes];
    shader::LaneMask mask = 0;
    shader::LaneVec colors{};
    for (unsigned q = 0; q < kQuads; ++q) {
        // Even quads sit left of their partner, odd ones a row of quads lower and further right.
        const int qx = 2 * int(q % 8) + (q % 2 ? 6 : 0), qy = 2 * int(q / 8) + (q % 2 ? 4 : 0);
        for (unsigned i = 0; i < 4; ++i) {
            x[4 * q + i] = qx + int(i & 1);
            y[4 * q + i] = qy + int(i >> 1);
        }
        mask |= shader::LaneMask(covered[q]) << (4 * q);
    }
    for (unsigned l = 0; l < shader::kLanes; ++l)
        for (unsigned c = 0; c < 4; ++c) colors.v[c][l] = kAwkward[(l * 3 + c * 5) % std::size(kAwkward)];
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
        for (Unorm8Blend blend : {Unorm8Blend::Replace, Unorm8Blend::Add, Unorm8Blend::SourceAlphaOver}) {
            Surface plain(format, kWidth, kHeight), wide(format, kWidth, kHeight), before(format, kWidth, kHeight);
            fillVaried(plain);
            fillVaried(wide);
            fillVaried(before);
            mergeUnorm8Plain(plain.image, blend, mask, x, y, colors);
            mergeUnorm8Wide(wide.image, blend, mask, x, y, colors);
            EXPECT_TRUE(plain.memory == wide.memory) << "blend " << int(blend) << " on format " << format;
            EXPECT_FALSE(plain.memory == before.memory) << "blend " << int(blend) << " on format " << format;
        }
}

// Every byte of the depth surface different, so kept stencil and X bits show.
void fillVariedDepth(Surface& depth) {
    for (size_t i = 0; i < depth.memory.size(); ++i) depth.memory[i] = std::byte((i * 0x9Du + 0x3Bu) >> 1);
}

// A flat triangle, then overlapping ones whose depth runs across it and across the stored
// values, some of it outside the viewport's range, so every compare passes, fails and
// meets equal depths within one quad; then the same triangles once more.
// inertStencil: a stencil test that always passes and keeps the values, which changes no
// pixel but turns off the early depth test of quads before they are shaded.
void drawDepthTested(Pipeline& pipeline, Surface& target, Surface& depth, DWORD func, bool write,
                     bool inertStencil = false) {
    auto s = defaultState(target, &depth);
    s->renderStates[D3DRS_STENCILENABLE] = inertStencil;
    s->renderStates[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    selectDiffuse(*s);
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    s->renderStates[D3DRS_ZFUNC] = func;
    s->renderStates[D3DRS_ZWRITEENABLE] = write;
    auto vertex = [](float x, float y, float z, DWORD color) { return ScreenVertex{x, y, z, 1, color, 0, 0}; };
    std::vector<ScreenVertex> v = {vertex(0, 0, 0.5f, 0xFF203040), vertex(kWidth, 0, 0.5f, 0xFF203040),
                                   vertex(0, kHeight, 0.5f, 0xFF203040),
                                   vertex(0, 0, -0.2f, 0xFF102030), vertex(kWidth, 0, 0.6f, 0xFF405060),
                                   vertex(0, kHeight, 1.3f, 0xFF708090),
                                   vertex(kWidth, kHeight, 0.1f, 0xFFA0B0C0), vertex(0.5f, 3.5f, 0.9f, 0xFFD0E0F0),
                                   vertex(35.2f, 1.7f, 0.45f, 0xFF0F1F2F),
                                   vertex(2.2f, 27.1f, 0.5f, 0xFF3F4F5F), vertex(33.3f, 26.6f, 0.5f, 0xFF6F7F8F),
                                   vertex(18.8f, 0.3f, 0.5f, 0xFF9FAFBF)};
    bindVertices(*s, v, kScreenFvf);
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
    // Again in other colours: the depths now meet the ones just written, equal.
    for (ScreenVertex& corner : v) corner.color ^= 0x00FFFFFF;
    ASSERT_EQ(drawPrimitives(pipeline, *s, D3DPT_TRIANGLELIST, uint32_t(v.size() / 3)), S_OK);
}

TEST(MergerFastPaths, DepthTestsMatchThePerPixelMerge) {
    const D3DFORMAT formats[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    const DWORD funcs[] = {D3DCMP_NEVER, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                           D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
    for (D3DFORMAT format : formats)
        for (DWORD func : funcs)
            for (bool write : {true, false}) {
                Surface refTarget(D3DFMT_X8R8G8B8, kWidth, kHeight), halTarget(D3DFMT_X8R8G8B8, kWidth, kHeight);
                Surface refDepth(format, kWidth, kHeight), halDepth(format, kWidth, kHeight);
                fillVariedDepth(refDepth);
                fillVariedDepth(halDepth);
                Pipeline reference(DeviceTier::Reference), fast(DeviceTier::Hal, 2);
                drawDepthTested(reference, refTarget, refDepth, func, write);
                drawDepthTested(fast, halTarget, halDepth, func, write);
                EXPECT_TRUE(refTarget.memory == halTarget.memory) << "colour, format " << format << " func " << func;
                EXPECT_TRUE(refDepth.memory == halDepth.memory) << "depth, format " << format << " func " << func;
            }
}

// The early test drops a quad only when the merger would reject all of its pixels: the
// same bytes as with the early test off, also where the second pass meets equal depths.
TEST(MergerFastPaths, EarlyDepthTestDropsOnlyHiddenQuads) {
    const D3DFORMAT formats[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    const DWORD funcs[] = {D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_NOTEQUAL,
                           D3DCMP_GREATEREQUAL};
    for (DeviceTier tier : {DeviceTier::Reference, DeviceTier::Hal})
        for (D3DFORMAT format : formats)
            for (DWORD func : funcs) {
                Surface earlyTarget(D3DFMT_X8R8G8B8, kWidth, kHeight), lateTarget(D3DFMT_X8R8G8B8, kWidth, kHeight);
                Surface earlyDepth(format, kWidth, kHeight), lateDepth(format, kWidth, kHeight);
                fillVariedDepth(earlyDepth);
                fillVariedDepth(lateDepth);
                Pipeline early(tier, 1), late(tier, 1);
                drawDepthTested(early, earlyTarget, earlyDepth, func, true);
                drawDepthTested(late, lateTarget, lateDepth, func, true, true);
                const int t = int(tier);
                EXPECT_TRUE(earlyTarget.memory == lateTarget.memory) << "colour, tier " << t << " format " << format << " func " << func;
                EXPECT_TRUE(earlyDepth.memory == lateDepth.memory) << "depth, tier " << t << " format " << format << " func " << func;
            }
}

}  // namespace
}  // namespace glow::d3d9::pipeline_test
