// Point and bilinear reads of A8R8G8B8 and X8R8G8B8 in 256-bit steps, eight lanes in
// registers from coordinates to results, on machines that have the instructions. Every step
// is the plain routine's float operation in its order (no fused multiply-add), so the results
// are the same bits: texel coordinates, floors and fractions, the address mode, each channel
// to float, then the two lerps.
#include "d3d9/pipeline/sampler/sampler_routes.h"

#include "d3d9/pipeline/sampler/unorm8.h"

#include <limits>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace glow::d3d9 {
namespace {

#define GLOW_WIDE __attribute__((target("avx2")))

// The texel a sample falls after on one axis and the fraction past it, as texelCorners in
// the plain routine: a floor safe for NaN and huge values, a fraction that is not finite
// weighs 0.
struct AxisCorner {
    __m256i index;
    __m256 fraction;
};

GLOW_WIDE inline AxisCorner axisCorner(__m256 coord, __m256 size, __m256 offset) {
    const __m256 f = _mm256_sub_ps(_mm256_mul_ps(coord, size), offset);
    const __m256 isNumber = _mm256_cmp_ps(f, f, _CMP_ORD_Q);
    __m256 c = _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(-16777216.0f)), _mm256_set1_ps(16777216.0f));
    c = _mm256_and_ps(c, isNumber);
    // Within +-2^24 the floor is a whole number the float holds exactly, the int's own value.
    const __m256 whole = _mm256_floor_ps(c);
    const __m256 d = _mm256_sub_ps(f, whole);
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), d);
    const __m256 finite = _mm256_cmp_ps(magnitude, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ);
    return {_mm256_cvttps_epi32(whole), _mm256_and_ps(d, finite)};
}

// An address mode on one axis: clamp and power-of-two wrap in registers, the other modes
// (never the border here) through the one-lane rule.
struct Axis {
    DWORD mode;
    int size;
    bool wrapMask;   // wrap with a power-of-two size
};

GLOW_WIDE inline __m256i address(const Axis& a, __m256i i) {
    if (a.wrapMask) return _mm256_and_si256(i, _mm256_set1_epi32(a.size - 1));
    if (a.mode == D3DTADDRESS_CLAMP)
        return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(a.size - 1));
    alignas(32) int lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), i);
    for (int& l : lanes) l = addressTexel(l, a.size, a.mode);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

struct Argb {
    __m256 c[4];
};

// One channel of eight texels as the plain routine's division by 255 (see unorm8.h).
GLOW_WIDE inline __m256 toFloat(__m256i v) {
    const __m256 f = _mm256_cvtepi32_ps(v);
    return _mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(kUnorm8High)), _mm256_mul_ps(f, _mm256_set1_ps(kUnorm8Low)));
}

// One byte of each of eight packed texels, zero-extended: the byte shuffle moves byte
// `index` of every dword to its bottom and clears the rest.
GLOW_WIDE inline __m256i byteOfEach(__m256i raw, int index) {
    const int b = index, z = 0x80;
    const __m256i pick = _mm256_setr_epi8(char(b), z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z, char(b + 12), z, z,
                                          z, char(b), z, z, z, char(b + 4), z, z, z, char(b + 8), z, z, z, char(b + 12), z,
                                          z, z);
    return _mm256_shuffle_epi8(raw, pick);
}

// Eight packed texels to their channels.
GLOW_WIDE inline Argb unpack(__m256i raw, bool opaque) {
    Argb t;
    t.c[0] = toFloat(byteOfEach(raw, 2));
    t.c[1] = toFloat(byteOfEach(raw, 1));
    t.c[2] = toFloat(byteOfEach(raw, 0));
    t.c[3] = opaque ? _mm256_set1_ps(1.0f) : toFloat(_mm256_srli_epi32(raw, 24));
    return t;
}

GLOW_WIDE inline __m256i gather(const std::byte* bits, __m256i offsets) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), offsets, 1);
}

// The left and right texels of eight lanes on one row. Each lane loads the two neighbouring
// texels at `pair` (its left texel or the one before it) in one 64-bit read, and takes each
// corner from the half it lies in; a right texel elsewhere (wrapped round) is read alone.
struct RowPair {
    __m256i left, right;
};

GLOW_WIDE inline RowPair rowPair(const std::byte* bits, __m256i rowOffset, __m256i pair, __m256i leftIsLow,
                                 __m256i rightIsHigh, __m256i rightIsLow, __m256i x1, bool rightAlone) {
    alignas(32) int offsets[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), _mm256_add_epi32(rowOffset, _mm256_slli_epi32(pair, 2)));
    // Lanes 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other, so that splitting the
    // pairs by dword leaves the lanes in order.
    auto pairs = [&](int first, int second) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + offsets[first]));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(bits + offsets[second])));
    };
    const __m256 a = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs(0, 1)), pairs(4, 5), 1));
    const __m256 b = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs(2, 3)), pairs(6, 7), 1));
    const __m256i low = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    const __m256i high = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
    RowPair r;
    r.left = _mm256_blendv_epi8(high, low, leftIsLow);
    r.right = _mm256_blendv_epi8(low, high, rightIsHigh);
    if (rightAlone) {
        const __m256i alone = gather(bits, _mm256_add_epi32(rowOffset, _mm256_slli_epi32(x1, 2)));
        r.right = _mm256_blendv_epi8(alone, r.right, _mm256_or_si256(rightIsHigh, rightIsLow));
    }
    return r;
}

GLOW_WIDE inline __m256 lerp(__m256 a, __m256 b, __m256 t) { return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t)); }

