/*
 * Serialises constant bindings into one shader comment block: a header, an array of 20-byte
 * constant records, then the strings and type records they point to. Everything sits in a single
 * growing byte buffer, and links between parts are byte offsets from its start. buildConstantTable
 * reserves the header and the record array first, then fills them in as names and types are
 * appended behind them and their offsets become known. The finished bytes are padded to whole
 * words and placed behind the comment token.
 */
#include "d3dx9/effect/constant_table.h"

#include <cstring>
#include <map>
#include <string>

namespace glow::effect {

// An array takes the class of its innermost element, so an array of row-major matrices gives 2,
// the same as one such matrix.
int parameterClass(const Type* t, bool columnMajor)
{
    while (t->kind == Type::Kind::Array) t = t->element;
    switch (t->kind) {
    case Type::Kind::Scalar: return 0;
    case Type::Kind::Vector: return 1;
    case Type::Kind::Matrix: return columnMajor ? 3 : 2;
    case Type::Kind::Struct: return 5;
    default: return 4;
    }
}

int parameterType(const Type* t)
{
    while (t->kind == Type::Kind::Array) t = t->element;
    // A struct has no single component type, so it reports 0 (void); typeInfo describes each
    // member separately.
    if (t->kind == Type::Kind::Struct) return 0;
    if (t->kind == Type::Kind::Object) {
        switch (t->object) {
        case ObjectKind::String: return 4;
        case ObjectKind::Texture: return 5;
        case ObjectKind::Texture1D: return 6;
        case ObjectKind::Texture2D: return 7;
        case ObjectKind::Texture3D: return 8;
        case ObjectKind::TextureCube: return 9;
        case ObjectKind::Sampler: return 10;
        case ObjectKind::Sampler1D: return 11;
        case ObjectKind::Sampler2D: return 12;
        case ObjectKind::Sampler3D: return 13;
        case ObjectKind::SamplerCube: return 14;
        case ObjectKind::PixelShader: return 15;
        case ObjectKind::VertexShader: return 16;
        default: return 19;
        }
    }
    switch (t->scalar) {
    case ScalarKind::Bool: return 1;
    // Signed and unsigned integers share one code, because the D3DX type list has no unsigned
    // entry.
    case ScalarKind::Int:
    case ScalarKind::Uint: return 2;
    default: return 3;
    }
}

namespace {

class TableWriter {
public:
    // Hands out an offset rather than a pointer, since later growth may move the storage. The zero
    // fill matters too: fields nobody writes, such as the struct fields of a plain type, read as
    // 0.
    size_t reserve(size_t bytes)
    {
        size_t at = data_.size();
        data_.resize(at + bytes, 0);
        return at;
    }
    // Strings are packed without padding, so an offset need not be a multiple of four; memcpy
    // copes with that where a cast pointer might not.
    void put32(size_t at, uint32_t v) { std::memcpy(&data_[at], &v, 4); }
    void put16(size_t at, uint16_t v) { std::memcpy(&data_[at], &v, 2); }
    size_t string(const std::string& s)
    {
        // Equal strings are stored once and share an offset. A new one takes its terminator from
        // the zero fill: "ab" reserves three bytes and copies two.
        auto it = strings_.find(s);
        if (it != strings_.end()) return it->second;
        size_t at = reserve(s.size() + 1);
        std::memcpy(&data_[at], s.data(), s.size());
        strings_[s] = at;
        return at;
    }
    // TYPEINFO: Class, Type, Rows, Columns, Elements, StructMembers, StructMemberInfo.
    size_t typeInfo(const Type* t, bool columnMajor)
    {
        const Type* e = t;
        int elements = 1;
        // Nested arrays collapse into one count: float[2][3] is written as 6 elements of a float.
        while (e->kind == Type::Kind::Array) {
            elements *= e->elements;
            e = e->element;
        }
        size_t at = reserve(16);
        put16(at, static_cast<uint16_t>(parameterClass(e, columnMajor)));
        put16(at + 2, static_cast<uint16_t>(parameterType(e)));
        put16(at + 4, static_cast<uint16_t>(e->kind == Type::Kind::Object ? 1 : e->rows));
        put16(at + 6, static_cast<uint16_t>(e->kind == Type::Kind::Object ? 1 : e->columns));
        put16(at + 8, static_cast<uint16_t>(elements));
        if (e->kind == Type::Kind::Struct) {
            put16(at + 10, static_cast<uint16_t>(e->members.size()));
            // The member records must be contiguous, so all are reserved before the loop, whose
            // string and typeInfo calls append more bytes to the buffer.
            size_t members = reserve(8 * e->members.size());
            put32(at + 12, static_cast<uint32_t>(members));
            for (size_t i = 0; i < e->members.size(); ++i) {
                uint32_t name = static_cast<uint32_t>(string(e->members[i].name));
                uint32_t type = static_cast<uint32_t>(typeInfo(e->members[i].type, columnMajor));
                put32(members + 8 * i, name);
                put32(members + 8 * i + 4, type);
            }
        }
        return at;
    }
    std::vector<uint8_t>& data() { return data_; }

private:
    std::vector<uint8_t> data_;
    std::map<std::string, size_t> strings_;
};

}  // namespace

std::vector<uint32_t> buildConstantTable(const std::vector<ConstantBinding>& constants, const Profile& profile)
{
    TableWriter w;
    // CONSTANTTABLE: Size, Creator, Version, Constants, ConstantInfo, Flags, Target.
    size_t header = w.reserve(28);
    w.put32(header, 28);
    w.put32(header + 8, profile.versionToken);
    w.put32(header + 12, static_cast<uint32_t>(constants.size()));
    // Reserved in one piece for the same reason: readers step through the records 20 bytes at a
    // time.
    size_t infos = w.reserve(20 * constants.size());
    w.put32(header + 16, static_cast<uint32_t>(infos));
    for (size_t i = 0; i < constants.size(); ++i) {
        const ConstantBinding& c = constants[i];
        size_t at = infos + 20 * i;
        uint32_t name = static_cast<uint32_t>(w.string(c.name));
        uint32_t type = static_cast<uint32_t>(w.typeInfo(c.type, c.columnMajor));
        w.put32(at, name);
        w.put16(at + 4, static_cast<uint16_t>(c.set));
        w.put16(at + 6, static_cast<uint16_t>(c.registerIndex));
        w.put16(at + 8, static_cast<uint16_t>(c.registerCount));
        // Bytes 10 to 11 (reserved) and 16 to 19 (default value) stay zero, so no default value is
        // recorded.
        w.put32(at + 12, type);
    }
    w.put32(header + 4, static_cast<uint32_t>(w.string("glow effect compiler")));
    w.put32(header + 24, static_cast<uint32_t>(w.string(profile.name)));
    // Padding comes after the last string, so it shifts no offset already written.
    std::vector<uint8_t>& bytes = w.data();
    while (bytes.size() % 4) bytes.push_back(0);
    std::vector<uint32_t> out;
    // The length in the upper half of the token leaves out the token itself. For 100 bytes of
    // table, words is 25 + 1 = 26 and the token is 0x001AFFFE.
    size_t words = bytes.size() / 4 + 1;  // + the CTAB fourcc
    out.push_back(0xFFFEu | static_cast<uint32_t>(words << 16));
    out.push_back(0x42415443u);  // 'CTAB'
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, &bytes[i], 4);
        out.push_back(v);
    }
    return out;
}

}  // namespace glow::effect
