// The vertex program that stands in for the fixed-function vertex pipeline, generated as
// listing text from the state key.
#include "fixed_program_build.h"
#include "log.h"

namespace glow::d3d9::shader {
namespace {

// Builds a vs_3_0 listing from the key, passes it to buildFixedProgram through a cache that lasts
// as long as the process, and computes the matrix the listing reads. The listing defines c4 to c6
// as defaults for attributes the vertex lacks, but not c0 to c3: for untransformed vertices those
// must hold the result of fixedVertexConstants.
std::string vertexText(const FixedVertexKey& key) {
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
        const unsigned set = key.texCoordIndex[stage] & 7;
        const std::string out = "o" + std::to_string(3 + stage);
        // Stage 1 with index 0 gives "mov o4, v3". An index naming a set the vertex lacks gives
        // (0, 0, 0, 1) from c4, so every declared output is still written.
        if (set < key.texCoordSets) t += "mov " + out + ", v" + std::to_string(3 + set) + "\n";
        else t += "mov " + out + ", c4\n";
    }
    return t;
}

}  // namespace

std::shared_ptr<const Program> fixedFunctionVertexProgram(const FixedVertexKey& key) {
    static FixedProgramCache<FixedVertexKey> cache;
    try {
        return cache.get(key, [&] { return buildFixedProgram(vertexText(key), Stage::Vertex, key.pretransformed); });
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported to the caller as a null program, not as an exception.
        logReason("out of memory building a fixed-function vertex program");
        return nullptr;
    }
}

void fixedVertexConstants(const float (&world)[4][4], const float (&view)[4][4], const float (&projection)[4][4],
                          float (&out)[4][4]) {
    float wv[4][4], wvp[4][4];
    auto multiply = [](const float (&a)[4][4], const float (&b)[4][4], float (&r)[4][4]) {
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j) {
                float sum = 0.0f;
                for (unsigned k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
                r[i][j] = sum;
            }
    };
    // Positions are row vectors, so world is applied first. A translation then sits in row 3 of
    // the product, and the transpose below moves it to the w components of constants 0 to 2, where
    // a position w of 1 adds it in.
    multiply(world, view, wv);
    multiply(wv, projection, wvp);
    // m4x4 dots the position with each constant, so constant j is column j.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) out[j][i] = wvp[i][j];
}

}  // namespace glow::d3d9::shader
