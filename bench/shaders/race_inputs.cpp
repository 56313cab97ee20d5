// Texels, vertices and probe points of the race, made the same way for both sides.
#include "race_programs.h"

#include <algorithm>
#include <cmath>

namespace race {
namespace {

// Unsigned products wrap modulo 2^32 by definition, so the result is the same on every machine.
// Shifts with xor and odd multipliers can each be undone, so different inputs give different
// results. Zero maps to zero.
uint32_t hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float unitHash(uint32_t a, uint32_t b, uint32_t channel)
{
    // Multiplication binds tighter than ^, so each coordinate is scaled before the mix. The low 24
    // bits fit a float exactly, and dividing by their largest value gives a range that includes
    // both 0 and 1.
    return float(hash(a * 73856093U ^ b * 19349663U ^ channel * 83492791U) & 0xFFFFFF) / float(0xFFFFFF);
}

// Value noise on an 8-texel lattice that wraps with the texture, smoothly interpolated.
float noise(int x, int y, int size, uint32_t channel)
{
    // A 64-texel texture has 8 cells. Below 16 texels one cell is left, all corners are equal and
    // the noise is flat. The seam is smooth only when the size is a multiple of 8.
    const int cell = 8, cells = std::max(1, size / cell);
    float fx = (float(x) + 0.5f) / cell, fy = (float(y) + 0.5f) / cell;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - float(ix), ty = fy - float(iy);
    // The curve 3t^2 - 2t^3 is level at both ends, so the slope does not jump at cell borders;
    // 0.25 becomes 0.15625 and 0.5 stays 0.5.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    // The modulo makes the corner after the last cell the first one again: in a 64-texel texture,
    // corner 8 reads corner 0.
    auto at = [&](int i, int j) { return unitHash(uint32_t(i % cells), uint32_t(j % cells), channel); };
    float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Writes four floats for one texel. u and v are taken at the texel centre, so the patterns built
// on them alone show the same image at any size.
void texel(Pattern pattern, int x, int y, int size, float* out)
{
    float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
    switch (pattern) {
    case Pattern::Picture:
        out[0] = 0.5f + 0.5f * std::sin(18.9f * u + 2 * std::sin(4 * v));
        out[1] = 0.5f + 0.5f * std::cos(15 * v - 1.5f * u);
        out[2] = 0.5f + 0.25f * std::sin(40 * u) * std::sin(37 * v) + 0.2f * std::sin(9 * (u + v));
        out[3] = 1;
        break;
    case Pattern::Noise:
        for (uint32_t c = 0; c < 4; ++c) out[c] = noise(x, y, size, c);
        break;
    case Pattern::Palette:
        out[0] = u;
        out[1] = 0.5f + 0.5f * std::sin(6 * u + 3 * v);
        out[2] = 1 - u * v;
        out[3] = 1;
        break;
    case Pattern::Mask: {
        // Integer division gives one hash to each block of 16 x 16 texels. Adding 1 keeps block 0,
        // 0 from hashing zero, which would come out as zero in all three channels.
        uint32_t h = hash(uint32_t(x / 16) * 2654435761U + uint32_t(y / 16) * 40503U + 1U);
        // Bit 0 makes red exactly 0 or 1, and green and blue take other bits of the same hash.
        out[0] = float(h & 1);
        out[1] = float((h >> 8) & 255) / 255.0f;
        out[2] = float((h >> 16) & 255) / 255.0f;
        out[3] = 1;
        break;
    }
    case Pattern::Bright: {
        // Negative products are cut to zero first; otherwise the even powers below would turn them
        // into bright spots too.
        float spot = std::max(0.0f, std::sin(7 * u) * std::sin(5 * v));
        // This peaks at 1 on a circle of radius 0.25 around 0.6, 0.4 and falls to about 0.67 at a
        // distance of 0.1 from it.
        float ring = std::exp(-40 * std::pow(std::hypot(u - 0.6f, v - 0.4f) - 0.25f, 2.0f));
        out[0] = 0.1f + 2.5f * std::pow(spot, 4.0f) + ring;
        out[1] = 0.05f + 1.5f * std::pow(spot, 2.0f) + 0.5f * ring;
        out[2] = 0.2f + 0.8f * u * v + 2 * ring;
        out[3] = 1;
        break;
    }
    }
    // Bright is left unclamped so that a float texture can carry values above one.
    if (pattern != Pattern::Bright)
        for (int c = 0; c < 4; ++c) out[c] = std::clamp(out[c], 0.0f, 1.0f);
}

// Rounds to the nearest of the 256 levels a byte can hold: 0.5 becomes 128 / 255, about 0.502.
float unorm8(float value) { return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; }

void pushVertex(std::vector<float>& to, std::initializer_list<float> values) { to.insert(to.end(), values); }

// Fan order as the demo's quads: right-bottom, left-bottom, left-top, right-top in clip space.
constexpr float kClipCorners[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};

// The floats pushed per vertex must add up to the attribute list's components, 6 when lit and 5
// otherwise, because the stride is computed from that list. The lit normals are not of unit
// length. Texture coordinates put 0, 0 at the clip corner -1, 1, so v grows downwards.
Geometry clipQuad(bool lit)
{
    Geometry g;
    g.attributes = {{Usage::Position, 0, 3}, {lit ? Usage::Normal : Usage::TexCoord, 0, lit ? 3 : 2}};
    for (const auto& c : kClipCorners) {
        if (lit)
            pushVertex(g.vertices, {c[0], c[1], 0.5f, 0.5f * c[0], 0.5f * c[1], -1});
        else
            pushVertex(g.vertices, {c[0], c[1], 0.1f, 0.5f + 0.5f * c[0], 0.5f - 0.5f * c[1]});
    }
    return g;
}

// Top-left, top-right, bottom-right, bottom-left in pixels, as the demo's filter quads.
Geometry screenQuad(int size, float uvOffset, int coordinateSets)
{
    Geometry g;
    g.attributes = {{Usage::PositionT, 0, 4}};
    // Every set carries the same coordinates; only the number of attributes differs.
    for (int i = 0; i < coordinateSets; ++i) g.attributes.push_back({Usage::TexCoord, i, 2});
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        pushVertex(g.vertices, {c[0] * float(size), c[1] * float(size), 0.1f, 1});
        for (int i = 0; i < coordinateSets; ++i) pushVertex(g.vertices, {c[0] + uvOffset, c[1] + uvOffset});
    }
    return g;
}

// A grid a little larger than the screen, so the skinned grid still covers it; each vertex
// takes the four bones of its lattice cell with bilinear weights.
Geometry skinnedGrid()
{
    // The grid has 257 x 257 = 66049 vertices, more than 16-bit indices can address, and 393216
    // indices.
    Geometry g;
    g.attributes = {{Usage::Position, 0, 3}, {Usage::Normal, 0, 3}, {Usage::BlendIndices, 0, 4},
                    {Usage::BlendWeight, 0, 4}};
    const int cells = 256, row = cells + 1;
    for (int j = 0; j < row; ++j)
        for (int i = 0; i < row; ++i) {
            float x = -1.1f + 2.2f * float(i) / cells, y = -1.1f + 2.2f * float(j) / cells;
            float fx = float(i) / cells * 7, fy = float(j) / cells * 3;
            // At the last column fx is 7, which would start a cell beyond the last bone. Holding
            // bx at 6 gives wx = 1 instead, so bone 7 gets the full weight; rows work the same way
            // with 2.
            int bx = std::min(int(fx), 6), by = std::min(int(fy), 2);
            float wx = fx - float(bx), wy = fy - float(by);
            // The numbering has to agree with boneMatrices, where bone b stands at column b % 8
            // and row b / 8.
            float b0 = float(bx + 8 * by);
            // The weights follow the order of the four bone numbers and add up to one: wx 0.25 and
            // wy 0.5 give 0.375, 0.125, 0.375 and 0.125.
            pushVertex(g.vertices, {x, y, 0.5f, 0, 0, 1, b0, b0 + 1, b0 + 8, b0 + 9, (1 - wx) * (1 - wy),
                                    wx * (1 - wy), (1 - wx) * wy, wx * wy});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // Both triangles of a cell turn the same way. The first cell gives 0, 1, 257 and 1,
            // 258, 257.
            uint32_t a = uint32_t(j * row + i), b = a + 1, c = a + uint32_t(row), d = c + 1;
            g.indices.insert(g.indices.end(), {a, b, c, b, d, c});
        }
    return g;
}

}  // namespace

std::vector<float> texels(const TextureInput& texture)
{
    std::vector<float> out(size_t(texture.size) * size_t(texture.size) * 4);
    for (int y = 0; y < texture.size; ++y)
        for (int x = 0; x < texture.size; ++x) {
            float* t = &out[(size_t(y) * size_t(texture.size) + size_t(x)) * 4];
            texel(texture.pattern, x, y, texture.size, t);
            // Rounding here makes the float texels equal to what a byte texture holds.
            if (texture.format == TexelFormat::Unorm8)
                for (int c = 0; c < 4; ++c) t[c] = unorm8(t[c]);
        }
    return out;
}

// Meant for Unorm8 inputs, whose values are whole multiples of 1 / 255 in 0 to 1. A value above
// one would not fit the byte.
std::vector<uint8_t> texelBytes(const TextureInput& texture)
{
    std::vector<float> values = texels(texture);
    std::vector<uint8_t> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[i] = uint8_t(std::lround(values[i] * 255.0f));
    return out;
}

// Counted in floats, not bytes; the skinned grid has 14.
int Geometry::stride() const
{
    int floats = 0;
    for (const Attribute& a : attributes) floats += a.components;
    return floats;
}

// Only the first attribute is looked at, so a PositionT has to lead the list.
bool Geometry::pretransformed() const { return !attributes.empty() && attributes[0].usage == Usage::PositionT; }

// The size matters to the screen quads alone, whose corners are in pixels.
Geometry geometryFor(const Program& program, int size)
{
    switch (program.shape) {
    case Shape::ClipQuad: return clipQuad(false);
    case Shape::LitQuad: return clipQuad(true);
    case Shape::ScreenQuad: return screenQuad(size, program.uvOffset, 1);
    case Shape::ScreenQuad2: return screenQuad(size, program.uvOffset, 2);
    case Shape::SkinnedGrid: return skinnedGrid();
    }
    return {};
}

// Gives 144 points row by row, an order printResult relies on. At size 1024 they run from 47 to
// 986 on each axis. At small sizes the limit takes hold and points can coincide: at size 16 the
// last one would be 20 and becomes 14.
std::vector<Probe> probes(int size)
{
    const int across = 12;
    std::vector<Probe> out;
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < across; ++i)
            out.push_back({std::min(size - 2, size * (2 * i + 1) / (2 * across) + 5),
                           std::min(size - 2, size * (2 * j + 1) / (2 * across) + 5)});
    return out;
}

}  // namespace race
