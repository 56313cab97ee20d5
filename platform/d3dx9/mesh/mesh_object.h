// ID3DXMesh over one device's vertex and index buffers, with the attribute buffer and
// attribute table kept in memory.
#pragma once

#include <d3dx9mesh.h>

#include "d3dx9/mesh/fvf_layout.h"
#include "win32/kernel/kernel.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace glow::d3dx9 {

// Wraps one vertex buffer and one index buffer of a triangle list, plus one attribute id per face
// held in memory. The stream layout follows from the FVF code, whose stride turns vertex numbers
// into byte offsets. The destructor is private and the class final, so outside code ends a mesh's
// life through Release and never through delete.
class Mesh final : public ID3DXMesh {
public:
    // The one way to make a mesh: validates the arguments (logging the reason) and creates
    // the buffers in the pools the options name.
    static HRESULT create(const char* call, DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, Mesh** mesh);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // ID3DXBaseMesh
    STDMETHODIMP DrawSubset(DWORD attribId) override;
    STDMETHODIMP_(DWORD) GetNumFaces() override { return numFaces_; }
    STDMETHODIMP_(DWORD) GetNumVertices() override { return numVertices_; }
    STDMETHODIMP_(DWORD) GetFVF() override { return fvf_; }
    STDMETHODIMP GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override;
    STDMETHODIMP_(DWORD) GetNumBytesPerVertex() override { return layout_.stride; }
    STDMETHODIMP_(DWORD) GetOptions() override { return options_; }
    STDMETHODIMP GetDevice(LPDIRECT3DDEVICE9* device) override;
    STDMETHODIMP CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* cloneMesh) override;
    STDMETHODIMP CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, LPDIRECT3DDEVICE9 device,
                           LPD3DXMESH* cloneMesh) override;
    STDMETHODIMP GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9* vertexBuffer) override;
    STDMETHODIMP GetIndexBuffer(LPDIRECT3DINDEXBUFFER9* indexBuffer) override;
    STDMETHODIMP LockVertexBuffer(DWORD flags, LPVOID* data) override;
    STDMETHODIMP UnlockVertexBuffer() override;
    STDMETHODIMP LockIndexBuffer(DWORD flags, LPVOID* data) override;
    STDMETHODIMP UnlockIndexBuffer() override;
    STDMETHODIMP GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) override;
    STDMETHODIMP ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) override;
    STDMETHODIMP ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) override;
    STDMETHODIMP GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override;
    STDMETHODIMP UpdateSemantics(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override;

    // ID3DXMesh
    STDMETHODIMP LockAttributeBuffer(DWORD flags, DWORD** data) override;
    STDMETHODIMP UnlockAttributeBuffer() override;
    STDMETHODIMP Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                          LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) override;
    STDMETHODIMP OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                 LPD3DXBUFFER* vertexRemap) override;
    STDMETHODIMP SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize) override;

    // Whole-buffer access for the loader, the optimizer and cloning.
    HRESULT readVertices(std::vector<std::byte>& bytes);
    // OptimizeInplace may pass fewer vertices here than the mesh had, because compaction drops the
    // unused ones. The size of the span, not numVertices_, therefore tells how many vertices there
    // are.
    HRESULT writeVertices(std::span<const std::byte> bytes);
    // Indices travel as 32-bit values here whatever width the index buffer stores, so callers need
    // no separate 16-bit path.
    HRESULT readIndices(std::vector<uint32_t>& indices);
    HRESULT writeIndices(std::span<const uint32_t> indices);
    // Hands out the live vector, not a copy. Callers must keep one entry per face, since
    // OptimizeInplace sizes its face order from this vector and then reads numFaces_ entries of
    // it. Changing ids through it does not refresh attributeTable_.
    std::vector<DWORD>& attributes() { return attributes_; }
    // Positions (first three floats of each vertex), for adjacency.
    HRESULT readPositions(std::vector<std::array<float, 3>>& positions);

private:
    Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, const FvfLayout& layout, DWORD faces, DWORD vertices);
    ~Mesh();
    HRESULT createBuffers();
    HRESULT resizeVertexBuffer(DWORD numVertices);
    bool uses32BitIndices() const { return (options_ & D3DXMESH_32BIT) != 0; }
    HRESULT drawFaces(DWORD firstFace, DWORD faceCount, DWORD minVertex, DWORD vertexCount);

    // Starts at one, so whoever constructs the mesh already holds a reference and must not add
    // another for itself.
    std::atomic<ULONG> references_{1};
    kernel::LiveComObject live_;
    IDirect3DDevice9* device_;
    DWORD options_;
    DWORD fvf_;
    FvfLayout layout_;
    // Counts triangles, so the index buffer holds three times as many indices.
    DWORD numFaces_;
    // Also the exclusive upper bound for index values; OptimizeInplace refuses a mesh whose
    // indices reach it.
    DWORD numVertices_;
    IDirect3DVertexBuffer9* vertexBuffer_ = nullptr;
    IDirect3DIndexBuffer9* indexBuffer_ = nullptr;
    // Entry f belongs to the triangle at indices 3f to 3f+2, so reordering faces means reordering
    // both together.
    std::vector<DWORD> attributes_;
    // Runs of faces with equal attribute ids, with the vertex range each run touches.
    // OptimizeInplace rebuilds it when it sorts the faces.
    std::vector<D3DXATTRIBUTERANGE> attributeTable_;
    bool attributesLocked_ = false;
};

}  // namespace glow::d3dx9
