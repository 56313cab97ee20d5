/*
 * Turns shaded pixels into stored ones: the alpha test, then stencil and depth with their writes,
 * then for each bound target the source conversion, blending, write mask and store. mergePixel
 * takes one pixel through these steps; mergeBatch narrows a lane mask through the tests and then
 * works on 2x2 quads. Both resolve the blend state once per call with blendSetup. The quad
 * functions and depthOnlyTested restate the scalar arithmetic, so a change on one side must be
 * made on the other or the two routines stop agreeing. Nothing is kept between calls except what
 * is written into the images.
 */
#include "output_merger.h"

#include "depth_stencil.h"
#include "formats.h"
#include "quad_target.h"

#include <algorithm>
#include <cstring>

namespace glow::d3d9 {
namespace {

using shader::kLanes;
using shader::LaneMask;

// Gives the alpha test an integer in 0-255, rounded to nearest: 0.5 becomes 127.5 + 0.5 = 128. The
// negated comparison sends NaN to 0 along with negatives, and the check against 1 keeps the
// float-to-integer conversion in range.
uint32_t alpha8(float a) {
    if (!(a > 0)) return 0;
    if (a >= 1) return 255;
    return uint32_t(a * 255.0f + 0.5f);
}

// Two selects rather than nested branches, so lane loops vectorize; NaN gives 0.
float saturate(float v) {
    float low = v > 0 ? v : 0.0f;
    return low < 1 ? low : 1.0f;
}

// The factor for channel c (3 = alpha). BOTHSRCALPHA / BOTHINVSRCALPHA are resolved by
// the caller.
inline float blendFactor(DWORD factor, int c, const float* s, const float* d, const float* k) {
    // Factors are not clamped. For a float target the source is not saturated either, so a source
    // alpha of 1.5 makes INVSRCALPHA -0.5.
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
    // With source alpha 0.75 and destination alpha 0.5, the colour channels get min(0.75, 0.5) =
    // 0.5, while alpha itself gets 1.
    case D3DBLEND_SRCALPHASAT: return c == 3 ? 1.0f : std::min(s[3], 1 - d[3]);
    case D3DBLEND_BLENDFACTOR: return k[c];
    case D3DBLEND_INVBLENDFACTOR: return 1 - k[c];
    default: return 0;
    }
}

// MIN and MAX ignore both factors. The result may leave 0-1 and is passed on unclamped; an
// unrecognised op adds.
inline float blendOp(DWORD op, float s, float fs, float d, float fd) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s * fs - d * fd;
    case D3DBLENDOP_REVSUBTRACT: return d * fd - s * fs;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s * fs + d * fd;
    }
}

// Blend state resolved to one entry per channel, index 3 being alpha, so the blending code needs
// no special case for separate alpha.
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
        // These source factors set both sides and override the destination factor from the state:
        // a source alpha of 0.25 weights the source 0.25 and the destination 0.75 for
        // BOTHSRCALPHA, and the reverse for BOTHINVSRCALPHA.
        if (b.src[c] == D3DBLEND_BOTHSRCALPHA) {
            b.src[c] = D3DBLEND_SRCALPHA;
            b.dest[c] = D3DBLEND_INVSRCALPHA;
        } else if (b.src[c] == D3DBLEND_BOTHINVSRCALPHA) {
            b.src[c] = D3DBLEND_INVSRCALPHA;
            b.dest[c] = D3DBLEND_SRCALPHA;
        }
    }
    // One differing channel clears the flag, so a separate alpha blend other than ONE, ONE, ADD
    // sends the whole target through the general path.
    b.additive = true;
    for (int c = 0; c < 4; ++c)
        b.additive &= b.src[c] == D3DBLEND_ONE && b.dest[c] == D3DBLEND_ONE && b.op[c] == D3DBLENDOP_ADD;
    return b;
}

// The blended (or plain) colour of one pixel, before the write mask.
void combine(const OutputState& o, const BlendSetup& b, const float* s, const float* d,
             float* out) {
    if (!o.blend) {
        std::copy(s, s + 4, out);
        return;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = blendOp(b.op[c], s[c], blendFactor(b.src[c], c, s, d, o.blendFactor), d[c],
                         blendFactor(b.dest[c], c, s, d, o.blendFactor));
}

// Expects s within 0..maxValue. With 8 bits, INCRSAT holds 255 at 255 while INCR wraps it to 256 &
// 255 = 0; DECRSAT holds 0 while DECR wraps it to 255 through unsigned underflow and the mask.
// KEEP falls to the default.
uint32_t stencilOp(DWORD op, uint32_t s, uint32_t ref, uint32_t maxValue) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref & maxValue;
    case D3DSTENCILOP_INCRSAT: return std::min(s + 1, maxValue);
    case D3DSTENCILOP_DECRSAT: return s > 0 ? s - 1 : 0;
    case D3DSTENCILOP_INVERT: return ~s & maxValue;
    case D3DSTENCILOP_INCR: return (s + 1) & maxValue;
    case D3DSTENCILOP_DECR: return (s - 1) & maxValue;
    default: return s;
    }
}

