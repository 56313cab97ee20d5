// ID3DXMesh on the reference device: loading, optimising, compaction, cloning, drawing a
// subset, and the calls that must refuse their arguments.
#include <d3dx9.h>

#include "d3dx9/mesh/vertex_cache.h"
#include "log/failure_recorder.h"
#include "test_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace {

// Owns what a mesh load hands back. The members serve directly as output arguments, so they start
// null and a failed load can be checked by looking at them.
struct LoadedModel {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;

    ~LoadedModel()
    {
        // Null members are skipped, so a test may end after a failed or partial load.
        for (IUnknown* object : {static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(adjacency),
                                 static_cast<IUnknown*>(materials)})
            if (object)
                object->Release();
    }
};

// Copies the index buffer out as 32-bit values whatever its stored width, so callers can compare
// against one vector type.
std::vector<uint32_t> indicesOf(ID3DXMesh* mesh)
{
    void* data = nullptr;
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), S_OK);
    std::vector<uint32_t> indices(mesh->GetNumFaces() * 3);
    // The lock returns an untyped pointer, so the mesh options decide the element width. Reading
    // 16-bit data as 32-bit would fuse index pairs and run past the end of the buffer.
    const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = wide ? static_cast<uint32_t*>(data)[i] : static_cast<uint16_t*>(data)[i];
    mesh->UnlockIndexBuffer();
    return indices;
}

// Returns one attribute per face, in the current face order.
std::vector<DWORD> attributesOf(ID3DXMesh* mesh)
{
    DWORD* data = nullptr;
    EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data), S_OK);
    // The copy is made before the unlock, as the pointer is valid only while the buffer is locked.
    std::vector<DWORD> attributes(data, data + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return attributes;
}

class MeshTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests can use the device
    // without checking it.
    void SetUp() override
    {
        if (!test.device)
            GTEST_SKIP() << "no reference device";
    }
    TestDevice test;
};

// Loads a model, records its face counts and cache behaviour, optimises it in place, then checks
// the new order against those records.
TEST_F(MeshTest, UfoLoadsWithItsMaterialsAndOptimisesIntoOneSubsetPerMaterial)
{
    LoadedModel model;
    ASSERT_EQ(D3DXLoadMeshFromXA("ufo.x", D3DXMESH_SYSTEMMEM, test.device, &model.adjacency, &model.materials, nullptr,
                                 &model.materialCount, &model.mesh),
              S_OK);
    EXPECT_EQ(model.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    // Position and normal take three floats each and the texture coordinate two: 8 * 4 = 32 bytes.
    EXPECT_EQ(model.mesh->GetNumBytesPerVertex(), 32u);
    ASSERT_EQ(model.materialCount, 5u);
    // Adjacency holds three neighbours per face, one for each edge.
    EXPECT_EQ(model.adjacency->GetBufferSize(), model.mesh->GetNumFaces() * 3 * sizeof(DWORD));
    const auto* materials = static_cast<const D3DXMATERIAL*>(model.materials->GetBufferPointer());
    EXPECT_STREQ(materials[0].pTextureFilename, "ufo_hull.png");
    // A material without a texture has a null file name, not an empty string.
    EXPECT_EQ(materials[3].pTextureFilename, nullptr);
    EXPECT_FLOAT_EQ(materials[3].MatD3D.Diffuse.r, 1.0f);

    // Counted before the sort, because sorting may move faces between positions but must not
    // change how many each material has.
    std::map<DWORD, DWORD> facesPerMaterial;
    for (DWORD attribute : attributesOf(model.mesh))
        ++facesPerMaterial[attribute];
    // Must be measured now, since OptimizeInplace rewrites the indices of this same mesh.
    const double missesBefore = glow::d3dx9::averageCacheMissRatio(indicesOf(model.mesh));

    ASSERT_EQ(model.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                          static_cast<const DWORD*>(model.adjacency->GetBufferPointer()), nullptr,
                                          nullptr, nullptr),
              S_OK);
    DWORD ranges = 0;
    // A null table asks only for the number of ranges; the second call fills storage of that size.
    model.mesh->GetAttributeTable(nullptr, &ranges);
    ASSERT_EQ(ranges, 5u);
    std::vector<D3DXATTRIBUTERANGE> table(ranges);
    model.mesh->GetAttributeTable(table.data(), &ranges);
    const std::vector<DWORD> attributes = attributesOf(model.mesh);
    const std::vector<uint32_t> indices = indicesOf(model.mesh);
    for (DWORD i = 0; i < ranges; ++i) {
        const D3DXATTRIBUTERANGE& r = table[i];
        // After the attribute sort, entry i of the table describes attribute i, which lets the
        // loop index facesPerMaterial by i.
        EXPECT_EQ(r.AttribId, i);
        EXPECT_EQ(r.FaceCount, facesPerMaterial[i]) << "subset " << i;
        // The range has to agree with both buffers: each face in it carries the attribute, and
        // each corner lies in [VertexStart, VertexStart + VertexCount).
        for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount; ++f) {
            ASSERT_EQ(attributes[f], i) << "face " << f;
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(indices[f * 3 + k], r.VertexStart);
                EXPECT_LT(indices[f * 3 + k], r.VertexStart + r.VertexCount);
            }
        }
    }
    const double missesAfter = glow::d3dx9::averageCacheMissRatio(indices);
    std::printf("ufo.x: %lu vertices, %lu faces, %lu materials; cache miss ratio %.3f before, %.3f after\n",
                static_cast<unsigned long>(model.mesh->GetNumVertices()),
                static_cast<unsigned long>(model.mesh->GetNumFaces()),
                static_cast<unsigned long>(model.materialCount), missesBefore, missesAfter);
    // The ratio is misses per face, so 3 would mean no vertex is ever reused. The first check asks
    // for an improvement, the second for a good result in absolute terms.
    EXPECT_LT(missesAfter, missesBefore);
    EXPECT_LT(missesAfter, 0.8);
}

