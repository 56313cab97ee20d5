// OptimizeInplace: attribute sort (and the attribute table), vertex-cache face order within
// each attribute, and vertex renumbering in order of first use, dropping unused vertices
// when compacting. Faces keep their corner order, so adjacency only needs renumbering.
#include "d3dx9/mesh/mesh_object.h"

#include "log/log.h"
#include "d3dx9/mesh/vertex_cache.h"

#include <algorithm>
#include <numeric>

namespace glow::d3dx9 {

namespace {

// Marks a vertex without a new number and a range without a vertex yet, and is also written to the
// adjacency output for an edge without a neighbour. No real index can equal it, as indices are
// checked against the vertex count first.
constexpr DWORD kUnused = 0xFFFFFFFF;
// DONOTSPLIT and DEVICEINDEPENDENT are accepted but steer nothing below: vertices are never split
// here, and the cache order uses a fixed cache size rather than asking the device.
constexpr DWORD kSupportedFlags = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE |
                                  D3DXMESHOPT_IGNOREVERTS | D3DXMESHOPT_DONOTSPLIT |
                                  D3DXMESHOPT_DEVICEINDEPENDENT;

// Faces sorted by attribute (stable), then reordered for the cache inside each attribute run.
std::vector<uint32_t> faceOrder(DWORD flags, const std::vector<DWORD>& attributes, const std::vector<uint32_t>& indices,
                                DWORD vertexCount)
{
    // Maps new position to old face: order[0] is the old number of the face that comes first.
    // Without a sorting flag it stays the identity.
    std::vector<uint32_t> order(attributes.size());
    std::iota(order.begin(), order.end(), 0);
    if (!(flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE)))
        return order;
    // Cache ordering alone also needs this sort, because the loop below finds each attribute's
    // faces as one contiguous run. Stability keeps the input order among faces of the same
    // attribute.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });
    if (!(flags & D3DXMESHOPT_VERTEXCACHE))
        return order;
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin;
        while (end < order.size() && attributes[order[end]] == attributes[order[begin]])
            ++end;
        // Vertex numbers stay global to the mesh, so the full vertexCount is passed on below even
        // when a run uses few of them.
        std::vector<uint32_t> runIndices;
        runIndices.reserve((end - begin) * 3);
        for (std::size_t i = begin; i < end; ++i)
            for (int k = 0; k < 3; ++k)
                runIndices.push_back(indices[order[i] * 3 + k]);
        const std::vector<uint32_t> local = cacheFriendlyFaceOrder(runIndices, vertexCount);
        // The result in local counts from the start of the run, and order is overwritten while
        // being translated, hence the copy. With run {2, 7, 9} and local {2, 0, 1}, the faces
        // become 9, 2, 7.
        std::vector<uint32_t> run(order.begin() + begin, order.begin() + end);
        for (std::size_t i = 0; i < local.size(); ++i)
            order[begin + i] = run[local[i]];
        begin = end;
    }
    return order;
}

// Expects faces already grouped by attribute, since a new range opens whenever the id changes;
// ungrouped input would give several ranges for one id. The indices must be in the final vertex
// numbering, or the vertex ranges would describe the old buffer.
std::vector<D3DXATTRIBUTERANGE> attributeTableOf(const std::vector<DWORD>& attributes,
                                                 const std::vector<uint32_t>& indices)
{
    std::vector<D3DXATTRIBUTERANGE> table;
    for (DWORD face = 0; face < attributes.size(); ++face) {
        if (table.empty() || table.back().AttribId != attributes[face])
            table.push_back({attributes[face], face, 0, kUnused, 0});
        D3DXATTRIBUTERANGE& range = table.back();
        ++range.FaceCount;
        for (int k = 0; k < 3; ++k) {
            const DWORD v = indices[face * 3 + k];
            // The end is worked out before VertexStart moves, because the old start and count
            // together define it. For corners 5, 3, 8 the range goes from start 5, count 1 to
            // start 3, count 3, then start 3, count 6. Vertices inside the range need not all be
            // used by the run.
            const DWORD end = range.VertexStart == kUnused ? v + 1 : std::max(range.VertexStart + range.VertexCount, v + 1);
            range.VertexStart = range.VertexStart == kUnused ? v : std::min(range.VertexStart, v);
            range.VertexCount = end - range.VertexStart;
        }
    }
    return table;
}

}  // namespace

