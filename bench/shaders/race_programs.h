// The programs of the shader race and everything they are drawn with: textures, constants
// and geometry, described once so that the device side and the GL side draw the same thing.
// Plain C++ with no graphics headers: both race binaries compile it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace race {

// How a texture's texels are made; every pattern is a pure function of the texel position.
enum class Pattern {
    Picture,   // smooth colourful image with fine detail, values in [0, 1]
    Noise,     // value noise on an 8-texel lattice, four independent channels
    Palette,   // colour ramps along u, shifted along v
    Mask,      // 16-texel blocks, red 0 or 1 by block, green and blue smooth
    Bright,    // HDR glow-like image, values up to about 3
};

enum class TexelFormat { Unorm8, Float32 };

struct TextureInput {
    std::string name;    // the effect's texture parameter and the GL sampler uniform
    Pattern pattern;
    int size;            // square
    TexelFormat format;
    bool linear;         // else point sampling
    bool wrap;           // else clamp
};

// Texels in RGBA order, rows top first; unorm8 textures are rounded to bytes here, so both
// sides upload the same numbers.
std::vector<float> texels(const TextureInput& texture);
std::vector<uint8_t> texelBytes(const TextureInput& texture);

enum class ConstantKind {
    Floats,     // a scalar, a float2 or a float3 (the GL side reads the uniform's type)
    Vectors,    // float4 values, any count
    Matrices,   // 4x4 row-major matrices for row vectors (v * M), any count
};

struct Constant {
    std::string name;
    ConstantKind kind;
    std::vector<float> values;
};

// One attribute of a vertex, floats only; usage names the device declaration's usage.
enum class Usage { Position, PositionT, Normal, TexCoord, BlendIndices, BlendWeight };

struct Attribute {
    Usage usage;
    int usageIndex;
    int components;
};

// Vertex data as the device reads it: a PositionT attribute holds screen pixels with a
// reciprocal w (drawn with no vertex program); Position holds clip space.
struct Geometry {
    std::vector<Attribute> attributes;
    std::vector<float> vertices;    // interleaved, all attributes of a vertex together
    std::vector<uint32_t> indices;  // a triangle list; empty: the vertices are a triangle fan
    int stride() const;
    int vertexCount() const { return int(vertices.size()) / stride(); }
    bool pretransformed() const;
};

enum class Family { Texture, Arithmetic, Transcendental, Branchy, Matrix, Demo };

// What a program is drawn on; every shape covers the whole target.
enum class Shape {
    ClipQuad,      // clip-space position and one texture coordinate, 0..1 across the target
    LitQuad,       // clip-space position and a normal leaning out towards each corner
    ScreenQuad,    // screen pixels, one texture coordinate shifted by uvOffset
    ScreenQuad2,   // screen pixels, two texture coordinates shifted by uvOffset
    SkinnedGrid,   // 257 x 257 vertices, four bones and weights each, drawn as a triangle list
};

struct Program {
    std::string name;
    Family family;
    std::string effectFile;   // relative to the source tree
    int pass;
    std::string glslFile;     // relative to the source tree
    std::string glslDefines;  // put before the GLSL source
    std::vector<TextureInput> textures;
    std::vector<Constant> constants;
    Shape shape;
    float uvOffset;           // for the screen quads
    bool additive;            // blended ONE + ONE onto the target, as the demo's combine
    float tolerance;          // largest difference allowed between the two sides' pixels
};

const std::vector<Program>& programs();
const Program* findProgram(const std::string& name);
const char* familyName(Family family);

// The geometry a program is drawn with, for a target of size x size pixels.
Geometry geometryFor(const Program& program, int size);

// Where both sides read back the image to compare: a grid that stays off the edges and
// away from the multiples of 64 pixels where the tiled patterns change.
struct Probe {
    int x, y;
};
std::vector<Probe> probes(int size);

// The colour the target is cleared to before the compared draw, as red, green, blue and
// alpha bytes (the device clears through an 8-bit colour).
constexpr int kClearColour[4] = {64, 64, 128, 0};

}  // namespace race
