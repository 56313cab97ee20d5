/*
 * Carries shaded pixels through the alpha test, the stencil and depth tests, blending and the
 * write mask into the bound targets. mergePixel does this for one pixel; mergeBatch takes the same
 * steps over the lanes of a mask, which shrinks as lanes fail. Depth and stencil are written while
 * testing, so the alpha test has to run before them and colour comes last. For each target a batch
 * goes either to the fused 8-bit path or through gather, blend and scatter on lane arrays. Nothing
 * is kept between calls: the state arrives in OutputState, and the results land in the surfaces'
 * memory.
 */
#include "d3d9/pipeline/merge/output_merger.h"

#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/merge/depth_stencil.h"
#include "d3d9/pipeline/merge/merge_depth.h"
#include "d3d9/pipeline/merge/merge_lanes.h"
#include "d3d9/pipeline/merge/merge_unorm8.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace glow::d3d9 {
namespace {

using merge::F4;
using merge::I4;
using merge::load4;
using merge::saturate4;
using merge::store4;
using shader::kLanes;
using shader::LaneMask;

// Alpha on the 0 to 255 scale of the alpha reference, rounded half up: 0.5 gives 127.5 + 0.5 =
// 128.
uint32_t alpha8(float a) {
    // Written as a negated test so that NaN, which fails every ordered comparison, also ends up as
    // 0.
    if (!(a > 0)) return 0;
    if (a >= 1) return 255;
    return uint32_t(a * 255.0f + 0.5f);
}

// Two selects rather than nested branches; NaN gives 0.
float saturate(float v) {
    // Testing v < 0 instead would let NaN through here, and the second select would then turn it
    // into 1.
    float low = v > 0 ? v : 0.0f;
    return low < 1 ? low : 1.0f;
}

// One channel of a batch clamped to [0, 1].
void saturateLanes(const float* in, float* out) {
    // Steps of four need kLanes to be a multiple of four; otherwise the last step would run past
    // both arrays.
    for (unsigned l = 0; l < kLanes; l += 4) store4(out + l, saturate4(load4(in + l)));
}

// One channel of a batch as 8-bit values: saturate, scale, round half up. The values lie
// in [0.5, 255.5], where the signed conversion equals the unsigned one.
void unorm8Lanes(const float* in, int32_t* out) {
    // The conversion truncates, so the added 0.5 does the rounding: 0.2 becomes 51 + 0.5 and ends
    // as 51.
    for (unsigned l = 0; l < kLanes; l += 4)
        store4(out + l, __builtin_convertvector(saturate4(load4(in + l)) * 255.0f + 0.5f, I4));
}

// The factor for channel c (3 = alpha). BOTHSRCALPHA / BOTHINVSRCALPHA are resolved by
// the caller.
inline float blendFactor(DWORD factor, int c, const float* s, const float* d, const float* k) {
    // s is the source colour, d the destination and k the constant blend factor, each in red,
    // green, blue, alpha order. Nothing is clamped here, so on a float target a factor such as 1 -
    // s[c] can be negative.
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return s[c];
    case D3DBLEND_INVSRCCOLOR: return 1 - s[c];
    case D3DBLEND_SRCALPHA: return s[3];
    case D3DBLEND_INVSRCALPHA: return 1 - s[3];
    case D3DBLEND_DESTALPHA: return d[3];
    case D3DBLEND_INVDESTALPHA: return 1 - d[3];
    case D3DBLEND_DESTCOLOR: return d[c];
    case D3DBLEND_INVDESTCOLOR: return 1 - d[c];
    // Colour takes the smaller of source alpha and the room left in destination alpha: with s[3] =
    // 0.75 and d[3] = 0.5 the factor is 0.5. Alpha itself takes 1.
    case D3DBLEND_SRCALPHASAT: return c == 3 ? 1.0f : std::min(s[3], 1 - d[3]);
    case D3DBLEND_BLENDFACTOR: return k[c];
    case D3DBLEND_INVBLENDFACTOR: return 1 - k[c];
    // An unlisted factor counts as zero; factorLanes has to keep the same fallback.
    default: return 0;
    }
}

