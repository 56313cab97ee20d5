// One level of a 2D texture for a whole batch: coordinates, weights and texel addresses as
// lane arrays, then one gather per corner, with the format's decode and the address mode
// hoisted out of the lane loops.
#include "d3d9/pipeline/sampler/sampler_routes.h"

#include "d3d9/pipeline/sampler/unorm_exact.h"

#include <cstring>
#include <limits>

namespace glow::d3d9 {
namespace {

// Texel indices of one axis for a batch, the address mode's switch hoisted out of the
// lane loop; -1 marks the border colour.
void addressLanes(DWORD mode, int n, const int* in, int* out) {
    using shader::kLanes;
    switch (mode) {
    case D3DTADDRESS_WRAP:
        if ((n & (n - 1)) == 0) {
            // Power-of-two sizes wrap with a mask, negative indices included.
            for (unsigned l = 0; l < kLanes; ++l) out[l] = in[l] & (n - 1);
            return;
        }
        for (unsigned l = 0; l < kLanes; ++l) out[l] = ((in[l] % n) + n) % n;
        return;
    case D3DTADDRESS_CLAMP:
        for (unsigned l = 0; l < kLanes; ++l) out[l] = std::clamp(in[l], 0, n - 1);
        return;
    default:
        for (unsigned l = 0; l < kLanes; ++l) out[l] = addressTexel(in[l], n, mode);
        return;
    }
}

// floor() as the lane loops need it: the same value as floorToInt for every input, but
// without a library call, so the loops vectorize.
inline int floorLane(float v) {
    float c = v == v ? std::min(std::max(v, -16777216.0f), 16777216.0f) : 0.0f;
    int i = int(c);
    return i - int(float(i) > c);
}

inline float finiteOrZero(float v) { return std::fabs(v) <= std::numeric_limits<float>::max() ? v : 0.0f; }

// Per lane: the texel whose corner the sample falls after (x0, y0) and the fractions past it
// (ax, ay), the filter's weights; a coordinate with no finite fraction weighs 0.
inline void texelCorners(const LevelView& level, const shader::LaneVec& coord, bool linear, int* x0, int* y0,
                         float* ax, float* ay) {
    const float w = float(level.width), h = float(level.height), offset = linear ? 0.5f : 0.0f;
    for (unsigned l = 0; l < shader::kLanes; ++l) {
        float fu = coord.v[0][l] * w - offset, fv = coord.v[1][l] * h - offset;
        x0[l] = floorLane(fu);
        y0[l] = floorLane(fv);
        ax[l] = finiteOrZero(fu - float(x0[l]));
        ay[l] = finiteOrZero(fv - float(y0[l]));
    }
}

// One level of a 2D texture for a whole batch: coordinates, weights and addresses as
// lane arrays, then one gather per corner. `Fetch` reads one in-range texel.
template <typename Fetch>
void filterBatch2DWith(const SamplerSetup& s, const LevelView& level, shader::LaneMask mask,
                       const shader::LaneVec& coord, bool linear, shader::LaneVec& rgba, Fetch fetchTexel) {
    using shader::kLanes;
    alignas(64) int x0[kLanes], y0[kLanes], x1[kLanes], y1[kLanes];
    alignas(64) float ax[kLanes], ay[kLanes];
    texelCorners(level, coord, linear, x0, y0, ax, ay);
    for (unsigned l = 0; l < kLanes; ++l) {
        x1[l] = x0[l] + 1;
        y1[l] = y0[l] + 1;
    }
    alignas(64) int ix0[kLanes], iy0[kLanes], ix1[kLanes], iy1[kLanes];
    addressLanes(s.address[0], int(level.width), x0, ix0);
    addressLanes(s.address[1], int(level.height), y0, iy0);
    const bool border = s.address[0] == D3DTADDRESS_BORDER || s.address[1] == D3DTADDRESS_BORDER;
    auto texel = [&](int x, int y, float* out) {
        if (border && (x < 0 || y < 0)) std::copy(s.border, s.border + 4, out);
        else fetchTexel(uint32_t(x), uint32_t(y), out);
    };
    if (!linear) {
        for (unsigned l = 0; l < kLanes; ++l) {
            float t[4] = {0, 0, 0, 0};
            if (mask >> l & 1) texel(ix0[l], iy0[l], t);
            for (int c = 0; c < 4; ++c) rgba.v[c][l] = t[c];
        }
        return;
    }
    addressLanes(s.address[0], int(level.width), x1, ix1);
    addressLanes(s.address[1], int(level.height), y1, iy1);
    // The four corners of each lane together, then the two lerps.
    for (unsigned l = 0; l < kLanes; ++l) {
        if (!(mask >> l & 1)) {
            for (int c = 0; c < 4; ++c) rgba.v[c][l] = 0;
            continue;
        }
        float t00[4] = {}, t10[4] = {}, t01[4] = {}, t11[4] = {};
        texel(ix0[l], iy0[l], t00);
        texel(ix1[l], iy0[l], t10);
        texel(ix0[l], iy1[l], t01);
        texel(ix1[l], iy1[l], t11);
        for (int c = 0; c < 4; ++c) {
            float top = t00[c] + (t10[c] - t00[c]) * ax[l];
            float bottom = t01[c] + (t11[c] - t01[c]) * ax[l];
            rgba.v[c][l] = top + (bottom - top) * ay[l];
        }
    }
}


using LaneTexels = float[4][shader::kLanes];

// One texel per lane into structure-of-arrays form; every index is inside the level.
inline void gatherFloat4(const Image& image, const int* x, const int* y, LaneTexels& out) {
    for (unsigned l = 0; l < shader::kLanes; ++l) {
        float t[4];
        std::memcpy(t, image.bits + size_t(y[l]) * image.pitch + size_t(x[l]) * 16, 16);
        for (int c = 0; c < 4; ++c) out[c][l] = t[c];
    }
}

inline void gatherArgb(const Image& image, const int* x, const int* y, LaneTexels& out) {
    using shader::kLanes;
    alignas(64) uint32_t raw[kLanes];
    for (unsigned l = 0; l < kLanes; ++l)
        std::memcpy(&raw[l], image.bits + size_t(y[l]) * image.pitch + size_t(x[l]) * 4, 4);
    const bool opaque = image.format == D3DFMT_X8R8G8B8;
    for (unsigned l = 0; l < kLanes; ++l) {
        out[0][l] = unorm8ToFloat((raw[l] >> 16) & 0xFF);
        out[1][l] = unorm8ToFloat((raw[l] >> 8) & 0xFF);
        out[2][l] = unorm8ToFloat(raw[l] & 0xFF);
        out[3][l] = opaque ? 1.0f : unorm8ToFloat(raw[l] >> 24);
    }
}

// Sixteen-bit texels with four bits a channel: the glyph texture's format.
inline void gatherArgb4444(const Image& image, const int* x, const int* y, LaneTexels& out) {
    using shader::kLanes;
    alignas(64) uint32_t raw[kLanes];
    for (unsigned l = 0; l < kLanes; ++l) {
        uint16_t v;
        std::memcpy(&v, image.bits + size_t(y[l]) * image.pitch + size_t(x[l]) * 2, 2);
        raw[l] = v;
    }
    const bool opaque = image.format == D3DFMT_X4R4G4B4;
    for (unsigned l = 0; l < kLanes; ++l) {
        out[0][l] = unorm4ToFloat((raw[l] >> 8) & 15);
        out[1][l] = unorm4ToFloat((raw[l] >> 4) & 15);
        out[2][l] = unorm4ToFloat(raw[l] & 15);
        out[3][l] = opaque ? 1.0f : unorm4ToFloat(raw[l] >> 12);
    }
}

// Bilinear filtering of float texels, which lie four channels side by side: the corners
// are copied whole and blended as they lie, and only the result is transposed into lanes.
inline void lerpFloat4(const Image& image, const int* x0, const int* y0, const int* x1, const int* y1,
                       const float* ax, const float* ay, shader::LaneVec& rgba) {
    using shader::kLanes;
    constexpr unsigned kValues = 4 * kLanes;
    alignas(64) float t00[kValues], t10[kValues], t01[kValues], t11[kValues];
    for (unsigned l = 0; l < kLanes; ++l) {
        const std::byte* row0 = image.bits + size_t(y0[l]) * image.pitch;
        const std::byte* row1 = image.bits + size_t(y1[l]) * image.pitch;
        std::memcpy(t00 + 4 * l, row0 + size_t(x0[l]) * 16, 16);
        std::memcpy(t10 + 4 * l, row0 + size_t(x1[l]) * 16, 16);
        std::memcpy(t01 + 4 * l, row1 + size_t(x0[l]) * 16, 16);
        std::memcpy(t11 + 4 * l, row1 + size_t(x1[l]) * 16, 16);
    }
    for (unsigned l = 0; l < kLanes; ++l)
        for (unsigned i = 4 * l; i < 4 * l + 4; ++i) {
            float top = t00[i] + (t10[i] - t00[i]) * ax[l];
            float bottom = t01[i] + (t11[i] - t01[i]) * ax[l];
            t00[i] = top + (bottom - top) * ay[l];
        }
    for (int c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) rgba.v[c][l] = t00[4 * l + unsigned(c)];
}

// Lanes outside `mask` read zero, as the general routine leaves them.
inline void zeroDeadLanes(shader::LaneMask mask, shader::LaneVec& rgba) {
    using shader::kLanes;
    if ((mask & kAllLanes) == kAllLanes) return;
    alignas(64) float keep[kLanes];
    for (unsigned l = 0; l < kLanes; ++l) keep[l] = (mask >> l & 1) ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) rgba.v[c][l] = keep[l] != 0 ? rgba.v[c][l] : 0.0f;
}

// The common case of full-screen passes and glyphs: an address mode that never yields the
// border, so every lane (dead ones too) reads a valid texel and no lane loop branches.
// Dead lanes are zeroed at the end, as the general routine leaves them.
template <typename Gather>
void filterBatch2DInRange(const SamplerSetup& s, const LevelView& level, shader::LaneMask mask,
                          const shader::LaneVec& coord, bool linear, shader::LaneVec& rgba, Gather gather) {
    using shader::kLanes;
    alignas(64) int x0[kLanes], y0[kLanes], ix[kLanes], iy[kLanes];
    alignas(64) float ax[kLanes], ay[kLanes];
    texelCorners(level, coord, linear, x0, y0, ax, ay);
    const int width = int(level.width), height = int(level.height);
    addressLanes(s.address[0], width, x0, ix);
    addressLanes(s.address[1], height, y0, iy);
    if (!linear) {
        gather(*level.image, ix, iy, rgba.v);
    } else if (level.image->format == D3DFMT_A32B32G32R32F) {
        for (unsigned l = 0; l < kLanes; ++l) ++x0[l], ++y0[l];
        alignas(64) int ix1[kLanes], iy1[kLanes];
        addressLanes(s.address[0], width, x0, ix1);
        addressLanes(s.address[1], height, y0, iy1);
        lerpFloat4(*level.image, ix, iy, ix1, iy1, ax, ay, rgba);
    } else {
        alignas(64) int ix1[kLanes], iy1[kLanes];
        for (unsigned l = 0; l < kLanes; ++l) ++x0[l], ++y0[l];
        addressLanes(s.address[0], width, x0, ix1);
        addressLanes(s.address[1], height, y0, iy1);
        alignas(64) LaneTexels t00, t10, t01, t11;
        gather(*level.image, ix, iy, t00);
        gather(*level.image, ix1, iy, t10);
        gather(*level.image, ix, iy1, t01);
        gather(*level.image, ix1, iy1, t11);
        for (int c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) {
                float top = t00[c][l] + (t10[c][l] - t00[c][l]) * ax[l];
                float bottom = t01[c][l] + (t11[c][l] - t01[c][l]) * ax[l];
                rgba.v[c][l] = top + (bottom - top) * ay[l];
            }
    }
    zeroDeadLanes(mask, rgba);
}

}  // namespace

