// The memory of surfaces and textures as the drawing pipeline sees it.
#pragma once

#include <d3d9types.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace glow::d3d9 {

// One surface or texture level in its Direct3D format, top row first. `pitch` is bytes
// per row (per row of 4x4 blocks for block-compressed formats). Owned by the device's
// resource objects; the pipeline reads and writes through it.
struct Image {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0;
    uint32_t pitch = 0;
    std::byte* bits = nullptr;
};

// A bound texture. Levels are face-major: levels[face * levelCount + level]. Volume
// textures keep each level's slices one after another in `bits` (depth halves per level).
struct TextureImage {
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    uint32_t levelCount = 1;
    uint32_t faceCount = 1;
    uint32_t depth = 1;
    std::span<const Image> levels;
};

}  // namespace glow::d3d9