inline float blendOp(DWORD op, float s, float fs, float d, float fd) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s * fs - d * fd;
    case D3DBLENDOP_REVSUBTRACT: return d * fd - s * fs;
    // MIN and MAX compare the unscaled colours, so both factors are ignored.
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s * fs + d * fd;
    }
}

// The blend state resolved to one factor pair and one operation per channel, index 3 being alpha,
// so the code that blends needs no test for separate alpha.
struct BlendSetup {
    DWORD src[4], dest[4], op[4];
    bool additive;   // ONE, ONE, ADD on every channel: s * 1 + d * 1 is exactly s + d
};

BlendSetup blendSetup(const OutputState& o) {
    BlendSetup b;
    for (int c = 0; c < 4; ++c) {
        bool alpha = c == 3 && o.separateAlpha;
        b.src[c] = alpha ? o.srcBlendAlpha : o.srcBlend;
        b.dest[c] = alpha ? o.destBlendAlpha : o.destBlend;
        b.op[c] = alpha ? o.blendOpAlpha : o.blendOp;
        // These two factors decide both sides, so the destination factor from the state is
        // overwritten. Left unresolved they would reach blendFactor's default and blend with 0.
        if (b.src[c] == D3DBLEND_BOTHSRCALPHA) {
            b.src[c] = D3DBLEND_SRCALPHA;
            b.dest[c] = D3DBLEND_INVSRCALPHA;
        } else if (b.src[c] == D3DBLEND_BOTHINVSRCALPHA) {
            b.src[c] = D3DBLEND_INVSRCALPHA;
            b.dest[c] = D3DBLEND_SRCALPHA;
        }
    }
    b.additive = true;
    // One differing channel, for example an alpha destination factor of ZERO, turns the shortcut
    // off for all four, because blendChannel checks this single flag whatever channel it works on.
    for (int c = 0; c < 4; ++c)
        b.additive &= b.src[c] == D3DBLEND_ONE && b.dest[c] == D3DBLEND_ONE && b.op[c] == D3DBLENDOP_ADD;
    return b;
}

// The 8-bit fast path's name for the blend when the colour and alpha channels agree on one
// it has; read straight from the state, as it is asked for every batch.
std::optional<Unorm8Blend> unorm8Blend(const OutputState& o) {
    // With blending off the factors and operations are not looked at, whatever they hold.
    if (!o.blend) return Unorm8Blend::Replace;
    auto kind = [](DWORD src, DWORD dest, DWORD op) -> std::optional<Unorm8Blend> {
        if (op != D3DBLENDOP_ADD) return std::nullopt;
        if (src == D3DBLEND_ONE && dest == D3DBLEND_ONE) return Unorm8Blend::Add;
        // BOTHSRCALPHA matches without a look at dest, since blendSetup replaces that factor with
        // INVSRCALPHA anyway. BOTHINVSRCALPHA has no fast form and falls through to the general
        // path.
        if (src == D3DBLEND_BOTHSRCALPHA || (src == D3DBLEND_SRCALPHA && dest == D3DBLEND_INVSRCALPHA))
            return Unorm8Blend::SourceAlphaOver;
        return std::nullopt;
    };
    std::optional<Unorm8Blend> color = kind(o.srcBlend, o.destBlend, o.blendOp);
    // An empty result sends the batch to mergeTarget. Without separate alpha the colour settings
    // also govern alpha, so there is nothing more to compare.
    if (!color || !o.separateAlpha) return color;
    // The fast path runs one formula over all its channels, so alpha must resolve to the same
    // kind. An alpha blend it does not know gives an empty optional, which differs from the
    // colour's and rejects the pair.
    return color == kind(o.srcBlendAlpha, o.destBlendAlpha, o.blendOpAlpha) ? color : std::nullopt;
}

