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
        out[0][l] = float((raw[l] >> 8) & 15) / 15.0f;
        out[1][l] = float((raw[l] >> 4) & 15) / 15.0f;
        out[2][l] = float(raw[l] & 15) / 15.0f;
        out[3][l] = opaque ? 1.0f : float(raw[l] >> 12) / 15.0f;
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
constexpr shader::LaneMask kAllLanes =
    shader::kLanes >= 64 ? ~shader::LaneMask(0) : shader::LaneMask((1ull << (shader::kLanes % 64)) - 1);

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
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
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

// Four lanes of a batch (a quarter), or one texel of A32B32G32R32F as it lies in memory.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

inline F4 load4(const void* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline F4 splat4(float x) { return F4{x, x, x, x}; }
// Both return b when a or b is NaN. The compiler does not always see the one instruction
// in the plain form, so x86 spells it out; the two give the same values.
inline F4 min4(F4 a, F4 b) {
#if defined(__SSE__)
    return __builtin_ia32_minps(a, b);
#else
    return a < b ? a : b;
#endif
}
inline F4 max4(F4 a, F4 b) {
#if defined(__SSE__)
    return __builtin_ia32_maxps(a, b);
#else
    return a > b ? a : b;
#endif
}

// Keeps the lanes where `condition` (a vector comparison) holds, zero elsewhere.
inline F4 keep4(F4 v, I4 condition) {
    I4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= condition;
    F4 kept;
    std::memcpy(&kept, &bits, sizeof kept);
    return kept;
}

// Lane shuffles; indices 0-3 pick from a, 4-7 from b. The two compilers spell them differently.
template <int A, int B, int C, int D>
inline F4 shuffle2(F4 a, F4 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, A, B, C, D);
#else
    return __builtin_shuffle(a, b, I4{A, B, C, D});
#endif
}
template <int K>
inline F4 broadcast(F4 a) { return shuffle2<K, K, K, K>(a, a); }

// floorLane of four lanes, as a float: NaN reads 0, and values beyond 2^24 are clamped
// first, so every result is an integer the float holds exactly.
inline F4 floor4(F4 v) {
    const F4 bound = splat4(16777216.0f);
    const F4 c = keep4(min4(max4(v, -bound), bound), v == v);
    const F4 truncated = __builtin_convertvector(__builtin_convertvector(c, I4), F4);
    return truncated - keep4(splat4(1.0f), truncated > c);
}

// finiteOrZero of four lanes.
inline F4 finiteOrZero4(F4 v) {
    I4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0x7FFFFFFF;
    F4 magnitude;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    return keep4(v, magnitude <= std::numeric_limits<float>::max());
}

// Texels of four lanes (x y z w each) into four channel rows of those lanes.
inline void transposeInto(const F4 t[4], shader::LaneVec& rgba, unsigned lane) {
    const F4 ab01 = shuffle2<0, 4, 1, 5>(t[0], t[1]), cd01 = shuffle2<0, 4, 1, 5>(t[2], t[3]);
    const F4 ab23 = shuffle2<2, 6, 3, 7>(t[0], t[1]), cd23 = shuffle2<2, 6, 3, 7>(t[2], t[3]);
    const F4 rows[4] = {shuffle2<0, 1, 4, 5>(ab01, cd01), shuffle2<2, 3, 6, 7>(ab01, cd01),
                        shuffle2<0, 1, 4, 5>(ab23, cd23), shuffle2<2, 3, 6, 7>(ab23, cd23)};
    for (int c = 0; c < 4; ++c) std::memcpy(&rgba.v[c][lane], &rows[c], sizeof(F4));
}

// Texel indices of one axis from floored coordinates plus 0 or 1, as the address modes give
// them, as floats (exact: they are integers): clamp as a min/max (past 2^24 the clamp decides
// anyway), power-of-two wrap as a mask on the integers.
struct ClampIndex {
    static F4 apply(F4 floored, int step, float last) { return min4(max4(floored + float(step), F4{}), splat4(last)); }
};
struct WrapPowerOfTwoIndex {
    static F4 apply(F4 floored, int step, float last) {
        return __builtin_convertvector((__builtin_convertvector(floored, I4) + step) & int(last), F4);
    }
};

// The bilinear read of four lanes: each lane's four corners are loaded whole and lerped as
// they lie, with that lane's weights broadcast.
inline F4 bilinearTexel(const std::byte* bits, uint32_t o00, uint32_t o10, uint32_t o01, uint32_t o11, F4 fx, F4 fy) {
    const F4 t00 = load4(bits + o00), t10 = load4(bits + o10);
    const F4 t01 = load4(bits + o01), t11 = load4(bits + o11);
    const F4 top = t00 + (t10 - t00) * fx;
    const F4 bottom = t01 + (t11 - t01) * fx;
    return top + (bottom - top) * fy;
}