// Works on copies of the buffers: it picks a face order, renumbers vertices to match, and writes
// the results back. Attributes, the attribute table and the caller's adjacency and face remap
// arrays change only after both writes succeed. Adjacency is merely translated; it has no
// influence on the order chosen.
STDMETHODIMP Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                   LPD3DXBUFFER* vertexRemap)
{
    // Cleared before any check, so every early failure leaves the caller with a null pointer
    // instead of a stale one.
    if (vertexRemap)
        *vertexRemap = nullptr;
    // Mesh creation options such as D3DXMESH_32BIT are refused here too, as they are not in the
    // mask. If strip reordering is combined with an unknown flag, the strip error wins.
    if (flags & ~kSupportedFlags) {
        const bool strips = flags & D3DXMESHOPT_STRIPREORDER;
        logFailure(Area::D3dxMesh, strips ? Reason::Unsupported : Reason::InvalidCall, "OptimizeInplace",
                   strips ? "strip reordering is not supported" : "unknown optimization flags");
        return flags & D3DXMESHOPT_STRIPREORDER ? E_NOTIMPL : D3DERR_INVALIDCALL;
    }
    if (adjacencyOut && !adjacencyIn) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "OptimizeInplace", "adjacency output needs adjacency input");
        return D3DERR_INVALIDCALL;
    }
    std::vector<uint32_t> indices;
    std::vector<std::byte> vertices;
    HRESULT hr = readIndices(indices);
    if (SUCCEEDED(hr))
        hr = readVertices(vertices);
    if (FAILED(hr))
        return hr;
    // The steps below use index values directly as subscripts into per-vertex arrays, so an
    // out-of-range one would read or write past their ends.
    if (std::any_of(indices.begin(), indices.end(), [this](uint32_t v) { return v >= numVertices_; })) {
        logFailure(Area::D3dxMesh, Reason::InvalidCall, "OptimizeInplace", "an index names a vertex past the end");
        return D3DXERR_INVALIDMESH;
    }

    const std::vector<uint32_t> order = faceOrder(flags, attributes_, indices, numVertices_);
    std::vector<uint32_t> sortedIndices(indices.size());
    // The inverse of order, old face to new face, needed for adjacency. An order of {2, 0, 1}
    // gives newFaceOf {1, 2, 0}.
    std::vector<DWORD> sortedAttributes(numFaces_), newFaceOf(numFaces_);
    for (DWORD f = 0; f < numFaces_; ++f) {
        std::copy_n(&indices[order[f] * 3], 3, &sortedIndices[f * 3]);
        sortedAttributes[f] = attributes_[order[f]];
        newFaceOf[order[f]] = f;
    }

    // Vertices numbered in order of first use; unused ones follow unless compacting drops them.
    const bool moveVertices = !(flags & D3DXMESHOPT_IGNOREVERTS) &&
                              (flags & (D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE));
    std::vector<DWORD> oldVertexOf;  // new index -> old index
    if (moveVertices) {
        std::vector<DWORD> newVertexOf(numVertices_, kUnused);
        // Rewrites the indices in place while handing out numbers, so {7, 3, 7} becomes {0, 1, 0}
        // and oldVertexOf becomes {7, 3}. It must run on the sorted faces, since first use is
        // meant in the final drawing order.
        for (uint32_t& v : sortedIndices) {
            if (newVertexOf[v] == kUnused) {
                newVertexOf[v] = static_cast<DWORD>(oldVertexOf.size());
                oldVertexOf.push_back(v);
            }
            v = newVertexOf[v];
        }
        // Appending the leftovers keeps the vertex count unchanged. When compacting, oldVertexOf
        // ends up shorter by the number of unused vertices.
        if (!(flags & D3DXMESHOPT_COMPACT))
            for (DWORD v = 0; v < numVertices_; ++v)
                if (newVertexOf[v] == kUnused)
                    oldVertexOf.push_back(v);
    } else {
        // With IGNOREVERTS the identity mapping is kept even if COMPACT is set, so no vertex is
        // moved or dropped.
        oldVertexOf.resize(numVertices_);
        std::iota(oldVertexOf.begin(), oldVertexOf.end(), 0);
    }
    std::vector<std::byte> movedVertices(oldVertexOf.size() * layout_.stride);
    for (std::size_t v = 0; v < oldVertexOf.size(); ++v)
        std::copy_n(&vertices[oldVertexOf[v] * layout_.stride], layout_.stride, &movedVertices[v * layout_.stride]);

    // Created before the mesh is written, so a failed allocation returns with the mesh untouched.
    // The buffer holds one DWORD per new vertex, naming the old vertex it came from.
    if (vertexRemap) {
        hr = D3DXCreateBuffer(static_cast<DWORD>(oldVertexOf.size() * sizeof(DWORD)), vertexRemap);
        if (FAILED(hr))
            return hr;
        std::copy(oldVertexOf.begin(), oldVertexOf.end(), static_cast<DWORD*>((*vertexRemap)->GetBufferPointer()));
    }
    hr = writeVertices(movedVertices);
    if (SUCCEEDED(hr))
        hr = writeIndices(sortedIndices);
    if (FAILED(hr)) {
        // A failed call must not hand out a buffer the caller would then have to release.
        if (vertexRemap && *vertexRemap) {
            (*vertexRemap)->Release();
            *vertexRemap = nullptr;
        }
        return hr;
    }

    if (adjacencyOut) {
        // Built aside so that adjacencyOut may be the same array as adjacencyIn; writing directly
        // would overwrite entries still to be read.
        std::vector<DWORD> adjacency(std::size_t{numFaces_} * 3);
        for (DWORD f = 0; f < numFaces_; ++f)
            for (int e = 0; e < 3; ++e) {
                const DWORD neighbour = adjacencyIn[order[f] * 3 + e];
                // Both the row and its contents change: the row moves with its face, and the
                // neighbour it names gets that face's new number. Anything that is not a valid
                // face number becomes 0xFFFFFFFF.
                adjacency[f * 3 + e] = neighbour < numFaces_ ? newFaceOf[neighbour] : kUnused;
            }
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    }
    // Gives the old face number for each new position; the caller's array needs room for numFaces_
    // entries.
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    attributes_ = std::move(sortedAttributes);
    // Only these flags guarantee that equal attributes are contiguous. sortedAttributes has just
    // been moved from, so the table is built from attributes_.
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE))
        attributeTable_ = attributeTableOf(attributes_, sortedIndices);
    return S_OK;
}

}  // namespace glow::d3dx9
