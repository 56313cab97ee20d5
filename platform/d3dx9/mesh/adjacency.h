// Face adjacency: for each face edge (corner k to k+1), the face across it, or 0xFFFFFFFF.
// Vertices closer than epsilon count as one point, so split normals do not cut edges.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace glow::d3dx9 {

constexpr DWORD kNoNeighbour = 0xFFFFFFFF;

// For each vertex, the lowest-numbered vertex within epsilon of it (on every axis).
std::vector<DWORD> pointRepresentatives(std::span<const std::array<float, 3>> positions, float epsilon);

// Three entries per face; an edge shared by more than two faces pairs the first two found.
std::vector<DWORD> adjacencyFromPointReps(std::span<const uint32_t> indices, std::span<const DWORD> pointReps);

}  // namespace glow::d3dx9
