#include "texture_sampler.h"

#include "formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace glow::d3d9 {
namespace {

// Applies an address mode to an integer texel index; -1 means "the border colour".
int addressTexel(int i, int n, DWORD mode) {
    if (i >= 0 && i < n) return i;
    switch (mode) {
    case D3DTADDRESS_WRAP: return ((i % n) + n) % n;
    case D3DTADDRESS_MIRROR: {
        int period = 2 * n;
        int m = ((i % period) + period) % period;
        return m < n ? m : period - 1 - m;
    }
    case D3DTADDRESS_BORDER: return -1;
    case D3DTADDRESS_MIRRORONCE: {
        int m = i < 0 ? -i - 1 : i;
        return std::min(m, n - 1);
    }
    default: return std::clamp(i, 0, n - 1);   // CLAMP, and unknown modes
    }
}

// Floor to int, safe for huge values and NaN.
int floorToInt(float v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -16777216.0f, 16777216.0f);
    return int(std::floor(v));
}

struct LevelView;
using TexelFetch = void (*)(const LevelView& level, uint32_t x, uint32_t y, uint32_t z, float out[4]);

struct LevelView {
    const Image* image;
    uint32_t width, height, depth;
    size_t slicePitch;
    TexelFetch fetch;
};

// Fetches for the formats render targets and glyphs use most; the rest decode generally.
void fetchArgb(const LevelView& l, uint32_t x, uint32_t y, uint32_t, float out[4]) {
    uint32_t v;
    std::memcpy(&v, l.image->bits + size_t(y) * l.image->pitch + size_t(x) * 4, 4);
    out[0] = float((v >> 16) & 0xFF) / 255.0f;
    out[1] = float((v >> 8) & 0xFF) / 255.0f;
    out[2] = float(v & 0xFF) / 255.0f;
    out[3] = float(v >> 24) / 255.0f;
}

void fetchXrgb(const LevelView& l, uint32_t x, uint32_t y, uint32_t z, float out[4]) {
    fetchArgb(l, x, y, z, out);
    out[3] = 1.0f;
}

void fetchFloat4(const LevelView& l, uint32_t x, uint32_t y, uint32_t, float out[4]) {
    std::memcpy(out, l.image->bits + size_t(y) * l.image->pitch + size_t(x) * 16, 16);
}

void fetchAny(const LevelView& l, uint32_t x, uint32_t y, uint32_t z, float out[4]) {
    if (z == 0) {
        decodeTexel(*l.image, x, y, out);
        return;
    }
    Image slice = *l.image;
    slice.bits += l.slicePitch * z;
    decodeTexel(slice, x, y, out);
}

TexelFetch fetchFor(D3DFORMAT format, bool volume) {
    if (volume) return fetchAny;
    switch (format) {
    case D3DFMT_A8R8G8B8: return fetchArgb;
    case D3DFMT_X8R8G8B8: return fetchXrgb;
    case D3DFMT_A32B32G32R32F: return fetchFloat4;
    default: return fetchAny;
    }
}

void fetch(const SamplerSetup& s, const LevelView& level, int x, int y, int z, float out[4]) {
    int ix = addressTexel(x, int(level.width), s.address[0]);
    int iy = addressTexel(y, int(level.height), s.address[1]);
    int iz = level.depth > 1 ? addressTexel(z, int(level.depth), s.address[2]) : 0;
    if (ix < 0 || iy < 0 || iz < 0) {
        std::copy(s.border, s.border + 4, out);
        return;
    }
    level.fetch(level, uint32_t(ix), uint32_t(iy), uint32_t(iz), out);
}

