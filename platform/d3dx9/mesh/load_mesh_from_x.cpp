// D3DXLoadMeshFromXA / InMemory: X file -> merged mesh on the device, with adjacency and
// material records.
#include <d3dx9mesh.h>

#include "d3dx9/mesh/adjacency.h"
#include "win32/kernel/kernel.h"
#include "log/log.h"
#include "d3dx9/mesh/mesh_object.h"
#include "d3dx9/mesh/x_mesh_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace glow::d3dx9 {

namespace {

// D3DFVF_TEX1 without size bits means two floats, which matches the 8 bytes packVertices copies
// per texcoord.
DWORD fvfOf(const MeshData& data)
{
    return D3DFVF_XYZ | (data.hasNormals ? D3DFVF_NORMAL : 0) | (data.hasColors ? D3DFVF_DIFFUSE : 0) |
           (data.hasTexcoords ? D3DFVF_TEX1 : 0);
}

// The layout must come from fvfOf for the same data, because the offsets decide which fields are
// written. With a stride of 32, vertex 2 starts at byte 64.
std::vector<std::byte> packVertices(const MeshData& data, const FvfLayout& layout)
{
    std::vector<std::byte> bytes(data.vertices.size() * layout.stride);
    for (std::size_t v = 0; v < data.vertices.size(); ++v) {
        std::byte* out = &bytes[v * layout.stride];
        const MeshVertex& vertex = data.vertices[v];
        std::memcpy(out, vertex.position.data(), 12);
        if (layout.normal >= 0)
            std::memcpy(out + layout.normal, vertex.normal.data(), 12);
        if (layout.diffuse >= 0)
            std::memcpy(out + layout.diffuse, &vertex.diffuse, 4);
        if (layout.texcoordSets)
            std::memcpy(out + layout.texcoord[0], vertex.texcoord.data(), 8);
    }
    return bytes;
}

// D3DXMATERIAL records followed by the texture names they point to, in one buffer.
HRESULT materialBuffer(const MeshData& data, LPD3DXBUFFER* buffer)
{
    // First pass: adds up the records and each texture name with its terminating zero, so that one
    // allocation holds everything. Two materials, one of them with the texture \"a.png\", need two
    // records plus 6 bytes.
    std::size_t size = data.materials.size() * sizeof(D3DXMATERIAL);
    for (const MeshMaterial& material : data.materials)
        if (material.textureFile)
            size += material.textureFile->size() + 1;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(size), buffer);
    if (FAILED(hr))
        return hr;
    auto* records = static_cast<D3DXMATERIAL*>((*buffer)->GetBufferPointer());
    // The records come first, at the aligned start of the buffer; the names need no alignment and
    // follow directly. The texture pointers lead into this same buffer, so they are valid only
    // while the caller holds it.
    char* names = reinterpret_cast<char*>(records + data.materials.size());
    for (std::size_t i = 0; i < data.materials.size(); ++i) {
        const MeshMaterial& from = data.materials[i];
        D3DXMATERIAL& to = records[i];
        // Zeroes the whole material first, which leaves the ambient colour black, as the reader
        // supplies none.
        to.MatD3D = {};
        to.MatD3D.Diffuse = {from.diffuse[0], from.diffuse[1], from.diffuse[2], from.diffuse[3]};
        to.MatD3D.Specular = {from.specular[0], from.specular[1], from.specular[2], 1.0f};
        to.MatD3D.Emissive = {from.emissive[0], from.emissive[1], from.emissive[2], 1.0f};
        to.MatD3D.Power = from.power;
        to.pTextureFilename = nullptr;
        if (from.textureFile) {
            std::memcpy(names, from.textureFile->c_str(), from.textureFile->size() + 1);
            to.pTextureFilename = names;
            // Moves past the name and its zero, in step with the sizes added up above.
            names += from.textureFile->size() + 1;
        }
    }
    return S_OK;
}

// Builds the three entries per face from the loaded data, without locking the mesh. Epsilon 0
// still joins vertices with equal coordinates, because the comparison includes equality.
HRESULT adjacencyBuffer(const MeshData& data, LPD3DXBUFFER* buffer)
{
    std::vector<std::array<float, 3>> positions(data.vertices.size());
    for (std::size_t v = 0; v < positions.size(); ++v)
        positions[v] = data.vertices[v].position;
    const std::vector<DWORD> adjacency = adjacencyFromPointReps(data.indices, pointRepresentatives(positions, 0.0f));
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(adjacency.size() * sizeof(DWORD)), buffer);
    if (SUCCEEDED(hr))
        std::copy(adjacency.begin(), adjacency.end(), static_cast<DWORD*>((*buffer)->GetBufferPointer()));
    return hr;
}

