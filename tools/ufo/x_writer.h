// Writes a model as an X file in any of its encodings: text, binary, or either one
// compressed in MSZIP blocks; floats as 32 or 64 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glow::tools {

struct XMaterial {
    std::string name;  // empty: written without a name
    std::array<float, 4> diffuse{};
    float power = 0;
    std::array<float, 3> specular{};
    std::array<float, 3> emissive{};
    std::optional<std::string> textureFile;
};

struct XModel {
    std::string meshName = "Model";
    std::vector<std::array<float, 3>> positions;
    std::vector<std::vector<uint32_t>> faces;
    std::vector<std::array<float, 3>> normals;         // empty: no MeshNormals
    std::vector<std::vector<uint32_t>> normalFaces;
    std::vector<std::array<float, 2>> texcoords;       // empty: none; else one per position
    std::vector<uint32_t> faceMaterials;               // one per face
    std::vector<XMaterial> materials;                  // empty: no MeshMaterialList
    std::optional<std::array<float, 16>> frameMatrix;  // set: the mesh sits in a Frame with it
};

enum class XEncoding { Text, Binary, CompressedText, CompressedBinary };

std::vector<std::byte> writeXFile(const XModel& model, XEncoding encoding, unsigned floatBits = 32);

}  // namespace glow::tools
