/*
 * Works out which triangles touch, in two steps. The first maps each vertex to the lowest index
 * found for its position; the second compares edges by those representatives, so faces with their
 * own copies of a corner still meet. The steps are separate so that a caller can bring
 * representatives from elsewhere to the second one.
 */
#include "d3dx9/mesh/adjacency.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace glow::d3dx9 {

std::vector<DWORD> pointRepresentatives(std::span<const std::array<float, 3>> positions, float epsilon)
{
    const std::size_t count = positions.size();
    std::vector<DWORD> reps(count);
    std::iota(reps.begin(), reps.end(), 0);
    // Sweep along x: only vertices within epsilon in x can match.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return positions[a][0] < positions[b][0]; });
    for (std::size_t i = 0; i < count; ++i) {
        const auto& p = positions[order[i]];
        for (std::size_t j = i + 1; j < count && positions[order[j]][0] - p[0] <= epsilon; ++j) {
            const auto& q = positions[order[j]];
            if (std::abs(q[1] - p[1]) <= epsilon && std::abs(q[2] - p[2]) <= epsilon) {
                const uint32_t low = std::min(order[i], order[j]), high = std::max(order[i], order[j]);
                // Keeps reps[v] <= v, so the last pass, climbing from 0, looks up entries that are
                // already final.
                reps[high] = std::min(reps[high], reps[low]);
            }
        }
    }
    // Chains (c matched b, b matched a) settle on the lowest index.
    for (std::size_t v = 0; v < count; ++v)
        reps[v] = reps[reps[v]];
    return reps;
}

std::vector<DWORD> adjacencyFromPointReps(std::span<const uint32_t> indices, std::span<const DWORD> pointReps)
{
    const std::size_t faces = indices.size() / 3;
    std::vector<DWORD> adjacency(faces * 3, kNoNeighbour);
    // A vertex past the end of pointReps stands for itself.
    auto rep = [&](uint32_t v) -> uint64_t { return v < pointReps.size() ? pointReps[v] : v; };
    // Directed edge (a, b) -> face-edge slot; a neighbour walks the same edge as (b, a).
    std::unordered_multimap<uint64_t, uint32_t> open;
    open.reserve(faces * 3);
    for (uint32_t slot = 0; slot < faces * 3; ++slot) {
        const uint32_t face = slot / 3, corner = slot % 3;
        const uint64_t a = rep(indices[face * 3 + corner]), b = rep(indices[face * 3 + (corner + 1) % 3]);
        // An edge collapsed to one point has no direction to match and keeps kNoNeighbour.
        if (a == b)
            continue;
        // With faces (0,1,2) and (2,1,3), slot 1 waits as 1->2; slot 3 is 2->1 and finds it, so
        // adjacency[3] = 0 and adjacency[1] = 1.
        auto [first, last] = open.equal_range(b << 32 | a);
        bool paired = false;
        for (auto it = first; it != last; ++it) {
            const uint32_t other = it->second;
            if (other / 3 == face)
                continue;
            adjacency[slot] = other / 3;
            adjacency[other] = face;
            open.erase(it);
            paired = true;
            break;
        }
        if (!paired)
            open.emplace(a << 32 | b, slot);
    }
    return adjacency;
}

}  // namespace glow::d3dx9