void filterLevel(const SamplerSetup& s, const LevelView& level, const float coord[3], bool linear,
                 float out[4]) {
    float fu = coord[0] * float(level.width), fv = coord[1] * float(level.height);
    float fw = coord[2] * float(level.depth);
    if (!linear) {
        fetch(s, level, floorToInt(fu), floorToInt(fv), floorToInt(fw), out);
        return;
    }
    fu -= 0.5f;
    fv -= 0.5f;
    int x0 = floorToInt(fu), y0 = floorToInt(fv);
    float ax = fu - float(x0), ay = fv - float(y0);
    if (!std::isfinite(ax)) ax = 0;
    if (!std::isfinite(ay)) ay = 0;
    int slices = level.depth > 1 ? 2 : 1;
    int z0 = 0;
    float az = 0;
    if (slices == 2) {
        fw -= 0.5f;
        z0 = floorToInt(fw);
        az = std::isfinite(fw) ? fw - float(z0) : 0;
    }
    float result[4] = {0, 0, 0, 0};
    for (int dz = 0; dz < slices; ++dz) {
        float t[4][4];
        fetch(s, level, x0, y0, z0 + dz, t[0]);
        fetch(s, level, x0 + 1, y0, z0 + dz, t[1]);
        fetch(s, level, x0, y0 + 1, z0 + dz, t[2]);
        fetch(s, level, x0 + 1, y0 + 1, z0 + dz, t[3]);
        float wz = slices == 1 ? 1.0f : (dz == 0 ? 1.0f - az : az);
        for (int c = 0; c < 4; ++c) {
            float top = t[0][c] + (t[1][c] - t[0][c]) * ax;
            float bottom = t[2][c] + (t[3][c] - t[2][c]) * ax;
            result[c] += (top + (bottom - top) * ay) * wz;
        }
    }
    std::copy(result, result + 4, out);
}

// Cube map face and face coordinates from a direction.
unsigned cubeFace(const float dir[3], float uv[3]) {
    float ax = std::fabs(dir[0]), ay = std::fabs(dir[1]), az = std::fabs(dir[2]);
    unsigned face;
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = dir[0] >= 0 ? 0 : 1;
        sc = dir[0] >= 0 ? -dir[2] : dir[2];
        tc = -dir[1];
        ma = ax;
    } else if (ay >= az) {
        face = dir[1] >= 0 ? 2 : 3;
        sc = dir[0];
        tc = dir[1] >= 0 ? dir[2] : -dir[2];
        ma = ay;
    } else {
        face = dir[2] >= 0 ? 4 : 5;
        sc = dir[2] >= 0 ? dir[0] : -dir[0];
        tc = -dir[1];
        ma = az;
    }
    float inv = ma > 0 ? 0.5f / ma : 0.0f;
    uv[0] = sc * inv + 0.5f;
    uv[1] = tc * inv + 0.5f;
    uv[2] = 0;
    return face;
}

LevelView levelView(const TextureImage& texture, unsigned face, unsigned level) {
    const Image& image = texture.levels[face * texture.levelCount + level];
    uint32_t depth = 1;
    if (texture.type == D3DRTYPE_VOLUMETEXTURE) depth = std::max(1u, texture.depth >> level);
    bool volume = texture.type == D3DRTYPE_VOLUMETEXTURE;
    size_t slicePitch = volume ? imageBytes(image.format, image.width, image.height) : 0;
    return {&image, image.width, image.height, depth, slicePitch, fetchFor(image.format, volume)};
}

}  // namespace

float lodFromGradients(const SamplerSetup& s, const float ddx[3], const float ddy[3]) {
    const TextureImage& t = *s.texture;
    const Image& top = t.levels[0];
    float w = float(top.width), h = float(top.height), d = 0;
    if (t.type == D3DRTYPE_VOLUMETEXTURE) d = float(t.depth);
    if (t.type == D3DRTYPE_CUBETEXTURE) d = w;   // any axis may run across a face
    float x = ddx[0] * w, y = ddx[1] * h, z = ddx[2] * d;
    float lenX = x * x + y * y + z * z;
    x = ddy[0] * w;
    y = ddy[1] * h;
    z = ddy[2] * d;
    float lenY = x * x + y * y + z * z;
    float rho2 = std::max(lenX, lenY);
    if (!(rho2 > 0)) return -1000.0f;
    return 0.5f * std::log2(rho2);
}

