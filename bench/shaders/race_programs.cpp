// The race's programs and the constants they are drawn with.
#include "race_programs.h"

#include <cmath>

namespace race {
namespace {

// Sixteen taps on a 4 x 4 grid at odd texel distances, Gaussian weights adding up to one.
std::vector<float> blurTaps(int imageSize)
{
    // Each tap is four floats: the offset in texture coordinates, the weight and an unused 0. The
    // image size turns texel distances into coordinates, so it must match the texture the taps are
    // used on.
    std::vector<float> taps;
    float total = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // i from 0 to 3 gives the distances -3, -1, 1 and 3.
            float dx = float(2 * i - 3), dy = float(2 * j - 3);
            // Before scaling, the four inner taps weigh about 0.846 each and the four corners
            // about 0.223.
            float weight = std::exp(-(dx * dx + dy * dy) / 12.0f);
            taps.insert(taps.end(), {dx / float(imageSize), dy / float(imageSize), weight, 0});
            total += weight;
        }
    // The total is known only after all taps are made, so the weights, every fourth float from
    // index 2, are divided in a second pass.
    for (size_t k = 2; k < taps.size(); k += 4) taps[k] /= total;
    return taps;
}

// The demo's wide glow: per-channel Gaussians over the odd distances 1..15, each channel
// adding up to one half per side.
std::vector<float> glowWeights()
{
    // These are variances, not widths: the exponent below is -x^2 / (2 * spread). The first
    // channel therefore spreads furthest.
    const float spread[3] = {30.0f, 17.5f, 9.8f};
    // Eight groups of four floats, one group per distance. The loops fill three channels, and the
    // fourth keeps its 1.
    std::vector<float> weights(32, 1.0f);
    for (int channel = 0; channel < 3; ++channel) {
        float sum = 0;
        for (int k = 0; k < 8; ++k) {
            float x = float(2 * k + 1);
            weights[size_t(4 * k + channel)] = std::exp(-0.5f * x * x / spread[channel]);
            // Each weight is counted twice, once for either side of the centre, so after the
            // division the eight weights of a channel add up to one half.
            sum += 2 * weights[size_t(4 * k + channel)];
        }
        for (int k = 0; k < 8; ++k) weights[size_t(4 * k + channel)] /= sum;
    }
    return weights;
}

// A turn by `angle` about `axis` around the pivot, then a shift, as a row-vector matrix.
void pivotTurn(float* m, const float axis[3], float angle, const float pivot[3], const float shift[3])
{
    // The axis may have any length except zero, which would divide by zero here. boneMatrices
    // always passes a z of 2.
    float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    float x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // Rows of the rotation for row vectors: the transpose of the column-vector form.
    float r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                     {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                     {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
    // The rotation fills the first three rows, and the last column stays 0, 0, 0, 1 so that w is
    // left alone.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[4 * i + j] = r[i][j];
        m[4 * i + 3] = 0;
    }
    // p' = (p - pivot) R + pivot + shift
    for (int j = 0; j < 3; ++j) {
        // The fourth row holds the translation. Taking the turned pivot away and adding the pivot
        // back means that the pivot itself moves by the shift alone.
        float moved = 0;
        for (int i = 0; i < 3; ++i) moved += pivot[i] * r[i][j];
        m[12 + j] = pivot[j] - moved + shift[j];
    }
    m[15] = 1;
}

// 32 bones on an 8 x 4 lattice over the grid, each turned a little about its own point.
std::vector<float> boneMatrices()
{
    // Sixteen floats per bone, stored back to back, so bone b starts at 16 * b.
    std::vector<float> bones(32 * 16);
    for (int b = 0; b < 32; ++b) {
        int bx = b % 8, by = b / 8;
        // The pivots span the same -1.1 to 1.1 and the same z of 0.5 as the vertices in
        // skinnedGrid: bone 0 sits on the grid's first vertex and bone 31 on its last. If one
        // range changes, the other has to follow.
        float pivot[3] = {-1.1f + 2.2f * float(bx) / 7.0f, -1.1f + 2.2f * float(by) / 3.0f, 0.5f};
        float axis[3] = {std::sin(float(b)), std::cos(1.3f * float(b)), 2.0f};
        float shift[3] = {0.02f * std::sin(2.0f * float(b)), 0.02f * std::cos(3.0f * float(b)), 0};
        // The angle stays within 0.18 radians, about 10 degrees, either way, so neighbouring bones
        // differ little and the blended grid does not tear or fold far.
        pivotTurn(&bones[size_t(16 * b)], axis, 0.18f * std::sin(0.7f * float(b) + 0.3f), pivot, shift);
    }
    return bones;
}

// Built during static initialisation, and makePrograms copies it. A call to programs() from
// another file's static initialiser could come before that and copy an empty vector.
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TextureInput texture(const char* name, Pattern pattern, int size, TexelFormat format, bool linear = true,
                     bool wrap = false)
{
    return {name, pattern, size, format, linear, wrap};
}

std::vector<Program> makePrograms()
{
    const char* dir = "bench/shaders/programs/";
    // For the race's own programs the name is also the file stem: "waves" is read from waves.fx
    // and waves.glsl in this directory. They use pass 0 and no defines, and the family alone picks
    // the geometry, a skinned grid for Matrix and a clip-space quad for the rest.
    auto own = [&](const char* name, Family family, std::vector<TextureInput> textures,
                   std::vector<Constant> constants, float tolerance) {
        Shape shape = family == Family::Matrix ? Shape::SkinnedGrid : Shape::ClipQuad;
        return Program{name, family, std::string(dir) + name + ".fx", 0, std::string(dir) + name + ".glsl", "",
                       std::move(textures), std::move(constants), shape, 0, false, tolerance};
    };
    // The demo programs share one effect file and differ by pass number, while each names its GLSL
    // file and may add defines. That lets two passes use one GLSL file.
    auto demo = [&](const char* name, int pass, const char* glsl, const char* defines,
                    std::vector<TextureInput> textures, std::vector<Constant> constants, Shape shape,
                    float uvOffset, bool additive) {
        return Program{name, Family::Demo, "media/hlsl.fx", pass, std::string(dir) + glsl, defines,
                       std::move(textures), std::move(constants), shape, uvOffset, additive, 0.02f};
    };
    const float sixteenth = 1.0f / 16.0f;
    // Both blur passes get the whole set. Their define maps direction to offsetX or offsetY, which
    // decides whether the step of one sixteenth runs across or down. The two map sizes equal the
    // size of the glow source below.
    const std::vector<Constant> blurConstants = {
        {"weight", ConstantKind::Vectors, glowWeights()},
        {"MAP_WIDTH", ConstantKind::Floats, {1024}},
        {"MAP_HEIGHT", ConstantKind::Floats, {1024}},
        {"offsetX", ConstantKind::Floats, {sixteenth, 0}},
        {"offsetY", ConstantKind::Floats, {0, sixteenth}},
    };
    // A float format, because the Bright pattern goes above one and a byte texture would cut that
    // off.
    const TextureInput glowSource = texture("SrcMap", Pattern::Bright, 1024, TexelFormat::Float32);
    // The order here is the order --list prints. Names must be unique, since findProgram stops at
    // the first match. A constant's floats have to fill whole vectors or matrices of its shader
    // type, as the 32 floats of "blobs" make eight vec4s.
    return {
        own("blur16", Family::Texture, {texture("Image", Pattern::Picture, 512, TexelFormat::Unorm8)},
            {{"taps", ConstantKind::Vectors, blurTaps(512)}}, 0.02f),
        own("dependent", Family::Texture,
            {texture("Offsets", Pattern::Noise, 64, TexelFormat::Unorm8, true, true),
             texture("Image", Pattern::Picture, 512, TexelFormat::Unorm8),
             texture("Palette", Pattern::Palette, 256, TexelFormat::Unorm8)},
            {{"warp", ConstantKind::Vectors, {4, 0.08f, 0.7f, 0}}}, 0.03f),
        own("lighting", Family::Arithmetic, {},
            {{"lightPos", ConstantKind::Vectors, {-0.6f, 0.5f, 1.2f, 0, 0.7f, -0.4f, 0.8f, 0}},
             {"lightColor", ConstantKind::Vectors, {1.0f, 0.85f, 0.6f, 24, 0.4f, 0.6f, 1.0f, 64}},
             {"eyePos", ConstantKind::Vectors, {0, 0, 3, 1}},
             {"albedo", ConstantKind::Vectors, {0.7f, 0.5f, 0.4f, 1}}},
            0.02f),
        own("waves", Family::Transcendental, {},
            {{"waves", ConstantKind::Vectors,
              {1.3f, 0.4f, 0, 0.9f, -0.5f, 1.7f, 1.3f, 0.7f, 2.3f, -1.1f, 2.1f, 0.5f, 0.7f, 2.9f, 0.4f, 0.35f}}},
            0.02f),
        own("tiles", Family::Transcendental, {}, {{"tiling", ConstantKind::Vectors, {16, 3, 0.08f, 7.31f}}}, 0.02f),
        own("blobs", Family::Transcendental, {},
            {{"blobs", ConstantKind::Vectors,
              {0.2f, 0.3f, 20, 0.8f, 0.7f, 0.2f, 35, 0.6f, 0.5f, 0.5f, 8, 0.5f, 0.8f, 0.8f, 25, 0.9f,
               0.3f, 0.75f, 40, 0.7f, 0.1f, 0.9f, 15, 0.4f, 0.9f, 0.45f, 30, 0.5f, 0.45f, 0.1f, 12, 0.6f}},
             {"tint", ConstantKind::Vectors, {0.2f, 0.3f, 0.5f, 0}}},
            0.02f),
        own("branch", Family::Branchy, {texture("Mask", Pattern::Mask, 256, TexelFormat::Unorm8, false)},
            {{"bright", ConstantKind::Vectors, {0.9f, 0.7f, 0.3f, 1}}, {"dark", ConstantKind::Vectors, {0.2f, 0.3f, 0.6f, 1}}},
            0.02f),
        own("march", Family::Branchy, {},
            {{"ray", ConstantKind::Vectors, {1.2f, 0.035f, 0.05f, 48}},
             {"ground", ConstantKind::Vectors, {2.1f, 1.7f, 0.3f, 0.4f}}},
            0.03f),
        own("skinning", Family::Matrix, {},
            {{"bones", ConstantKind::Matrices, boneMatrices()},
             {"lightDir", ConstantKind::Vectors, {0.3f, 0.4f, 0.866f, 0}}},
            0.03f),
        demo("demo_scene", 0, "demo_scene.glsl", "", {},
             {{"mWVP", ConstantKind::Matrices, kIdentity},
              {"vLightDir", ConstantKind::Vectors, {0.57735f, 0.57735f, -0.57735f, 0}},
              {"vEyePos", ConstantKind::Vectors, {0, 0, -2, 1}},
              {"vCol", ConstantKind::Vectors, {0.55f, 0.62f, 0.8f, 1}}},
             Shape::LitQuad, 0, false),
        // The demo's own quads: half a scene texel, and one and a half glow texels, of shift.
        demo("demo_downsample", 1, "demo_downsample.glsl", "", {glowSource}, {}, Shape::ScreenQuad, 1.0f / 1024,
             false),
        demo("demo_blur_x", 2, "demo_blur.glsl", "#define direction offsetX\n", {glowSource}, blurConstants,
             Shape::ClipQuad, 0, false),
        demo("demo_blur_y", 3, "demo_blur.glsl", "#define direction offsetY\n", {glowSource}, blurConstants,
             Shape::ClipQuad, 0, false),
        demo("demo_combine", 4, "demo_combine.glsl", "",
             {texture("SrcMap", Pattern::Bright, 256, TexelFormat::Float32),
              texture("SrcMap2", Pattern::Picture, 256, TexelFormat::Float32)},
             {}, Shape::ScreenQuad2, 3.0f / 256, true),
    };
}

}  // namespace

// The table is built on the first call and then lives unchanged until the process ends, so
// references and pointers into it stay valid.
const std::vector<Program>& programs()
{
    static const std::vector<Program> all = makePrograms();
    return all;
}

// Matches the whole name, case included, and returns null when nothing fits. The pointer refers to
// the shared table and must not be freed.
const Program* findProgram(const std::string& name)
{
    for (const Program& p : programs())
        if (p.name == name) return &p;
    return nullptr;
}

const char* familyName(Family family)
{
    switch (family) {
    case Family::Texture: return "texture";
    case Family::Arithmetic: return "arithmetic";
    case Family::Transcendental: return "transcendental";
    case Family::Branchy: return "branchy";
    case Family::Matrix: return "matrix";
    case Family::Demo: return "demo";
    }
    // Reached only by a value that is none of the named families, so the caller gets a printable
    // string in every case.
    return "?";
}

}  // namespace race
