// libFuzzer target: any bytes through the X reader must end in S_OK or a failure code,
// never a crash, a hang or a read out of bounds.
#include "d3dx9/mesh/x_mesh_builder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glow::d3dx9::xfile::XDocument document;
    glow::d3dx9::MeshData mesh;
    std::string reason;
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    if (SUCCEEDED(glow::d3dx9::xfile::readDocument(file, document, reason)))
        glow::d3dx9::xfile::buildMesh(document, mesh, reason);
    return 0;
}
