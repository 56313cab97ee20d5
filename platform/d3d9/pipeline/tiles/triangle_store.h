// A scene's triangles: appended one by one, read by index, cleared between scenes. Kept in
// fixed chunks, so a triangle never moves while the pixel stage points at it, and kept from
// scene to scene, so a frame's thousands of triangles cost no allocation each.
#pragma once

#include "d3d9/pipeline/primitive.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace glow::d3d9 {

class TriangleStore {
public:
    // The slot the next triangle goes to, so setup can write it in place.
    Triangle& next() {
        const size_t chunk = size_ / kChunk;
        if (chunk == chunks_.size()) chunks_.push_back(std::make_unique<Triangle[]>(kChunk));
        return chunks_[chunk][size_ % kChunk];
    }
    // Appends the triangle: the one in next() as it is, any other copied there.
    const Triangle& push_back(const Triangle& t) {
        Triangle& slot = next();
        if (&slot != &t) slot = t;
        ++size_;
        return slot;
    }
    const Triangle& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

private:
    static constexpr size_t kChunk = 256;
    std::vector<std::unique_ptr<Triangle[]>> chunks_;
    size_t size_ = 0;
};

}  // namespace glow::d3d9
