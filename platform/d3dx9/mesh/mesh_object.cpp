// The mesh object: creation, buffers, drawing, cloning and the attribute table.
#include "d3dx9/mesh/mesh_object.h"

#include "d3dx9/mesh/adjacency.h"
#include "log/log.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace glow::d3dx9 {

namespace {

// Mesh::create refuses bits outside this set, so a caller learns of an unsupported option at once.
// SYSTEMMEM, MANAGED, WRITEONLY, DYNAMIC and SOFTWAREPROCESSING each combine a vertex-buffer and
// an index-buffer bit.
constexpr DWORD kKnownOptions = D3DXMESH_32BIT | D3DXMESH_DONOTCLIP | D3DXMESH_POINTS | D3DXMESH_RTPATCHES |
                                D3DXMESH_NPATCHES | D3DXMESH_SYSTEMMEM | D3DXMESH_MANAGED | D3DXMESH_WRITEONLY |
                                D3DXMESH_DYNAMIC | D3DXMESH_SOFTWAREPROCESSING | D3DXMESH_USEHWONLY;

// The caller passes the bits of the vertex or of the index buffer, so the two can live in
// different pools. Mesh::create has refused both bits together, so the order of the tests does not
// matter.
D3DPOOL poolFor(DWORD options, DWORD systemBit, DWORD managedBit)
{
    if (options & systemBit)
        return D3DPOOL_SYSTEMMEM;
    if (options & managedBit)
        return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// The first three bits exist separately for vertex and index buffers and are passed in; DONOTCLIP
// and POINTS are single options that apply to both.
DWORD usageFor(DWORD options, DWORD writeOnly, DWORD dynamic, DWORD software)
{
    DWORD usage = 0;
    if (options & writeOnly)
        usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamic)
        usage |= D3DUSAGE_DYNAMIC;
    if (options & software)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_DONOTCLIP)
        usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_POINTS)
        usage |= D3DUSAGE_POINTS;
    return usage;
}

// Skips null, which ~Mesh can meet when create gives up before both buffers exist.
template <typename T>
void releaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

// The common way to make a mesh, for D3DXCreateMeshFVF, the X loader and CloneMeshFVF; call is the
// name that appears in the log. Everything is validated before the first allocation, and later
// methods rely on these checks: a position is present, the counts are not zero and the byte sizes
// fit in 32 bits.
HRESULT Mesh::create(const char* call, DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                     IDirect3DDevice9* device, Mesh** mesh)
{
    auto refuse = [call](const char* reason, Reason kind = Reason::InvalidCall) {
        logFailure(Area::D3dxMesh, kind, call, reason);
        return D3DERR_INVALIDCALL;
    };
    if (!mesh)
        return refuse("null output pointer");
    *mesh = nullptr;
    if (!device)
        return refuse("null device");
    if (numFaces == 0 || numVertices == 0)
        return refuse("a mesh needs at least one face and one vertex");
    if (options & ~kKnownOptions)
        return refuse("unsupported mesh option bits", Reason::Unsupported);
    // Tested per buffer: a system-memory vertex buffer with a managed index buffer is allowed.
    if ((options & D3DXMESH_VB_SYSTEMMEM && options & D3DXMESH_VB_MANAGED) ||
        (options & D3DXMESH_IB_SYSTEMMEM && options & D3DXMESH_IB_MANAGED))
        return refuse("a buffer cannot be both system-memory and managed");
    // Exactly 65535 vertices still fit, as the highest index is then 65534.
    if (!(options & D3DXMESH_32BIT) && numVertices > 0xFFFF)
        return refuse("more than 65535 vertices need D3DXMESH_32BIT", Reason::LimitExceeded);
    const auto layout = layoutOf(fvf);
    if (!layout || layout->positionFloats == 0)
        return refuse("vertex format without a position or with unknown bits", Reason::UnsupportedFormat);
    // Computed in 64 bits so that the product cannot wrap before it is compared. 715827883 faces
    // with 16-bit indices need 4294967298 bytes, which would look like 2 in 32 bits. The limit
    // also lets createBuffers multiply in 32 bits.
    const uint64_t indexBytes = uint64_t{numFaces} * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2);
    if (indexBytes > 0x7FFFFFFF || uint64_t{numVertices} * layout->stride > 0x7FFFFFFF)
        return refuse("mesh too large", Reason::LimitExceeded);
    Mesh* created = nullptr;
    try {
        created = new Mesh(device, options, fvf, *layout, numFaces, numVertices);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = created->createBuffers();
    if (FAILED(hr)) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, call, "the device refused the vertex or index buffer");
        // The mesh goes through its own Release, so whichever buffer was made and the device
        // reference are given back by the destructor.
        created->Release();
        return hr;
    }
    *mesh = created;
    return S_OK;
}