// Stencil and depth for one pixel; false when the pixel is discarded. Shared by both
// routines: the depth buffer is touched per pixel either way.
bool depthStencil(const OutputState& o, const DepthLayout& layout, int x, int y, bool front,
                  float z) {
    // The coordinates must already lie inside the depth surface.
    std::byte* p = o.depth->bits + size_t(y) * o.depth->pitch + size_t(x) * layout.bytes;
    uint32_t element = loadElement(layout, p);
    uint32_t storedDepth = depthOf(layout, element);
    uint32_t stencil = stencilOf(layout, element);
    // Quantizing before the compare puts both depths in the buffer's own units, so EQUAL can match
    // a value that an earlier pass stored from the same depth.
    uint32_t newDepth = quantizeDepth(layout, z);
    bool useStencil = o.stencil && layout.stencilBits > 0;
    // The back-face operations apply only with two-sided stencil on; otherwise back faces use the
    // front set. Reference and masks are common to both faces.
    const StencilFaceOps& ops = (o.twoSided && !front) ? o.stencilBack : o.stencilFront;
    uint32_t maxStencil = layout.stencilBits ? (1u << layout.stencilBits) - 1 : 0;

    bool pass = true;
    DWORD op = D3DSTENCILOP_KEEP;
    // The reference is the left operand: LESS with reference 1 passes over a stored 3. The read
    // mask applies to both sides.
    if (useStencil && !compareValues(ops.func, o.stencilRef & o.stencilMask, stencil & o.stencilMask)) {
        pass = false;
        // A stencil failure skips the depth test, so each pixel takes exactly one of the three
        // operations: fail, depthFail or pass.
        op = ops.fail;
    } else if (o.depthTest && !compareValues(o.depthFunc, newDepth, storedDepth)) {
        pass = false;
        op = ops.depthFail;
    } else {
        op = ops.pass;
    }
    uint32_t newStencil = stencil;
    if (useStencil) {
        uint32_t value = stencilOp(op, stencil, o.stencilRef, maxStencil);
        // Bits outside the write mask keep their old value: stored 0xAB, new value 0x05 and mask
        // 0x0F give 0xA5. This runs for rejected pixels too, since fail and depthFail may change
        // the stencil.
        newStencil = ((stencil & ~o.stencilWriteMask) | (value & o.stencilWriteMask)) & maxStencil;
    }
    // Depth is written only while the depth test is on, whatever depthWrite says.
    bool writeDepth = pass && o.depthTest && o.depthWrite;
    // Depth and stencil share one element, so whichever half is unchanged is packed again with its
    // stored value.
    if (writeDepth || newStencil != stencil)
        storeElement(layout, p, makeElement(layout, writeDepth ? newDepth : storedDepth, newStencil, element));
    return pass;
}

// Also the null check on the depth surface: the depth functions dereference o.depth without
// testing it.
bool needsDepthStage(const OutputState& o) { return o.depth && (o.depthTest || o.stencil); }

}  // namespace

// The incoming value is on the left and the stored or reference value on the right. Anything
// unlisted passes, which is how ALWAYS is handled.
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

bool compareFloat(DWORD func, float value, float reference) {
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
    // Uses the alpha of colour 0 for all targets, and comes first so that a rejected pixel leaves
    // depth and stencil untouched.
    if (o.alphaTest && !compareValues(o.alphaFunc, alpha8(px.color[0][3]), o.alphaRef & 0xFF)) return;
    if (needsDepthStage(o)) {
        DepthLayout layout = depthLayout(o.depth->format);
        // A format without a depth layout has zero bytes; the stage is then skipped and the pixel
        // goes on to the targets.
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
        // Fixed-point sources are clamped before blending, not after: 0.75 + 0.75 reaches
        // encodePixel as 1.5.
        for (int c = 0; c < 4; ++c) s[c] = info->isFloat ? px.color[t][c] : saturate(px.color[t][c]);
        // A partial write mask needs the old pixel even without blending, because the masked-off
        // channels are taken from it.
        if (o.blend || mask != 0xF) decodeTexel(*target, uint32_t(px.x), uint32_t(px.y), d);
        combine(o, b, s, d, out);
        // The pixel is encoded whole, so masked-off channels are put back from the destination:
        // mask 0x5 writes channels 0 and 2 and keeps 1 and 3.
        for (int c = 0; c < 4; ++c)
            if (!(mask >> c & 1)) out[c] = d[c];
        encodePixel(target->format,
                    out, target->bits + size_t(px.y) * target->pitch + size_t(px.x) * (info->bitsPerElement / 8));
    }
}