// Matches the 12-byte layout of D3DFVF_XYZ, so a whole vector can be copied into the vertex buffer
// at once.
struct PlainVertex {
    float x, y, z;
};

// Builds a position-only mesh from plain arrays; the caller owns the result. The attributes need
// one entry per face, and the options must leave out D3DXMESH_32BIT because the indices are copied
// as 16-bit values.
ID3DXMesh* makeMesh(IDirect3DDevice9* device, const std::vector<PlainVertex>& vertices,
                    const std::vector<uint16_t>& indices, const std::vector<DWORD>& attributes, DWORD options = D3DXMESH_SYSTEMMEM)
{
    ID3DXMesh* mesh = nullptr;
    // An ASSERT can't be used in a function that returns a value, so a failure is recorded here
    // and null is returned for the caller to assert on.
    EXPECT_EQ(D3DXCreateMeshFVF(static_cast<DWORD>(indices.size() / 3), static_cast<DWORD>(vertices.size()), options,
                                D3DFVF_XYZ, device, &mesh),
              S_OK);
    if (!mesh)
        return nullptr;
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(PlainVertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    // Two bytes per index, as in the 16-bit buffer that the default options create.
    std::memcpy(data, indices.data(), indices.size() * 2);
    mesh->UnlockIndexBuffer();
    DWORD* attributeData = nullptr;
    mesh->LockAttributeBuffer(0, &attributeData);
    std::copy(attributes.begin(), attributes.end(), attributeData);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// Only vertices 5, 1 and 3 are used. Numbering them by first use gives 5 -> 0, 1 -> 1 and 3 -> 2,
// so the faces {5, 1, 3} and {3, 1, 5} become {0, 1, 2} and {2, 1, 0}.
TEST_F(MeshTest, CompactionDropsUnusedVerticesAndReportsTheRemap)
{
    std::vector<PlainVertex> vertices;
    // Each x equals the vertex's old number, so a moved vertex still shows where it came from.
    for (int i = 0; i < 6; ++i)
        vertices.push_back({float(i), 0, 0});
    ID3DXMesh* mesh = makeMesh(test.device, vertices, {5, 1, 3, 3, 1, 5}, {0, 0});
    ASSERT_NE(mesh, nullptr);
    DWORD faceRemap[2] = {};
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT, nullptr, nullptr, faceRemap, &vertexRemap), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 3u);
    EXPECT_EQ(indicesOf(mesh), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
    ASSERT_NE(vertexRemap, nullptr);
    // The remap is indexed by new vertex and holds the old one: entry 0 is 5.
    const DWORD* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    EXPECT_EQ(std::vector<DWORD>(remap, remap + 3), (std::vector<DWORD>{5, 1, 3}));
    // Compaction alone renumbers vertices and leaves the faces in place.
    EXPECT_EQ(faceRemap[0], 0u);
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    // The vertex data must have moved along with the indices: new vertex 0 is old vertex 5, new
    // vertex 2 is old vertex 3.
    EXPECT_EQ(static_cast<PlainVertex*>(data)[0].x, 5.0f);
    EXPECT_EQ(static_cast<PlainVertex*>(data)[2].x, 3.0f);
    mesh->UnlockVertexBuffer();
    vertexRemap->Release();
    mesh->Release();
}

TEST_F(MeshTest, AttributeSortRenumbersAdjacency)
{
    // Two triangles sharing edge 1-2, attributes in reverse order: the sort swaps them.
    ID3DXMesh* mesh = makeMesh(test.device, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}, {1, 0});
    ASSERT_NE(mesh, nullptr);
    DWORD adjacency[6];
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), S_OK);
    // Entry face * 3 + edge names the face across the edge from corner edge to the next corner.
    // Entry 1 is edge 1-2 of face 0 and entry 3 is edge 2-1 of face 1, so they name each other.
    EXPECT_EQ(adjacency[1], 1u);
    EXPECT_EQ(adjacency[3], 0u);
    DWORD sorted[6];
    // The old adjacency goes in and the renumbered one comes out in a separate array. Both
    // positions and values must change, since the faces swap places.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency, sorted, nullptr, nullptr), S_OK);
    EXPECT_EQ(attributesOf(mesh), (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(sorted[0], 1u);  // old face 1 is new face 0; its edge 2-1 faces new face 1
    // Old face 0 is now face 1; its edge 1-2 is still edge 1, hence entry 1 * 3 + 1 = 4, and its
    // neighbour is now face 0.
    EXPECT_EQ(sorted[4], 0u);
    // Edge 1-3 of the new face 0 borders no other face, and that marker must not be renumbered.
    EXPECT_EQ(sorted[1], 0xFFFFFFFFu);
    mesh->Release();
}

TEST_F(MeshTest, PointRepsAndAdjacencyConvertBothWays)
{
    // Vertices 4 and 5 repeat the positions of 1 and 2 (as split normals leave them).
    ID3DXMesh* mesh = makeMesh(test.device, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}},
                               {0, 1, 2, 5, 4, 3}, {0, 0});
    ASSERT_NE(mesh, nullptr);
    DWORD adjacency[6];
    // The faces share no vertex number along the common edge, so only equal positions can pair
    // edge 1-2 with edge 5-4.
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), S_OK);
    EXPECT_EQ(adjacency[1], 1u);
    EXPECT_EQ(adjacency[3], 0u);
    DWORD reps[6];
    ASSERT_EQ(mesh->ConvertAdjacencyToPointReps(adjacency, reps), S_OK);
    // Paired edges run in opposite directions, so 1-2 against 5-4 makes 1 match 4 and 2 match 5.
    // The lower number stands for each pair, and unmatched vertices represent themselves.
    EXPECT_EQ(std::vector<DWORD>(reps, reps + 6), (std::vector<DWORD>{0, 1, 2, 3, 1, 2}));
    DWORD roundTrip[6];
    ASSERT_EQ(mesh->ConvertPointRepsToAdjacency(reps, roundTrip), S_OK);
    // All six entries are compared, so the open edges must survive the round trip as well.
    EXPECT_EQ(std::vector<DWORD>(roundTrip, roundTrip + 6), std::vector<DWORD>(adjacency, adjacency + 6));
    mesh->Release();
}