Mesh::Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, const FvfLayout& layout, DWORD faces,
           DWORD vertices)
    : device_(device), options_(options), fvf_(fvf), layout_(layout), numFaces_(faces), numVertices_(vertices),
      attributes_(faces, 0)
{
    // Runs after the members are built, so if allocating attributes_ throws, the device has no
    // extra reference that nobody would release.
    device_->AddRef();
}

// The buffers go first, while the mesh still holds its device reference.
Mesh::~Mesh()
{
    releaseAndClear(vertexBuffer_);
    releaseAndClear(indexBuffer_);
    device_->Release();
}

// May fail with only the vertex buffer made; the destructor then cleans up, so nothing is undone
// here.
HRESULT Mesh::createBuffers()
{
    HRESULT hr = device_->CreateVertexBuffer(
        numVertices_ * layout_.stride,
        usageFor(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING), fvf_,
        poolFor(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vertexBuffer_, nullptr);
    if (FAILED(hr))
        return hr;
    return device_->CreateIndexBuffer(
        numFaces_ * 3 * (uses32BitIndices() ? 4 : 2),
        usageFor(options_, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC, D3DXMESH_IB_SOFTWAREPROCESSING),
        uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, poolFor(options_, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
        &indexBuffer_, nullptr);
}

// Replaces the buffer with one of the new size and the same options. The contents are not carried
// over, so the caller must fill it, as writeVertices does.
HRESULT Mesh::resizeVertexBuffer(DWORD numVertices)
{
    // The old buffer and count are kept until the new buffer exists; on failure both are put back
    // together, so numVertices_ keeps matching the buffer.
    IDirect3DVertexBuffer9* old = vertexBuffer_;
    const DWORD oldCount = numVertices_;
    vertexBuffer_ = nullptr;
    numVertices_ = numVertices;
    HRESULT hr = device_->CreateVertexBuffer(
        numVertices_ * layout_.stride,
        usageFor(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING), fvf_,
        poolFor(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vertexBuffer_, nullptr);
    if (FAILED(hr)) {
        vertexBuffer_ = old;
        numVertices_ = oldCount;
        return hr;
    }
    old->Release();
    return S_OK;
}

// The returned pointer carries its own reference, which the caller must release.
STDMETHODIMP Mesh::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXBaseMesh || riid == IID_ID3DXMesh) {
        AddRef();
        *object = static_cast<ID3DXMesh*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Mesh::AddRef()
{
    return ++references_;
}

STDMETHODIMP_(ULONG) Mesh::Release()
{
    // Kept in a local because the members are gone after the delete.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

// Binds format, vertices and indices on every call, so it does not depend on what was drawn
// before, and leaves them bound afterwards. The first failing call ends the sequence and its error
// is returned.
HRESULT Mesh::drawFaces(DWORD firstFace, DWORD faceCount, DWORD minVertex, DWORD vertexCount)
{
    HRESULT hr = device_->SetFVF(fvf_);
    if (SUCCEEDED(hr))
        hr = device_->SetStreamSource(0, vertexBuffer_, 0, layout_.stride);
    if (SUCCEEDED(hr))
        hr = device_->SetIndices(indexBuffer_);
    // Faces are turned into index positions here: face 4 starts at index 12. The vertex range
    // tells the device which vertices the indices can touch.
    if (SUCCEEDED(hr))
        hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minVertex, vertexCount, firstFace * 3, faceCount);
    return hr;
}

// With an attribute table, one draw of the subset's range; without one, one draw per run of
// consecutive faces that carry the attribute.
STDMETHODIMP Mesh::DrawSubset(DWORD attribId)
{
    // Only the first non-empty range with this id is drawn. An id without one draws nothing and
    // still returns S_OK.
    if (!attributeTable_.empty()) {
        for (const D3DXATTRIBUTERANGE& range : attributeTable_)
            if (range.AttribId == attribId && range.FaceCount > 0)
                return drawFaces(range.FaceStart, range.FaceCount, range.VertexStart, range.VertexCount);
        return S_OK;
    }
    // The indices are needed only to find each run's vertex range. If they cannot be read, the
    // loop is not entered and the error is returned.
    std::vector<uint32_t> indices;
    HRESULT hr = readIndices(indices);
    for (DWORD face = 0; SUCCEEDED(hr) && face < numFaces_;) {
        if (attributes_[face] != attribId) {
            ++face;
            continue;
        }
        // With attributes 1, 1, 0, 1 and id 1 there are two runs, faces 0-1 and face 3, and so two
        // draws.
        const DWORD first = face;
        // Extreme start values, so the first index of the run replaces both.
        uint32_t low = 0xFFFFFFFF, high = 0;
        for (; face < numFaces_ && attributes_[face] == attribId; ++face)
            for (int k = 0; k < 3; ++k) {
                low = std::min(low, indices[face * 3 + k]);
                high = std::max(high, indices[face * 3 + k]);
            }
        // Both ends count: indices 4, 5 and 9 give a first vertex of 4 and a count of 6.
        hr = drawFaces(first, face - first, low, high - low + 1);
    }
    return hr;
}

STDMETHODIMP Mesh::GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    return D3DXDeclaratorFromFVF(fvf_, declaration);
}

// Adds a reference for the caller to release.
STDMETHODIMP Mesh::GetDevice(LPDIRECT3DDEVICE9* device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return S_OK;
}

// Copies the mesh through system memory, so the clone may have another format, index width, pool
// or device. The new options and format pass the same checks in create as those of a new mesh, and
// *cloneMesh is set only when everything has been copied.
STDMETHODIMP Mesh::CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* cloneMesh)
{
    if (!cloneMesh) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "CloneMeshFVF", "null output pointer");
        return D3DERR_INVALIDCALL;
    }
    *cloneMesh = nullptr;
    Mesh* clone = nullptr;
    HRESULT hr = create("CloneMeshFVF", numFaces_, numVertices_, options, fvf, device, &clone);
    if (FAILED(hr))
        return hr;
    std::vector<std::byte> source;
    std::vector<uint32_t> indices;
    // Indices come out as 32-bit whatever this mesh stores, and the clone's writeIndices narrows
    // them if needed. create has already refused a 16-bit clone with too many vertices.
    hr = readVertices(source);
    if (SUCCEEDED(hr))
        hr = readIndices(indices);
    if (SUCCEEDED(hr)) {
        std::vector<std::byte> converted(std::size_t{numVertices_} * clone->layout_.stride);
        // Each side steps by its own stride; the vertex order stays the same, so the indices are
        // still right.
        for (DWORD v = 0; v < numVertices_; ++v)
            convertVertex(layout_, &source[std::size_t{v} * layout_.stride], clone->layout_,
                          &converted[std::size_t{v} * clone->layout_.stride]);
        hr = clone->writeVertices(converted);
    }
    if (SUCCEEDED(hr))
        hr = clone->writeIndices(indices);
    if (FAILED(hr)) {
        clone->Release();
        return hr;
    }
    // Faces and vertices keep their order and number, so the attributes and the table's ranges fit
    // the clone unchanged.
    clone->attributes_ = attributes_;
    clone->attributeTable_ = attributeTable_;
    *cloneMesh = clone;
    return S_OK;
}