namespace {

using quad::F4;

// The quad twins of blendFactor and blendOp: the same expressions, four pixels at once.
inline F4 blendFactorQuad(DWORD factor, int c, const QuadColor& s, const QuadColor& d, const float* k) {
    switch (factor) {
    case D3DBLEND_ZERO: return quad::splat(0);
    case D3DBLEND_ONE: return quad::splat(1);
    case D3DBLEND_SRCCOLOR: return s.c[c];
    case D3DBLEND_INVSRCCOLOR: return 1 - s.c[c];
    case D3DBLEND_SRCALPHA: return s.c[3];
    case D3DBLEND_INVSRCALPHA: return 1 - s.c[3];
    case D3DBLEND_DESTALPHA: return d.c[3];
    case D3DBLEND_INVDESTALPHA: return 1 - d.c[3];
    case D3DBLEND_DESTCOLOR: return d.c[c];
    case D3DBLEND_INVDESTCOLOR: return 1 - d.c[c];
    case D3DBLEND_SRCALPHASAT: {
        if (c == 3) return quad::splat(1);
        // The operand order matters for NaN: when the comparison is false, a is returned, just as
        // std::min returns its first argument.
        F4 a = s.c[3], b = 1 - d.c[3];
        return b < a ? b : a;   // std::min(a, b)
    }
    case D3DBLEND_BLENDFACTOR: return quad::splat(k[c]);
    case D3DBLEND_INVBLENDFACTOR: return quad::splat(1 - k[c]);
    default: return quad::splat(0);
    }
}

// MIN and MAX keep the operand order of the scalar version, so a NaN selects the same side in both
// routines.
F4 blendOpQuad(DWORD op, F4 s, F4 fs, F4 d, F4 fd) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s * fs - d * fd;
    case D3DBLENDOP_REVSUBTRACT: return d * fd - s * fs;
    case D3DBLENDOP_MIN: return d < s ? d : s;   // std::min(s, d)
    case D3DBLENDOP_MAX: return s < d ? d : s;   // std::max(s, d)
    default: return s * fs + d * fd;
    }
}

// What a quad needs to know of its target, looked up once per target instead of once per quad.
struct TargetSetup {
    const Image* image;
    uint32_t bytes;
    bool isFloat;
    DWORD writeMask;
};

// One quad of one target: source conversion, blending, the write mask, the store.
void mergeQuad(const OutputState& o, const BlendSetup& b, const TargetSetup& t, int qx, int qy,
               unsigned quadMask, const shader::LaneVec& color, unsigned lane) {
    QuadColor s, d, out;
    for (int c = 0; c < 4; ++c) {
        // Each channel is an array over lanes, so one load takes the same channel of four
        // neighbouring pixels.
        s.c[c] = quad::load(color.v[c] + lane);
        if (!t.isFloat) s.c[c] = quad::saturate(s.c[c]);
    }
    // When this read is skipped, d stays unset; every channel then takes the source branch below,
    // so it is never used.
    if (o.blend || t.writeMask != 0xF) readQuad(*t.image, qx, qy, quadMask, d);
    for (int c = 0; c < 4; ++c) {
        if (!(t.writeMask >> c & 1))
            out.c[c] = d.c[c];
        else if (!o.blend)
            out.c[c] = s.c[c];
        else if (b.additive)
            out.c[c] = s.c[c] + d.c[c];   // the glow's add, without the factor switches
        else
            out.c[c] = blendOpQuad(b.op[c], s.c[c], blendFactorQuad(b.src[c], c, s, d, o.blendFactor), d.c[c],
                                   blendFactorQuad(b.dest[c], c, s, d, o.blendFactor));
    }
    writeQuad(*t.image, t.bytes, qx, qy, quadMask, out);
}

// Clears the lanes that fail and never sets one. The reference is cut to 8 bits to match the range
// of alpha8.
LaneMask alphaTested(const OutputState& o, LaneMask mask, const shader::LaneVec& color0) {
    uint32_t ref = o.alphaRef & 0xFF;
    for (unsigned l = 0; l < kLanes; ++l)
        if ((mask >> l & 1) && !compareValues(o.alphaFunc, alpha8(color0.v[3][l]), ref)) mask &= ~(1u << l);
    return mask;
}

