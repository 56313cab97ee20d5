// The one-lane routine: Direct3D 9's filtering rules for any texture type, level and
// address mode, one read at a time. The reference path, and the route for what the batch
// routines do not take (mip chains, cube maps, volumes).
#include "d3d9/pipeline/sampler/sampler_routes.h"

#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/formats/srgb.h"

#include <cstring>

namespace glow::d3d9 {
namespace {

// Fetches for the formats render targets and glyphs use most; the rest decode generally.
void fetchArgb(const LevelView& l, uint32_t x, uint32_t y, uint32_t, float out[4]) {
    uint32_t v;
    // memcpy reads the texel without any alignment demand on the row. Alpha sits in the top byte
    // and blue in the lowest, so 0x80FF0000 gives (1, 0, 0, 128/255).
    std::memcpy(&v, l.image->bits + size_t(y) * l.image->pitch + size_t(x) * 4, 4);
    out[0] = float((v >> 16) & 0xFF) / 255.0f;
    out[1] = float((v >> 8) & 0xFF) / 255.0f;
    out[2] = float(v & 0xFF) / 255.0f;
    out[3] = float(v >> 24) / 255.0f;
}

void fetchXrgb(const LevelView& l, uint32_t x, uint32_t y, uint32_t z, float out[4]) {
    fetchArgb(l, x, y, z, out);
    // The fourth byte of an X8 texel has no meaning, so whatever fetchArgb read from it is
    // replaced by full opacity.
    out[3] = 1.0f;
}

void fetchFloat4(const LevelView& l, uint32_t x, uint32_t y, uint32_t, float out[4]) {
    // The four floats already lie in output order, so the texel is copied whole, with no scaling
    // or clamping to 0..1.
    std::memcpy(out, l.image->bits + size_t(y) * l.image->pitch + size_t(x) * 16, 16);
}

void fetchAny(const LevelView& l, uint32_t x, uint32_t y, uint32_t z, float out[4]) {
    if (z == 0) {
        decodeTexel(*l.image, x, y, out);
        return;
    }
    // decodeTexel takes no slice number, so a copy of the image description is moved forward by z
    // whole slices; the texture's own Image stays as it was.
    Image slice = *l.image;
    slice.bits += l.slicePitch * z;
    decodeTexel(slice, x, y, out);
}

}  // namespace

TexelFetch fetchFor(D3DFORMAT format, bool volume) {
    // Volumes must be sorted out before the format switch: the fast fetches ignore z and would
    // return slice 0 for every depth.
    if (volume) return fetchAny;
    switch (format) {
    case D3DFMT_A8R8G8B8: return fetchArgb;
    case D3DFMT_X8R8G8B8: return fetchXrgb;
    case D3DFMT_A32B32G32R32F: return fetchFloat4;
    default: return fetchAny;
    }
}

namespace {

void fetch(const SamplerSetup& s, const LevelView& level, int x, int y, int z, float out[4]) {
    int ix = addressTexel(x, int(level.width), s.address[0]);
    int iy = addressTexel(y, int(level.height), s.address[1]);
    // A level of depth 1 skips the third address mode, so a border setting on w cannot turn a flat
    // or cube read into the border colour.
    int iz = level.depth > 1 ? addressTexel(z, int(level.depth), s.address[2]) : 0;
    // addressTexel returns -1 only in border mode; the other modes give an index inside the level.
    // One axis outside is enough to take the border colour, which is returned without the sRGB
    // step.
    if (ix < 0 || iy < 0 || iz < 0) {
        std::copy(s.border, s.border + 4, out);
        return;
    }
    level.fetch(level, uint32_t(ix), uint32_t(iy), uint32_t(iz), out);
    // sRGB texels become linear before they are filtered.
    if (s.srgb)
        for (int c = 0; c < 3; ++c) out[c] = srgbToLinear(out[c]);
}

void filterLevel(const SamplerSetup& s, const LevelView& level, const float coord[3], bool linear,
                 float out[4]) {
    float fu = coord[0] * float(level.width), fv = coord[1] * float(level.height);
    float fw = coord[2] * float(level.depth);
    if (!linear) {
        // Point sampling takes the texel that contains the coordinate: u = 0.3 on a width of 4
        // gives 1.2, so texel 1.
        fetch(s, level, floorToInt(fu), floorToInt(fv), floorToInt(fw), out);
        return;
    }
    // Texel centres lie at half-integers, so the shift makes the floor name the left neighbour and
    // the fraction its distance. With width 4 and u = 0.5, fu goes from 2.0 to 1.5: texels 1 and 2
    // blend equally.
    fu -= 0.5f;
    fv -= 0.5f;
    int x0 = floorToInt(fu), y0 = floorToInt(fv);
    float ax = fu - float(x0), ay = fv - float(y0);
    // A NaN or infinite coordinate still gets a usable index from floorToInt, but its fraction is
    // not finite and would spoil the lerps, so the weight becomes 0.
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
        // The two slice weights add up to 1: az = 0.25 takes 0.75 of the first slice and 0.25 of
        // the second.
        float wz = slices == 1 ? 1.0f : (dz == 0 ? 1.0f - az : az);
        for (int c = 0; c < 4; ++c) {
            // The wide routines promise the same bits as this one, so the form and order of these
            // lerps must not change here alone.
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
    // The longest axis picks the face, and ties go to x before y before z. Faces are numbered +x,
    // -x, +y, -y, +z, -z from 0.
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
    // Dividing by twice the major axis maps -1..1 to 0..1 once 0.5 is added: direction (2, 1, 0)
    // gives face 0 at (0.5, 0.25). A zero direction reads the centre of face 0 instead of dividing
    // by zero.
    float inv = ma > 0 ? 0.5f / ma : 0.0f;
    uv[0] = sc * inv + 0.5f;
    uv[1] = tc * inv + 0.5f;
    uv[2] = 0;
    return face;
}

LevelView levelView(const TextureImage& texture, unsigned face, unsigned level) {
    // Levels are stored face after face: with 4 levels a face, level 1 of face 2 is entry 9. The
    // view points into the texture, which must outlive it.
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
    // The longer of the two footprints decides. It stays squared, so the halved logarithm replaces
    // a square root: a step of 4 texels gives 16, and 0.5 * log2(16) = 2.
    float rho2 = std::max(lenX, lenY);
    // Also true for NaN. The very low level stands for no change across the screen, where the
    // logarithm would be minus infinity, and leads to magnification.
    if (!(rho2 > 0)) return -1000.0f;
    return 0.5f * std::log2(rho2);
}

void sampleTexture(const SamplerSetup& s, const float coordIn[3], float lod, float out[4]) {
    const TextureImage& t = *s.texture;
    float coord[3] = {coordIn[0], coordIn[1], coordIn[2]};
    unsigned face = 0;
    if (t.type == D3DRTYPE_CUBETEXTURE) face = cubeFace(coordIn, coord);
    if (t.type != D3DRTYPE_VOLUMETEXTURE) coord[2] = 0;

    // Needs at least one level, since the subtraction is unsigned and would wrap at zero.
    unsigned last = t.levelCount - 1;
    unsigned base = std::min(s.maxMipLevel, last);
    lod += s.lodBias;
    // Written as a negation so that a NaN level of detail counts as magnification and never
    // reaches the clamp or the unsigned conversions below.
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
        // Rounds to the nearest level: 1.4 reads level 1, 1.5 reads level 2.
        unsigned chosen = std::clamp(unsigned(std::floor(level + 0.5f)), base, last);
        filterLevel(s, levelView(t, face, chosen), coord, linear, out);
        return;
    }
    unsigned l0 = unsigned(std::floor(level));
    float f = level - float(l0);
    filterLevel(s, levelView(t, face, l0), coord, linear, out);
    // A level of 1.25 blends level 1 with a quarter of level 2. A whole number, which includes the
    // clamp's upper end, needs no second read, so l0 + 1 stays within the chain.
    if (f > 0 && l0 < last) {
        float next[4];
        filterLevel(s, levelView(t, face, l0 + 1), coord, linear, next);
        for (int c = 0; c < 4; ++c) out[c] += (next[c] - out[c]) * f;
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
        // Stays 0 when an implicit read lacks either gradient; the sampler's own bias is still
        // added in sampleTexture.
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
            // This is the request's bias for the lane; it adds to the sampler's lodBias rather
            // than replacing it.
            if (request.mode == shader::LodMode::Bias && request.lod) lod += request.lod[lane];
        }
        float out[4];
        sampleTexture(s, uvw, lod, out);
        for (int c = 0; c < 4; ++c) rgba.v[c][lane] = out[c];
    }
}

}  // namespace glow::d3d9