// Clones a system-memory mesh into a layout that drops the normal and adds a colour, then resets
// the device. The second cycle shows that the source mesh is still usable after a reset.
TEST_F(MeshTest, CloneConvertsTheLayoutAndSurvivesAReset)
{
    // Members follow the order that the vertex format prescribes: position, normal, texture
    // coordinates.
    struct TexturedVertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, test.device, &mesh),
              S_OK);
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    auto* vertices = static_cast<TexturedVertex*>(data);
    for (int i = 0; i < 3; ++i)
        vertices[i] = {float(i), 1, 2, 0, 0, 1, 0.5f * i, 0.25f};
    mesh->UnlockVertexBuffer();
    const uint16_t indices[3] = {0, 1, 2};
    mesh->LockIndexBuffer(0, &data);
    std::memcpy(data, indices, sizeof indices);
    mesh->UnlockIndexBuffer();

    // The diffuse colour sits between position and texture coordinates, so u moves from byte 24 in
    // the source to byte 16 here. A plain byte copy would put normal data in its place.
    struct ColouredVertex {
        float x, y, z;
        DWORD colour;
        float u, v;
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        ID3DXMesh* clone = nullptr;
        // Options of 0 ask for no particular pool, which places the clone in the default pool, as
        // checked below.
        ASSERT_EQ(mesh->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, test.device, &clone), S_OK);
        EXPECT_EQ(clone->GetNumBytesPerVertex(), sizeof(ColouredVertex));
        IDirect3DVertexBuffer9* buffer = nullptr;
        clone->GetVertexBuffer(&buffer);
        D3DVERTEXBUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        // GetVertexBuffer added a reference. Keeping it would leave a default-pool resource alive
        // and make the reset fail.
        buffer->Release();
        clone->LockVertexBuffer(D3DLOCK_READONLY, &data);
        const auto* converted = static_cast<const ColouredVertex*>(data);
        // Vertex 2 was written with x = 2, z = 2 and u = 0.5 * 2 = 1; the colour has no source
        // element and becomes 0.
        EXPECT_EQ(converted[2].x, 2.0f);
        EXPECT_EQ(converted[2].z, 2.0f);
        EXPECT_EQ(converted[2].u, 1.0f);
        EXPECT_EQ(converted[2].colour, 0u);
        clone->UnlockVertexBuffer();
        EXPECT_EQ(indicesOf(clone), (std::vector<uint32_t>{0, 1, 2}));
        clone->Release();
        // Default-pool objects are gone, so the device resets.
        EXPECT_EQ(test.reset(), S_OK) << "cycle " << cycle;
    }
    mesh->Release();
}