// The depth test without stencil, the usual case: the same steps as depthStencil with the
// stencil branches, the layout and the compare function taken out of the lane loop.
template <typename Element, typename Compare>
LaneMask depthOnlyTested(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x, const int* y,
                         const float* depth, Compare passes) {
    for (unsigned l = 0; l < kLanes; ++l) {
        if (!(mask >> l & 1)) continue;
        // Element stands in for the layout's byte count here, so the caller must choose a type of
        // that size.
        std::byte* p = o.depth->bits + size_t(y[l]) * o.depth->pitch + size_t(x[l]) * sizeof(Element);
        Element element;
        std::memcpy(&element, p, sizeof element);
        uint32_t newDepth = quantizeDepth(layout, depth[l]);
        // A failing lane leaves the buffer as it was; there is no stencil operation to carry out
        // on this path.
        if (!passes(newDepth, depthOf(layout, element))) {
            mask &= ~(1u << l);
            continue;
        }
        if (o.depthWrite) {
            // The stored stencil bits are packed back in, so a depth write does not disturb them.
            Element stored = Element(makeElement(layout, newDepth, stencilOf(layout, element), element));
            std::memcpy(p, &stored, sizeof stored);
        }
    }
    return mask;
}

template <typename Element>
LaneMask depthOnlyTested(const OutputState& o, const DepthLayout& layout, LaneMask mask, const int* x, const int* y,
                         const float* depth) {
    // Each lambda has its own type, so the common functions get their own copy of the loop with
    // the comparison built in. The rest go through compareValues for each lane.
    auto run = [&](auto passes) { return depthOnlyTested<Element>(o, layout, mask, x, y, depth, passes); };
    switch (o.depthFunc) {
    case D3DCMP_LESS: return run([](uint32_t v, uint32_t r) { return v < r; });
    case D3DCMP_LESSEQUAL: return run([](uint32_t v, uint32_t r) { return v <= r; });
    case D3DCMP_GREATER: return run([](uint32_t v, uint32_t r) { return v > r; });
    case D3DCMP_GREATEREQUAL: return run([](uint32_t v, uint32_t r) { return v >= r; });
    default: return run([&](uint32_t v, uint32_t r) { return compareValues(o.depthFunc, v, r); });
    }
}

LaneMask depthTested(const OutputState& o, LaneMask mask, const int* x, const int* y, LaneMask frontMask,
                     const float* depth) {
    DepthLayout layout = depthLayout(o.depth->format);
    if (!layout.bytes) return mask;
    // Stencil on a format without stencil bits counts as off, as in depthStencil, so such a draw
    // can still take the faster path.
    bool useStencil = o.stencil && layout.stencilBits > 0;
    if (!useStencil && o.depthTest)
        return layout.bytes == 2 ? depthOnlyTested<uint16_t>(o, layout, mask, x, y, depth)
                                 : depthOnlyTested<uint32_t>(o, layout, mask, x, y, depth);
    // Reached with active stencil, or with the depth test off and no stencil bits in the format;
    // in the latter case depthStencil passes every lane and writes nothing.
    for (unsigned l = 0; l < kLanes; ++l)
        if ((mask >> l & 1) && !depthStencil(o, layout, x[l], y[l], frontMask >> l & 1, depth[l]))
            mask &= ~(1u << l);
    return mask;
}

}  // namespace

void mergeBatch(const OutputState& o, LaneMask mask, const int* x, const int* y, LaneMask frontMask,
                const float* depth, const shader::LaneVec* colors) {
    if (o.alphaTest) mask = alphaTested(o, mask, colors[0]);
    if (mask && needsDepthStage(o)) mask = depthTested(o, mask, x, y, frontMask, depth);
    // Stencil changes made by rejected lanes are already stored by now, so leaving early loses
    // only colour work.
    if (!mask) return;
    BlendSetup b = blendSetup(o);
    for (unsigned t = 0; t < kTargetCount; ++t) {
        const Image* target = o.targets[t];
        DWORD writeMask = o.colorWrite[t] & 0xF;
        if (!target || !writeMask) continue;
        const FormatInfo* info = formatInfo(target->format);
        if (!info) continue;
        TargetSetup setup{target, info->bitsPerElement / 8, info->isFloat, writeMask};
        for (unsigned lane = 0; lane < kLanes; lane += 4) {
            // Four mask bits per quad: a mask of 0xB0 gives 0 for lanes 0-3 and 0xB for lanes 4-7,
            // that is pixels 4, 5 and 7.
            unsigned quadMask = mask >> lane & 0xF;
            // The quad is placed by its first lane even when that lane is masked off, so x and y
            // must be valid there whenever any lane of the quad is live.
            if (quadMask) mergeQuad(o, b, setup, x[lane], y[lane], quadMask, colors[t], lane);
        }
    }
}

}  // namespace glow::d3d9
