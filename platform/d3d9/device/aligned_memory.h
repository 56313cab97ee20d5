// Zeroed memory aligned to 64 bytes, so the pipeline's batched loads stay within cache lines.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace glow::d3d9::device {

inline constexpr std::align_val_t kMemoryAlignment{64};

struct AlignedDelete {
    void operator()(std::byte* bytes) const { ::operator delete[](bytes, kMemoryAlignment); }
};
using AlignedBytes = std::unique_ptr<std::byte[], AlignedDelete>;

// Throws std::bad_alloc like new.
inline AlignedBytes allocateAligned(size_t size)
{
    return AlignedBytes(new (kMemoryAlignment) std::byte[size]());
}

}  // namespace glow::d3d9::device
