// The vertex program that stands in for the fixed-function vertex pipeline, generated as
// listing text from the state key. Lighting, coordinate generation and fog work in camera
// space; the matrices and lights arrive there already transformed (fixed_vertex_constants.cpp).
#include "d3d9/shader/fixed/fixed_program_build.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"
#include "log/log.h"

#include <string>

namespace glow::d3d9::shader {
namespace {

namespace fv = fixed_vertex;

// Registers of the program body: r0 camera-space position, r1 camera-space normal, r2 the
// unit vector toward the eye, r3-r5 the ambient, diffuse and specular sums, r6-r9 scratch of
// one light, r10-r13 scratch of coordinates and fog.
// Source swizzles follow the destination's component positions (mov r.zw, c.xxwx).
// Defined constants: c4 (0, 0, 0, 1), c5 (1, 1, 1, 1), c6 (0, 0, 0, 0), c7 the direction
// toward a distant viewer (0, 0, -1) with 0.5, c15 the palette stride and 255 times it.
constexpr const char* kPrologue =
    "vs_3_0\n"
    "def c4, 0, 0, 0, 1\n"
    "def c5, 1, 1, 1, 1\n"
    "def c6, 0, 0, 0, 0\n"
    "def c7, 0, 0, -1, 0.5\n";

std::string c(unsigned n) { return "c" + std::to_string(n); }
std::string v(unsigned n) { return "v" + std::to_string(n); }
std::string o(unsigned n) { return "o" + std::to_string(n); }
constexpr char kComponent[] = "xyzw";

constexpr unsigned kOutFog = 11;   // after position, two colours and eight coordinate sets

bool reflects(TexGen g) { return g == TexGen::CameraReflection || g == TexGen::SphereMap; }

bool anyStage(const FixedVertexKey& key, bool (*test)(TexGen)) {
    for (unsigned i = 0; i < key.stageCount; ++i)
        if (test(key.texGen[i])) return true;
    return false;
}

bool needsNormal(const FixedVertexKey& key) {
    return key.lighting || anyStage(key, [](TexGen g) { return g != TexGen::PassThrough && g != TexGen::CameraPosition; });
}

bool needsEye(const FixedVertexKey& key) {
    return key.localViewer && ((key.lighting && key.specular) || anyStage(key, reflects));
}

bool blends(const FixedVertexKey& key) { return key.blendMatrices > 1 || key.indexedBlend; }

// The matrix rows of blend matrix `m` at `row` within its palette entry, read through a0
// when the vertex picks the matrix.
std::string paletteRow(const FixedVertexKey& key, unsigned m, unsigned row) {
    if (!key.indexedBlend) return c(fv::kPalette + fv::kPaletteRows * m + row);
    return std::string("c[a0.") + kComponent[m] + " + " + std::to_string(fv::kPalette + row) + "]";
}

// dst = input x (blend of the palette matrices); `rows` 4 for positions (dp4), 3 for normals.
void blendTransform(const FixedVertexKey& key, const std::string& input, unsigned rowBase, unsigned rows,
                    const std::string& dst, std::string& t) {
    const std::string dp = rows == 4 ? "dp4 " : "dp3 ";
    const std::string mask = rows == 4 ? "" : ".xyz";
    auto transform = [&](unsigned m, const std::string& out) {
        for (unsigned r = 0; r < rows; ++r)
            t += dp + out + "." + kComponent[r] + ", " + input + ", " + paletteRow(key, m, rowBase + r) + "\n";
    };
    const unsigned n = key.blendMatrices;
    if (n == 1) {
        transform(0, dst);
        return;
    }
    // The weights the vertex gives, and the last one making the sum 1.
    for (unsigned m = 0; m < n; ++m) {
        const std::string weight = m + 1 < n ? v(fv::kInBlendWeight) + "." + kComponent[m] : "r12.w";
        transform(m, "r13");
        t += (m == 0 ? "mul " + dst + mask + ", r13, " + weight : "mad " + dst + mask + ", r13, " + weight + ", " + dst) +
             "\n";
    }
}

void blendWeights(const FixedVertexKey& key, std::string& t) {
    if (key.indexedBlend) {
        const std::string indices = v(fv::kInBlendIndices) + (key.indicesAsColor ? ".zyxw" : "");
        t += "mul r12, " + indices + ", c15." + (key.indicesAsColor ? "y" : "x") + "\nmova a0, r12\n";
    }
    if (key.blendMatrices == 1) return;
    t += "add r12.w, c5.w, -" + v(fv::kInBlendWeight) + ".x\n";
    for (unsigned m = 1; m + 1 < key.blendMatrices; ++m)
        t += "add r12.w, r12.w, -" + v(fv::kInBlendWeight) + "." + kComponent[m] + "\n";
}

void positionAndNormal(const FixedVertexKey& key, std::string& t) {
    blendWeights(key, t);
    if (blends(key)) {
        blendTransform(key, v(fv::kInPosition), 0, 4, "r0", t);
    } else {
        t += "m4x4 r0, v0, " + c(fv::kPalette) + "\n";
    }
    t += "m4x4 o0, r0, c0\n";
    if (!needsNormal(key)) return;
    if (!key.hasNormal) {
        t += "mov r1, c6\n";   // no normal: nothing is lit but ambient and emissive
        return;
    }
    if (blends(key)) blendTransform(key, v(fv::kInNormal), 4, 3, "r1", t);
    else t += "m3x3 r1.xyz, v11, " + c(fv::kPalette + 4) + "\n";
    if (key.normalizeNormals) t += "nrm r1.xyz, r1\n";
}

// The unit vector toward the eye: computed per vertex for a local viewer, else (0, 0, -1).
std::string eyeVector(const FixedVertexKey& key) { return key.localViewer ? "r2" : "c7"; }

// The sums the lights add to: r3 ambient, r4 diffuse, r5 specular. Each starts as what is
// known before any light (the global ambient, nothing), so the first light that adds to a
// sum writes it without reading it.
struct Sums {
    std::string ambient = c(fv::kGlobalAmbient), diffuse, specular;