// All ones in the lanes of `bits` (one bit a lane) that execute.
GLOW_WIDE inline __m256 liveLanes(unsigned bits) {
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits)), lane), lane));
}

struct Level {
    const std::byte* bits;
    int pitch;
    bool opaque;
    Axis x, y;
};

GLOW_WIDE void storeLanes(const Argb& t, __m256 live, shader::LaneVec& rgba, unsigned l) {
    for (int c = 0; c < 4; ++c) _mm256_store_ps(&rgba.v[c][l], _mm256_and_ps(t.c[c], live));
}

GLOW_WIDE void pointArgb(const Level& level, shader::LaneMask mask, const shader::LaneVec& coord,
                         shader::LaneVec& rgba) {
    const __m256 width = _mm256_set1_ps(float(level.x.size)), height = _mm256_set1_ps(float(level.y.size));
    const __m256 offset = _mm256_setzero_ps();
    const __m256i pitch = _mm256_set1_epi32(level.pitch);
    for (unsigned l = 0; l < shader::kLanes; l += 8) {
        const __m256i x = address(level.x, axisCorner(_mm256_load_ps(&coord.v[0][l]), width, offset).index);
        const __m256i y = address(level.y, axisCorner(_mm256_load_ps(&coord.v[1][l]), height, offset).index);
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), _mm256_slli_epi32(x, 2));
        storeLanes(unpack(gather(level.bits, offsets), level.opaque), liveLanes(unsigned(mask >> l) & 0xFF), rgba, l);
    }
}

GLOW_WIDE void bilinearArgb(const Level& level, shader::LaneMask mask, const shader::LaneVec& coord,
                            shader::LaneVec& rgba) {
    const __m256 width = _mm256_set1_ps(float(level.x.size)), height = _mm256_set1_ps(float(level.y.size));
    const __m256 offset = _mm256_set1_ps(0.5f);
    const __m256i pitch = _mm256_set1_epi32(level.pitch), one = _mm256_set1_epi32(1);
    const __m256i lastPair = _mm256_set1_epi32(level.x.size - 2);
    const bool clampX = level.x.mode == D3DTADDRESS_CLAMP && !level.x.wrapMask;
    for (unsigned l = 0; l < shader::kLanes; l += 8) {
        const AxisCorner u = axisCorner(_mm256_load_ps(&coord.v[0][l]), width, offset);
        const AxisCorner v = axisCorner(_mm256_load_ps(&coord.v[1][l]), height, offset);
        const __m256i x0 = address(level.x, u.index), x1 = address(level.x, _mm256_add_epi32(u.index, one));
        const __m256i row0 = _mm256_mullo_epi32(address(level.y, v.index), pitch);
        const __m256i row1 = _mm256_mullo_epi32(address(level.y, _mm256_add_epi32(v.index, one)), pitch);
        const __m256i pair = _mm256_min_epi32(x0, lastPair);
        const __m256i leftIsLow = _mm256_cmpeq_epi32(x0, pair);
        const __m256i rightIsHigh = _mm256_cmpeq_epi32(x1, _mm256_add_epi32(pair, one));
        const __m256i rightIsLow = _mm256_cmpeq_epi32(x1, pair);
        // Clamped right texels always lie in the pair; wrapped or mirrored ones may not.
        const bool rightAlone =
            !clampX && _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(rightIsHigh, rightIsLow))) != 0xFF;
        const RowPair top = rowPair(level.bits, row0, pair, leftIsLow, rightIsHigh, rightIsLow, x1, rightAlone);
        const RowPair bottom = rowPair(level.bits, row1, pair, leftIsLow, rightIsHigh, rightIsLow, x1, rightAlone);
        const Argb t00 = unpack(top.left, level.opaque), t10 = unpack(top.right, level.opaque);
        const Argb t01 = unpack(bottom.left, level.opaque), t11 = unpack(bottom.right, level.opaque);
        Argb out;
        for (int c = 0; c < 4; ++c)
            out.c[c] = lerp(lerp(t00.c[c], t10.c[c], u.fraction), lerp(t01.c[c], t11.c[c], u.fraction), v.fraction);
        storeLanes(out, liveLanes(unsigned(mask >> l) & 0xFF), rgba, l);
    }
}

const bool kWideArgb = shader::wideVectorsSupported();

}  // namespace

bool sampleArgbWide(const SamplerSetup& s, const Image& image, shader::LaneMask mask, const shader::LaneVec& coord,
                    bool linear, shader::LaneVec& rgba) {
    // The gathers take 32-bit offsets, so the whole level must lie within them; the pair
    // reads need two texels a row.
    if (!kWideArgb || uint64_t(image.pitch) * image.height > uint64_t(std::numeric_limits<int32_t>::max()) ||
        image.width < 2 || image.height < 1 || s.address[0] == D3DTADDRESS_BORDER ||
        s.address[1] == D3DTADDRESS_BORDER)
        return false;
    auto axis = [](DWORD mode, uint32_t size) {
        return Axis{mode, int(size), mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0};
    };
    const Level level{image.bits, int(image.pitch), image.format == D3DFMT_X8R8G8B8, axis(s.address[0], image.width),
                      axis(s.address[1], image.height)};
    if (linear) bilinearArgb(level, mask, coord, rgba);
    else pointArgb(level, mask, coord, rgba);
    return true;
}

}  // namespace glow::d3d9

#else

namespace glow::d3d9 {

bool sampleArgbWide(const SamplerSetup&, const Image&, shader::LaneMask, const shader::LaneVec&, bool,
                    shader::LaneVec&) {
    return false;
}

}  // namespace glow::d3d9

#endif