TEST_F(MeshTest, IndexWidthFollowsTheOptions)
{
    ID3DXMesh* mesh = nullptr;
    // 16-bit indices can't reach 70000 vertices, so the same request succeeds only with
    // D3DXMESH_32BIT.
    EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, test.device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DFVF_XYZ, test.device, &mesh), S_OK);
    IDirect3DIndexBuffer9* buffer = nullptr;
    mesh->GetIndexBuffer(&buffer);
    D3DINDEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    // The memory option applies to the index buffer too.
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    buffer->Release();
    void* data = nullptr;
    mesh->LockIndexBuffer(0, &data);
    // Two of these don't fit in 16 bits: 65536 would turn into 0 and 69999 into 4463, so any
    // narrowing shows in the comparison.
    const uint32_t wide[3] = {0, 69999, 65536};
    std::memcpy(data, wide, sizeof wide);
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(indicesOf(mesh), (std::vector<uint32_t>{0, 69999, 65536}));
    mesh->Release();
}

TEST_F(MeshTest, RefusedCallsNameTheirReason)
{
    ID3DXMesh* mesh = makeMesh(test.device, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {0});
    ASSERT_NE(mesh, nullptr);
    // Created before the refused calls, so that their log entries can be queried afterwards.
    glow::FailureRecorder failures;
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, nullptr), D3DERR_INVALIDCALL);
    // Strip reordering is a valid request that isn't supported, so its code differs from the one
    // for a bad argument.
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_STRIPREORDER, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    ID3DXMesh* clone = nullptr;
    // A vertex format without a position is refused, and the output pointer stays null.
    EXPECT_EQ(mesh->CloneMeshFVF(0, D3DFVF_NORMAL, test.device, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(D3DXCreateMeshFVF(0, 3, 0, D3DFVF_XYZ, test.device, &clone), D3DERR_INVALIDCALL);
    using glow::Area;
    using glow::Reason;
    EXPECT_TRUE(failures.logged(Area::D3dxMesh, Reason::InvalidCall, "GenerateAdjacency: null adjacency output"));
    EXPECT_TRUE(failures.logged(Area::D3dxMesh, Reason::Unsupported, "OptimizeInplace: strip reordering"));
    EXPECT_TRUE(failures.logged(Area::D3dxMesh, Reason::UnsupportedFormat, "CloneMeshFVF"));
    EXPECT_TRUE(failures.logged(Area::D3dxMesh, Reason::InvalidCall, "D3DXCreateMeshFVF"));
    mesh->Release();
}

TEST_F(MeshTest, LoaderFailuresAreReportedByCode)
{
    LoadedModel model;
    // A missing file keeps its Win32 cause, wrapped as an HRESULT, instead of a general load
    // error.
    EXPECT_EQ(D3DXLoadMeshFromXA("no_such_model.x", D3DXMESH_SYSTEMMEM, test.device, &model.adjacency,
                                 &model.materials, nullptr, &model.materialCount, &model.mesh),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Announces three vertices but supplies two.
    const char broken[] = "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;; }";
    // The length leaves out the terminating null, so the parser is given only the text itself.
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(broken, sizeof broken - 1, D3DXMESH_SYSTEMMEM, test.device, &model.adjacency,
                                        &model.materials, nullptr, &model.materialCount, &model.mesh),
              D3DXERR_INVALIDDATA);
    // A refused load must not leave part of its results behind.
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_EQ(model.adjacency, nullptr);
    const char fine[] = "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    // The data is valid this time, so the null device is the only cause of the refusal. The other
    // outputs are optional, as the successful load below shows for adjacency.
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(fine, sizeof fine - 1, D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, &model.mesh),
              D3DERR_INVALIDCALL);
    // No materials in the file: a count of 0 and no material buffer.
    ASSERT_EQ(D3DXLoadMeshFromXInMemory(fine, sizeof fine - 1, D3DXMESH_SYSTEMMEM, test.device, nullptr,
                                        &model.materials, nullptr, &model.materialCount, &model.mesh),
              S_OK);
    EXPECT_EQ(model.materialCount, 0u);
    EXPECT_EQ(model.materials, nullptr);
    // The file has positions only, so the loader adds neither normals nor texture coordinates.
    EXPECT_EQ(model.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
}

// Two screen-space quads, left red (attribute 0) and right green (attribute 1); a subset
// draw must fill exactly its own half, on both device types.
class DrawSubsetTest : public ::testing::TestWithParam<D3DDEVTYPE> {
protected:
    // Runs once per device type, so a machine that lacks one of them skips only that half of the
    // tests.
    void SetUp() override
    {
        if (!test.device)
            GTEST_SKIP() << "no device of this type";
    }
    TestDevice test{GetParam()};

    // With rhw the vertices are already in screen space: x and y are pixels and no transform has
    // to be set.
    struct ScreenVertex {
        float x, y, z, rhw;
        DWORD colour;
    };

    // Builds both quads in one mesh, which the caller must release; null means creation failed.
    ID3DXMesh* makeQuads()
    {
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(4, 8, D3DXMESH_MANAGED, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, test.device, &mesh), S_OK);
        if (!mesh)
            return nullptr;
        void* data = nullptr;
        mesh->LockVertexBuffer(0, &data);
        auto* v = static_cast<ScreenVertex*>(data);
        const DWORD colours[2] = {0xFFFF0000, 0xFF00FF00};
        for (int quad = 0; quad < 2; ++quad) {
            const float left = quad ? 32.0f : 0.0f;
            // Bit 0 of the corner selects the right side and bit 1 the bottom. Corner 3 of quad 1
            // lands at (32 + 32, 64), so the two quads fill a 64 x 64 target without overlapping.
            for (int corner = 0; corner < 4; ++corner)
                v[quad * 4 + corner] = {left + (corner & 1 ? 32.0f : 0.0f), corner & 2 ? 64.0f : 0.0f, 0.5f, 1.0f,
                                        colours[quad]};
        }
        mesh->UnlockVertexBuffer();
        // The green quad's faces come first, so attribute order differs from face order.
        const uint16_t indices[12] = {4, 5, 6, 6, 5, 7, 0, 1, 2, 2, 1, 3};
        mesh->LockIndexBuffer(0, &data);
        std::memcpy(data, indices, sizeof indices);
        mesh->UnlockIndexBuffer();
        DWORD* attributes = nullptr;
        mesh->LockAttributeBuffer(0, &attributes);
        // One value per face in index order: the first two faces use vertices 4 to 7, the green
        // quad.
        const DWORD values[4] = {1, 1, 0, 0};
        std::copy(values, values + 4, attributes);
        mesh->UnlockAttributeBuffer();
        return mesh;
    }

    // The back buffer's pixel after drawing one subset over black.
    std::pair<DWORD, DWORD> drawAndProbe(ID3DXMesh* mesh, DWORD subset)
    {
        // Everything that could hide or recolour a face is turned off. Culling can't drop it,
        // depth can't reject it although only the target is cleared, and the texture stage passes
        // the vertex colour through.
        IDirect3DDevice9* d = test.device;
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        // Clearing on each call keeps pixels of an earlier subset from counting for this one.
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
        EXPECT_EQ(d->BeginScene(), S_OK);
        EXPECT_EQ(mesh->DrawSubset(subset), S_OK);
        EXPECT_EQ(d->EndScene(), S_OK);
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* copy = nullptr;
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        // GetRenderTargetData needs a system-memory surface with the size and format of the render
        // target.
        EXPECT_EQ(d->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), S_OK);
        EXPECT_EQ(d->GetRenderTargetData(backBuffer, copy), S_OK);
        D3DLOCKED_RECT locked{};
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        auto pixel = [&](int x, int y) {
            DWORD value = 0;
            // Rows are stepped by Pitch, which may be larger than 64 * 4 bytes.
            std::memcpy(&value, static_cast<const std::byte*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            // The top byte of X8R8G8B8 has no defined meaning, so it is masked out before
            // comparing.
            return value & 0xFFFFFF;
        };
        // One probe in the middle of each half, read while the copy is still locked.
        const std::pair<DWORD, DWORD> result{pixel(16, 32), pixel(48, 32)};
        copy->UnlockRect();
        copy->Release();
        backBuffer->Release();
        return result;
    }
};