// Returns either a filled mesh with one reference for the caller or an error with *mesh null. The
// face count is taken from attributes, so indices must hold exactly three times as many entries or
// writeIndices refuses them.
HRESULT createMesh(const MeshData& data, DWORD options, IDirect3DDevice9* device, Mesh** mesh)
{
    // Meshes too big for 16-bit indices get 32-bit ones, whatever the options asked for.
    if (data.vertices.size() > 0xFFFF)
        options |= D3DXMESH_32BIT;
    HRESULT hr = Mesh::create("D3DXLoadMeshFromX", static_cast<DWORD>(data.attributes.size()),
                              static_cast<DWORD>(data.vertices.size()), options, fvfOf(data), device, mesh);
    if (FAILED(hr))
        return hr;
    // layoutOf cannot come back empty here: Mesh::create has already accepted the same format.
    hr = (*mesh)->writeVertices(packVertices(data, *layoutOf(fvfOf(data))));
    if (SUCCEEDED(hr))
        hr = (*mesh)->writeIndices(data.indices);
    if (FAILED(hr)) {
        (*mesh)->Release();
        *mesh = nullptr;
        return hr;
    }
    (*mesh)->attributes().assign(data.attributes.begin(), data.attributes.end());
    return S_OK;
}

// Optional outputs may be null and are then skipped.
template <typename T>
void clearOutput(T** output)
{
    if (output)
        *output = nullptr;
}

// What the loader's outputs need; the file and its document are gone by the time the mesh
// is made, so a large file's memory is not held three times over.
struct LoadRequest {
    DWORD options;
    IDirect3DDevice9* device;
    LPD3DXBUFFER* adjacency;
    LPD3DXBUFFER* materials;
    LPD3DXBUFFER* effectInstances;
    DWORD* numMaterials;
    LPD3DXMESH* mesh;
};

// Clears the outputs and checks the arguments before any reading.
HRESULT startLoad(const LoadRequest& r)
{
    // The outputs are cleared before the checks, so a caller that releases whatever it got back
    // after a refusal meets null and not leftover values.
    clearOutput(r.adjacency);
    clearOutput(r.materials);
    clearOutput(r.effectInstances);
    if (r.numMaterials)
        *r.numMaterials = 0;
    if (!r.mesh || !r.device) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall,
                   "D3DXLoadMeshFromX", !r.mesh ? "null mesh output" : "null device");
        return D3DERR_INVALIDCALL;
    }
    *r.mesh = nullptr;
    return S_OK;
}

// Warnings go to the log whether or not the read succeeded and do not change the result.
HRESULT readXDocument(std::span<const std::byte> file, xfile::XDocument& document)
{
    std::string reason;
    const HRESULT hr = xfile::readDocument(file, document, reason);
    if (FAILED(hr))
        logFailure(Area::D3dxMesh, Reason::MalformedInput, "D3DXLoadMeshFromX", reason);
    for (const std::string& warning : document.warnings)
        logFailure(Area::D3dxMesh, Reason::MalformedInput, "D3DXLoadMeshFromX", "warning: " + warning);
    return hr;
}

// Makes the mesh first, then the optional buffers, and sets the mesh output and the count last.
// When a step returns an error, what was made before it is released, and *mesh keeps the null that
// startLoad stored.
HRESULT loadFromData(const MeshData& data, DWORD options, IDirect3DDevice9* device, LPD3DXBUFFER* adjacency,
                     LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh)
{
    Mesh* created = nullptr;
    HRESULT hr = createMesh(data, options, device, &created);
    if (SUCCEEDED(hr) && adjacency)
        hr = adjacencyBuffer(data, adjacency);
    // This is the last step that can fail, so the error path below has no finished material buffer
    // to release. Without materials the output stays null and the count is 0.
    if (SUCCEEDED(hr) && materials && !data.materials.empty())
        hr = materialBuffer(data, materials);
    if (FAILED(hr)) {
        // Null when createMesh itself failed, since it hands back a mesh only on success.
        if (created)
            created->Release();
        if (adjacency && *adjacency) {
            (*adjacency)->Release();
            *adjacency = nullptr;
        }
        return hr;
    }
    if (numMaterials)
        *numMaterials = static_cast<DWORD>(data.materials.size());
    *mesh = created;
    return S_OK;
}

