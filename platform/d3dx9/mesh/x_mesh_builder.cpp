// From data objects to one mesh: every Mesh of the file, top level or inside frames
// (transformed by the frames' matrices), merged in file order with its materials appended.
#include "d3dx9/mesh/x_mesh_builder.h"

#include <d3dx9core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <strings.h>

namespace glow::d3dx9::xfile {

namespace {

using Matrix = std::array<float, 16>;  // row-major, row vectors: p' = p * M

// Flattens the tree of data objects into one vertex, index and attribute list. Builder first
// collects the named top-level materials, then walks the frames, multiplying matrices on the way
// down. Each mesh is read through ValueCursor into a MeshParts, checked there, and merged into the
// output only when all its parts are read. Faces become triangles with one attribute each, and
// finish() then gives materials to meshes that came without a list. Reading empties the values of
// the mesh objects, so a document can be built from only once.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    // With row vectors the left matrix acts first, so a frame's own matrix goes in a and its
    // parent's in b.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k)
                r[row * 4 + col] += a[row * 4 + k] * b[k * 4 + col];
    return r;
}

// Normals go through the inverse transpose of the upper 3x3: its cofactor matrix over the
// determinant. Only the determinant's sign matters, as the result is normalized; a mirroring
// frame (negative determinant) must turn the normals round with the faces.
std::array<float, 9> normalMatrix(const Matrix& m)
{
    auto a = [&m](int r, int c) { return m[r * 4 + c]; };
    std::array<float, 9> cof{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the indexes cyclically gives each cofactor its sign, so no alternating signs
            // are needed. A scale of (2, 1, 1) yields the diagonal (1, 2, 2), which turns the
            // normal (1, 1, 0) into the direction (1, 2, 0), again at right angles to the
            // stretched surface.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r * 3 + c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    // Expansion along the first row reuses the cofactors. A mirror (-1, 1, 1) has cofactors (1,
    // -1, -1) and determinant -1, so they are negated to (-1, 1, 1) and a normal along x is
    // reversed. Nothing is divided by the determinant, so a flattening matrix causes no division
    // by zero here.
    const float determinant = a(0, 0) * cof[0] + a(0, 1) * cof[1] + a(0, 2) * cof[2];
    if (determinant < 0)
        for (float& value : cof)
            value = -value;
    return cof;
}

std::string show(double number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

bool same(const std::string& a, const char* b)
{
    // Type names are matched without regard to case; the lookup of materials by instance name is
    // exact.
    return strcasecmp(a.c_str(), b) == 0;
}

// Reads a data object's values in order, refusing to read past the last one.
class ValueCursor {
public:
    ValueCursor(const DataObject& object, std::string& error) : object_(object), error_(error) {}

    bool count(uint32_t& value, std::size_t valuesPerItem)
    {
        double number = 0;
        if (!this->number(number))
            return false;
        // The count itself is already consumed, so remaining() covers only what follows it: 100
        // items of 3 values need at least 300 more. Callers size their arrays by the count, so it
        // is checked against the data first. More values than needed are accepted, since other
        // fields may follow. NaN fails the floor comparison.
        if (number < 0 || number != std::floor(number) ||
            number * static_cast<double>(valuesPerItem) > static_cast<double>(remaining())) {
            error_ = object_.type + ": count " + show(number) + " exceeds its data";
            return false;
        }
        value = static_cast<uint32_t>(number);
        return true;
    }

    bool index(uint32_t& value, uint32_t limit)
    {
        double number = 0;
        if (!this->number(number))
            return false;
        // The limit is exclusive: with 8 vertices, 0 to 7 pass, while 8, -1 and 2.5 are refused.
        // The test is made on the double, before the cast could drop a fraction.
        if (number < 0 || number >= limit || number != std::floor(number)) {
            error_ = object_.type + ": index " + show(number) + " out of range";
            return false;
        }
        value = static_cast<uint32_t>(number);
        return true;
    }

    bool number(double& value)
    {
        // A string where a number is due counts as missing, and the position moves only on
        // success.
        if (pos_ >= object_.values.size() || object_.values.isString(pos_)) {
            error_ = object_.type + ": missing number";
            return false;
        }
        value = object_.values.number(pos_++);
        return true;
    }

    bool number(float& value)
    {
        double wide = 0;
        if (!number(wide))
            return false;
        value = static_cast<float>(wide);
        return true;
    }

    bool text(std::string& value)
    {
        if (pos_ >= object_.values.size() || !object_.values.isString(pos_)) {
            error_ = object_.type + ": missing string";
            return false;
        }
        value = object_.values.string(pos_++);
        return true;
    }

    std::size_t remaining() const { return object_.values.size() - pos_; }

private:
    const DataObject& object_;
    std::string& error_;
    std::size_t pos_ = 0;
};

// Faces of any corner count, flat: face f's corners are corners[start[f]] up to corners[start[f + 1]].
struct FaceList {
    std::vector<uint32_t> corners;
    // Holds one entry more than there are faces, starting with 0, so size() cannot go below zero.
    // A triangle followed by a quad gives {0, 3, 7}.
    std::vector<uint32_t> start{0};

    std::size_t size() const { return start.size() - 1; }
    bool empty() const { return size() == 0; }
    uint32_t cornerCount(std::size_t f) const { return start[f + 1] - start[f]; }
    uint32_t corner(std::size_t f, std::size_t k) const { return corners[start[f] + k]; }
};

constexpr const char* kNoFaces = "the file holds no mesh with faces";

bool readFaces(ValueCursor& cursor, uint32_t corners, FaceList& faces, std::string& error)
{
    uint32_t faceCount = 0;
    // A face takes at least one value, its corner count, so the number of faces cannot exceed the
    // values left. This bounds the two reservations below.
    if (!cursor.count(faceCount, 1))
        return false;
    faces.start.reserve(std::size_t{faceCount} + 1);
    faces.corners.reserve(std::size_t{faceCount} * 3);
    for (uint32_t f = 0; f < faceCount; ++f) {
        uint32_t size = 0;
        if (!cursor.count(size, 1))
            return false;
        // Later code relies on this minimum: merge() takes size - 2 triangles from a face, which
        // would wrap round for an unsigned size below 2.
        if (size < 3) {
            error = "face with fewer than three corners";
            return false;
        }
        for (uint32_t k = 0; k < size; ++k) {
            uint32_t corner = 0;
            if (!cursor.index(corner, corners))
                return false;
            faces.corners.push_back(corner);
        }
        // Written after the face's corners, so the entry is both this face's end and the next
        // one's start.
        faces.start.push_back(static_cast<uint32_t>(faces.corners.size()));
    }
    return true;
}

bool readVectors(ValueCursor& cursor, std::size_t width, std::vector<float>& out)
{
    uint32_t count = 0;
    if (!cursor.count(count, width))
        return false;
    // count() has already compared count * width with the values left, so a false count cannot
    // cause a huge allocation.
    out.resize(std::size_t{count} * width);
    for (float& value : out)
        cursor.number(value);
    return true;
}

// One Mesh object's own data, before merging.
struct MeshParts {
    std::vector<float> positions;  // 3 per vertex
    FaceList faces;
    std::vector<float> normals;    // 3 per normal
    FaceList normalFaces;
    std::vector<float> texcoords;  // 2 per vertex
    std::vector<DWORD> colors;     // per vertex; empty when absent
    std::vector<uint32_t> faceMaterials;
    std::vector<MeshMaterial> materials;
    bool hasMaterialList = false;
};

class Builder {
public:
    Builder(XDocument& document, MeshData& out, std::string& error)
        : document_(document), out_(out), error_(error)
    {
    }

    bool run()
    {
        // Materials are collected before any mesh is visited, so a reference may come before its
        // definition. Only top-level ones are found this way, and of two with the same name the
        // first is kept.
        for (const auto& object : document_.objects)
            if (same(object->type, "Material") && !object->name.empty())
                namedMaterials_.emplace(object->name, object.get());
        for (const auto& object : document_.objects)
            if (!visit(*object, kIdentity))
                return false;
        return finish();
    }

private:
    bool visit(DataObject& object, const Matrix& parent)
    {
        if (same(object.type, "Mesh"))
            return addMesh(object, parent);
        if (!same(object.type, "Frame"))
            return true;  // other data objects are not ours to interpret
        // The matrix is looked for in a pass of its own, so it also applies to meshes and frames
        // that stand before it in the file. Without one the frame takes its parent's matrix.
        Matrix world = parent;
        for (const auto& child : object.children)
            if (!child->isReference && same(child->type, "FrameTransformMatrix")) {
                Matrix local{};
                ValueCursor cursor(*child, error_);
                for (float& value : local)
                    if (!cursor.number(value))
                        return false;
                // Computed from parent and not from world, so if a frame holds several matrices
                // the last one counts and they do not add up.
                world = multiply(local, parent);
            }
        for (const auto& child : object.children)
            if (!child->isReference && !visit(*child, world))
                return false;
        return true;
    }

    bool readMaterial(const DataObject& object, MeshMaterial& material)
    {
        ValueCursor cursor(object, error_);
        for (float& value : material.diffuse)
            if (!cursor.number(value))
                return false;
        if (!cursor.number(material.power))
            return false;
        for (float& value : material.specular)
            if (!cursor.number(value))
                return false;
        for (float& value : material.emissive)
            if (!cursor.number(value))
                return false;
        for (const auto& child : object.children) {
            if (child->isReference || !same(child->type, "TextureFilename"))
                continue;
            std::string file;
            ValueCursor textCursor(*child, error_);
            if (!textCursor.text(file))
                return false;
            // With several file names in one material, the last one stays.
            material.textureFile = file;
        }
        return true;
    }

    bool readMaterialList(const DataObject& object, uint32_t faceCount, MeshParts& parts)
    {
        ValueCursor cursor(object, error_);
        uint32_t materialCount = 0, indexCount = 0;
        // The material count is given 0 values per item because the materials are child objects
        // and take no values from this list. It is compared with the number of children read
        // further down.
        if (!cursor.count(materialCount, 0) || !cursor.count(indexCount, 1))
            return false;
        if (indexCount > faceCount) {
            error_ = "MeshMaterialList: more face indexes than faces";
            return false;
        }
        parts.faceMaterials.resize(faceCount);
        for (uint32_t f = 0; f < indexCount; ++f)
            if (!cursor.index(parts.faceMaterials[f], materialCount))
                return false;
        // Faces beyond the list take its last entry.
        for (uint32_t f = indexCount; f < faceCount; ++f)
            parts.faceMaterials[f] = indexCount ? parts.faceMaterials[indexCount - 1] : 0;
        for (const auto& child : object.children) {
            const DataObject* source = child.get();
            if (child->isReference) {
                // The pointer found leads into the document's top-level objects. Their values are
                // not released with a mesh's, so several meshes can refer to the same material.
                const auto found = namedMaterials_.find(child->name);
                if (found == namedMaterials_.end()) {
                    error_ = "MeshMaterialList: reference to unknown material '" + child->name + "'";
                    return false;
                }
                source = found->second;
            } else if (!same(child->type, "Material")) {
                // Children of other types are skipped and do not count towards materialCount.
                continue;
            }
            MeshMaterial material;
            if (!readMaterial(*source, material))
                return false;
            parts.materials.push_back(std::move(material));
        }
        if (parts.materials.size() != materialCount) {
            error_ = "MeshMaterialList: names " + std::to_string(materialCount) + " materials but holds " +
                     std::to_string(parts.materials.size());
            return false;
        }
        parts.hasMaterialList = true;
        return true;
    }

    bool readChild(const DataObject& child, MeshParts& parts)
    {
        const uint32_t vertexCount = static_cast<uint32_t>(parts.positions.size() / 3);
        ValueCursor cursor(child, error_);
        if (same(child.type, "MeshNormals")) {
            if (!readVectors(cursor, 3, parts.normals) ||
                !readFaces(cursor, static_cast<uint32_t>(parts.normals.size() / 3), parts.normalFaces, error_))
                return false;
            if (parts.normalFaces.size() != parts.faces.size()) {
                error_ = "MeshNormals: face count differs from the mesh";
                return false;
            }
            // merge() uses the same face and corner number in both lists, so they must agree face
            // by face and not only in total. Normals have indexes of their own, so their number
            // may differ from that of the vertices.
            for (std::size_t f = 0; f < parts.faces.size(); ++f)
                if (parts.normalFaces.cornerCount(f) != parts.faces.cornerCount(f)) {
                    error_ = "MeshNormals: face " + std::to_string(f) + " has a different corner count";
                    return false;
                }
            return true;
        }
        if (same(child.type, "MeshTextureCoords")) {
            if (!readVectors(cursor, 2, parts.texcoords))
                return false;
            // Texture coordinates have no indexes and belong to the vertices by position, so there
            // must be exactly one pair per vertex.
            if (parts.texcoords.size() != parts.positions.size() / 3 * 2) {
                error_ = "MeshTextureCoords: count differs from the vertex count";
                return false;
            }
            return true;
        }
        if (same(child.type, "MeshVertexColors")) {
            uint32_t count = 0;
            // An entry takes five values: the vertex index and four channels.
            if (!cursor.count(count, 5))
                return false;
            // Vertices the list leaves out stay opaque white; one listed twice keeps its last
            // colour.
            parts.colors.assign(vertexCount, 0xFFFFFFFF);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t vertex = 0;
                float rgba[4];
                if (!cursor.index(vertex, vertexCount))
                    return false;
                for (float& channel : rgba)
                    cursor.number(channel);
                // Channels are clamped to 0..1 and rounded, so 0.5 becomes 128. The file's fourth
                // channel goes into the top byte: 1, 0.5, 0, 1 gives 0xFFFF8000. fmax returns the
                // other operand for a NaN, which thus becomes 0.
                auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255)); };
                parts.colors[vertex] = byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
            }
            return true;
        }
        if (same(child.type, "MeshMaterialList"))
            return readMaterialList(child, static_cast<uint32_t>(parts.faces.size()), parts);
        return true;
    }

    // The mesh's values are let go once read: for a large file they are the most memory the
    // reader holds, and the merged mesh needs as much again.
    bool addMesh(DataObject& object, const Matrix& world)
    {
        MeshParts parts;
        ValueCursor cursor(object, error_);
        // Positions and faces must be read before the children, whose counts and indexes are
        // checked against them.
        if (!readVectors(cursor, 3, parts.positions) ||
            !readFaces(cursor, static_cast<uint32_t>(parts.positions.size() / 3), parts.faces, error_))
            return false;
        for (const auto& child : object.children)
            if (!child->isReference && !readChild(*child, parts))
                return false;
        // Assigning an empty list gives up the storage itself, where clearing vectors would keep
        // their capacity. It must wait until the children are read, and parts holds all that
        // merge() needs.
        object.values = {};
        for (const auto& child : object.children)
            child->values = {};
        merge(parts, world);
        return true;
    }

    template <typename T>
    static void reserveMore(std::vector<T>& items, std::size_t more)
    {
        const std::size_t needed = items.size() + more;
        // Reserving just the needed size for each mesh could reallocate at every one of many small
        // meshes. Growing by at least half keeps the copying in proportion to the final size.
        if (needed > items.capacity())
            items.reserve(std::max(needed, items.capacity() + items.capacity() / 2));
    }

    // Vertices keep the file's order; a position used with a second normal gets a copy at the end.
    void merge(const MeshParts& parts, const Matrix& world)
    {
        // Indexes in the file count from the mesh's own first vertex, so base is added to them. It
        // is taken before anything is appended.
        const uint32_t base = static_cast<uint32_t>(out_.vertices.size());
        const uint32_t vertexCount = static_cast<uint32_t>(parts.positions.size() / 3);
        const bool normals = !parts.normalFaces.empty();
        const auto normalTransform = normalMatrix(world);
        out_.hasNormals |= normals;
        out_.hasTexcoords |= !parts.texcoords.empty();
        out_.hasColors |= !parts.colors.empty();

        std::size_t triangles = 0;
        // A face with n corners gives n - 2 triangles.
        for (std::size_t f = 0; f < parts.faces.size(); ++f)
            triangles += parts.faces.cornerCount(f) - 2;
        reserveMore(out_.vertices, vertexCount);
        reserveMore(out_.indices, triangles * 3);
        reserveMore(out_.attributes, triangles);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            MeshVertex vertex;
            const float* p = &parts.positions[v * 3];
            // The translation sits in elements 12 to 14. The fourth column is not used, so there
            // is no division by w.
            for (int c = 0; c < 3; ++c)
                vertex.position[c] = p[0] * world[c] + p[1] * world[4 + c] + p[2] * world[8 + c] + world[12 + c];
            if (!parts.texcoords.empty())
                vertex.texcoord = {parts.texcoords[v * 2], parts.texcoords[v * 2 + 1]};
            if (!parts.colors.empty())
                vertex.diffuse = parts.colors[v];
            out_.vertices.push_back(vertex);
        }

        constexpr uint32_t kNoNormal = 0xFFFFFFFF;
        std::vector<uint32_t> normalOf(vertexCount, kNoNormal);
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> splits;
        auto cornerVertex = [&](uint32_t position, uint32_t normal) -> uint32_t {
            if (!normals)
                return base + position;
            // The first normal used with a position is written into the vertex itself. If position
            // 5 comes with normals 2, 7 and 7, the first use fills vertex 5, the second appends a
            // copy and the third finds that copy in splits. Normals are compared by index, so
            // equal vectors under different indexes still split.
            if (normalOf[position] == kNoNormal || normalOf[position] == normal) {
                normalOf[position] = normal;
                setNormal(out_.vertices[base + position], &parts.normals[normal * 3], normalTransform);
                return base + position;
            }
            // The current vertex count is the index the copy will get, so it must be taken before
            // the push_back below. If the pair is already known, try_emplace keeps the old index.
            const auto [it, added] = splits.try_emplace({position, normal}, static_cast<uint32_t>(out_.vertices.size()));
            if (added) {
                // The copy brings along the position, already transformed, and the texture
                // coordinate and colour; only its normal is replaced.
                MeshVertex copy = out_.vertices[base + position];
                setNormal(copy, &parts.normals[normal * 3], normalTransform);
                out_.vertices.push_back(copy);
            }
            return it->second;
        };

        const uint32_t materialBase = static_cast<uint32_t>(out_.materials.size());
        const std::size_t firstFace = out_.attributes.size();
        for (std::size_t f = 0; f < parts.faces.size(); ++f) {
            const uint32_t size = parts.faces.cornerCount(f);
            const uint32_t attribute = materialBase + (parts.hasMaterialList ? parts.faceMaterials[f] : 0);
            // Cuts the face into a fan round corner 0, keeping the winding: a quad gives (0, 1, 2)
            // and (0, 2, 3).
            for (std::size_t corner = 1; corner + 1 < size; ++corner) {
                for (std::size_t k : {std::size_t{0}, corner, corner + 1})
                    out_.indices.push_back(
                        cornerVertex(parts.faces.corner(f, k), normals ? parts.normalFaces.corner(f, k) : 0));
                out_.attributes.push_back(attribute);
            }
        }
        if (parts.hasMaterialList) {
            out_.materials.insert(out_.materials.end(), parts.materials.begin(), parts.materials.end());
        } else {
            // Only the slot and the range of triangles are noted here. Nothing is inserted yet, so
            // the next mesh's materials start at the same slot until finish() moves them up.
            plainMeshes_.push_back({materialBase, firstFace, out_.attributes.size()});
        }
    }

    static void setNormal(MeshVertex& vertex, const float* n, const std::array<float, 9>& m)
    {
        float r[3];
        for (int c = 0; c < 3; ++c)
            r[c] = n[0] * m[c] + n[1] * m[3 + c] + n[2] * m[6 + c];
        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        // A zero vector, from the file or from a flattening matrix, stays zero instead of being
        // divided by its length.
        for (int c = 0; c < 3; ++c)
            vertex.normal[c] = length > 0 ? r[c] / length : 0.0f;
    }

    // A mesh without a material list, merged with meshes that have one, gets a plain white
    // material of its own at the position it would have taken; with no materials anywhere
    // the mesh has none and every face is attribute 0.
    bool finish()
    {
        if (!out_.materials.empty())
            for (auto it = plainMeshes_.rbegin(); it != plainMeshes_.rend(); ++it)
                insertPlainMaterial(*it);
        if (out_.indices.empty()) {
            error_ = kNoFaces;
            return false;
        }
        return true;
    }

    struct PlainMesh {
        // The number of materials merged before this mesh; the two fields below count triangles,
        // with the end exclusive.
        uint32_t materialSlot;
        std::size_t firstFace, endFace;
    };

    void insertPlainMaterial(const PlainMesh& mesh)
    {
        MeshMaterial plain;
        plain.diffuse = {1, 1, 1, 1};
        out_.materials.insert(out_.materials.begin() + mesh.materialSlot, plain);
        for (std::size_t f = 0; f < out_.attributes.size(); ++f) {
            // The range is tested first because several plain meshes in a row share a slot number.
            // The mesh's own faces are set to the slot, while those of other meshes at or above it
            // move up with their materials.
            if (f >= mesh.firstFace && f < mesh.endFace)
                out_.attributes[f] = mesh.materialSlot;
            else if (out_.attributes[f] >= mesh.materialSlot)
                ++out_.attributes[f];
        }
    }

    XDocument& document_;
    MeshData& out_;
    std::string& error_;
    std::map<std::string, const DataObject*> namedMaterials_;
    std::vector<PlainMesh> plainMeshes_;
};

}  // namespace

HRESULT buildMesh(XDocument& document, MeshData& mesh, std::string& reason)
{
    // Results of an earlier call are dropped. After a failure the mesh may still hold what was
    // merged before the fault, so it is only valid with S_OK.
    mesh = MeshData{};
    Builder builder(document, mesh, reason);
    if (builder.run())
        return S_OK;
    // The text of the reason is what tells a readable file without faces from a malformed one, so
    // finish() and this test must use the same constant.
    if (reason == kNoFaces)
        return D3DXERR_LOADEDMESHHASNODATA;
    return D3DXERR_INVALIDDATA;
}

}  // namespace glow::d3dx9::xfile
