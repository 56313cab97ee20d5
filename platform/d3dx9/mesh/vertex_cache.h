// Face order for a post-transform vertex cache, and the miss ratio a FIFO cache reaches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glow::d3dx9 {

// Misses of a FIFO cache of cacheSize entries per triangle (3.0 = no reuse, 0.5 is the
// ideal for a large regular grid).
double averageCacheMissRatio(std::span<const uint32_t> indices, unsigned cacheSize = 16);

// A new order of the faces (indices of the input faces) that keeps recently used vertices
// in the cache: the greedy scoring method that favours vertices near the front of an LRU
// cache and vertices with few remaining faces.
std::vector<uint32_t> cacheFriendlyFaceOrder(std::span<const uint32_t> indices, uint32_t vertexCount);

}  // namespace glow::d3dx9