// Byte offsets of four texels from their texel numbers.
inline void storeOffsets(F4 texelNumbers, uint32_t out[4]) {
    const I4 bytes = __builtin_convertvector(texelNumbers, I4) << 4;
    std::memcpy(out, &bytes, sizeof bytes);
}

// Where the bilinear reads of a batch fetch from and how they blend: byte offsets of the four
// corners and the two weights of every lane. Kept in memory, so the gather reads each offset
// with one load.
struct BilinearTaps {
    alignas(16) uint32_t o00[shader::kLanes], o10[shader::kLanes], o01[shader::kLanes], o11[shader::kLanes];
    alignas(16) float ax[shader::kLanes], ay[shader::kLanes];
};

// The taps of one A32B32G32R32F level, four lanes at a time as vectors.
template <typename Index>
void bilinearTaps(const SamplerPlan& p, const shader::LaneVec& coord, BilinearTaps& taps) {
    const float lastX = float(p.lastX), lastY = float(p.lastY);
    for (unsigned lane = 0; lane < shader::kLanes; lane += 4) {
        const F4 fu = load4(&coord.v[0][lane]) * p.width - 0.5f;
        const F4 fv = load4(&coord.v[1][lane]) * p.height - 0.5f;
        const F4 x0 = floor4(fu), y0 = floor4(fv);
        const F4 ax = finiteOrZero4(fu - x0), ay = finiteOrZero4(fv - y0);
        std::memcpy(&taps.ax[lane], &ax, sizeof ax);
        std::memcpy(&taps.ay[lane], &ay, sizeof ay);
        // Texel numbers row * rowTexels + column, exact in floats for the levels the plan admits.
        const F4 columns0 = Index::apply(x0, 0, lastX), columns1 = Index::apply(x0, 1, lastX);
        const F4 rows0 = Index::apply(y0, 0, lastY) * p.rowTexels, rows1 = Index::apply(y0, 1, lastY) * p.rowTexels;
        storeOffsets(rows0 + columns0, &taps.o00[lane]);
        storeOffsets(rows0 + columns1, &taps.o10[lane]);
        storeOffsets(rows1 + columns0, &taps.o01[lane]);
        storeOffsets(rows1 + columns1, &taps.o11[lane]);
    }
}

// Bilinear reads of one A32B32G32R32F level: the taps of every lane first, then per lane four
// 16-byte loads lerped as they lie, and a transpose into channel rows per four lanes. Working
// out all taps before any load lets the loads of many lanes overlap. The same operations in
// the same order as the one-lane routine, so the results are bit for bit the same.
template <typename Index>
void bilinearFloat4(const SamplerPlan& p, const shader::LaneVec& coord, shader::LaneVec& rgba) {
    BilinearTaps t;
    bilinearTaps<Index>(p, coord, t);
    const std::byte* bits = p.image->bits;
    for (unsigned l = 0; l < shader::kLanes; l += 4) {
        const F4 ax = load4(&t.ax[l]), ay = load4(&t.ay[l]);
        const F4 texels[4] = {
            bilinearTexel(bits, t.o00[l], t.o10[l], t.o01[l], t.o11[l], broadcast<0>(ax), broadcast<0>(ay)),
            bilinearTexel(bits, t.o00[l + 1], t.o10[l + 1], t.o01[l + 1], t.o11[l + 1], broadcast<1>(ax), broadcast<1>(ay)),
            bilinearTexel(bits, t.o00[l + 2], t.o10[l + 2], t.o01[l + 2], t.o11[l + 2], broadcast<2>(ax), broadcast<2>(ay)),
            bilinearTexel(bits, t.o00[l + 3], t.o10[l + 3], t.o01[l + 3], t.o11[l + 3], broadcast<3>(ax), broadcast<3>(ay)),
        };
        transposeInto(texels, rgba, l);
    }
}

// Lanes outside the mask read zero, as the per-lane routes leave them.
void zeroDeadLanes(shader::LaneMask mask, shader::LaneVec& rgba) {
    using shader::kLanes;
    if ((mask & kAllLanes) == kAllLanes) return;
    alignas(64) float keep[kLanes];
    for (unsigned l = 0; l < kLanes; ++l) keep[l] = (mask >> l & 1) ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c)
        for (unsigned l = 0; l < kLanes; ++l) rgba.v[c][l] = keep[l] != 0 ? rgba.v[c][l] : 0.0f;
}

