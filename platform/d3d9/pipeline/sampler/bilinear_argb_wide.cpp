// Bilinear filtering of 8-bit texels (A8R8G8B8, X8R8G8B8) in 256-bit steps, on machines that
// have the instructions: eight lanes' corners in one gather, each channel unpacked to float
// and scaled as the plain routine does (a division by 255, not a multiply), then the same two
// lerps in the same order, with no fused multiply-add, so the results are the same bits.
#include "d3d9/pipeline/sampler/sampler_routes.h"

#include <limits>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace glow::d3d9 {
namespace {

#define GLOW_WIDE __attribute__((target("avx2")))

struct ArgbCorner {
    __m256 c[4];
};

// One 8-bit channel to float, as the plain routine does it.
GLOW_WIDE inline __m256 channelToFloat(__m256i v) { return _mm256_div_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(255.0f)); }

// Eight texels at byte offsets `offsets`, unpacked to their four channels.
GLOW_WIDE inline ArgbCorner loadArgb(const std::byte* bits, __m256i offsets, bool opaque) {
    const __m256i raw = _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), offsets, 1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    ArgbCorner t;
    t.c[0] = channelToFloat(_mm256_and_si256(_mm256_srli_epi32(raw, 16), byte));
    t.c[1] = channelToFloat(_mm256_and_si256(_mm256_srli_epi32(raw, 8), byte));
    t.c[2] = channelToFloat(_mm256_and_si256(raw, byte));
    t.c[3] = opaque ? _mm256_set1_ps(1.0f) : channelToFloat(_mm256_srli_epi32(raw, 24));
    return t;
}

GLOW_WIDE inline __m256i byteOffsets(const int* x, const int* y, __m256i pitch, unsigned lane) {
    const __m256i xs = _mm256_load_si256(reinterpret_cast<const __m256i*>(x + lane));
    const __m256i ys = _mm256_load_si256(reinterpret_cast<const __m256i*>(y + lane));
    return _mm256_add_epi32(_mm256_mullo_epi32(ys, pitch), _mm256_slli_epi32(xs, 2));
}

GLOW_WIDE void wideLerpArgb(const Image& image, const int* x0, const int* y0, const int* x1, const int* y1,
                            const float* ax, const float* ay, shader::LaneVec& rgba) {
    const std::byte* bits = image.bits;
    const __m256i pitch = _mm256_set1_epi32(int(image.pitch));
    const bool opaque = image.format == D3DFMT_X8R8G8B8;
    for (unsigned l = 0; l < shader::kLanes; l += 8) {
        const ArgbCorner t00 = loadArgb(bits, byteOffsets(x0, y0, pitch, l), opaque);
        const ArgbCorner t10 = loadArgb(bits, byteOffsets(x1, y0, pitch, l), opaque);
        const ArgbCorner t01 = loadArgb(bits, byteOffsets(x0, y1, pitch, l), opaque);
        const ArgbCorner t11 = loadArgb(bits, byteOffsets(x1, y1, pitch, l), opaque);
        const __m256 fx = _mm256_load_ps(ax + l), fy = _mm256_load_ps(ay + l);
        for (int c = 0; c < 4; ++c) {
            const __m256 top = _mm256_add_ps(t00.c[c], _mm256_mul_ps(_mm256_sub_ps(t10.c[c], t00.c[c]), fx));
            const __m256 bottom = _mm256_add_ps(t01.c[c], _mm256_mul_ps(_mm256_sub_ps(t11.c[c], t01.c[c]), fx));
            _mm256_store_ps(&rgba.v[c][l], _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy)));
        }
    }
}

const bool kWideArgb = shader::wideVectorsSupported();

}  // namespace

bool lerpArgbWide(const Image& image, const int* x0, const int* y0, const int* x1, const int* y1, const float* ax,
                  const float* ay, shader::LaneVec& rgba) {
    // The gather takes 32-bit offsets: the whole level must lie within them.
    if (!kWideArgb || uint64_t(image.pitch) * image.height > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    wideLerpArgb(image, x0, y0, x1, y1, ax, ay, rgba);
    return true;
}

}  // namespace glow::d3d9

#else

namespace glow::d3d9 {

bool lerpArgbWide(const Image&, const int*, const int*, const int*, const int*, const float*, const float*,
                  shader::LaneVec&) {
    return false;
}

}  // namespace glow::d3d9

#endif