// The blended (or plain) colour of one pixel, before the write mask.
void combine(const OutputState& o, const BlendSetup& b, const float* s, const float* d,
             float* out) {
    // Without blending d is not read, so the caller may leave it at zeros.
    if (!o.blend) {
        std::copy(s, s + 4, out);
        return;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = blendOp(b.op[c], s[c], blendFactor(b.src[c], c, s, d, o.blendFactor), d[c],
                         blendFactor(b.dest[c], c, s, d, o.blendFactor));
}

// The new stencil value before the write mask is applied. maxValue has all the format's stencil
// bits set, 255 for 8 bits, and so serves both as the upper limit and as the wrapping mask.
uint32_t stencilOp(DWORD op, uint32_t s, uint32_t ref, uint32_t maxValue) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    // The reference can be wider than the stencil: 0x1F on a 4-bit stencil is stored as 0xF.
    case D3DSTENCILOP_REPLACE: return ref & maxValue;
    // Saturating steps stop at the ends: for 8 bits 255 + 1 gives 256, which is cut back to 255.
    case D3DSTENCILOP_INCRSAT: return std::min(s + 1, maxValue);
    case D3DSTENCILOP_DECRSAT: return s > 0 ? s - 1 : 0;
    case D3DSTENCILOP_INVERT: return ~s & maxValue;
    // Wrapping steps rely on the mask: 255 + 1 becomes 0, and below, 0 - 1 wraps to all ones in
    // unsigned arithmetic and is masked to 255.
    case D3DSTENCILOP_INCR: return (s + 1) & maxValue;
    case D3DSTENCILOP_DECR: return (s - 1) & maxValue;
    default: return s;
    }
}

// Stencil and depth for one pixel; false when the pixel is discarded. Shared by both
// routines: the depth buffer is touched per pixel either way.
bool depthStencil(const OutputState& o, const DepthLayout& layout, int x, int y, bool front,
                  float z) {
    // The position must lie inside the surface, and layout.bytes must not be 0; both callers turn
    // such layouts away before coming here.
    std::byte* p = o.depth->bits + size_t(y) * o.depth->pitch + size_t(x) * layout.bytes;
    uint32_t element = loadElement(layout, p);
    uint32_t storedDepth = depthOf(layout, element);
    uint32_t stencil = stencilOf(layout, element);
    // Quantizing first puts the new depth in the stored value's units, so EQUAL can match a depth
    // that was written earlier from the same z.
    uint32_t newDepth = quantizeDepth(layout, z);
    bool useStencil = o.stencil && layout.stencilBits > 0;
    // Back-facing pixels use their own operations only in two-sided mode; otherwise the front set
    // serves both faces.
    const StencilFaceOps& ops = (o.twoSided && !front) ? o.stencilBack : o.stencilFront;
    uint32_t maxStencil = layout.stencilBits ? (1u << layout.stencilBits) - 1 : 0;

    bool pass = true;
    DWORD op = D3DSTENCILOP_KEEP;
    // The stencil test comes first, so when it fails the depth comparison is skipped and ops.fail
    // is chosen rather than ops.depthFail. The reference is the left operand: LESS passes when the
    // masked reference is below the masked stencil.
    if (useStencil && !compareValues(ops.func, o.stencilRef & o.stencilMask, stencil & o.stencilMask)) {
        pass = false;
        op = ops.fail;
    } else if (o.depthTest && !compareValues(o.depthFunc, newDepth, storedDepth)) {
        pass = false;
        op = ops.depthFail;
    } else {
        // A depth test that is switched off counts as passed, so ops.pass applies.
        op = ops.pass;
    }
    uint32_t newStencil = stencil;
    if (useStencil) {
        uint32_t value = stencilOp(op, stencil, o.stencilRef, maxStencil);
        // Bits outside the write mask keep their old value: stencil 0x35, value 0xFF and write
        // mask 0x0F give 0x3F.
        newStencil = ((stencil & ~o.stencilWriteMask) | (value & o.stencilWriteMask)) & maxStencil;
    }
    // Depth is written only while the depth test is on, even if depthWrite is set.
    bool writeDepth = pass && o.depthTest && o.depthWrite;
    // A rejected pixel can still change the stencil through ops.fail or ops.depthFail, so the
    // store does not depend on pass. In that case the old depth is put back beside the new
    // stencil.
    if (writeDepth || newStencil != stencil)
        storeElement(layout, p, makeElement(layout, writeDepth ? newDepth : storedDepth, newStencil, element));
    return pass;
}