void filterBatch2D(const SamplerSetup& s, const LevelView& level, shader::LaneMask mask,
                   const shader::LaneVec& coord, bool linear, shader::LaneVec& rgba) {
    const std::byte* bits = level.image->bits;
    const size_t pitch = level.image->pitch;
    const bool border = s.address[0] == D3DTADDRESS_BORDER || s.address[1] == D3DTADDRESS_BORDER;
    switch (level.image->format) {
    case D3DFMT_A32B32G32R32F:
        if (!border)
            return filterBatch2DInRange(s, level, mask, coord, linear, rgba,
                                        [](const Image& i, const int* x, const int* y, LaneTexels& out) {
                                            gatherFloat4(i, x, y, out);
                                        });
        filterBatch2DWith(s, level, mask, coord, linear, rgba, [bits, pitch](uint32_t x, uint32_t y, float* out) {
            std::memcpy(out, bits + y * pitch + size_t(x) * 16, 16);
        });
        return;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        if (sampleArgbWide(s, *level.image, mask, coord, linear, rgba)) return;
        if (!border)
            return filterBatch2DInRange(s, level, mask, coord, linear, rgba,
                                        [](const Image& i, const int* x, const int* y, LaneTexels& out) {
                                            gatherArgb(i, x, y, out);
                                        });
        const bool opaque = level.image->format == D3DFMT_X8R8G8B8;
        filterBatch2DWith(s, level, mask, coord, linear, rgba, [bits, pitch, opaque](uint32_t x, uint32_t y, float* out) {
            uint32_t v;
            std::memcpy(&v, bits + y * pitch + size_t(x) * 4, 4);
            out[0] = unorm8ToFloat((v >> 16) & 0xFF);
            out[1] = unorm8ToFloat((v >> 8) & 0xFF);
            out[2] = unorm8ToFloat(v & 0xFF);
            out[3] = opaque ? 1.0f : unorm8ToFloat(v >> 24);
        });
        return;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        if (sampleArgbWide(s, *level.image, mask, coord, linear, rgba)) return;
        if (!border)
            return filterBatch2DInRange(s, level, mask, coord, linear, rgba,
                                        [](const Image& i, const int* x, const int* y, LaneTexels& out) {
                                            gatherArgb4444(i, x, y, out);
                                        });
        [[fallthrough]];
    default:
        filterBatch2DWith(s, level, mask, coord, linear, rgba,
                          [&](uint32_t x, uint32_t y, float* out) { level.fetch(level, x, y, 0, out); });
        return;
    }
}

}  // namespace glow::d3d9
