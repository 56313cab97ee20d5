// Clears of a sub-rectangle: every pixel inside takes the cleared value, every bit that the
// clear does not name (pixels outside, an uncleared depth or stencil, the X bits of
// D24X8) keeps what was there.
#include "pipeline_fixture.h"

#include "d3d9/pipeline/merge/clear.h"

namespace glow::d3d9::pipeline_test {
namespace {

constexpr RECT kRect = {3, 1, 10, 4};   // odd left edge and width: no row starts aligned

bool inside(uint32_t x, uint32_t y) {
    return LONG(x) >= kRect.left && LONG(x) < kRect.right && LONG(y) >= kRect.top && LONG(y) < kRect.bottom;
}

// Every byte a different, non-zero value, so a bit kept or lost shows.
void scribble(Surface& s) {
    for (size_t i = 0; i < s.memory.size(); ++i) s.memory[i] = std::byte(0x5A ^ (i * 37));
}

ClearOp clearOf(DWORD flags, Image* target, Image* depth, D3DCOLOR color, float z, DWORD stencil) {
    ClearOp op{};
    op.rect = kRect;
    op.flags = flags;
    op.targets[0] = target;
    op.depth = depth;
    op.z = z;
    op.stencil = stencil;
    prepareClear(op, color);
    return op;
}

TEST(Clear, TargetPixelsInsideTheRectangleOnly) {
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}) {
        Surface target(format, 13, 6), before(format, 13, 6);
        scribble(target);
        before.memory = target.memory;
        ClearOp op = clearOf(D3DCLEAR_TARGET, &target.image, nullptr, 0x80FF4000, 0, 0);
        // Tile by tile, as the workers run it: the pieces must join up.
        for (int y = 0; y < 6; y += 2)
            for (int x = 0; x < 13; x += 4) runClear(op, x, y, x + 4, y + 2);
        uint32_t bytes = formatInfo(format)->bitsPerElement / 8;
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 13; ++x) {
                size_t at = size_t(y) * target.image.pitch + size_t(x) * bytes;
                const std::byte* expected = inside(x, y) ? op.pixel[0] : &before.memory[at];
                EXPECT_EQ(std::memcmp(&target.memory[at], expected, bytes), 0)
                    << "format " << format << " pixel " << x << ", " << y;
            }
    }
}

TEST(Clear, DepthAndStencilFieldsAsTheFlagsSay) {
    struct Case {
        D3DFORMAT format;
        uint32_t depthMask, stencilMask;   // bits of each field in the element
        uint32_t depthOne;                 // the element's depth field for z = 1, in place
    };
    const Case cases[] = {
        {D3DFMT_D16, 0xFFFF, 0, 0xFFFF},
        {D3DFMT_D15S1, 0xFFFE, 0x1, 0xFFFE},
        {D3DFMT_D24S8, 0xFFFFFF00, 0xFF, 0xFFFFFF00},
        {D3DFMT_D24X8, 0xFFFFFF00, 0, 0xFFFFFF00},
        {D3DFMT_D24X4S4, 0xFFFFFF00, 0xF, 0xFFFFFF00},
        {D3DFMT_D32, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {D3DFMT_D32F_LOCKABLE, 0xFFFFFFFF, 0, 0x3F800000},
    };
    const DWORD flagSets[] = {D3DCLEAR_ZBUFFER, D3DCLEAR_STENCIL, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL};
    for (const Case& c : cases)
        for (DWORD flags : flagSets) {
            Surface depth(c.format, 13, 6), before(c.format, 13, 6);
            scribble(depth);
            before.memory = depth.memory;
            const DWORD stencil = 0xFFFFFF0B;   // more bits than any format keeps
            ClearOp op = clearOf(flags, nullptr, &depth.image, 0, 1.0f, stencil);
            runClear(op, 0, 0, 13, 6);
            uint32_t cleared = ((flags & D3DCLEAR_ZBUFFER) ? c.depthMask : 0) |
                               ((flags & D3DCLEAR_STENCIL) ? c.stencilMask : 0);
            uint32_t set = ((flags & D3DCLEAR_ZBUFFER) ? c.depthOne : 0) |
                           ((flags & D3DCLEAR_STENCIL) ? stencil & c.stencilMask : 0);
            for (uint32_t y = 0; y < 6; ++y)
                for (uint32_t x = 0; x < 13; ++x) {
                    uint32_t old = before.rawDepth(x, y);
                    uint32_t expected = inside(x, y) ? (old & ~cleared) | set : old;
                    EXPECT_EQ(depth.rawDepth(x, y), expected)
                        << "format " << c.format << " flags " << flags << " pixel " << x << ", " << y;
                }
        }
}

}  // namespace
}  // namespace glow::d3d9::pipeline_test