void sampleTexture(const SamplerSetup& s, const float coordIn[3], float lod, float out[4]) {
    const TextureImage& t = *s.texture;
    float coord[3] = {coordIn[0], coordIn[1], coordIn[2]};
    unsigned face = 0;
    if (t.type == D3DRTYPE_CUBETEXTURE) face = cubeFace(coordIn, coord);
    if (t.type != D3DRTYPE_VOLUMETEXTURE) coord[2] = 0;

    unsigned last = t.levelCount - 1;
    unsigned base = std::min(s.maxMipLevel, last);
    lod += s.lodBias;
    bool magnify = !(lod > 0);
    DWORD filter = magnify ? s.magFilter : s.minFilter;
    bool linear = filter >= D3DTEXF_LINEAR;
    if (magnify || s.mipFilter == D3DTEXF_NONE || last == base) {
        filterLevel(s, levelView(t, face, base), coord, linear, out);
        return;
    }
    // The level of detail counts from level 0; D3DSAMP_MAXMIPLEVEL only clamps it.
    float level = std::clamp(lod, float(base), float(last));
    if (s.mipFilter == D3DTEXF_POINT) {
        unsigned chosen = std::clamp(unsigned(std::floor(level + 0.5f)), base, last);
        filterLevel(s, levelView(t, face, chosen), coord, linear, out);
        return;
    }
    unsigned l0 = unsigned(std::floor(level));
    float f = level - float(l0);
    filterLevel(s, levelView(t, face, l0), coord, linear, out);
    if (f > 0 && l0 < last) {
        float next[4];
        filterLevel(s, levelView(t, face, l0 + 1), coord, linear, next);
        for (int c = 0; c < 4; ++c) out[c] += (next[c] - out[c]) * f;
    }
}

namespace {

// Whether the level of detail changes the result: with one level in use and the same
// filter for magnification and minification it does not, and is not computed.
bool needsLod(const SamplerSetup& s) {
    const TextureImage& t = *s.texture;
    bool oneLevel = s.mipFilter == D3DTEXF_NONE || t.levelCount <= 1 || s.maxMipLevel >= t.levelCount - 1;
    bool sameFilter = (s.magFilter >= D3DTEXF_LINEAR) == (s.minFilter >= D3DTEXF_LINEAR);
    return !(oneLevel && sameFilter);
}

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

// One level of a 2D texture for a whole batch: coordinates, weights and addresses as
// lane arrays, then one gather per corner. `Fetch` reads one in-range texel.
template <typename Fetch>
void filterBatch2DWith(const SamplerSetup& s, const LevelView& level, shader::LaneMask mask,
                       const shader::LaneVec& coord, bool linear, shader::LaneVec& rgba, Fetch fetchTexel) {
    using shader::kLanes;
    alignas(64) int x0[kLanes], y0[kLanes], x1[kLanes], y1[kLanes];
    alignas(64) float ax[kLanes], ay[kLanes];
    const float w = float(level.width), h = float(level.height), offset = linear ? 0.5f : 0.0f;
    for (unsigned l = 0; l < kLanes; ++l) {
        float fu = coord.v[0][l] * w - offset, fv = coord.v[1][l] * h - offset;
        x0[l] = floorToInt(fu);
        y0[l] = floorToInt(fv);
        ax[l] = fu - float(x0[l]);
        ay[l] = fv - float(y0[l]);
        if (!std::isfinite(ax[l])) ax[l] = 0;
        if (!std::isfinite(ay[l])) ay[l] = 0;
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

// floor() as the lane loops need it: the same value as floorToInt for every input, but
// without a library call, so the loops vectorize.
inline int floorLane(float v) {
    float c = v == v ? std::min(std::max(v, -16777216.0f), 16777216.0f) : 0.0f;
    int i = int(c);
    return i - int(float(i) > c);
}

inline float finiteOrZero(float v) { return std::fabs(v) <= std::numeric_limits<float>::max() ? v : 0.0f; }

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
        out[0][l] = float((raw[l] >> 16) & 0xFF) / 255.0f;
        out[1][l] = float((raw[l] >> 8) & 0xFF) / 255.0f;
        out[2][l] = float(raw[l] & 0xFF) / 255.0f;
        out[3][l] = opaque ? 1.0f : float(raw[l] >> 24) / 255.0f;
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

// The common case of full-screen passes and glyphs: an address mode that never yields the
// border, so every lane (dead ones too) reads a valid texel and no lane loop branches.
// Dead lanes are zeroed at the end, as the general routine leaves them.
constexpr shader::LaneMask kAllLanes = shader::LaneMask((1ull << shader::kLanes) - 1);

template <typename Gather>
void filterBatch2DInRange(const SamplerSetup& s, const LevelView& level, shader::LaneMask mask,
                          const shader::LaneVec& coord, bool linear, shader::LaneVec& rgba, Gather gather) {
    using shader::kLanes;
    alignas(64) int x0[kLanes], y0[kLanes], ix[kLanes], iy[kLanes];
    alignas(64) float ax[kLanes], ay[kLanes];
    const float w = float(level.width), h = float(level.height), offset = linear ? 0.5f : 0.0f;
    for (unsigned l = 0; l < kLanes; ++l) {
        float fu = coord.v[0][l] * w - offset, fv = coord.v[1][l] * h - offset;
        x0[l] = floorLane(fu);
        y0[l] = floorLane(fv);
        ax[l] = finiteOrZero(fu - float(x0[l]));
        ay[l] = finiteOrZero(fv - float(y0[l]));
    }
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
    if ((mask & kAllLanes) == kAllLanes) return;
    alignas(64) float keep[kLanes];
    for (unsigned l = 0; l < kLanes; ++l) keep[l] = (mask >> l & 1) ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) rgba.v[c][l] = keep[l] != 0 ? rgba.v[c][l] : 0.0f;
}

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
        if (!border)
            return filterBatch2DInRange(s, level, mask, coord, linear, rgba,
                                        [](const Image& i, const int* x, const int* y, LaneTexels& out) {
                                            gatherArgb(i, x, y, out);
                                        });
        const bool opaque = level.image->format == D3DFMT_X8R8G8B8;
        filterBatch2DWith(s, level, mask, coord, linear, rgba, [bits, pitch, opaque](uint32_t x, uint32_t y, float* out) {
            uint32_t v;
            std::memcpy(&v, bits + y * pitch + size_t(x) * 4, 4);
            out[0] = float((v >> 16) & 0xFF) / 255.0f;
            out[1] = float((v >> 8) & 0xFF) / 255.0f;
            out[2] = float(v & 0xFF) / 255.0f;
            out[3] = opaque ? 1.0f : float(v >> 24) / 255.0f;
        });
        return;
    }
    default:
        filterBatch2DWith(s, level, mask, coord, linear, rgba,
                          [&](uint32_t x, uint32_t y, float* out) { level.fetch(level, x, y, 0, out); });
        return;
    }
}

}  // namespace

