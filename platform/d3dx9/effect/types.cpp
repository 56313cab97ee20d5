/*
 * Builds, names and measures types. TypeTable owns them in a deque, whose push_back leaves
 * existing elements in place, so the pointers handed out hold for the table's life. The shape
 * builders fill a Type and go through intern, which returns the existing one for an equal key;
 * void and structs bypass it. byName maps source spellings onto those builders, and the counting
 * functions recurse through arrays and structs.
 */
#include "d3dx9/effect/types.h"

#include <cctype>
#include <cstdlib>

namespace glow::effect {

// Arrays and structs add up their parts: two float4x3 matrices take 2 * 4 = 8 registers by rows
// and 2 * 3 = 6 by columns. Objects and void count as 1 through the default.
int Type::registerCount(bool columnMajor) const
{
    switch (kind) {
    case Kind::Scalar:
    case Kind::Vector: return 1;
    case Kind::Matrix: return columnMajor ? columns : rows;
    case Kind::Array: return elements * element->registerCount(columnMajor);
    case Kind::Struct: {
        int n = 0;
        for (const StructMember& m : members) n += m.type->registerCount(columnMajor);
        return n;
    }
    default: return 1;
    }
}

static const char* scalarName(ScalarKind k)
{
    switch (k) {
    case ScalarKind::Bool: return "bool";
    case ScalarKind::Int: return "int";
    case ScalarKind::Uint: return "uint";
    default: return "float";
    }
}

std::string Type::spelling() const
{
    switch (kind) {
    case Kind::Void: return "void";
    case Kind::Scalar: return scalarName(scalar);
    case Kind::Vector: return scalarName(scalar) + std::to_string(columns);
    case Kind::Matrix: return scalarName(scalar) + std::to_string(rows) + "x" + std::to_string(columns);
    case Kind::Array: return element->spelling() + "[" + std::to_string(elements) + "]";
    case Kind::Struct: return "struct " + name;
    case Kind::Object: {
        // Indexed by the value of ObjectKind, so the order here must match that enum.
        static const char* names[] = {"", "texture", "texture1D", "texture2D", "texture3D", "textureCUBE",
                                      "sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE",
                                      "pixelshader", "vertexshader", "string"};
        return names[static_cast<int>(object)];
    }
    }
    return "?";
}

TypeTable::TypeTable()
{
    Type v;
    v.kind = Type::Kind::Void;
    storage_.push_back(v);
    void_ = &storage_.back();
}

const Type* TypeTable::intern(Type t)
{
    // The packing keeps the fields apart while object stays below 64 and columns below 16:
    // float3x4 packs to 3 * 16 + 4 = 52 and float4x3 to 67. Name and members are not in the key,
    // so a struct must not be passed here, or it would merge with another.
    auto key = std::make_tuple(static_cast<int>(t.kind) * 64 + static_cast<int>(t.object),
                               static_cast<int>(t.scalar), t.rows * 16 + t.columns, t.elements, t.element);
    auto it = interned_.find(key);
    if (it != interned_.end()) return it->second;
    storage_.push_back(std::move(t));
    interned_[key] = &storage_.back();
    return &storage_.back();
}

const Type* TypeTable::scalar(ScalarKind k)
{
    Type t;
    t.kind = Type::Kind::Scalar;
    t.scalar = k;
    return intern(t);
}

const Type* TypeTable::vector(ScalarKind k, int n)
{
    // One component is a scalar, so float1 and float are the same pointer.
    if (n == 1) return scalar(k);
    Type t;
    t.kind = Type::Kind::Vector;
    t.scalar = k;
    t.columns = n;
    return intern(t);
}

const Type* TypeTable::matrix(ScalarKind k, int rows, int columns)
{
    Type t;
    t.kind = Type::Kind::Matrix;
    t.scalar = k;
    t.rows = rows;
    t.columns = columns;
    return intern(t);
}

const Type* TypeTable::numeric(ScalarKind k, int rows, int columns)
{
    // A single row becomes a vector, so a 1x4 shape is float4 here, whereas calling matrix with 1
    // and 4 makes a separate type.
    if (rows == 1) return vector(k, columns);
    return matrix(k, rows, columns);
}

const Type* TypeTable::array(const Type* element, int count)
{
    Type t;
    t.kind = Type::Kind::Array;
    t.element = element;
    t.elements = count;
    return intern(t);
}

const Type* TypeTable::object(ObjectKind k)
{
    Type t;
    t.kind = Type::Kind::Object;
    t.object = k;
    return intern(t);
}

const Type* TypeTable::structure(std::string name, std::vector<StructMember> members)
{
    Type t;
    t.kind = Type::Kind::Struct;
    t.name = std::move(name);
    t.members = std::move(members);
    // Stored without a lookup: two structs with the same name and members still get different
    // pointers.
    storage_.push_back(std::move(t));
    return &storage_.back();
}

const Type* TypeTable::byName(const std::string& name)
{
    // Effects spell their object types in any case ("Texture2D", "TextureCube", "String").
    static const std::pair<const char*, ObjectKind> objects[] = {
        {"texture", ObjectKind::Texture}, {"texture1d", ObjectKind::Texture1D}, {"texture2d", ObjectKind::Texture2D},
        {"texture3d", ObjectKind::Texture3D}, {"texturecube", ObjectKind::TextureCube},
        {"sampler", ObjectKind::Sampler}, {"sampler1d", ObjectKind::Sampler1D}, {"sampler2d", ObjectKind::Sampler2D},
        {"sampler3d", ObjectKind::Sampler3D}, {"samplercube", ObjectKind::SamplerCube},
        {"sampler_state", ObjectKind::Sampler}, {"samplerstate", ObjectKind::Sampler},
        {"pixelshader", ObjectKind::PixelShader}, {"vertexshader", ObjectKind::VertexShader},
        {"string", ObjectKind::String}};
    std::string lower;
    // std::tolower needs a value in unsigned char range, hence the cast for negative chars. Only
    // object names ignore case; the lookups further down use name as written.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [n, k] : objects)
        if (lower == n) return object(k);
    if (name == "void") return void_;
    if (name == "matrix") return matrix(ScalarKind::Float, 4, 4);
    if (name == "vector") return vector(ScalarKind::Float, 4);
    static const std::pair<const char*, ScalarKind> scalars[] = {
        {"float", ScalarKind::Float}, {"half", ScalarKind::Float}, {"double", ScalarKind::Float},
        {"int", ScalarKind::Int}, {"uint", ScalarKind::Uint}, {"dword", ScalarKind::Uint},
        {"DWORD", ScalarKind::Uint}, {"bool", ScalarKind::Bool}, {"min16float", ScalarKind::Float}};
    for (const auto& [n, k] : scalars) {
        std::string base = n;
        // What follows the base name decides the shape: float3x4 leaves 3x4, giving 3 rows and 4
        // columns. A suffix that fits nothing, as in float5, moves on to the next base and ends in
        // nullptr.
        if (name.compare(0, base.size(), base) != 0) continue;
        std::string rest = name.substr(base.size());
        if (rest.empty()) return scalar(k);
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') return vector(k, rest[0] - '0');
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' && rest[2] <= '4')
            return matrix(k, rest[0] - '0', rest[2] - '0');
    }
    return nullptr;
}

// A struct of a float4x4 and a float3 holds 16 + 3 = 19 scalars. Void and objects give 0, unlike
// in registerCount, where they give 1.
int scalarCount(const Type* t)
{
    switch (t->kind) {
    case Type::Kind::Scalar:
    case Type::Kind::Vector:
    case Type::Kind::Matrix: return t->rows * t->columns;
    case Type::Kind::Array: return t->elements * scalarCount(t->element);
    case Type::Kind::Struct: {
        int n = 0;
        for (const StructMember& m : t->members) n += scalarCount(m.type);
        return n;
    }
    default: return 0;
    }
}

// Matrices count by rows whatever their register layout: a struct of a float4x4 and a float3 has 4
// + 1 = 5 leaves.
int leafCount(const Type* t)
{
    switch (t->kind) {
    case Type::Kind::Scalar:
    case Type::Kind::Vector: return 1;
    case Type::Kind::Matrix: return t->rows;
    case Type::Kind::Array: return t->elements * leafCount(t->element);
    case Type::Kind::Struct: {
        int n = 0;
        for (const StructMember& m : t->members) n += leafCount(m.type);
        return n;
    }
    default: return 0;
    }
}

}  // namespace glow::effect
