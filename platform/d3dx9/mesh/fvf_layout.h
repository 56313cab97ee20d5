// Where each element of a flexible vertex format sits in a vertex, and conversion of
// vertices between two formats.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstddef>
#include <optional>

namespace glow::d3dx9 {

struct FvfLayout {
    UINT stride = 0;
    UINT positionFloats = 0;  // 3 for XYZ and blended positions, 4 for XYZRHW / XYZW
    int normal = -1, pointSize = -1, diffuse = -1, specular = -1;  // byte offsets, -1 when absent
    UINT texcoordSets = 0;
    std::array<int, 8> texcoord{};        // byte offset of each set
    std::array<UINT, 8> texcoordFloats{};
};

// Empty for a format that cannot be laid out (unknown position type or stray bits).
std::optional<FvfLayout> layoutOf(DWORD fvf);

// Copies the elements both formats have; elements only the destination has become zero.
void convertVertex(const FvfLayout& from, const std::byte* source, const FvfLayout& to, std::byte* destination);

}  // namespace glow::d3dx9