bool needsDepthStage(const OutputState& o) { return o.depth && (o.depthTest || o.stencil); }

}  // namespace

// The value stands on the left of the comparison, so swapping the arguments would reverse LESS and
// GREATER. ALWAYS and unlisted functions pass.
bool compareValues(DWORD func, uint32_t value, uint32_t reference) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
    }
}

void mergePixel(const OutputState& o, const PixelResult& px) {
    // Target 0's alpha decides for all targets. Returning here also leaves depth and stencil
    // untouched.
    if (o.alphaTest && !compareValues(o.alphaFunc, alpha8(px.color[0][3]), o.alphaRef & 0xFF)) return;
    if (needsDepthStage(o)) {
        DepthLayout layout = depthLayout(o.depth->format);
        // A surface whose format has no depth layout is ignored, and the pixel goes on as if it
        // had passed.
        if (layout.bytes && !depthStencil(o, layout, px.x, px.y, px.frontFacing, px.depth)) return;
    }
    BlendSetup b = blendSetup(o);
    for (unsigned t = 0; t < kTargetCount; ++t) {
        const Image* target = o.targets[t];
        DWORD mask = o.colorWrite[t] & 0xF;
        if (!target || !mask) continue;
        const FormatInfo* info = formatInfo(target->format);
        if (!info) continue;
        float s[4], d[4] = {0, 0, 0, 0}, out[4];
        // Float targets take the colour unclamped, so values above 1 or below 0 survive; other
        // formats clamp before blending, not just when encoding.
        for (int c = 0; c < 4; ++c) s[c] = info->isFloat ? px.color[t][c] : saturate(px.color[t][c]);
        // The target is read only when blending or a partial write mask needs the old colour.
        if (o.blend || mask != 0xF) decodeTexel(*target, uint32_t(px.x), uint32_t(px.y), d);
        combine(o, b, s, d, out);
        // The pixel is encoded whole, so a channel that is masked off must carry its old value.
        // With mask 0x7 red, green and blue are new and alpha comes from d.
        for (int c = 0; c < 4; ++c)
            if (!(mask >> c & 1)) out[c] = d[c];
        encodePixel(target->format,
                    out, target->bits + size_t(px.y) * target->pitch + size_t(px.x) * (info->bitsPerElement / 8));
    }
}