STDMETHODIMP Mesh::CloneMesh(DWORD, const D3DVERTEXELEMENT9*, LPDIRECT3DDEVICE9, LPD3DXMESH* cloneMesh)
{
    if (cloneMesh)
        *cloneMesh = nullptr;
    logFailure(Area::D3dxMesh, Reason::Unsupported,
               "CloneMesh", "cloning to a vertex declaration is not supported; use CloneMeshFVF");
    return E_NOTIMPL;
}

// The caller gets its own reference. If writeVertices later changes the vertex count, the mesh
// moves to a new buffer and this pointer stays with the old one.
STDMETHODIMP Mesh::GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9* vertexBuffer)
{
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    vertexBuffer_->AddRef();
    *vertexBuffer = vertexBuffer_;
    return S_OK;
}

STDMETHODIMP Mesh::GetIndexBuffer(LPDIRECT3DINDEXBUFFER9* indexBuffer)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    indexBuffer_->AddRef();
    *indexBuffer = indexBuffer_;
    return S_OK;
}

STDMETHODIMP Mesh::LockVertexBuffer(DWORD flags, LPVOID* data)
{
    if (!data) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "LockVertexBuffer", "null data pointer");
        return D3DERR_INVALIDCALL;
    }
    // Offset 0 and size 0 lock the whole buffer.
    return vertexBuffer_->Lock(0, 0, data, flags);
}