TEST_P(DrawSubsetTest, DrawsExactlyTheFacesOfOneAttribute)
{
    ID3DXMesh* mesh = makeQuads();
    ASSERT_NE(mesh, nullptr);
    // Without an attribute table the faces are found by scanning; after the sort, by the table.
    for (bool sorted : {false, true}) {
        // The sort happens on the second pass and changes the same mesh, so both ways of finding
        // faces are tested on identical geometry.
        if (sorted) {
            ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
        }
        EXPECT_EQ(drawAndProbe(mesh, 0), std::make_pair(DWORD{0xFF0000}, DWORD{0})) << "sorted " << sorted;
        EXPECT_EQ(drawAndProbe(mesh, 1), std::make_pair(DWORD{0}, DWORD{0x00FF00})) << "sorted " << sorted;
        // No face has attribute 7: the draw still succeeds and leaves both halves black.
        EXPECT_EQ(drawAndProbe(mesh, 7), std::make_pair(DWORD{0}, DWORD{0})) << "sorted " << sorted;
    }
    mesh->Release();
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, DrawSubsetTest, ::testing::Values(D3DDEVTYPE_REF, D3DDEVTYPE_HAL),
                         [](const ::testing::TestParamInfo<D3DDEVTYPE>& info) {
                             // Gives each instance a readable suffix in place of its parameter
                             // index.
                             return info.param == D3DDEVTYPE_HAL ? std::string("Hal") : std::string("Ref");
                         });

// A new buffer starts with one reference, so AddRef returns 2 and the two releases return 1 and
// then 0, after which the pointer must not be used.
TEST(D3dxBuffer, HoldsZeroedBytesAndCountsReferences)
{
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(16, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 16u);
    const auto* bytes = static_cast<const unsigned char*>(buffer->GetBufferPointer());
    EXPECT_EQ(std::count(bytes, bytes + 16, 0), 16);
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
