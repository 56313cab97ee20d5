// Vertex-cache ordering and adjacency on their own, without a device.
#include "d3dx9/mesh/adjacency.h"
#include "d3dx9/mesh/vertex_cache.h"
#include "d3dx9/mesh/x_mesh_builder.h"
#include "ufo_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

namespace {

std::vector<uint32_t> ufoIndices(uint32_t& vertexCount)
{
    const auto file = glow::tools::writeXFile(glow::tools::makeUfo(), glow::tools::XEncoding::Binary);
    glow::d3dx9::xfile::XDocument document;
    glow::d3dx9::MeshData mesh;
    std::string reason;
    EXPECT_EQ(glow::d3dx9::xfile::readDocument(file, document, reason), S_OK);
    EXPECT_EQ(glow::d3dx9::xfile::buildMesh(document, mesh, reason), S_OK);
    vertexCount = static_cast<uint32_t>(mesh.vertices.size());
    return mesh.indices;
}

std::vector<uint32_t> reorder(const std::vector<uint32_t>& indices, const std::vector<uint32_t>& order)
{
    std::vector<uint32_t> result;
    for (uint32_t face : order)
        result.insert(result.end(), indices.begin() + face * 3, indices.begin() + face * 3 + 3);
    return result;
}

TEST(VertexCache, OrderIsAPermutationThatLowersTheMissRatio)
{
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices = ufoIndices(vertexCount);
    // Shuffle the faces so the starting order has no locality to inherit.
    std::vector<uint32_t> shuffle(indices.size() / 3);
    std::iota(shuffle.begin(), shuffle.end(), 0);
    std::shuffle(shuffle.begin(), shuffle.end(), std::mt19937(7));
    indices = reorder(indices, shuffle);

    const std::vector<uint32_t> order = glow::d3dx9::cacheFriendlyFaceOrder(indices, vertexCount);
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> expected(indices.size() / 3);
    std::iota(expected.begin(), expected.end(), 0);
    ASSERT_EQ(sorted, expected);

    const double before = glow::d3dx9::averageCacheMissRatio(indices);
    const double after = glow::d3dx9::averageCacheMissRatio(reorder(indices, order));
    std::printf("ufo faces %zu: average cache miss ratio (FIFO 16) shuffled %.3f, optimised %.3f\n",
                indices.size() / 3, before, after);
    EXPECT_GT(before, 2.0);
    EXPECT_LT(after, 0.8);
}

TEST(VertexCache, MissRatioOfKnownSequences)
{
    // Two triangles sharing an edge: 4 misses / 2 faces; the same triangle twice: 3 / 2.
    EXPECT_DOUBLE_EQ(glow::d3dx9::averageCacheMissRatio(std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), 2.0);
    EXPECT_DOUBLE_EQ(glow::d3dx9::averageCacheMissRatio(std::vector<uint32_t>{0, 1, 2, 0, 1, 2}), 1.5);
    // A cache of 3 forgets 0 once 3 went in, and then every vertex pushes out the next one needed.
    EXPECT_DOUBLE_EQ(glow::d3dx9::averageCacheMissRatio(std::vector<uint32_t>{0, 1, 2, 1, 2, 3, 0, 1, 2}, 3), 7.0 / 3);
}

TEST(Adjacency, SharedEdgesPairAcrossSplitVertices)
{
    // A quad split into two triangles along 0-2, where the second triangle uses copies (4, 5)
    // of vertices 0 and 2 (as split normals make them); a third triangle shares edge 1-2.
    const std::vector<std::array<float, 3>> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                         {0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    const std::vector<uint32_t> indices = {0, 1, 2, 4, 5, 3, 2, 1, 6};
    const std::vector<DWORD> reps = glow::d3dx9::pointRepresentatives(positions, 0.0f);
    EXPECT_EQ(reps, (std::vector<DWORD>{0, 1, 2, 3, 0, 2, 6}));
    const std::vector<DWORD> adjacency = glow::d3dx9::adjacencyFromPointReps(indices, reps);
    const DWORD none = glow::d3dx9::kNoNeighbour;
    EXPECT_EQ(adjacency, (std::vector<DWORD>{none, 2, 1, 0, none, none, 0, none, none}));

    // Within epsilon the near-copy joins; outside it does not.
    const std::vector<std::array<float, 3>> closeBy = {{0, 0, 0}, {0.001f, 0, 0}, {0.1f, 0, 0}};
    EXPECT_EQ(glow::d3dx9::pointRepresentatives(closeBy, 0.01f), (std::vector<DWORD>{0, 0, 2}));
}

}  // namespace