// Takes the document by value so that this function owns it and can drop it early; callers move it
// in.
HRESULT loadFromDocument(xfile::XDocument document, const LoadRequest& r)
{
    MeshData data;
    std::string reason;
    HRESULT hr = xfile::buildMesh(document, data, reason);
    // MeshData has its own vectors and strings, so the document's memory can go before the vertex
    // copies and device buffers are made.
    document = {};
    if (FAILED(hr)) {
        logFailure(Area::D3dxMesh, Reason::MalformedInput, "D3DXLoadMeshFromX", reason);
        return hr;
    }
    return loadFromData(data, r.options, r.device, r.adjacency, r.materials, r.numMaterials, r.mesh);
}

}  // namespace

}  // namespace glow::d3dx9

// Null memory is accepted only with size 0; the reader then gets an empty span and decides the
// result. The request is checked before anything is read.
HRESULT WINAPI D3DXLoadMeshFromXInMemory(LPCVOID memory, DWORD sizeOfMemory, DWORD options,
                                         LPDIRECT3DDEVICE9 device, LPD3DXBUFFER* adjacency,
                                         LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                         DWORD* numMaterials, LPD3DXMESH* mesh)
{
    if (!memory && sizeOfMemory) {
        glow::logFailure(glow::Area::D3dxMesh, glow::Reason::InvalidCall, "D3DXLoadMeshFromXInMemory", "null memory");
        return D3DERR_INVALIDCALL;
    }
    const glow::d3dx9::LoadRequest request{options, device, adjacency, materials, effectInstances, numMaterials, mesh};
    try {
        HRESULT hr = glow::d3dx9::startLoad(request);
        glow::d3dx9::xfile::XDocument document;
        if (SUCCEEDED(hr))
            hr = glow::d3dx9::readXDocument({static_cast<const std::byte*>(memory), sizeOfMemory}, document);
        return FAILED(hr) ? hr : glow::d3dx9::loadFromDocument(std::move(document), request);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Same path as the in-memory loader once the bytes are read: startLoad, readXDocument,
// loadFromDocument. The arguments are checked before the file is opened, so a null device is
// reported without touching the disk.
HRESULT WINAPI D3DXLoadMeshFromXA(LPCSTR filename, DWORD options, LPDIRECT3DDEVICE9 device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials,
                                  LPD3DXBUFFER* effectInstances, DWORD* numMaterials, LPD3DXMESH* mesh)
{
    if (!filename) {
        glow::logFailure(glow::Area::D3dxMesh, glow::Reason::InvalidCall, "D3DXLoadMeshFromXA", "null file name");
        return D3DERR_INVALIDCALL;
    }
    // Windows paths: either slash separates.
    std::string path(filename);
    std::replace(path.begin(), path.end(), '\\', '/');
    const glow::d3dx9::LoadRequest request{options, device, adjacency, materials, effectInstances, numMaterials, mesh};
    try {
        HRESULT hr = glow::d3dx9::startLoad(request);
        if (FAILED(hr))
            return hr;
        glow::kernel::InputFile file = glow::kernel::readInputFile(path, glow::kernel::kModelFile);
        if (!file) {
            glow::logFailure(glow::Area::D3dxMesh, glow::Reason::UnreadableFile, "D3DXLoadMeshFromXA", file.reason);
            // Callers get the Win32 error wrapped in an HRESULT, so a file that cannot be read
            // differs from one with bad content.
            return HRESULT_FROM_WIN32(file.win32Error());
        }
        glow::d3dx9::xfile::XDocument document;
        hr = glow::d3dx9::readXDocument(std::as_bytes(std::span(file.bytes)), document);
        // Swapping with an empty temporary gives the allocation back, where clear() may keep the
        // capacity.
        std::string().swap(file.bytes);  // the document holds what is needed of it
        return FAILED(hr) ? hr : glow::d3dx9::loadFromDocument(std::move(document), request);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