void TextureSamplerImpl::sample(unsigned sampler, const shader::SampleRequest& request,
                                shader::LaneVec& rgba) {
    using shader::kLanes;
    const SamplerSetup* s = samplers_ && sampler < kDrawSamplers ? &samplers_[sampler] : nullptr;
    if (!s || !s->texture || !request.coord) {
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            rgba.v[0][lane] = rgba.v[1][lane] = rgba.v[2][lane] = 0;
            rgba.v[3][lane] = 1;
        }
        return;
    }
    const shader::LaneVec& coord = *request.coord;
    const TextureImage& t = *s->texture;
    if (t.type == D3DRTYPE_TEXTURE && !needsLod(*s)) {
        // One level, one filter: the common case of full-screen passes and glyphs.
        LevelView level = levelView(t, 0, std::min(s->maxMipLevel, t.levelCount - 1));
        filterBatch2D(*s, level, request.mask, coord, s->magFilter >= D3DTEXF_LINEAR, rgba);
        return;
    }
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        if (!(request.mask >> lane & 1)) continue;
        float uvw[3] = {coord.v[0][lane], coord.v[1][lane], coord.v[2][lane]};
        float lod = 0;
        if (request.mode == shader::LodMode::Level) {
            lod = request.lod ? request.lod[lane] : 0.0f;
        } else if (request.ddx && request.ddy) {
            float dx[3] = {request.ddx->v[0][lane], request.ddx->v[1][lane], request.ddx->v[2][lane]};
            float dy[3] = {request.ddy->v[0][lane], request.ddy->v[1][lane], request.ddy->v[2][lane]};
            if (t.type == D3DRTYPE_CUBETEXTURE) {
                // Face coordinates are direction / (2 |major axis|): scale the gradients so.
                float ma = std::max({std::fabs(uvw[0]), std::fabs(uvw[1]), std::fabs(uvw[2])});
                float scale = ma > 0 ? 0.5f / ma : 0.0f;
                for (int c = 0; c < 3; ++c) {
                    dx[c] *= scale;
                    dy[c] *= scale;
                }
            }
            lod = lodFromGradients(*s, dx, dy);
            if (request.mode == shader::LodMode::Bias && request.lod) lod += request.lod[lane];
        }
        float out[4];
        sampleTexture(*s, uvw, lod, out);
        for (int c = 0; c < 4; ++c) rgba.v[c][lane] = out[c];
    }
}

}  // namespace glow::d3d9
