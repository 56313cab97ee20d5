// Programs that stand in for the fixed-function pipeline. They are generated as listing
// text, assembled and decoded like any other program, so the VM is the one pixel path.
#include "decoder.h"
#include "log.h"
#include "shader.h"

#include <mutex>
#include <utility>

namespace glow::d3d9::shader {
namespace {

// Published D3DTEXTUREOP values.
enum TextureOp : DWORD {
    // These are compared directly with the operations in the pixel key, so the numbers must stay
    // as they are. A value that has no case in operation() makes the whole program fail there with
    // a reason.
    TopDisable = 1, TopSelectArg1 = 2, TopSelectArg2 = 3, TopModulate = 4, TopModulate2x = 5,
    TopModulate4x = 6, TopAdd = 7, TopAddSigned = 8, TopAddSigned2x = 9, TopSubtract = 10,
    TopAddSmooth = 11, TopBlendDiffuseAlpha = 12, TopBlendTextureAlpha = 13,
    TopBlendFactorAlpha = 14, TopBlendTextureAlphaPm = 15, TopBlendCurrentAlpha = 16,
    TopDotProduct3 = 24, TopMultiplyAdd = 25, TopLerp = 26,
};

// Published D3DTA_ values.
enum TextureArg : DWORD {
    // The low four bits select a register in argument(); 0x10 and 0x20 are flags that can be
    // combined with any selector.
    TaSelectMask = 0x0F, TaDiffuse = 0, TaCurrent = 1, TaTexture = 2, TaTFactor = 3,
    TaSpecular = 4, TaTemp = 5, TaConstant = 6, TaComplement = 0x10, TaAlphaReplicate = 0x20,
};

// c0 is not defined here because it carries the texture factor, which changes without a new
// program; fixedPixelConstants computes it. The operations below rely on these exact values, for
// instance c3 as the 0.5 bias and c4 as the factor 4.
constexpr const char* kPixelPrologue =
    "ps_3_0\n"
    "def c1, 0, 0, 0, 1\n"
    "def c2, 1, 1, 1, 1\n"
    "def c3, 0.5, 0.5, 0.5, 0.5\n"
    "def c4, 4, 4, 4, 4\n"
    "def c5, 0, 0, 0, 0\n"
    "dcl_color v0\n"
    "dcl_color1 v1\n";

// Both failures return null after logging, and callers pass that null on. The pretransformed flag
// comes from the caller's key and is set on the info before it is frozen in the const Program.
std::shared_ptr<const Program> build(const std::string& text, Stage stage, bool pretransformed) {
    std::vector<DWORD> tokens;
    std::string errors;
    if (FAILED(assemble(text, tokens, errors))) {
        logReason("fixed-function program did not assemble: " + errors);
        return nullptr;
    }
    ProgramInfo info;
    auto code = std::make_unique<Code>();
    std::string reason;
    if (!decodeProgram(tokens, stage, info, *code, reason)) {
        logReason("fixed-function program was refused: " + reason);
        return nullptr;
    }
    info.pretransformed = pretransformed;
    return std::make_shared<const Program>(std::move(info), std::move(code));
}

// Inputs are v0 position, v1 and v2 colours, v3 to v10 coordinate sets; outputs follow the same
// numbering. Coordinate outputs are counted by stage and inputs by set, so two stages can read one
// set.
std::string vertexText(const FixedVertexKey& key) {
    // The defined constants start at c4 because m4x4 reads c0 to c3. They supply defaults for
    // absent inputs: c4 for coordinates, white c5 for diffuse, black c6 for specular.
    std::string t = "vs_3_0\ndef c4, 0, 0, 0, 1\ndef c5, 1, 1, 1, 1\ndef c6, 0, 0, 0, 0\n";
    t += key.pretransformed ? "dcl_positiont v0\n" : "dcl_position v0\n";
    if (key.hasDiffuse) t += "dcl_color v1\n";
    if (key.hasSpecular) t += "dcl_color1 v2\n";
    for (unsigned set = 0; set < key.texCoordSets && set < 8; ++set)
        t += "dcl_texcoord" + std::to_string(set) + " v" + std::to_string(3 + set) + "\n";
    t += "dcl_position o0\ndcl_color o1\ndcl_color1 o2\n";
    for (unsigned stage = 0; stage < key.stageCount && stage < 8; ++stage)
        t += "dcl_texcoord" + std::to_string(stage) + " o" + std::to_string(3 + stage) + "\n";
    t += key.pretransformed ? "mov o0, v0\n" : "m4x4 o0, v0, c0\n";
    t += key.hasDiffuse ? "mov o1, v1\n" : "mov o1, c5\n";
    t += key.hasSpecular ? "mov o2, v2\n" : "mov o2, c6\n";
    for (unsigned stage = 0; stage < key.stageCount && stage < 8; ++stage) {
        // The mask keeps the set within 0 to 7, so the register stays within v3 to v10. A set the
        // vertex does not supply was never declared, so the stage gets (0, 0, 0, 1) instead of
        // reading it.
        const unsigned set = key.texCoordIndex[stage] & 7;
        const std::string out = "o" + std::to_string(3 + stage);
        if (set < key.texCoordSets) t += "mov " + out + ", v" + std::to_string(3 + set) + "\n";
        else t += "mov " + out + ", c4\n";
    }
    return t;
}

// Writes the value of one stage argument into `into` and returns its name.
bool argument(DWORD arg, unsigned stage, const std::string& into, std::string& t, std::string& reason) {
    std::string base;
    switch (arg & TaSelectMask) {
    case TaDiffuse: base = "v0"; break;
    case TaCurrent: base = "r0"; break;
    case TaTexture: base = "r2"; break;
    case TaTFactor: base = "c0"; break;
    case TaSpecular: base = "v1"; break;
    case TaTemp: base = "r1"; break;
    default:
        reason = "texture stage " + std::to_string(stage) + ": argument " + std::to_string(arg) + " is not supported";
        return false;
    }
    // Bits outside the selector and the two flags are refused instead of being ignored.
    if (arg & ~(TaSelectMask | TaComplement | TaAlphaReplicate)) {
        reason = "texture stage " + std::to_string(stage) + ": bad argument modifier " + std::to_string(arg);
        return false;
    }
    // Replication is applied before the complement. For 0x32 the base is r2, then r2.w, and the
    // emitted line is c2 - r2.w, which is one minus the texture alpha in every component.
    if (arg & TaAlphaReplicate) base += ".w";
    if (arg & TaComplement) t += "add " + into + ", c2, -" + base + "\n";
    else t += "mov " + into + ", " + base + "\n";
    return true;
}

// One colour or alpha operation; the result lands in r6.
bool operation(DWORD op, const DWORD (&args)[3], unsigned stage, std::string& t, std::string& reason) {
    // Arguments are copied to scratch registers, so an operation may modify them (the dot product
    // does) without touching r0, r1 or r2, which the stage's alpha operation may still read.
    const std::string a0 = "r5", a1 = "r3", a2 = "r4";
    auto use = [&](unsigned which) { return argument(args[which], stage, which == 0 ? a0 : which == 1 ? a1 : a2, t, reason); };
    // Loads just the arguments the operation uses, so an unsupported value in an unused argument
    // does not refuse the program.
    auto need = [&](std::initializer_list<unsigned> list) {
        for (unsigned w : list)
            if (!use(w)) return false;
        return true;
    };
    switch (op) {
    case TopSelectArg1: if (!need({1})) return false; t += "mov r6, r3\n"; return true;
    case TopSelectArg2: if (!need({2})) return false; t += "mov r6, r4\n"; return true;
    case TopModulate: if (!need({1, 2})) return false; t += "mul r6, r3, r4\n"; return true;
    case TopModulate2x: if (!need({1, 2})) return false; t += "mul r6, r3, r4\nadd r6, r6, r6\n"; return true;
    case TopModulate4x: if (!need({1, 2})) return false; t += "mul r6, r3, r4\nmul r6, r6, c4\n"; return true;
    case TopAdd: if (!need({1, 2})) return false; t += "add r6, r3, r4\n"; return true;
    case TopAddSigned: if (!need({1, 2})) return false; t += "add r6, r3, r4\nadd r6, r6, -c3\n"; return true;
    case TopAddSigned2x:
        if (!need({1, 2})) return false;
        t += "add r6, r3, r4\nadd r6, r6, -c3\nadd r6, r6, r6\n";
        return true;
    case TopSubtract: if (!need({1, 2})) return false; t += "add r6, r3, -r4\n"; return true;
    // a + b - a * b, built as (a - a * b) + b: 0.5 and 0.5 give 0.25 + 0.5 = 0.75.
    case TopAddSmooth: if (!need({1, 2})) return false; t += "mad r6, -r3, r4, r3\nadd r6, r6, r4\n"; return true;
    // lrp weights its second source by the first and its third by the remainder, so an alpha of
    // 0.25 gives a quarter of argument 1 and three quarters of argument 2.
    case TopBlendDiffuseAlpha: if (!need({1, 2})) return false; t += "lrp r6, v0.w, r3, r4\n"; return true;
    case TopBlendTextureAlpha: if (!need({1, 2})) return false; t += "lrp r6, r2.w, r3, r4\n"; return true;
    case TopBlendFactorAlpha: if (!need({1, 2})) return false; t += "lrp r6, c0.w, r3, r4\n"; return true;
    case TopBlendCurrentAlpha: if (!need({1, 2})) return false; t += "lrp r6, r0.w, r3, r4\n"; return true;
    case TopDotProduct3:
        if (!need({1, 2})) return false;
        // Removes the 0.5 bias from both vectors and scales by 4, because each was stored at half
        // size. Red 1 with green and blue 0.5 on both sides gives 0.5 * 0.5 * 4 = 1. dp3 writes
        // the same value to all components, alpha included.
        t += "add r3, r3, -c3\nadd r4, r4, -c3\ndp3 r6, r3, r4\nmul r6, r6, c4\n";
        return true;
    case TopMultiplyAdd: if (!need({0, 1, 2})) return false; t += "mad r6, r3, r4, r5\n"; return true;
    case TopLerp: if (!need({0, 1, 2})) return false; t += "lrp r6, r5, r3, r4\n"; return true;
    default:
        reason = "texture stage " + std::to_string(stage) + ": operation " + std::to_string(op) + " is not supported";
        return false;
    }
}

// Generates the stages in order, with r0 as the running result, r1 as the temporary and r2 as the
// stage's texel. On false, t holds a partial listing that must not be used.
bool pixelText(const FixedPixelKey& key, std::string& t, std::string& reason) {
    t = kPixelPrologue;
    // The first stage with a disabled colour operation ends the chain, whatever later stages hold.
    // The bound is tested first so that index 8 is never read.
    unsigned stages = 0;
    while (stages < 8 && key.stages[stages].colorOp != TopDisable) ++stages;
    for (unsigned i = 0; i < stages; ++i) {
        if (key.stages[i].texture == SamplerType::None) continue;
        const char* kind = key.stages[i].texture == SamplerType::Cube ? "cube" :
                           key.stages[i].texture == SamplerType::Volume ? "volume" : "2d";
        t += "dcl_texcoord" + std::to_string(i) + " v" + std::to_string(2 + i) + "\n";
        t += std::string("dcl_") + kind + " s" + std::to_string(i) + "\n";
    }
    // The running result starts as the diffuse colour and the temporary as zero, so the first
    // stage can read either one before any stage has written it.
    t += "mov r0, v0\nmov r1, c5\n";
    for (unsigned i = 0; i < stages; ++i) {
        const FixedStage& s = key.stages[i];
        const std::string n = std::to_string(i);
        t += "// stage " + n + "\n";
        // A stage without a texture has no sampler or coordinate declared, so its texel is the
        // constant opaque black.
        if (s.texture == SamplerType::None) t += "mov r2, c1\n";
        else t += "texld r2, v" + std::to_string(2 + i) + ", s" + n + "\n";
        if (s.resultArg != TaCurrent && s.resultArg != TaTemp) {
            reason = "texture stage " + n + ": result argument " + std::to_string(s.resultArg) + " is not supported";
            return false;
        }
        const std::string dst = s.resultArg == TaTemp ? "r1" : "r0";
        // Both operations read the stage's inputs, so the colour result waits in r7.
        if (!operation(s.colorOp, {s.colorArg0, s.colorArg1, s.colorArg2}, i, t, reason)) return false;
        // Clamping happens at every stage, so a later stage reads at most 1 even after a 4x
        // modulate.
        t += "mov_sat r7, r6\n";
        if (s.colorOp == TopDotProduct3) {  // the dot product goes to alpha as well
            t += "mov " + dst + ", r7\n";
            // The stage's alpha operation is skipped here, so its arguments are not even checked.
            continue;
        }
        const bool alpha = s.alphaOp != TopDisable;
        if (alpha) {
            if (!operation(s.alphaOp, {s.alphaArg0, s.alphaArg1, s.alphaArg2}, i, t, reason)) return false;
            // Alpha can go straight to its destination because the colour operation has already
            // been evaluated. With alpha disabled, the destination keeps the alpha it had.
            t += "mov_sat " + dst + ".w, r6\n";
        }
        // Written after the alpha operation; earlier, an alpha argument naming the current
        // register with the same destination would see this stage's colour mixed in.
        t += "mov " + dst + ".xyz, r7\n";
    }
    // Specular is added once, after the last stage, and leaves alpha alone.
    if (key.specularAdd) t += "add_sat r0.xyz, r0, v1\n";
    t += "mov oC0, r0\n";
    return true;
}

// Entries are never evicted, so the cache grows by one for each distinct key that builds, and a
// lookup is a linear scan using the key's ==.
template <typename Key>
class ProgramCache {
public:
    template <typename Make>
    std::shared_ptr<const Program> get(const Key& key, Make make) {
        // The lock is held while make() runs, so two threads wanting the same key build it once.
        // make() must not call get() on the same cache, since std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        for (const auto& [k, program] : entries_)
            if (k == key) return program;
        auto program = make();
        // A null result is not stored, so a key that fails is built and logged again on each
        // request.
        if (program) entries_.emplace_back(key, program);
        return program;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<Key, std::shared_ptr<const Program>>> entries_;
};

}  // namespace

std::shared_ptr<const Program> fixedFunctionVertexProgram(const FixedVertexKey& key) {
    // One cache serves the whole process; initialising a local static is thread-safe.
    static ProgramCache<FixedVertexKey> cache;
    try {
        return cache.get(key, [&] { return build(vertexText(key), Stage::Vertex, key.pretransformed); });
    } catch (const std::bad_alloc&) {
        logReason("out of memory building a fixed-function vertex program");
        return nullptr;
    }
}

std::shared_ptr<const Program> fixedFunctionPixelProgram(const FixedPixelKey& key) {
    static ProgramCache<FixedPixelKey> cache;
    try {
        // The return type is spelled out because the lambda returns both nullptr and a shared_ptr,
        // which could not be deduced to one type.
        return cache.get(key, [&]() -> std::shared_ptr<const Program> {
            std::string text, reason;
            if (!pixelText(key, text, reason)) {
                logReason(reason);
                return nullptr;
            }
            return build(text, Stage::Pixel, false);
        });
    } catch (const std::bad_alloc&) {
        logReason("out of memory building a fixed-function pixel program");
        return nullptr;
    }
}

// Fills c0 to c3 for the m4x4 in vertexText. Positions are row vectors, so world is applied first,
// then view, then projection.
void fixedVertexConstants(const float (&world)[4][4], const float (&view)[4][4], const float (&projection)[4][4],
                          float (&out)[4][4]) {
    float wv[4][4], wvp[4][4];
    // r is written while a and b are still being read, so it must not be the same array as either;
    // hence the separate wv and wvp.
    auto multiply = [](const float (&a)[4][4], const float (&b)[4][4], float (&r)[4][4]) {
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j) {
                float sum = 0.0f;
                for (unsigned k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
                r[i][j] = sum;
            }
    };
    multiply(world, view, wv);
    multiply(wv, projection, wvp);
    // m4x4 dots the position with each constant, so constant j is column j.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) out[j][i] = wvp[i][j];
}

// The factor is packed as alpha, red, green, blue from the top byte down, while the register wants
// red first. 0x80FF0000 becomes (1, 0, 0, 128 / 255), about 0.502 in alpha.
void fixedPixelConstants(DWORD textureFactor, float (&out)[1][4]) {
    out[0][0] = static_cast<float>((textureFactor >> 16) & 0xFF) / 255.0f;
    out[0][1] = static_cast<float>((textureFactor >> 8) & 0xFF) / 255.0f;
    out[0][2] = static_cast<float>(textureFactor & 0xFF) / 255.0f;
    out[0][3] = static_cast<float>(textureFactor >> 24) / 255.0f;
}

}  // namespace glow::d3d9::shader
