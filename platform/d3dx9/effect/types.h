// HLSL types, interned: each distinct type exists once in its TypeTable, so two types are
// equal exactly when their pointers are.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace glow::effect {

enum class ScalarKind { Bool, Int, Uint, Float };  // half and double compile as float
enum class ObjectKind { None, Texture, Texture1D, Texture2D, Texture3D, TextureCube,
                        Sampler, Sampler1D, Sampler2D, Sampler3D, SamplerCube,
                        PixelShader, VertexShader, String };

struct Type;

struct StructMember {
    std::string name;
    const Type* type;
    std::string semantic;
};

struct Type {
    enum class Kind { Void, Scalar, Vector, Matrix, Array, Struct, Object } kind;
    ScalarKind scalar = ScalarKind::Float;
    int rows = 1;     // matrices: rows; vectors and scalars: 1
    int columns = 1;  // vectors: components
    int elements = 0; // arrays
    const Type* element = nullptr;
    ObjectKind object = ObjectKind::None;
    std::string name;  // structs
    std::vector<StructMember> members;

    bool isNumeric() const { return kind == Kind::Scalar || kind == Kind::Vector || kind == Kind::Matrix; }
    bool isScalar() const { return kind == Kind::Scalar; }
    bool isSampler() const { return kind == Kind::Object && object >= ObjectKind::Sampler && object <= ObjectKind::SamplerCube; }
    bool isTexture() const { return kind == Kind::Object && object >= ObjectKind::Texture && object <= ObjectKind::TextureCube; }
    int componentCount() const { return isNumeric() ? rows * columns : 0; }
    // Float registers a value of this type fills, one per vector or matrix line.
    int registerCount(bool columnMajor) const;
    std::string spelling() const;
};

// Scalars a value of the type holds (objects hold none): what an initialiser list fills.
int scalarCount(const Type* t);
// Vectors or matrix rows a value of the type is made of, in order.
int leafCount(const Type* t);

class TypeTable {
public:
    TypeTable();
    const Type* voidType() const { return void_; }
    const Type* scalar(ScalarKind k);
    const Type* vector(ScalarKind k, int n);
    const Type* matrix(ScalarKind k, int rows, int columns);
    const Type* numeric(ScalarKind k, int rows, int columns);  // scalar, vector or matrix by shape
    const Type* array(const Type* element, int count);
    const Type* object(ObjectKind k);
    // A new struct type (structs are nominal: never merged).
    const Type* structure(std::string name, std::vector<StructMember> members);
    // Builtin names: float, float3, half4x4, int2, bool, matrix, vector, texture, sampler2D...
    const Type* byName(const std::string& name);

private:
    std::deque<Type> storage_;
    const Type* void_;
    std::map<std::tuple<int, int, int, int, const Type*>, const Type*> interned_;
    const Type* intern(Type t);
};

}  // namespace glow::effect