namespace {

// Structure-of-arrays colours of one batch, laid out as the pixel program's outputs so
// those can go to the target without a copy.
using LaneColors = shader::LaneVec;

// Moves the covered pixels of a batch between the target and `lanes` (one element of
// `bytes` per lane). Lanes come in 2x2 quads, so a quad row whose two pixels are both
// covered is one copy of two adjacent pixels. Fixed sizes, so the copies are plain moves.
template <bool toTarget, size_t bytes>
void copyQuadRows(const Image& target, LaneMask mask, const int* x, const int* y, void* lanes) {
    auto* local = static_cast<std::byte*>(lanes);
    // The target position is looked up for the lane that is copied, so uncovered lanes need no
    // valid x or y.
    auto copy = [&](unsigned lane, size_t length) {
        std::byte* memory = target.bits + size_t(y[lane]) * target.pitch + size_t(x[lane]) * bytes;
        if constexpr (toTarget) std::memcpy(memory, local + size_t(lane) * bytes, length);
        else std::memcpy(local + size_t(lane) * bytes, memory, length);
    };
    // Lanes 0 and 1 of a quad share the top row, 2 and 3 the bottom one. Quad mask 1101 copies
    // lane 0 alone, then lanes 2 and 3 together.
    for (unsigned first = 0; first < kLanes; first += 2) {
        unsigned pair = mask >> first & 3;
        if (pair == 3) {
            // One address serves both pixels, which holds only if lane first + 1 lies directly to
            // the right of lane first.
            copy(first, 2 * bytes);
            continue;
        }
        if (pair & 1) copy(first, bytes);
        if (pair & 2) copy(first + 1, bytes);
    }
}

void gatherTarget(const Image& target, LaneMask mask, const int* x, const int* y, LaneColors& d) {
    if (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8) {
        // Zeroed so that lanes the copy skips still decode to defined values.
        alignas(64) uint32_t raw[kLanes] = {};
        copyQuadRows<false, 4>(target, mask, x, y, raw);
        bool opaque = target.format == D3DFMT_X8R8G8B8;
        for (unsigned l = 0; l < kLanes; ++l) {
            d.v[0][l] = float((raw[l] >> 16) & 0xFF) / 255.0f;
            d.v[1][l] = float((raw[l] >> 8) & 0xFF) / 255.0f;
            d.v[2][l] = float(raw[l] & 0xFF) / 255.0f;
            // The top byte of X8R8G8B8 carries no alpha, so destination alpha reads as 1 whatever
            // is stored there.
            d.v[3][l] = opaque ? 1.0f : float(raw[l] >> 24) / 255.0f;
        }
        return;
    }
    for (unsigned l = 0; l < kLanes; ++l) {
        float c[4] = {0, 0, 0, 0};
        if (!(mask >> l & 1)) {
            // Unwritten lanes keep defined values.
        } else if (target.format == D3DFMT_A32B32G32R32F) {
            std::memcpy(c, target.bits + size_t(y[l]) * target.pitch + size_t(x[l]) * 16, 16);
        } else {
            decodeTexel(target, uint32_t(x[l]), uint32_t(y[l]), c);
        }
        for (int k = 0; k < 4; ++k) d.v[k][l] = c[k];
    }
}

// Float4 targets: four lanes' channels become four pixels with one 4 x 4 transpose, and a
// covered pair of pixels on a quad row goes out as one 32-byte copy.
void scatterFloat4(const Image& target, LaneMask mask, const int* x, const int* y, const LaneColors& c) {
    for (unsigned lane = 0; lane < kLanes; lane += 4) {
        unsigned quad = mask >> lane & 0xF;
        if (!quad) continue;
        F4 m[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&m[k], c.v[k] + lane, 16);
        // Shown for lanes 0 and 1: t0 holds r0 g0 r1 g1 and t2 holds b0 a0 b1 a1; joining their
        // low halves gives pixel 0 as r0 g0 b0 a0, their high halves pixel 1.
        F4 t0 = four::shuffle2<0, 4, 1, 5>(m[0], m[1]), t1 = four::shuffle2<2, 6, 3, 7>(m[0], m[1]);
        F4 t2 = four::shuffle2<0, 4, 1, 5>(m[2], m[3]), t3 = four::shuffle2<2, 6, 3, 7>(m[2], m[3]);
        F4 pixels[4] = {four::shuffle2<0, 1, 4, 5>(t0, t2), four::shuffle2<2, 3, 6, 7>(t0, t2),
                        four::shuffle2<0, 1, 4, 5>(t1, t3), four::shuffle2<2, 3, 6, 7>(t1, t3)};
        // The whole quad is addressed from its first lane, so that lane's x and y must be the
        // top-left corner even when it is not covered itself.
        std::byte* top = target.bits + size_t(y[lane]) * target.pitch + size_t(x[lane]) * 16;
        if (quad == 0xF) {
            std::memcpy(top, &pixels[0], 32);
            std::memcpy(top + target.pitch, &pixels[2], 32);
            continue;
        }
        // Quad mask 1110 writes the right pixel of the top row alone, then the bottom row in one
        // copy. Uncovered neighbours are not rewritten, as they may lie outside the target.
        for (unsigned row = 0; row < 2; ++row) {
            unsigned pair = quad >> (2 * row) & 3;
            std::byte* p = top + row * target.pitch;
            if (pair == 3) {
                std::memcpy(p, &pixels[2 * row], 32);
                continue;
            }
            if (pair & 1) std::memcpy(p, &pixels[2 * row], 16);
            if (pair & 2) std::memcpy(p + 16, &pixels[2 * row + 1], 16);
        }
    }
}

void scatterTarget(const Image& target, uint32_t bytes, LaneMask mask, const int* x, const int* y,
                   const LaneColors& c) {
    if (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8) {
        alignas(64) uint32_t raw[kLanes];
        uint32_t forcedAlpha = target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        alignas(64) int32_t ch[4][kLanes];
        // Blended values can leave [0, 1], for instance 0.75 + 0.5 from an additive blend;
        // unorm8Lanes clamps them before they are packed, so no channel spills into the next one's
        // bits.
        for (int k = 0; k < 4; ++k) unorm8Lanes(c.v[k], ch[k]);
        for (unsigned l = 0; l < kLanes; ++l)
            raw[l] = (uint32_t(ch[3][l]) << 24) | (uint32_t(ch[0][l]) << 16) | (uint32_t(ch[1][l]) << 8) |
                     uint32_t(ch[2][l]) | forcedAlpha;
        copyQuadRows<true, 4>(target, mask, x, y, raw);
        return;
    }
    if (target.format == D3DFMT_A32B32G32R32F) {
        scatterFloat4(target, mask, x, y, c);
        return;
    }
    for (unsigned l = 0; l < kLanes; ++l) {
        if (!(mask >> l & 1)) continue;
        float v[4] = {c.v[0][l], c.v[1][l], c.v[2][l], c.v[3][l]};
        encodePixel(target.format, v, target.bits + size_t(y[l]) * target.pitch + size_t(x[l]) * bytes);
    }
}

// factor[lane] for one channel, the switch hoisted out of the lane loops. Each case is
// the same expression as blendFactor's, so both routines agree exactly.
void factorLanes(DWORD factor, int c, const LaneColors& s, const LaneColors& d, const float* k, float* out) {
    // Fills uncovered lanes too, which keeps the loop free of mask tests; the scatter step drops
    // their results.
    auto each = [out](auto f) {
        for (unsigned l = 0; l < kLanes; ++l) out[l] = f(l);
    };
    switch (factor) {
    case D3DBLEND_ZERO: each([](unsigned) { return 0.0f; }); return;
    case D3DBLEND_ONE: each([](unsigned) { return 1.0f; }); return;
    case D3DBLEND_SRCCOLOR: each([&](unsigned l) { return s.v[c][l]; }); return;
    case D3DBLEND_INVSRCCOLOR: each([&](unsigned l) { return 1 - s.v[c][l]; }); return;
    case D3DBLEND_SRCALPHA: each([&](unsigned l) { return s.v[3][l]; }); return;
    case D3DBLEND_INVSRCALPHA: each([&](unsigned l) { return 1 - s.v[3][l]; }); return;
    case D3DBLEND_DESTALPHA: each([&](unsigned l) { return d.v[3][l]; }); return;
    case D3DBLEND_INVDESTALPHA: each([&](unsigned l) { return 1 - d.v[3][l]; }); return;
    case D3DBLEND_DESTCOLOR: each([&](unsigned l) { return d.v[c][l]; }); return;
    case D3DBLEND_INVDESTCOLOR: each([&](unsigned l) { return 1 - d.v[c][l]; }); return;
    case D3DBLEND_SRCALPHASAT:
        each([&](unsigned l) { return c == 3 ? 1.0f : std::min(s.v[3][l], 1 - d.v[3][l]); });
        return;
    case D3DBLEND_BLENDFACTOR: each([&](unsigned) { return k[c]; }); return;
    case D3DBLEND_INVBLENDFACTOR: each([&](unsigned) { return 1 - k[c]; }); return;
    default: each([](unsigned) { return 0.0f; }); return;
    }
}

// alpha8() of four lanes is unorm8(saturate4()): both send NaN and values <= 0 to 0 and
// values >= 1 to 255, and round the rest the same way.
LaneMask alphaTested(const OutputState& o, LaneMask mask, const shader::LaneVec& color0) {
    const I4 ref = I4{} + int32_t(o.alphaRef & 0xFF);
    LaneMask passing = 0;
    // Uncovered lanes are compared as well, and the final AND with mask removes them. The four
    // result bits of the quad at lane 8, for example, land in bits 8 to 11.
    for (unsigned lane = 0; lane < kLanes; lane += 4) {
        I4 alpha = I4(merge::unorm8(saturate4(load4(color0.v[3] + lane))));
        passing |= LaneMask(merge::laneBits(merge::compare4(o.alphaFunc, alpha, ref))) << lane;
    }
    return mask & passing;
}

// The depth test without stencil for the 32-bit depths that the quad routine leaves out
// (D32, D32F): the same steps as depthStencil with the stencil branches, the layout and the
// compare function taken out of the lane loop.
template <typename Element, typename Compare>
LaneMask depthOnlyTested(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x, const int* y,
                         const float* depth, Compare passes) {
    for (unsigned l = 0; l < kLanes; ++l) {
        if (!(mask >> l & 1)) continue;
        std::byte* p = o.depth->bits + size_t(y[l]) * o.depth->pitch + size_t(x[l]) * sizeof(Element);
        Element element;
        std::memcpy(&element, p, sizeof element);
        uint32_t newDepth = quantizeDepth(layout, depth[l]);
        // The comparison has to be unsigned: on D32 a depth of 0.75 becomes 3221225471, which
        // would be negative as a signed integer and sort below 0.
        if (!passes(newDepth, depthOf(layout, element))) {
            mask &= ~(LaneMask(1) << l);
            continue;
        }
        if (o.depthWrite) {
            Element stored = Element(makeElement(layout, newDepth, stencilOf(layout, element), element));
            std::memcpy(p, &stored, sizeof stored);
        }
    }
    return mask;
}

template <typename Element>
LaneMask depthOnlyTested(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x, const int* y,
                         const float* depth) {
    auto run = [&](auto passes) { return depthOnlyTested<Element>(o, layout, mask, x, y, depth, passes); };
    switch (o.depthFunc) {
    case D3DCMP_LESS: return run([](uint32_t v, uint32_t r) { return v < r; });
    case D3DCMP_LESSEQUAL: return run([](uint32_t v, uint32_t r) { return v <= r; });
    case D3DCMP_GREATER: return run([](uint32_t v, uint32_t r) { return v > r; });
    case D3DCMP_GREATEREQUAL: return run([](uint32_t v, uint32_t r) { return v >= r; });
    // The remaining functions, NEVER, EQUAL, NOTEQUAL and ALWAYS among them, go through
    // compareValues and its switch on each lane.
    default: return run([&](uint32_t v, uint32_t r) { return compareValues(o.depthFunc, v, r); });
    }
}

LaneMask depthTested(const OutputState& o, LaneMask mask, const int* x, const int* y, LaneMask frontMask,
                     const float* depth) {
    DepthLayout layout = depthLayout(o.depth->format);
    // As in mergePixel, a surface without a depth layout rejects nothing.
    if (!layout.bytes) return mask;
    bool useStencil = o.stencil && layout.stencilBits > 0;
    // Stencil state on a format without stencil bits still qualifies for the depth-only routines.
    // Those left over by depthQuadsApply are the two 32-bit layouts, so uint32_t is the one
    // element type needed.
    if (!useStencil && o.depthTest)
        return depthQuadsApply(layout) ? depthTestQuads(o, layout, mask, x, y, depth)
                                       : depthOnlyTested<uint32_t>(o, layout, mask, x, y, depth);
    // Reached when stencil is in use, or when stencil is enabled on a format that has none and the
    // depth test is off; in the latter case each lane passes and nothing is stored.
    for (unsigned l = 0; l < kLanes; ++l)
        if ((mask >> l & 1) && !depthStencil(o, layout, x[l], y[l], frontMask >> l & 1, depth[l]))
            mask &= ~(LaneMask(1) << l);
    return mask;
}

// One channel of a blend across the batch, before the write mask.
void blendChannel(const OutputState& o, const BlendSetup& b, int c, const LaneColors& s, const LaneColors& d,
                  float* out) {
    const float *sc = s.v[c], *dc = d.v[c];
    if (b.additive) {
        // The glow's add without the factor loops: s * 1 + d * 1 is exactly s + d.
        for (unsigned l = 0; l < kLanes; ++l) out[l] = sc[l] + dc[l];
        return;
    }
    alignas(64) float fs[kLanes], fd[kLanes];
    factorLanes(b.src[c], c, s, d, o.blendFactor, fs);
    factorLanes(b.dest[c], c, s, d, o.blendFactor, fd);
    switch (b.op[c]) {
    case D3DBLENDOP_SUBTRACT:
        for (unsigned l = 0; l < kLanes; ++l) out[l] = sc[l] * fs[l] - dc[l] * fd[l];
        return;
    case D3DBLENDOP_REVSUBTRACT:
        for (unsigned l = 0; l < kLanes; ++l) out[l] = dc[l] * fd[l] - sc[l] * fs[l];
        return;
    case D3DBLENDOP_MIN:
        // The operands stand in blendOp's order because it matters for NaN: std::min and std::max
        // return their first argument when the comparison is false.
        for (unsigned l = 0; l < kLanes; ++l) out[l] = std::min(sc[l], dc[l]);
        return;
    case D3DBLENDOP_MAX:
        for (unsigned l = 0; l < kLanes; ++l) out[l] = std::max(sc[l], dc[l]);
        return;
    default:
        for (unsigned l = 0; l < kLanes; ++l) out[l] = sc[l] * fs[l] + dc[l] * fd[l];
        return;
    }
}

// Any target, blend and write mask: the batch's colours through lane arrays. Kept out of
// line so the fast paths' caller does not carry its frame.
[[gnu::noinline]] void mergeTarget(const OutputState& o, const Image& target, DWORD writeMask, LaneMask mask,
                                   const int* x, const int* y, const LaneColors& colors) {
    const FormatInfo* info = formatInfo(target.format);
    if (!info) return;
    // saturated is filled only for targets that are not float; reading it otherwise would give
    // indeterminate values, hence the source pointer.
    LaneColors saturated, d, out;
    const LaneColors* source = &colors;
    if (!info->isFloat) {
        for (int c = 0; c < 4; ++c) saturateLanes(colors.v[c], saturated.v[c]);
        source = &saturated;
    }
    const LaneColors& s = *source;
    if (!o.blend && writeMask == 0xF) {
        // Straight stores; an 8-bit target saturates again, which changes nothing.
        scatterTarget(target, info->bitsPerElement / 8, mask, x, y, s);
        return;
    }
    gatherTarget(target, mask, x, y, d);
    BlendSetup b = blendSetup(o);
    for (int c = 0; c < 4; ++c) {
        // The scatter writes whole pixels, so a masked channel is filled from the gathered
        // destination. It overrides blending, which is why it is tested first.
        if (!(writeMask >> c & 1)) std::copy(d.v[c], d.v[c] + kLanes, out.v[c]);
        else if (!o.blend) std::copy(s.v[c], s.v[c] + kLanes, out.v[c]);
        else blendChannel(o, b, c, s, d, out.v[c]);
    }
    scatterTarget(target, info->bitsPerElement / 8, mask, x, y, out);
}

}  // namespace

