// A mesh as the X reader produces it, before it becomes an ID3DXMesh: one vertex layout
// for all vertices, triangles, a material index per triangle and the materials.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glow::d3dx9 {

struct MeshVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    DWORD diffuse = 0xFFFFFFFF;
    std::array<float, 2> texcoord{};
};

struct MeshMaterial {
    std::array<float, 4> diffuse{};   // r g b a
    float power = 0;
    std::array<float, 3> specular{};
    std::array<float, 3> emissive{};
    std::optional<std::string> textureFile;
};

struct MeshData {
    bool hasNormals = false;
    bool hasTexcoords = false;
    bool hasColors = false;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;     // three per face
    std::vector<uint32_t> attributes;  // one per face
    std::vector<MeshMaterial> materials;
};

}  // namespace glow::d3dx9