// The float kernel takes a level whose rows hold whole texels and whose texel numbers floats
// hold exactly (up to 4096 x 4096).
bool fitsFloat4Kernel(const Image& image) {
    return image.pitch % 16 == 0 && uint64_t(image.pitch / 16) * image.height <= (uint64_t(1) << 24);
}

// Fills the plan field by field in place: a plan built aside and copied in whole would be
// read back in wide loads straight after its narrow stores, which stalls once per batch.
void makePlan(const SamplerSetup* s, SamplerPlan& p) {
    p.route = SamplerPlan::Route::Unbound;
    p.usesLod = p.linear = p.wrap = false;
    p.image = nullptr;
    if (!s || !s->texture) return;
    const TextureImage& t = *s->texture;
    p.usesLod = needsLod(*s);
    p.route = SamplerPlan::Route::PerLane;
    if (t.type != D3DRTYPE_TEXTURE || p.usesLod || t.levels.empty()) return;
    const Image& image = t.levels[std::min(s->maxMipLevel, t.levelCount - 1)];
    p.image = &image;
    p.linear = s->magFilter >= D3DTEXF_LINEAR;
    p.route = SamplerPlan::Route::Batch2D;
    p.width = float(image.width);
    p.height = float(image.height);
    p.lastX = int(image.width) - 1;
    p.lastY = int(image.height) - 1;
    const bool clamp = s->address[0] == D3DTADDRESS_CLAMP && s->address[1] == D3DTADDRESS_CLAMP;
    const bool powerOfTwo = (image.width & (image.width - 1)) == 0 && (image.height & (image.height - 1)) == 0;
    const bool wrap = s->address[0] == D3DTADDRESS_WRAP && s->address[1] == D3DTADDRESS_WRAP && powerOfTwo;
    if (p.linear && (clamp || wrap) && image.format == D3DFMT_A32B32G32R32F && image.width > 0 && image.height > 0 &&
        fitsFloat4Kernel(image)) {
        p.route = SamplerPlan::Route::BilinearFloat4;
        p.wrap = wrap && !clamp;
        p.rowTexels = float(image.pitch / 16);
    }
}

// Mip levels, cube maps and volumes: the level of detail of each lane, then the one-lane
// routine.
void sampleLaneByLane(const SamplerSetup& s, const shader::SampleRequest& request, shader::LaneVec& rgba) {
    using shader::kLanes;
    const shader::LaneVec& coord = *request.coord;
    const TextureImage& t = *s.texture;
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
            lod = lodFromGradients(s, dx, dy);
            if (request.mode == shader::LodMode::Bias && request.lod) lod += request.lod[lane];
        }
        float out[4];
        sampleTexture(s, uvw, lod, out);
        for (int c = 0; c < 4; ++c) rgba.v[c][lane] = out[c];
    }
}

}  // namespace

const SamplerPlan& TextureSamplerImpl::plan(unsigned sampler) {
    const uint32_t bit = 1u << sampler;
    if (!(planned_ & bit)) {
        makePlan(samplers_ ? &samplers_[sampler] : nullptr, plans_[sampler]);
        planned_ |= bit;
    }
    return plans_[sampler];
}

bool TextureSamplerImpl::usesLevelOfDetail(unsigned sampler) {
    return sampler < kDrawSamplers && plan(sampler).usesLod;
}

void TextureSamplerImpl::sample(unsigned sampler, const shader::SampleRequest& request,
                                shader::LaneVec& rgba) {
    using shader::kLanes;
    const SamplerPlan* p = sampler < kDrawSamplers ? &plan(sampler) : nullptr;
    if (!p || p->route == SamplerPlan::Route::Unbound || !request.coord) {
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            rgba.v[0][lane] = rgba.v[1][lane] = rgba.v[2][lane] = 0;
            rgba.v[3][lane] = 1;
        }
        return;
    }
    const SamplerSetup& s = samplers_[sampler];
    const shader::LaneVec& coord = *request.coord;
    switch (p->route) {
    case SamplerPlan::Route::BilinearFloat4:
        if (p->wrap) bilinearFloat4<WrapPowerOfTwoIndex>(*p, coord, rgba);
        else bilinearFloat4<ClampIndex>(*p, coord, rgba);
        zeroDeadLanes(request.mask, rgba);
        return;
    case SamplerPlan::Route::Batch2D: {
        LevelView level = {p->image, p->image->width, p->image->height, 1, 0, fetchFor(p->image->format, false)};
        filterBatch2D(s, level, request.mask, coord, p->linear, rgba);
        return;
    }
    default:
        break;
    }
    sampleLaneByLane(s, request, rgba);
}

}  // namespace glow::d3d9
