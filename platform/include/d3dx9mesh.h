// D3DX meshes: ID3DXBaseMesh / ID3DXMesh over a device's vertex and index buffers, the
// mesh option flags, and loading meshes with their materials from X files.
#pragma once

#include "d3d9.h"
#include "d3dx9core.h"

// The extra entry leaves room for the D3DDECL_END marker that closes a declaration.
#define MAX_FVF_DECL_SIZE (MAXD3DDECLLENGTH + 1)

// The short names near the end combine a vertex-buffer and an index-buffer bit: MANAGED 0x220 is
// VB_MANAGED 0x020 | IB_MANAGED 0x200. Keep each pair in step if a value changes.
enum _D3DXMESH {
    D3DXMESH_32BIT = 0x001,
    D3DXMESH_DONOTCLIP = 0x002,
    D3DXMESH_POINTS = 0x004,
    D3DXMESH_RTPATCHES = 0x008,
    D3DXMESH_NPATCHES = 0x4000,
    D3DXMESH_VB_SYSTEMMEM = 0x010,
    D3DXMESH_VB_MANAGED = 0x020,
    D3DXMESH_VB_WRITEONLY = 0x040,
    D3DXMESH_VB_DYNAMIC = 0x080,
    D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000,
    D3DXMESH_IB_SYSTEMMEM = 0x100,
    D3DXMESH_IB_MANAGED = 0x200,
    D3DXMESH_IB_WRITEONLY = 0x400,
    D3DXMESH_IB_DYNAMIC = 0x800,
    D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000,
    D3DXMESH_VB_SHARE = 0x1000,
    D3DXMESH_USEHWONLY = 0x2000,
    D3DXMESH_SYSTEMMEM = 0x110,
    D3DXMESH_MANAGED = 0x220,
    D3DXMESH_WRITEONLY = 0x440,
    D3DXMESH_DYNAMIC = 0x880,
    D3DXMESH_SOFTWAREPROCESSING = 0x18000,
};

// These bits lie above the D3DXMESH options, so both kinds fit in one DWORD without overlapping.
enum _D3DXMESHOPT {
    D3DXMESHOPT_COMPACT = 0x01000000,
    D3DXMESHOPT_ATTRSORT = 0x02000000,
    D3DXMESHOPT_VERTEXCACHE = 0x04000000,
    D3DXMESHOPT_STRIPREORDER = 0x08000000,
    D3DXMESHOPT_IGNOREVERTS = 0x10000000,
    D3DXMESHOPT_DONOTSPLIT = 0x20000000,
    D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000,
};

// Describes one run of faces that share an attribute. FaceStart counts triangles, so FaceStart 10
// with FaceCount 4 covers 12 indices starting at index 30.
typedef struct _D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
} D3DXATTRIBUTERANGE, *LPD3DXATTRIBUTERANGE;

// In the materials buffer from the X file loaders, the name points into that same buffer and is
// null for a material without a texture. Copy it before releasing the buffer.
typedef struct _D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
} D3DXMATERIAL, *LPD3DXMATERIAL;

// Declared early because the clone methods of the base interface return the derived mesh type.
struct ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

inline const IID IID_ID3DXBaseMesh = {0x7ed943dd, 0x52e8, 0x40b5, {0xa8, 0xd8, 0x76, 0x68, 0x5c, 0x40, 0x63, 0x30}};
inline const IID IID_ID3DXMesh = {0x4020e5c2, 0x1403, 0x4929, {0x88, 0x3f, 0xe2, 0xe8, 0x49, 0xfa, 0xc1, 0x95}};

