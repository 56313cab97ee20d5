/*
 * Measures how well a triangle order reuses transformed vertices, and produces a better order by
 * greedy choice. The ordering keeps a score per vertex and, per face, the sum of its three.
 * Emitting a face moves its vertices to the front of a simulated cache, which changes scores, and
 * the next face is the best open one touching that cache. The simulation is LRU with a fixed size,
 * while the measurement is FIFO with a size the caller picks.
 */
#include "d3dx9/mesh/vertex_cache.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace glow::d3dx9 {

// Two triangles sharing an edge, {0, 1, 2} and {2, 1, 3}, miss four times and give 2.0. Indices
// beyond the last whole triangle are ignored.
double averageCacheMissRatio(std::span<const uint32_t> indices, unsigned cacheSize)
{
    const std::size_t faces = indices.size() / 3;
    if (faces == 0)
        return 0.0;
    std::deque<uint32_t> fifo;
    std::size_t misses = 0;
    for (std::size_t i = 0; i < faces * 3; ++i) {
        // A hit leaves the queue as it is: in a FIFO cache, use does not extend a vertex's stay.
        if (std::find(fifo.begin(), fifo.end(), indices[i]) != fifo.end())
            continue;
        ++misses;
        fifo.push_back(indices[i]);
        if (fifo.size() > cacheSize)
            fifo.pop_front();
    }
    return static_cast<double>(misses) / static_cast<double>(faces);
}

namespace {

constexpr int kCacheSize = 32;
constexpr float kLastTriangleScore = 0.75f, kDecayPower = 1.5f, kValenceScale = 2.0f, kValencePower = 0.5f;

// A cachePosition of -1 means not cached. Position 3 earns the full 1.0, falling to about 0.006 at
// position 31, the last slot.
float vertexScore(int cachePosition, uint32_t remainingFaces)
{
    // No open face contains such a vertex, so this value never sways a choice.
    if (remainingFaces == 0)
        return -1.0f;
    float score = 0.0f;
    if (cachePosition >= 0) {
        if (cachePosition < 3)
            score = kLastTriangleScore;  // just used: a small bonus, not the full one
        else
            score = std::pow(1.0f - float(cachePosition - 3) / float(kCacheSize - 3), kDecayPower);
    }
    // Favours finishing off nearly used-up vertices, so lone faces are not left behind: one
    // remaining face adds 2.0, four add 1.0, sixteen add 0.5.
    return score + kValenceScale * std::pow(float(remainingFaces), -kValencePower);
}

}  // namespace

// Every index must be below vertexCount, as nothing here checks it. The result is a permutation of
// the face numbers, empty for no faces.
std::vector<uint32_t> cacheFriendlyFaceOrder(std::span<const uint32_t> indices, uint32_t vertexCount)
{
    const uint32_t faces = static_cast<uint32_t>(indices.size() / 3);
    // Faces of each vertex, as a compressed list.
    std::vector<uint32_t> start(vertexCount + 1, 0), remaining(vertexCount, 0);
    // Counts go one slot to the right so that the running sum turns them into start offsets. For
    // {0, 1, 2, 2, 1, 3} start becomes {0, 1, 3, 5, 6}, and vertex 2 owns facesOf[3] and
    // facesOf[4].
    for (uint32_t i = 0; i < faces * 3; ++i)
        ++start[indices[i] + 1];
    for (uint32_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    // The write cursors are a copy because start must stay intact for the lookups below.
    std::vector<uint32_t> facesOf(faces * 3), fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < faces * 3; ++i)
        facesOf[fill[indices[i]]++] = i / 3;
    for (uint32_t v = 0; v < vertexCount; ++v)
        remaining[v] = start[v + 1] - start[v];

    std::vector<int> cachePosition(vertexCount, -1);
    std::vector<float> score(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        score[v] = vertexScore(-1, remaining[v]);
    std::vector<float> faceScore(faces);
    std::vector<bool> emitted(faces, false);
    for (uint32_t f = 0; f < faces; ++f)
        faceScore[f] = score[indices[f * 3]] + score[indices[f * 3 + 1]] + score[indices[f * 3 + 2]];

    std::vector<uint32_t> order;
    order.reserve(faces);
    std::vector<uint32_t> cache;  // most recent first
    uint32_t scanFrom = 0;
    int best = -1;
    while (order.size() < faces) {
        if (best < 0) {
            // Nothing in the cache touches a face that is left: start from the best remaining face.
            float bestScore = -1e30f;
            for (uint32_t f = scanFrom; f < faces; ++f)
                if (!emitted[f] && faceScore[f] > bestScore) {
                    bestScore = faceScore[f];
                    best = static_cast<int>(f);
                }
            // Skips the finished prefix so that later restarts do not scan it again.
            while (scanFrom < faces && emitted[scanFrom])
                ++scanFrom;
        }
        const uint32_t face = static_cast<uint32_t>(best);
        emitted[face] = true;
        order.push_back(face);

        std::vector<uint32_t> newCache;
        newCache.reserve(cache.size() + 3);
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = indices[face * 3 + k];
            newCache.push_back(v);
            // Open faces occupy the first remaining[v] slots of the vertex's list. The count drops
            // first, so the search spans one slot more, and the swap parks the emitted face just
            // outside the open part.
            --remaining[v];
            // Drop the emitted face from the vertex's list of open faces.
            auto first = facesOf.begin() + start[v], last = first + remaining[v] + 1;
            std::iter_swap(std::find(first, last, face), last - 1);
        }
        for (uint32_t v : cache)
            if (std::find(newCache.begin(), newCache.begin() + 3, v) == newCache.begin() + 3)
                newCache.push_back(v);
        // Vertices pushed out of the cache lose their position; the rest are re-scored.
        for (std::size_t i = kCacheSize; i < newCache.size(); ++i)
            cachePosition[newCache[i]] = -1;
        // Up to three vertices fall off the end here. The current face's corners sit at the front
        // and cannot be among them.
        if (newCache.size() > kCacheSize)
            newCache.resize(kCacheSize);
        cache.swap(newCache);
        // After the swap newCache holds the previous cache. Its members that now have no position
        // were just evicted and must be re-scored too, or their faces would keep a cache bonus
        // they lost.
        std::vector<uint32_t> touched(cache);
        for (uint32_t v : newCache)
            if (cachePosition[v] < 0)
                touched.push_back(v);
        for (std::size_t i = 0; i < cache.size(); ++i)
            cachePosition[cache[i]] = static_cast<int>(i);
        for (uint32_t v : touched) {
            const float updated = vertexScore(cachePosition[v], remaining[v]);
            const float delta = updated - score[v];
            score[v] = updated;
            // Adding the difference avoids summing faces anew. A face that repeats a vertex is
            // listed twice for it and gets the difference twice, matching its initial sum.
            for (uint32_t i = start[v]; i < start[v] + remaining[v]; ++i)
                faceScore[facesOf[i]] += delta;
        }
        // The next face is the best one touching the cache.
        best = -1;
        float bestScore = -1e30f;
        // Looks only at open faces around cached vertices. If there are none, best stays -1 and
        // the next round searches all remaining faces.
        for (uint32_t v : cache)
            for (uint32_t i = start[v]; i < start[v] + remaining[v]; ++i)
                if (faceScore[facesOf[i]] > bestScore) {
                    bestScore = faceScore[facesOf[i]];
                    best = static_cast<int>(facesOf[i]);
                }
    }
    return order;
}

}  // namespace glow::d3dx9