STDMETHODIMP Mesh::UnlockVertexBuffer()
{
    return vertexBuffer_->Unlock();
}

STDMETHODIMP Mesh::LockIndexBuffer(DWORD flags, LPVOID* data)
{
    if (!data) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "LockIndexBuffer", "null data pointer");
        return D3DERR_INVALIDCALL;
    }
    return indexBuffer_->Lock(0, 0, data, flags);
}

STDMETHODIMP Mesh::UnlockIndexBuffer()
{
    return indexBuffer_->Unlock();
}

// Usually called twice: first with a null table to learn the count, then with an array of that
// size. The count is output only and is not read as a capacity, so the array must have room for
// the whole table.
STDMETHODIMP Mesh::GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize)
{
    if (attribTable)
        std::copy(attributeTable_.begin(), attributeTable_.end(), attribTable);
    if (attribTableSize)
        *attribTableSize = static_cast<DWORD>(attributeTable_.size());
    return S_OK;
}

// The output must have room for three entries per face.
STDMETHODIMP Mesh::ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency)
{
    if (!adjacency) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "ConvertPointRepsToAdjacency", "null adjacency output");
        return D3DERR_INVALIDCALL;
    }
    std::vector<uint32_t> indices;
    HRESULT hr = readIndices(indices);
    if (FAILED(hr))
        return hr;
    std::vector<DWORD> reps(numVertices_);
    // Null pointReps means that each vertex is its own point. The minimum keeps every entry at or
    // below its own index and so inside the mesh: 0xFFFFFFFF for vertex 5 becomes 5.
    for (DWORD v = 0; v < numVertices_; ++v)
        reps[v] = pointReps ? std::min(pointReps[v], v) : v;
    const std::vector<DWORD> result = adjacencyFromPointReps(indices, reps);
    std::copy(result.begin(), result.end(), adjacency);
    return S_OK;
}

// Two faces across an edge share its two points: join the corners pairwise, then every
// vertex takes the lowest index of its group.
STDMETHODIMP Mesh::ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps)
{
    if (!adjacency || !pointReps) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "ConvertAdjacencyToPointReps", "null adjacency or output");
        return D3DERR_INVALIDCALL;
    }
    std::vector<uint32_t> indices;
    HRESULT hr = readIndices(indices);
    if (FAILED(hr))
        return hr;
    // Each vertex starts as its own group. join hangs the larger root under the smaller, so
    // parent[v] <= v holds throughout, and the root find returns is the lowest index of its group.
    std::vector<DWORD> parent(numVertices_);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](DWORD v) {
        // Each step also points v at its grandparent, which shortens the path for later searches.
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    auto join = [&](uint32_t a, uint32_t b) {
        // Index values come from a buffer the application can write, so those past the vertex
        // count are left out of the grouping.
        if (a >= numVertices_ || b >= numVertices_)
            return;
        const DWORD ra = find(a), rb = find(b);
        parent[std::max(ra, rb)] = std::min(ra, rb);
    };
    for (DWORD face = 0; face < numFaces_; ++face)
        for (int edge = 0; edge < 3; ++edge) {
            const DWORD other = adjacency[face * 3 + edge];
            // Also covers 0xFFFFFFFF, the mark for no neighbour.
            if (other >= numFaces_)
                continue;
            for (int back = 0; back < 3; ++back)
                if (adjacency[other * 3 + back] == face) {
                    // The neighbour runs along the edge the other way, so starts join ends. If
                    // edge 1 of face (0,1,2) meets edge 0 of face (3,4,5), 1 joins 4 and 2 joins
                    // 3.
                    join(indices[face * 3 + edge], indices[other * 3 + (back + 1) % 3]);
                    join(indices[face * 3 + (edge + 1) % 3], indices[other * 3 + back]);
                    break;
                }
        }
    for (DWORD v = 0; v < numVertices_; ++v)
        pointReps[v] = find(v);
    return S_OK;
}