    // dst += a * b
    void add(std::string& sum, const char* reg, const std::string& a, const std::string& b, std::string& t) {
        t += sum.empty() ? "mul " + std::string(reg) + ".xyz, " + a + ", " + b + "\n"
                         : "mad " + std::string(reg) + ".xyz, " + a + ", " + b + ", " + sum + "\n";
        sum = reg;
    }
};

// Attenuation (times the spot factor) of a point or spot light into r8.w, and the unit
// vector toward the light into r7.
void attenuation(const FixedVertexKey& key, unsigned i, unsigned b, std::string& t) {
    const std::string att = c(b + fv::LightAttenuation);
    t += "add r7.xyz, " + c(b + fv::LightPosition) + ", -r0\n"
         "dp3 r8.x, r7, r7\n"
         "rsq r8.y, r8.x\n"
         "mul r7.xyz, r7, r8.y\n"
         "mul r8.z, r8.x, r8.y\n"                                    // distance
         "mad r8.w, " + att + ".y, r8.z, " + att + ".x\n"
         "mad r8.w, " + att + ".z, r8.x, r8.w\n"
         "rcp r8.w, r8.w\n"
         "sge r8.z, " + att + ".w, r8.z\n"                           // within range
         "mul r8.w, r8.w, r8.z\n";
    if (key.lightTypes[i] != D3DLIGHT_SPOT) return;
    const std::string cone = c(b + fv::LightCone);
    t += "dp3 r8.x, r7, " + c(b + fv::LightToward) + "\n"           // rho
         "add r8.y, r8.x, -" + cone + ".x\n"
         "mul_sat r8.y, r8.y, " + cone + ".y\n"
         "pow r8.y, r8.y, " + cone + ".z\n"
         "slt r8.z, " + cone + ".x, r8.x\n"                          // inside the outer cone
         "mul r8.y, r8.y, r8.z\n"
         "mul r8.w, r8.w, r8.y\n";
}

// One light's share of the sums. Directional lights have no attenuation, and their ambient
// is already in the global ambient constant. With specular, lit gives max(N . L, 0) and the
// highlight (N . H)^power on the lit side in r6.y and r6.z (r6.w holds the power); past the
// exponent lit takes, pow does it instead.
void light(const FixedVertexKey& key, unsigned i, Sums& sums, std::string& t) {
    const unsigned b = fv::kLights + fv::kLightRows * i;
    const bool positional = key.lightTypes[i] != D3DLIGHT_DIRECTIONAL;
    const std::string L = positional ? "r7" : c(b + fv::LightToward);
    if (positional) {
        attenuation(key, i, b, t);
        sums.add(sums.ambient, "r3", c(b + fv::LightAmbient), "r8.w", t);
    }
    t += "dp3 r6.x, r1, " + L + "\n";
    if (!key.specular) {
        t += "max r6.y, r6.x, c6.x\n";
        if (positional) t += "mul r6.y, r6.y, r8.w\n";
        sums.add(sums.diffuse, "r4", c(b + fv::LightDiffuse), "r6.y", t);
        return;
    }
    // A distant light seen by a distant viewer has one half vector for every vertex.
    if (positional || key.localViewer) t += "add r9.xyz, " + eyeVector(key) + ", " + L + "\nnrm r9.xyz, r9\ndp3 r6.y, r1, r9\n";
    else t += "dp3 r6.y, r1, " + c(b + fv::LightHalfway) + "\n";
    if (key.highPower) {
        t += "max r6.y, r6.y, c6.x\n"
             "pow r6.z, r6.y, " + c(fv::kMaterialPower) + ".x\n"
             "slt r6.w, c6.x, r6.x\n"
             "mul r6.z, r6.z, r6.w\n"
             "max r6.y, r6.x, c6.x\n";
    } else {
        t += "lit r6.yz, r6\n";
    }
    if (positional) t += "mul r6.yz, r6, r8.w\n";
    sums.add(sums.diffuse, "r4", c(b + fv::LightDiffuse), "r6.y", t);
    sums.add(sums.specular, "r5", c(b + fv::LightSpecular), "r6.z", t);
}

std::string source(ColorSource s, unsigned material) {
    switch (s) {
    case ColorSource::Diffuse: return v(fv::kInDiffuse);
    case ColorSource::Specular: return v(fv::kInSpecular);
    default: return c(material);
    }
}

void lighting(const FixedVertexKey& key, std::string& t) {
    if (key.specular && !key.highPower) t += "mov r6.w, " + c(fv::kMaterialPower) + ".x\n";
    Sums sums;
    for (unsigned i = 0; i < key.lightCount; ++i) light(key, i, sums, t);
    const std::string diffuse = source(key.diffuseSource, fv::kMaterialDiffuse);
    const std::string specular = source(key.specularSource, fv::kMaterialSpecular);
    t += "mul r6.xyz, " + source(key.ambientSource, fv::kMaterialAmbient) + ", " + sums.ambient + "\n";
    if (!sums.diffuse.empty()) t += "mad r6.xyz, " + diffuse + ", " + sums.diffuse + ", r6\n";
    t += "add_sat o1.xyz, r6, " + source(key.emissiveSource, fv::kMaterialEmissive) + "\n"
         "mov o1.w, " + diffuse + ".w\n";
    if (!sums.specular.empty()) t += "mul_sat o2.xyz, " + specular + ", " + sums.specular + "\nmov o2.w, " + specular + ".w\n";
    else t += key.specular ? "mov o2.xyz, c6\nmov o2.w, " + specular + ".w\n" : "mov o2, c6\n";
}

void eye(const FixedVertexKey& key, std::string& t) {
    if (needsEye(key)) t += "nrm r2.xyz, -r0\n";
}

// The vector a stage's coordinates start from, in r10, padded for a texture matrix the
// documented way: a set of n components gets 1 after its last one and 0 beyond.
std::string stageInput(const FixedVertexKey& key, unsigned stage, unsigned& size, std::string& t) {
    switch (key.texGen[stage]) {
    case TexGen::CameraNormal: size = 3; t += "mov r10.xyz, r1\nmov r10.w, c4.w\n"; return "r10";
    case TexGen::CameraPosition: size = 3; t += "mov r10.xyz, r0\nmov r10.w, c4.w\n"; return "r10";
    case TexGen::CameraReflection: case TexGen::SphereMap:
        t += "dp3 r11.x, r1, " + eyeVector(key) + "\n"
             "add r11.x, r11.x, r11.x\n"
             "mad r11.xyz, r1, r11.x, -" + eyeVector(key) + "\n";   // R = 2 (N . E) N - E
        if (key.texGen[stage] == TexGen::CameraReflection) {
            size = 3;
            t += "mov r10.xyz, r11\nmov r10.w, c4.w\n";
            return "r10";
        }
        // u = Rx / m + 1/2, v = -Ry / m + 1/2, m = 2 |R - (0, 0, 1)|: the direction back at the
        // viewer maps to the centre.
        size = 2;
        t += "add r12.xyz, r11, c7\n"
             "dp3 r12.w, r12, r12\n"
             "rsq r12.w, r12.w\n"
             "mul r12.w, r12.w, c7.w\n"
             "mad r10.x, r11.x, r12.w, c7.w\n"
             "mad r10.y, -r11.y, r12.w, c7.w\n";
        t += key.texTransform[stage] ? "mov r10.zw, c4.xxwx\n" : "mov r10.zw, c4\n";
        return "r10";
    case TexGen::PassThrough: break;
    }
    const unsigned set = key.texCoordIndex[stage];
    if (set >= key.texCoordSets) {
        size = 4;
        return "c4";
    }
    size = key.texCoordSize[set];
    const std::string in = v(fv::kInTexCoord + set);
    if (!key.texTransform[stage] || size >= 3) return in;   // fetched sets end in 0, 0, 1 already
    t += size == 1 ? "mov r10.x, " + in + ".x\nmov r10.yzw, c4.xwxx\n" : "mov r10.xy, " + in + "\nmov r10.zw, c4.xxwx\n";
    return "r10";
}

void stageCoordinates(const FixedVertexKey& key, unsigned stage, std::string& t) {
    unsigned size = 4;
    std::string value = stageInput(key, stage, size, t);
    unsigned count = size;
    if (key.texTransform[stage]) {
        t += "m4x4 r13, " + value + ", " + c(fv::kTextureMatrices + 4 * stage) + "\n";
        value = "r13";
        count = key.texTransform[stage];
    }
    const std::string out = o(3 + stage);
    if (key.texProjected[stage] && count >= 2 && count < 4) {
        // The divisor, the last component, goes to w for the projected read.
        const std::string first = count == 3 ? ".xy" : ".x";
        const std::string rest = count == 3 ? ".z" : ".yz";
        t += "mov " + out + first + ", " + value + first + "\nmov " + out + rest + ", c6\nmov " + out + ".w, " + value +
             "." + kComponent[count - 1] + "\n";
    } else if (key.texProjected[stage] && count == 1) {
        t += "mov " + out + ".x, " + value + ".x\nmov " + out + ".yzw, c4\n";
    } else if (key.texTransform[stage] && count < 4) {
        const std::string kept = std::string(".") + std::string("xyzw").substr(0, count);
        t += "mov " + out + kept + ", " + value + "\nmov " + out + "." + std::string("xyzw").substr(count) + ", c6\n";
    } else {
        t += "mov " + out + ", " + value + "\n";
    }
}

void fog(const FixedVertexKey& key, std::string& t) {
    const std::string out = o(kOutFog) + ".x";
    if (key.fog == FogSource::SpecularAlpha) {
        t += "mov " + out + ", " + (key.hasSpecular ? "v2.w" : "c6.w") + "\n";
        return;
    }
    const std::string f = c(fv::kFog);
    // The distance: camera-space z, or the range to the eye.
    t += key.rangeFog ? "dp3 r13.x, r0, r0\nrsq r13.x, r13.x\nrcp r13.x, r13.x\n" : "mov r13.x, r0.z\n";
    switch (key.fog) {
    case FogSource::Linear: t += "mad_sat " + out + ", -r13.x, " + f + ".y, " + f + ".x\n"; break;
    case FogSource::Exp:
        t += "mul r13.x, r13.x, " + f + ".z\nmul r13.x, r13.x, -" + f + ".w\nexp_sat " + out + ", r13.x\n";
        break;
    case FogSource::Exp2:
        t += "mul r13.x, r13.x, " + f + ".z\nmul r13.x, r13.x, r13.x\nmul r13.x, r13.x, -" + f + ".w\nexp_sat " + out +
             ", r13.x\n";
        break;
    default: break;
    }
}

void declarations(const FixedVertexKey& key, bool camera, std::string& t) {
    t += key.pretransformed ? "dcl_positiont v0\n" : "dcl_position v0\n";
    if (key.hasDiffuse) t += "dcl_color v1\n";
    if (key.hasSpecular) t += "dcl_color1 v2\n";
    for (unsigned set = 0; set < key.texCoordSets && set < 8; ++set)
        t += "dcl_texcoord" + std::to_string(set) + " " + v(fv::kInTexCoord + set) + "\n";
    if (camera && key.hasNormal && needsNormal(key)) t += "dcl_normal " + v(fv::kInNormal) + "\n";
    if (key.blendMatrices > 1) t += "dcl_blendweight " + v(fv::kInBlendWeight) + "\n";
    if (key.indexedBlend) t += "dcl_blendindices " + v(fv::kInBlendIndices) + "\n";
    t += "dcl_position o0\ndcl_color o1\ndcl_color1 o2\n";
    for (unsigned stage = 0; stage < key.stageCount && stage < 8; ++stage)
        t += "dcl_texcoord" + std::to_string(stage) + " " + o(3 + stage) + "\n";
    if (key.fog != FogSource::None) t += "dcl_fog " + o(kOutFog) + "\n";
    if (key.indexedBlend)
        t += "def c15, " + std::to_string(fv::kPaletteRows) + ", " + std::to_string(255 * fv::kPaletteRows) + ", 0, 0\n";
}

std::string vertexText(const FixedVertexKey& key) {
    const bool camera = fixedVertexUsesCameraSpace(key);
    std::string t = kPrologue;
    declarations(key, camera, t);
    if (camera) {
        positionAndNormal(key, t);
        eye(key, t);
    } else {
        t += key.pretransformed ? "mov o0, v0\n" : "m4x4 o0, v0, c0\n";
    }
    if (key.lighting) {
        lighting(key, t);
    } else {
        t += key.hasDiffuse ? "mov o1, v1\n" : "mov o1, c5\n";
        t += key.hasSpecular ? "mov o2, v2\n" : "mov o2, c6\n";
    }
    for (unsigned stage = 0; stage < key.stageCount && stage < 8; ++stage) stageCoordinates(key, stage, t);
    if (key.fog != FogSource::None) fog(key, t);
    return t;
}

}  // namespace

bool fixedVertexUsesCameraSpace(const FixedVertexKey& key) {
    if (key.pretransformed) return false;
    const bool fogByDistance = key.fog == FogSource::Linear || key.fog == FogSource::Exp || key.fog == FogSource::Exp2;
    return key.lighting || blends(key) || fogByDistance ||
           anyStage(key, [](TexGen g) { return g != TexGen::PassThrough; });
}

bool fixedVertexNeedsNormal(const FixedVertexKey& key) { return fixedVertexUsesCameraSpace(key) && needsNormal(key); }

std::shared_ptr<const Program> fixedFunctionVertexProgram(const FixedVertexKey& key) {
    static FixedProgramCache<FixedVertexKey> cache;
    try {
        return cache.get(key, [&] { return buildFixedProgram(vertexText(key), Stage::Vertex, key.pretransformed); });
    } catch (const std::bad_alloc&) {
        logFailure(Area::D3d9Shader, Reason::OutOfMemory, "out of memory building a fixed-function vertex program");
        return nullptr;
    }
}

}  // namespace glow::d3d9::shader
