// Interpolation of a batch's inputs: the unrolled whole-batch loops and the run-by-run
// loops must give the same bits as the plane formula evaluated lane by lane, and must
// leave the components the program never reads alone.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/pixel/quad_interpolation.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace glow::d3d9::pipeline_test {
namespace {

constexpr unsigned kLanes = shader::kLanes;
constexpr float kSentinel = 12345.0f;

struct BatchPixels {
    int x[kLanes], y[kLanes];
};

// Eight quads in two rows, at odd places, like a batch of a partly covered tile.
BatchPixels scatteredQuads() {
    BatchPixels p;
    for (unsigned q = 0; q < kLanes / 4; ++q)
        for (unsigned i = 0; i < 4; ++i) {
            p.x[4 * q + i] = int(6 * q + 40) + int(i & 1);
            p.y[4 * q + i] = int(q / 4) * 2 + 10 + int(i >> 1);
        }
    return p;
}

// What a lane should hold: the plane at the pixel, times w, clamped for colours.
float expected(const Triangle& t, const Plane& p, bool clamp, int x, int y) {
    float fx = float(x) - t.originX, fy = float(y) - t.originY;
    float value = p.c + p.dx * fx + p.dy * fy;
    const Plane& q = t.oneOverW;
    bool unitW = q.c == 1 && q.dx == 0 && q.dy == 0;
    if (!unitW) {
        float oneOverW = q.c + q.dx * fx + q.dy * fy;
        value *= oneOverW != 0 ? 1.0f / oneOverW : 0.0f;
    }
    if (clamp) value = std::clamp(value, 0.0f, 1.0f);
    return value;
}

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

struct DrawnTriangle {
    DrawState draw;
    Image depthSurface{};
    Triangle triangle{};
};

// Varying 0: a texture coordinate read in x and y only; varying 1: a colour read whole
// and clamped, with constant planes (also -0 and NaN, which are evaluated, not copied);
// varying 2: one the vertex program does not write, read in x and z.
void makeTriangle(DrawnTriangle& s, bool perspective) {
    s.draw.varyingCount = 3;
    s.draw.varyings[0] = {0, 3, false, false, true, 0x3};
    s.draw.varyings[1] = {1, 5, true, true, true, 0xF};
    s.draw.varyings[2] = {0, 7, false, false, false, 0x5};
    s.draw.needsPosition = s.draw.needsFace = true;
    s.draw.output.depth = &s.depthSurface;
    s.draw.needsDepth = true;
    listReadComponents(s.draw);
    Triangle& t = s.triangle;
    t.draw = &s.draw;
    t.originX = 37.25f;
    t.originY = 8.75f;
    t.frontFacing = false;
    t.z = {0.3f, 0.001f, -0.0007f};
    t.oneOverW = perspective ? Plane{0.8f, -0.004f, 0.003f} : Plane{1, 0, 0};
    t.varyings[0][0] = {0.1f, 0.013f, 0.002f};
    t.varyings[0][1] = {-0.4f, 0.0003f, 0.021f};
    t.varyings[0][2] = t.varyings[0][3] = {7, 7, 7};   // unread
    t.varyings[1][0] = {0.6f, 0, 0};
    t.varyings[1][1] = {-0.0f, 0, 0};
    t.varyings[1][2] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    t.varyings[1][3] = {1.5f, 0.02f, -0.01f};
    for (Plane& p : t.varyings[2]) p = {0.25f, 0.5f, 0.75f};   // whatever setup left there
    markConstantVaryings(t);
}

void fillSentinels(shader::Batch& batch, float* depth) {
    for (auto& reg : batch.inputs)
        for (auto& component : reg.v) std::fill(component, component + kLanes, kSentinel);
    std::fill(depth, depth + kLanes, kSentinel);
}

// Every read component, depth and the system values against the formula; unread
// components still hold the sentinel.
void expectBatch(const DrawnTriangle& s, const BatchPixels& p, const shader::Batch& batch, const float* depth, const char* how) {
    const Triangle& t = s.triangle;
    for (unsigned l = 0; l < kLanes; ++l) {
        EXPECT_TRUE(sameBits(depth[l], t.z.c + t.z.dx * (float(p.x[l]) - t.originX) + t.z.dy * (float(p.y[l]) - t.originY)))
            << how << " depth, lane " << l;
        for (unsigned k = 0; k < s.draw.varyingCount; ++k) {
            const Varying& v = s.draw.varyings[k];
            for (unsigned c = 0; c < 4; ++c) {
                float got = batch.inputs[v.pixelSlot].v[c][l];
                float want = !(v.readMask >> c & 1) ? kSentinel
                             : !v.present              ? 0.0f
                                                       : expected(t, t.varyings[k][c], v.clamp, p.x[l], p.y[l]);
                EXPECT_TRUE(sameBits(got, want)) << how << " varying " << k << "." << c << ", lane " << l << ": " << got
                                                 << " != " << want;
            }
        }
        const shader::LaneVec& position = batch.inputs[shader::kPixelPositionSlot];
        EXPECT_EQ(position.v[0][l], float(p.x[l])) << how;
        EXPECT_EQ(position.v[1][l], float(p.y[l])) << how;
        EXPECT_EQ(batch.inputs[shader::kPixelFaceSlot].v[0][l], -1.0f) << how;
    }
}

// The baseline twin, and the 256-bit one where the machine runs it.
std::vector<std::pair<const char*, const LaneInterpolation*>> twins() {
    std::vector<std::pair<const char*, const LaneInterpolation*>> out = {{"plain", &plainInterpolation()}};
    if (wideInterpolation()) out.push_back({"wide", wideInterpolation()});
    return out;
}

TEST(LaneInterpolation, WholeBatchAndRunsMatchThePlaneAtEveryLane) {
    for (auto [name, twin] : twins())
        for (bool perspective : {false, true}) {
            SCOPED_TRACE(std::string(name) + (perspective ? ", perspective" : ", w = 1"));
            DrawnTriangle s;
            makeTriangle(s, perspective);
            BatchPixels p = scatteredQuads();
            shader::Batch whole{}, runs{};
            float wholeDepth[kLanes], runsDepth[kLanes];
            fillSentinels(whole, wholeDepth);
            fillSentinels(runs, runsDepth);
            twin->wholeBatch(s.triangle, p.x, p.y, whole, wholeDepth);
            // Runs of 1, 2 and 5 quads, as a batch shared by three triangles would be filled.
            twin->lanes(s.triangle, p.x, p.y, 0, 4, runs, runsDepth);
            twin->lanes(s.triangle, p.x, p.y, 4, 12, runs, runsDepth);
            twin->lanes(s.triangle, p.x, p.y, 12, kLanes, runs, runsDepth);
            expectBatch(s, p, whole, wholeDepth, "whole batch");
            expectBatch(s, p, runs, runsDepth, "runs");
        }
}

TEST(LaneInterpolation, DepthIsLeftAloneWhenNothingReadsIt) {
    for (auto [name, twin] : twins()) {
        DrawnTriangle s;
        makeTriangle(s, false);
        s.draw.output.depth = nullptr;
        s.draw.needsDepth = false;
        BatchPixels p = scatteredQuads();
        shader::Batch batch{};
        float depth[kLanes];
        fillSentinels(batch, depth);
        twin->wholeBatch(s.triangle, p.x, p.y, batch, depth);
        twin->lanes(s.triangle, p.x, p.y, 8, 16, batch, depth);
        for (unsigned l = 0; l < kLanes; ++l) EXPECT_EQ(depth[l], kSentinel) << name << ", lane " << l;
    }
}

}  // namespace
}  // namespace glow::d3d9::pipeline_test