extern "C++" {
struct ID3DXBaseMesh : public IUnknown {
    // Draws the faces whose attribute is attribId. The caller sets the matching material and
    // texture beforehand.
    STDMETHOD(DrawSubset)(DWORD attribId) PURE;
    STDMETHOD_(DWORD, GetNumFaces)() PURE;
    STDMETHOD_(DWORD, GetNumVertices)() PURE;
    STDMETHOD_(DWORD, GetFVF)() PURE;
    STDMETHOD(GetDeclaration)(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) PURE;
    STDMETHOD_(DWORD, GetNumBytesPerVertex)() PURE;
    STDMETHOD_(DWORD, GetOptions)() PURE;
    STDMETHOD(GetDevice)(LPDIRECT3DDEVICE9* device) PURE;
    STDMETHOD(CloneMeshFVF)(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* cloneMesh) PURE;
    STDMETHOD(CloneMesh)(DWORD options, const D3DVERTEXELEMENT9* declaration, LPDIRECT3DDEVICE9 device,
                         LPD3DXMESH* cloneMesh) PURE;
    // The returned buffer carries a reference that the caller must release.
    STDMETHOD(GetVertexBuffer)(LPDIRECT3DVERTEXBUFFER9* vertexBuffer) PURE;
    STDMETHOD(GetIndexBuffer)(LPDIRECT3DINDEXBUFFER9* indexBuffer) PURE;
    STDMETHOD(LockVertexBuffer)(DWORD flags, LPVOID* data) PURE;
    STDMETHOD(UnlockVertexBuffer)() PURE;
    // Indices are 16-bit unless the mesh has D3DXMESH_32BIT, so check GetOptions before casting
    // the pointer. Each successful lock needs its unlock before drawing.
    STDMETHOD(LockIndexBuffer)(DWORD flags, LPVOID* data) PURE;
    STDMETHOD(UnlockIndexBuffer)() PURE;
    // Call it first with a null table to get the number of entries, then again with an array of
    // that size.
    STDMETHOD(GetAttributeTable)(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) PURE;
    STDMETHOD(ConvertPointRepsToAdjacency)(const DWORD* pointReps, DWORD* adjacency) PURE;
    STDMETHOD(ConvertAdjacencyToPointReps)(const DWORD* adjacency, DWORD* pointReps) PURE;
    // Writes three DWORDs per face, one per edge, with 0xFFFFFFFF where no face adjoins. Vertices
    // closer than epsilon count as the same point.
    STDMETHOD(GenerateAdjacency)(FLOAT epsilon, DWORD* adjacency) PURE;
    STDMETHOD(UpdateSemantics)(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) PURE;

protected:
    ~ID3DXBaseMesh() = default;
};

struct ID3DXMesh : public ID3DXBaseMesh {
    // The buffer holds one DWORD per face, the id that DrawSubset selects by.
    STDMETHOD(LockAttributeBuffer)(DWORD flags, DWORD** data) PURE;
    STDMETHOD(UnlockAttributeBuffer)() PURE;
    // Leaves this mesh as it is and returns a new one, whereas OptimizeInplace changes the mesh
    // itself. Data kept per face or per vertex must be reordered with the remap outputs.
    STDMETHOD(Optimize)(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                        LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) PURE;
    STDMETHOD(OptimizeInplace)(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                               LPD3DXBUFFER* vertexRemap) PURE;
    STDMETHOD(SetAttributeTable)(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize) PURE;

protected:
    ~ID3DXMesh() = default;
};
}
typedef ID3DXBaseMesh* LPD3DXBASEMESH;

// Bytes per vertex of a flexible vertex format; 0 for a format we cannot lay out.
UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf);
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]);

// Without D3DXMESH_32BIT the indices are 16-bit, which limits how many vertices the mesh can
// address.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                                 LPDIRECT3DDEVICE9 device, LPD3DXMESH* mesh);

// Loads every mesh of an X file (text, binary or compressed) merged into one, with one
// D3DXMATERIAL per material and three adjacency entries per face. Effect instances are
// not produced; that output, when given, receives null.
HRESULT WINAPI D3DXLoadMeshFromXA(LPCSTR filename, DWORD options, LPDIRECT3DDEVICE9 device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials,
                                  LPD3DXBUFFER* effectInstances, DWORD* numMaterials, LPD3DXMESH* mesh);
HRESULT WINAPI D3DXLoadMeshFromXInMemory(LPCVOID memory, DWORD sizeOfMemory, DWORD options,
                                         LPDIRECT3DDEVICE9 device, LPD3DXBUFFER* adjacency,
                                         LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                         DWORD* numMaterials, LPD3DXMESH* mesh);
#define D3DXLoadMeshFromX D3DXLoadMeshFromXA
