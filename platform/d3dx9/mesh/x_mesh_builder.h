// Turns a parsed X document into one merged mesh with its materials.
#pragma once

#include "d3dx9/mesh/mesh_data.h"
#include "d3dx9/mesh/x_data_objects.h"

namespace glow::d3dx9::xfile {

// S_OK; D3DXERR_INVALIDDATA for inconsistent data; D3DXERR_LOADEDMESHHASNODATA when no
// mesh in the file has a face. The values of the document's meshes are used up.
HRESULT buildMesh(XDocument& document, MeshData& mesh, std::string& reason);

}  // namespace glow::d3dx9::xfile