// Epsilon 0 is allowed and joins only vertices with equal coordinates. The output needs three
// entries per face.
STDMETHODIMP Mesh::GenerateAdjacency(FLOAT epsilon, DWORD* adjacency)
{
    if (!adjacency || epsilon < 0) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall,
                   "GenerateAdjacency", !adjacency ? "null adjacency output" : "negative epsilon");
        return D3DERR_INVALIDCALL;
    }
    std::vector<std::array<float, 3>> positions;
    std::vector<uint32_t> indices;
    HRESULT hr = readPositions(positions);
    if (SUCCEEDED(hr))
        hr = readIndices(indices);
    if (FAILED(hr))
        return hr;
    const std::vector<DWORD> result = adjacencyFromPointReps(indices, pointRepresentatives(positions, epsilon));
    std::copy(result.begin(), result.end(), adjacency);
    return S_OK;
}

STDMETHODIMP Mesh::UpdateSemantics(D3DVERTEXELEMENT9*)
{
    logFailure(Area::D3dxMesh, Reason::Unsupported, "UpdateSemantics", "not supported");
    return E_NOTIMPL;
}

// Hands out the mesh's own attribute array, one entry per face, and not a copy, so writes take
// effect at once. A single flag records the lock, so one unlock ends it however often it was
// taken.
STDMETHODIMP Mesh::LockAttributeBuffer(DWORD, DWORD** data)
{
    if (!data) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "LockAttributeBuffer", "null data pointer");
        return D3DERR_INVALIDCALL;
    }
    attributesLocked_ = true;
    *data = attributes_.data();
    return S_OK;
}

// Writing attributes through the lock invalidates a table built from the old ones.
STDMETHODIMP Mesh::UnlockAttributeBuffer()
{
    // An unlock without a lock is refused and leaves the table as it is.
    if (!attributesLocked_)
        return D3DERR_INVALIDCALL;
    attributesLocked_ = false;
    attributeTable_.clear();
    return S_OK;
}

// Leaves this mesh as it is: makes a clone with the same format and device and optimizes that in
// place. If the optimization fails, the clone is released and *optMesh stays null.
STDMETHODIMP Mesh::Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh)
{
    if (!optMesh) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "Optimize", "null output pointer");
        return D3DERR_INVALIDCALL;
    }
    *optMesh = nullptr;
    // The optimization flags ride in the same word as the options of the new mesh.
    constexpr DWORD kOptimizeBits = 0xFFFF0000u & ~D3DXMESH_IB_SOFTWAREPROCESSING;
    LPD3DXMESH clone = nullptr;
    // D3DXMESH_IB_SOFTWAREPROCESSING is a mesh option that sits in the upper half of the word, so
    // kOptimizeBits leaves it out and it reaches the clone.
    HRESULT hr = CloneMeshFVF(flags & ~kOptimizeBits, fvf_, device_, &clone);
    if (FAILED(hr))
        return hr;
    hr = clone->OptimizeInplace(flags & kOptimizeBits, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
    if (FAILED(hr)) {
        clone->Release();
        return hr;
    }
    *optMesh = clone;
    return S_OK;
}

// Replaces the table that DrawSubset prefers over the attributes of the faces. Size 0 empties it,
// and DrawSubset goes back to scanning the faces. The ranges are not compared with those
// attributes.
STDMETHODIMP Mesh::SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize)
{
    if (attribTableSize && !attribTable)
        return D3DERR_INVALIDCALL;
    for (DWORD i = 0; i < attribTableSize; ++i) {
        const D3DXATTRIBUTERANGE& r = attribTable[i];
        // Added in 64 bits, as a start of 0xFFFFFFFF and a count of 2 would wrap to 1 and pass.
        // All ranges are checked before the assignment, so a refused table leaves the old one in
        // place.
        if (uint64_t{r.FaceStart} + r.FaceCount > numFaces_ || uint64_t{r.VertexStart} + r.VertexCount > numVertices_) {
            logFailure(Area::D3dxMesh, Reason::InvalidCall, "SetAttributeTable", "a range reaches past the mesh");
            return D3DERR_INVALIDCALL;
        }
    }
    attributeTable_.assign(attribTable, attribTable + attribTableSize);
    return S_OK;
}