// Lanes must come as 2x2 quads in the order top-left, top-right, bottom-left, bottom-right, and
// colors holds one entry per target.
void mergeBatch(const OutputState& o, LaneMask mask, const int* x, const int* y, LaneMask frontMask,
                const float* depth, const shader::LaneVec* colors) {
    if (o.alphaTest) mask = alphaTested(o, mask, colors[0]);
    // Lanes that failed the alpha test are already gone from the mask, so they cannot touch depth
    // or stencil.
    if (mask && needsDepthStage(o)) mask = depthTested(o, mask, x, y, frontMask, depth);
    // An empty mask ends the colour work, but stencil updates of rejected lanes have already been
    // stored.
    if (!mask) return;
    // Depends on the blend state alone, so one answer serves the whole target loop; format and
    // write mask are checked per target.
    std::optional<Unorm8Blend> fused = unorm8Blend(o);
    for (unsigned t = 0; t < kTargetCount; ++t) {
        const Image* target = o.targets[t];
        DWORD writeMask = o.colorWrite[t] & 0xF;
        if (!target || !writeMask) continue;
        // The fast path overwrites whole pixels, so a partial mask such as 0x7 takes the general
        // route, even on X8R8G8B8.
        if (fused && writeMask == 0xF && isUnorm8Argb(target->format))
            mergeUnorm8(*target, *fused, mask, x, y, colors[t]);
        else
            mergeTarget(o, *target, writeMask, mask, x, y, colors[t]);
    }
}

}  // namespace glow::d3d9
