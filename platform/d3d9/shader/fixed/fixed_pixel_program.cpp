// The pixel program that stands in for the fixed-function texture stages, generated as
// listing text from the state key, so the VM is the one pixel path.
#include "d3d9/shader/fixed/fixed_program_build.h"
#include "log/log.h"

namespace glow::d3d9::shader {
namespace {

// Published D3DTEXTUREOP values.
enum TextureOp : DWORD {
    TopDisable = 1, TopSelectArg1 = 2, TopSelectArg2 = 3, TopModulate = 4, TopModulate2x = 5,
    TopModulate4x = 6, TopAdd = 7, TopAddSigned = 8, TopAddSigned2x = 9, TopSubtract = 10,
    TopAddSmooth = 11, TopBlendDiffuseAlpha = 12, TopBlendTextureAlpha = 13,
    TopBlendFactorAlpha = 14, TopBlendTextureAlphaPm = 15, TopBlendCurrentAlpha = 16,
    TopPremodulate = 17, TopModulateAlphaAddColor = 18, TopModulateColorAddAlpha = 19,
    TopModulateInvAlphaAddColor = 20, TopModulateInvColorAddAlpha = 21, TopBumpEnvMap = 22,
    TopBumpEnvMapLuminance = 23, TopDotProduct3 = 24, TopMultiplyAdd = 25, TopLerp = 26,
};

// Operations the colour channels have and alpha has not.
bool colourOnly(DWORD op) { return op >= TopModulateAlphaAddColor && op <= TopBumpEnvMapLuminance; }
bool bumpOperation(DWORD op) { return op == TopBumpEnvMap || op == TopBumpEnvMapLuminance; }

// The alpha of an argument expression, which may already be a replicated alpha.
std::string alphaOf(const std::string& value) {
    return value.size() > 2 && value.compare(value.size() - 2, 2, ".w") == 0 ? value : value + ".w";
}

// Published D3DTA_ values.
enum TextureArg : DWORD {
    TaSelectMask = 0x0F, TaDiffuse = 0, TaCurrent = 1, TaTexture = 2, TaTFactor = 3,
    TaSpecular = 4, TaTemp = 5, TaConstant = 6, TaComplement = 0x10, TaAlphaReplicate = 0x20,
};

constexpr const char* kPixelPrologue =
    "ps_3_0\n"
    "def c1, 0, 0, 0, 1\n"
    "def c2, 1, 1, 1, 1\n"
    "def c3, 0.5, 0.5, 0.5, 0.5\n"
    "def c4, 4, 4, 4, 4\n"
    "def c5, 0, 0, 0, 0\n";

// Where the stage chain keeps its values: r0 current, r1 temp, r2 this stage's texel,
// r3-r5 modified arguments, r6 intermediate results, r7 the stage result, r8 the bump
// map's texel (du, dv, luminance), r9-r10 the perturbed coordinates and luminance.
// Constants: c0 the texture factor, c8 + n stage n's D3DTSS_CONSTANT, c16 + n its bump
// matrix (00, 01, 10, 11), c24 + n its luminance scale and offset.
struct ChainState {
    unsigned stage = 0;
    bool currentWritten = false;   // before the first write, current is the diffuse colour
    bool tempWritten = false;      // before the first write, temp is 0
    bool textured = false;         // this stage has a texture bound
    bool readsDiffuse = false;     // inputs actually read, so only those are declared
    bool readsSpecular = false;
    // Register names that also note which inputs are read.
    std::string current(const char* component = "") {
        if (!currentWritten) readsDiffuse = true;
        return std::string(currentWritten ? "r0" : "v0") + component;
    }
    std::string diffuse(const char* component = "") {
        readsDiffuse = true;
        return std::string("v0") + component;
    }
    std::string specular() {
        readsSpecular = true;
        return "v1";
    }
};

// The register an argument names, or empty when it is not supported.
std::string argumentRegister(DWORD select, ChainState& chain) {
    switch (select) {
    case TaDiffuse: return chain.diffuse();
    case TaCurrent: return chain.current();
    case TaTexture: return chain.textured ? "r2" : "c1";   // unbound reads (0, 0, 0, 1)
    case TaTFactor: return "c0";
    case TaSpecular: return chain.specular();
    case TaTemp: return chain.tempWritten ? "r1" : "c5";
    case TaConstant: return "c" + std::to_string(kFixedStageConstant0 + chain.stage);
    default: return {};
    }
}

// The register expression of one argument; modifiers that need an instruction write into
// `scratch`.
bool argument(DWORD arg, unsigned stage, ChainState& chain, const std::string& scratch, std::string& t,
              std::string& value, std::string& reason) {
    const std::string name = argumentRegister(arg & TaSelectMask, chain);
    if (name.empty()) {
        reason = "texture stage " + std::to_string(stage) + ": argument " + std::to_string(arg) + " is not supported";
        return false;
    }
    if (arg & ~(TaSelectMask | TaComplement | TaAlphaReplicate)) {
        reason = "texture stage " + std::to_string(stage) + ": bad argument modifier " + std::to_string(arg);
        return false;
    }
    const std::string base = name + ((arg & TaAlphaReplicate) ? ".w" : "");
    if (arg & TaComplement) {
        t += "add " + scratch + ", c2, -" + base + "\n";
        value = scratch;
    } else {
        value = base;
    }
    return true;
}

// One colour or alpha operation, its saturated result written to `target` (r7 with a mask).
bool operation(DWORD op, const DWORD (&args)[3], unsigned stage, ChainState& chain, const std::string& target,
               std::string& t, std::string& reason) {
    std::string a[3];
    const char* scratch[3] = {"r5", "r3", "r4"};
    auto use = [&](std::initializer_list<unsigned> list) {
        for (unsigned w : list)
            if (!argument(args[w], stage, chain, scratch[w], t, a[w], reason)) return false;
        return true;
    };
    const std::string sat = "_sat " + target + ", ";
    switch (op) {
    case TopSelectArg1: if (!use({1})) return false; t += "mov" + sat + a[1] + "\n"; return true;
    case TopSelectArg2: if (!use({2})) return false; t += "mov" + sat + a[2] + "\n"; return true;
    case TopModulate: if (!use({1, 2})) return false; t += "mul" + sat + a[1] + ", " + a[2] + "\n"; return true;
    case TopModulate2x:
        if (!use({1, 2})) return false;
        t += "mul r6, " + a[1] + ", " + a[2] + "\nadd" + sat + "r6, r6\n";
        return true;
    case TopModulate4x:
        if (!use({1, 2})) return false;
        t += "mul r6, " + a[1] + ", " + a[2] + "\nmul" + sat + "r6, c4\n";
        return true;
    case TopAdd: if (!use({1, 2})) return false; t += "add" + sat + a[1] + ", " + a[2] + "\n"; return true;
    case TopAddSigned:
        if (!use({1, 2})) return false;
        t += "add r6, " + a[1] + ", " + a[2] + "\nadd" + sat + "r6, -c3\n";
        return true;
    case TopAddSigned2x:
        if (!use({1, 2})) return false;
        t += "add r6, " + a[1] + ", " + a[2] + "\nadd r6, r6, -c3\nadd" + sat + "r6, r6\n";
        return true;
    case TopSubtract: if (!use({1, 2})) return false; t += "add" + sat + a[1] + ", -" + a[2] + "\n"; return true;
    case TopAddSmooth:   // a1 + a2 - a1 * a2
        if (!use({1, 2})) return false;
        t += "mad r6, -" + a[1] + ", " + a[2] + ", " + a[1] + "\nadd" + sat + "r6, " + a[2] + "\n";
        return true;
    case TopBlendDiffuseAlpha: case TopBlendTextureAlpha: case TopBlendFactorAlpha: case TopBlendCurrentAlpha: {
        if (!use({1, 2})) return false;
        std::string alpha = "c0.w";
        if (op == TopBlendDiffuseAlpha) alpha = chain.diffuse(".w");
        if (op == TopBlendTextureAlpha) alpha = chain.textured ? "r2.w" : "c1.w";
        if (op == TopBlendCurrentAlpha) alpha = chain.current(".w");
        t += "lrp" + sat + alpha + ", " + a[1] + ", " + a[2] + "\n";
        return true;
    }
    case TopBlendTextureAlphaPm:   // a1 + a2 (1 - texture alpha)
        if (!use({1, 2})) return false;
        t += "add r6, c2, -" + std::string(chain.textured ? "r2.w" : "c1.w") + "\nmad" + sat + a[2] + ", r6, " + a[1] + "\n";
        return true;
    case TopModulateAlphaAddColor:   // a1 + a1.alpha a2
        if (!use({1, 2})) return false;
        t += "mad" + sat + alphaOf(a[1]) + ", " + a[2] + ", " + a[1] + "\n";
        return true;
    case TopModulateColorAddAlpha:   // a1 a2 + a1.alpha
        if (!use({1, 2})) return false;
        t += "mad" + sat + a[1] + ", " + a[2] + ", " + alphaOf(a[1]) + "\n";
        return true;
    case TopModulateInvAlphaAddColor:   // (1 - a1.alpha) a2 + a1
        if (!use({1, 2})) return false;
        t += "add r6, c2, -" + alphaOf(a[1]) + "\nmad" + sat + "r6, " + a[2] + ", " + a[1] + "\n";
        return true;
    case TopModulateInvColorAddAlpha:   // (1 - a1) a2 + a1.alpha
        if (!use({1, 2})) return false;
        t += "add r6, c2, -" + a[1] + "\nmad" + sat + "r6, " + a[2] + ", " + alphaOf(a[1]) + "\n";
        return true;
    case TopDotProduct3:
        if (!use({1, 2})) return false;
        t += "add r3, " + a[1] + ", -c3\nadd r4, " + a[2] + ", -c3\ndp3 r6, r3, r4\nmul" + sat + "r6, c4\n";
        return true;
    case TopMultiplyAdd:
        if (!use({0, 1, 2})) return false;
        t += "mad" + sat + a[1] + ", " + a[2] + ", " + a[0] + "\n";
        return true;
    case TopLerp:
        if (!use({0, 1, 2})) return false;
        t += "lrp" + sat + a[0] + ", " + a[1] + ", " + a[2] + "\n";
        return true;
    default:
        reason = "texture stage " + std::to_string(stage) + ": operation " + std::to_string(op) + " is not supported";
        return false;
    }
}

// The arguments an operation reads, for telling whether colour and alpha can share one
// instruction.
bool sameOperation(const FixedStage& s) {
    if (s.colorOp != s.alphaOp || s.colorOp == TopDotProduct3) return false;
    auto plain = [](DWORD arg) { return (arg & TaAlphaReplicate) == 0; };
    const bool three = s.colorOp == TopMultiplyAdd || s.colorOp == TopLerp;
    const bool two = s.colorOp != TopSelectArg1 && s.colorOp != TopSelectArg2;
    bool same = true;
    if (s.colorOp != TopSelectArg2) same = same && s.colorArg1 == s.alphaArg1 && plain(s.colorArg1);
    if (two || s.colorOp == TopSelectArg2) same = same && s.colorArg2 == s.alphaArg2 && plain(s.colorArg2);
    if (three) same = same && s.colorArg0 == s.alphaArg0 && plain(s.colorArg0);
    return same;
}

// Stage n's texture read into r2. After a bump-mapping stage the coordinates move by the
// bump matrix times (du, dv): u + m00 du + m10 dv, v + m01 du + m11 dv; with luminance the
// texel's colour is scaled by saturate(L scale + offset).
void textureRead(const FixedPixelKey& key, unsigned n, std::string& t) {
    const std::string coord = "v" + std::to_string(2 + n), sampler = "s" + std::to_string(n);
    const DWORD before = n > 0 ? key.stages[n - 1].colorOp : TopDisable;
    if (!bumpOperation(before)) {
        // Projected coordinates carry their divisor in w (the vertex side puts it there).
        t += std::string(key.stages[n].projected ? "texldp" : "texld") + " r2, " + coord + ", " + sampler + "\n";
        return;
    }
    const std::string matrix = "c" + std::to_string(kFixedBumpMatrix0 + n - 1);
    t += "mov r9, " + coord + "\nmad r9.xy, r8.x, " + matrix + ".xy, r9\nmad r9.xy, r8.y, " + matrix + ".zw, r9\n";
    t += "texld r2, r9, " + sampler + "\n";
    if (before == TopBumpEnvMapLuminance) {
        const std::string luminance = "c" + std::to_string(kFixedBumpLuminance0 + n - 1);
        t += "mad_sat r10.x, r8.z, " + luminance + ".x, " + luminance + ".y\nmul r2.xyz, r2, r10.x\n";
    }
}

bool pixelText(const FixedPixelKey& key, std::string& text, std::string& reason) {
    std::string t;   // the body; declarations go in front once the inputs read are known
    unsigned stages = 0;
    while (stages < 8 && key.stages[stages].colorOp != TopDisable) ++stages;
    for (unsigned i = 0; i < stages; ++i) {
        if (key.stages[i].texture == SamplerType::None) continue;
        const char* kind = key.stages[i].texture == SamplerType::Cube ? "cube" :
                           key.stages[i].texture == SamplerType::Volume ? "volume" : "2d";
        t += "dcl_texcoord" + std::to_string(i) + " v" + std::to_string(2 + i) + "\n";
        t += std::string("dcl_") + kind + " s" + std::to_string(i) + "\n";
    }
    ChainState chain;
    for (unsigned i = 0; i < stages; ++i) {
        const FixedStage& s = key.stages[i];
        const std::string n = std::to_string(i);
        t += "// stage " + n + "\n";
        chain.stage = i;
        chain.textured = s.texture != SamplerType::None;
        if (colourOnly(s.alphaOp)) {
            reason = "texture stage " + n + ": D3DTSS_ALPHAOP " + std::to_string(s.alphaOp) + " is a colour operation only";
            return false;
        }
        if (chain.textured) textureRead(key, i, t);
        if (s.resultArg != TaCurrent && s.resultArg != TaTemp) {
            reason = "texture stage " + n + ": result argument " + std::to_string(s.resultArg) + " is not supported";
            return false;
        }
        // Both operations read the stage's inputs, so the result gathers in r7 first (the
        // last stage's straight in the output, when nothing is added to it). A disabled
        // alpha operation passes the current alpha on.
        const bool last = i + 1 == stages && s.resultArg == TaCurrent;
        const std::string result = last && !key.specularAdd ? "oC0" : "r7";
        if (bumpOperation(s.colorOp)) {
            // The bump map perturbs the next stage's read; the colour passes on unchanged.
            t += "mov r8, " + std::string(chain.textured ? "r2" : "c5") + "\nmov " + result + ".xyz, " + chain.current() + "\n";
            if (s.alphaOp != TopDisable) {
                if (!operation(s.alphaOp, {s.alphaArg0, s.alphaArg1, s.alphaArg2}, i, chain, result + ".w", t, reason)) return false;
            } else {
                t += "mov " + result + ".w, " + chain.current(".w") + "\n";
            }
        } else if (sameOperation(s)) {
            if (!operation(s.colorOp, {s.colorArg0, s.colorArg1, s.colorArg2}, i, chain, result, t, reason)) return false;
        } else if (s.colorOp == TopDotProduct3) {   // the dot product goes to alpha as well
            if (!operation(s.colorOp, {s.colorArg0, s.colorArg1, s.colorArg2}, i, chain, result, t, reason)) return false;
        } else {
            if (!operation(s.colorOp, {s.colorArg0, s.colorArg1, s.colorArg2}, i, chain, result + ".xyz", t, reason)) return false;
            if (s.alphaOp != TopDisable) {
                if (!operation(s.alphaOp, {s.alphaArg0, s.alphaArg1, s.alphaArg2}, i, chain, result + ".w", t, reason)) return false;
            } else {
                t += "mov " + result + ".w, " + chain.current(".w") + "\n";
            }
        }
        if (last) break;   // the result is the output
        t += s.resultArg == TaTemp ? "mov r1, r7\n" : "mov r0, r7\n";
        (s.resultArg == TaTemp ? chain.tempWritten : chain.currentWritten) = true;
    }
    // The output is current: already written when the last stage wrote it and nothing is
    // added; r7 when the last stage wrote it, else what current holds.
    const bool lastWroteCurrent = stages > 0 && key.stages[stages - 1].resultArg == TaCurrent;
    const std::string current = lastWroteCurrent ? std::string("r7") : chain.current();
    if (key.specularAdd) {
        t += "add_sat oC0.xyz, " + current + ", " + chain.specular() + "\nmov oC0.w, " + current + ".w\n";
    } else if (!lastWroteCurrent) {
        t += "mov oC0, " + current + "\n";
    }
    text = kPixelPrologue;
    if (chain.readsDiffuse) text += "dcl_color v0\n";
    if (chain.readsSpecular) text += "dcl_color1 v1\n";
    text += t;
    return true;
}

}  // namespace

std::shared_ptr<const Program> fixedFunctionPixelProgram(const FixedPixelKey& key) {
    static FixedProgramCache<FixedPixelKey> cache;
    try {
        return cache.get(key, [&]() -> std::shared_ptr<const Program> {
            std::string text, reason;
            if (!pixelText(key, text, reason)) {
                logFailure(Area::D3d9Shader, Reason::Unsupported, reason);
                return nullptr;
            }
            return buildFixedProgram(text, Stage::Pixel, false);
        });
    } catch (const std::bad_alloc&) {
        logFailure(Area::D3d9Shader, Reason::OutOfMemory, "out of memory building a fixed-function pixel program");
        return nullptr;
    }
}

void fixedPixelConstants(DWORD textureFactor, float (&out)[1][4]) {
    out[0][0] = static_cast<float>((textureFactor >> 16) & 0xFF) / 255.0f;
    out[0][1] = static_cast<float>((textureFactor >> 8) & 0xFF) / 255.0f;
    out[0][2] = static_cast<float>(textureFactor & 0xFF) / 255.0f;
    out[0][3] = static_cast<float>(textureFactor >> 24) / 255.0f;
}

}  // namespace glow::d3d9::shader