// Copies the whole buffer out, so callers can work without holding the lock.
HRESULT Mesh::readVertices(std::vector<std::byte>& bytes)
{
    void* data = nullptr;
    HRESULT hr = vertexBuffer_->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    const auto* first = static_cast<const std::byte*>(data);
    bytes.assign(first, first + std::size_t{numVertices_} * layout_.stride);
    return vertexBuffer_->Unlock();
}

// Accepts a different number of vertices than the mesh has and resizes the buffer to match. bytes
// must hold whole vertices in this mesh's layout: with a stride of 32, 320 bytes make 10. The
// indices are not touched, so the caller must keep them within the new count.
HRESULT Mesh::writeVertices(std::span<const std::byte> bytes)
{
    if (bytes.size() != std::size_t{numVertices_} * layout_.stride) {
        HRESULT hr = resizeVertexBuffer(static_cast<DWORD>(bytes.size() / layout_.stride));
        if (FAILED(hr))
            return hr;
    }
    void* data = nullptr;
    HRESULT hr = vertexBuffer_->Lock(0, 0, &data, 0);
    if (FAILED(hr))
        return hr;
    std::memcpy(data, bytes.data(), bytes.size());
    return vertexBuffer_->Unlock();
}

// Always returns 32-bit values, so the other methods need not care about the stored width.
HRESULT Mesh::readIndices(std::vector<uint32_t>& indices)
{
    void* data = nullptr;
    HRESULT hr = indexBuffer_->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    indices.resize(std::size_t{numFaces_} * 3);
    if (uses32BitIndices()) {
        std::memcpy(indices.data(), data, indices.size() * 4);
    } else {
        const auto* narrow = static_cast<const uint16_t*>(data);
        std::copy(narrow, narrow + indices.size(), indices.begin());
    }
    return indexBuffer_->Unlock();
}

HRESULT Mesh::writeIndices(std::span<const uint32_t> indices)
{
    // Unlike the vertices, the face count is fixed, so a different number of indices is refused.
    if (indices.size() != std::size_t{numFaces_} * 3)
        return D3DERR_INVALIDCALL;
    void* data = nullptr;
    HRESULT hr = indexBuffer_->Lock(0, 0, &data, 0);
    if (FAILED(hr))
        return hr;
    if (uses32BitIndices()) {
        std::memcpy(data, indices.data(), indices.size() * 4);
    } else {
        auto* narrow = static_cast<uint16_t*>(data);
        // The cast keeps only the low 16 bits. Indices below the vertex count fit, because create
        // allows a 16-bit mesh at most 65535 vertices.
        for (std::size_t i = 0; i < indices.size(); ++i)
            narrow[i] = static_cast<uint16_t>(indices[i]);
    }
    return indexBuffer_->Unlock();
}

// The position is at offset 0 in every layout create accepts, so the first 12 bytes are x, y and
// z; a fourth float is dropped.
HRESULT Mesh::readPositions(std::vector<std::array<float, 3>>& positions)
{
    std::vector<std::byte> bytes;
    HRESULT hr = readVertices(bytes);
    if (FAILED(hr))
        return hr;
    positions.resize(numVertices_);
    for (DWORD v = 0; v < numVertices_; ++v)
        std::memcpy(positions[v].data(), &bytes[std::size_t{v} * layout_.stride], 12);
    return S_OK;
}

}  // namespace glow::d3dx9

// create leaves created null on failure, so *mesh is cleared in that case as well.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                                 LPDIRECT3DDEVICE9 device, LPD3DXMESH* mesh)
{
    glow::d3dx9::Mesh* created = nullptr;
    const HRESULT hr = glow::d3dx9::Mesh::create("D3DXCreateMeshFVF", numFaces, numVertices, options, fvf, device, &created);
    if (mesh)
        *mesh = created;
    return hr;
}
