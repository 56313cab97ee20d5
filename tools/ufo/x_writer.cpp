/*
 * Turns a model into the bytes of an X file, as text or binary, plain or compressed. writeXFile
 * picks a sink and hands it to writeModel, which walks the model once and describes it through
 * nested open and close calls, while the sink appends to its own buffer. That buffer becomes the
 * body, which is compressed if asked and placed behind a 16-byte header that always stays plain.
 * The sinks don't check nesting, so each open must be paired with a close by the caller.
 */
#include "x_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace glow::tools {

namespace {

// Flattens polygons into one list: the face count, then each face's size and indices. Faces
// {0,2,3} and {1,4,5,6} become 2, 3,0,2,3, 4,1,4,5,6; no faces give a single 0.
std::vector<uint32_t> faceList(const std::vector<std::vector<uint32_t>>& faces)
{
    std::vector<uint32_t> list{static_cast<uint32_t>(faces.size())};
    for (const auto& face : faces) {
        list.push_back(static_cast<uint32_t>(face.size()));
        list.insert(list.end(), face.begin(), face.end());
    }
    return list;
}

// The writer speaks in data-object terms; each encoding spells them its own way.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void open(const std::string& type, const std::string& name) = 0;
    virtual void close() = 0;
    virtual void integers(const std::vector<uint32_t>& values) = 0;
    // Values grouped into array elements of `group` members each (1: plain members).
    virtual void floats(const std::vector<float>& values, std::size_t group = 1) = 0;
    // A count followed by that many polygons: "n; 3;a,b,c;, ..." in text.
    virtual void faces(const std::vector<std::vector<uint32_t>>& faces) = 0;
    virtual void string(const std::string& value) = 0;
    virtual void templateVector() = 0;
};

class TextSink final : public Sink {
public:
    std::string text;

    // The indent is taken before the depth grows, so the opening line sits at the parent's level;
    // close shrinks the depth first, so its brace lines up with it.
    void open(const std::string& type, const std::string& name) override
    {
        text += indent() + type + (name.empty() ? "" : " " + name) + " {\n";
        ++depth_;
    }
    void close() override
    {
        --depth_;
        text += indent() + "}\n";
    }
    // Commas separate the values and a semicolon ends the list: {0,0,1} becomes "0,0,1;". The line
    // breaks after 32 values, but not after the last one.
    void integers(const std::vector<uint32_t>& values) override
    {
        text += indent();
        for (std::size_t i = 0; i < values.size(); ++i) {
            text += std::to_string(values[i]) + (i + 1 < values.size() ? "," : ";");
            if (i % 32 == 31 && i + 1 < values.size())
                text += "\n" + indent();
        }
        text += "\n";
    }
    // Each value carries its own semicolon, and each group then ends with a comma, or with a
    // second semicolon if it is the last. With group 3, six values give "1;2;3;," and "4;5;6;;".
    // The value count must be a multiple of the group, or the last row gets no ending.
    void floats(const std::vector<float>& values, std::size_t group) override
    {
        char buffer[32];
        if (group == 1)
            text += indent();
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (group > 1 && i % group == 0)
                text += indent();
            // Nine significant digits are enough to read back the same float; 0.1f is written as
            // 0.100000001.
            std::snprintf(buffer, sizeof buffer, "%.9g;", values[i]);
            text += buffer;
            if (group > 1 && i % group == group - 1)
                text += i + 1 == values.size() ? ";\n" : ",\n";
        }
        if (group == 1)
            text += "\n";
    }
    // One quad comes out as "1;" and then "4;0,2,3,1;;": the inner semicolon ends the index list,
    // the outer one the array of faces.
    void faces(const std::vector<std::vector<uint32_t>>& faces) override
    {
        text += indent() + std::to_string(faces.size()) + ";\n";
        for (std::size_t f = 0; f < faces.size(); ++f) {
            text += indent() + std::to_string(faces[f].size()) + ";";
            for (std::size_t k = 0; k < faces[f].size(); ++k)
                text += std::to_string(faces[f][k]) + (k + 1 < faces[f].size() ? "," : ";");
            text += f + 1 == faces.size() ? ";\n" : ",\n";
        }
    }
    void string(const std::string& value) override { text += indent() + "\"" + value + "\";\n"; }
    void templateVector() override
    {
        text += "\ntemplate Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n\n";
    }

private:
    std::string indent() const { return std::string(depth_ * 2, ' '); }
    int depth_ = 0;
};

// Writes a stream of 16-bit tokens, some followed by a 32-bit count and that many values. Grouping
// and indentation have no counterpart here.
class BinarySink final : public Sink {
public:
    explicit BinarySink(unsigned floatBits) : floatBits_(floatBits) {}
    std::vector<std::byte> bytes;

    void open(const std::string& type, const std::string& name) override
    {
        name_(type);
        if (!name.empty())
            name_(name);
        word(10);
    }
    void close() override { word(11); }
    void integers(const std::vector<uint32_t>& values) override
    {
        word(6);
        dword(static_cast<uint32_t>(values.size()));
        for (uint32_t v : values)
            dword(v);
    }
    // The list's own count covers the face count and sizes too, so a single quad is announced as 6
    // values: 1, 4 and its four indices.
    void faces(const std::vector<std::vector<uint32_t>>& faces) override { integers(faceList(faces)); }
    void floats(const std::vector<float>& values, std::size_t) override
    {
        word(7);
        dword(static_cast<uint32_t>(values.size()));
        for (float v : values) {
            // This test must agree with the one in writeXFile that puts the float size in the
            // header, since a reader learns the width from there.
            if (floatBits_ == 64)
                raw(static_cast<double>(v));
            else
                raw(v);
        }
    }
    void string(const std::string& value) override
    {
        word(2);
        dword(static_cast<uint32_t>(value.size()));
        append(value.data(), value.size());
        word(20);
    }
    void templateVector() override
    {
        word(31);
        name_("Vector");
        word(10);
        word(5);
        // The same identifier that TextSink spells out, so both must change together. The parts
        // are written one by one as 4, 2, 2 and 8 bytes; the first three are numbers in the host's
        // byte order, the last eight are plain bytes in their written order.
        const uint32_t d1 = 0x3D82AB5E;
        const uint16_t d2 = 0x62DA, d3 = 0x11cf;
        const uint8_t d4[8] = {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33};
        raw(d1);
        raw(d2);
        raw(d3);
        append(d4, 8);
        for (const char* member : {"x", "y", "z"}) {
            word(42);
            name_(member);
            word(20);
        }
        word(11);
    }

private:
    void append(const void* data, std::size_t size)
    {
        const auto* first = static_cast<const std::byte*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
    // The argument's type alone decides how many bytes are written, which is why word and dword
    // fix it in their parameters. T must be trivially copyable.
    template <typename T>
    void raw(T value) { append(&value, sizeof value); }
    void word(uint16_t value) { raw(value); }
    void dword(uint32_t value) { raw(value); }
    void name_(const std::string& value)
    {
        word(1);
        dword(static_cast<uint32_t>(value.size()));
        append(value.data(), value.size());
    }
    unsigned floatBits_;
};

// The values carry no field names, so their order is what identifies them to a reader and must not
// change. The power uses the default group of 1 and so is a plain member rather than an array row.
void writeMaterial(Sink& sink, const XMaterial& material)
{
    sink.open("Material", material.name);
    sink.floats({material.diffuse.begin(), material.diffuse.end()}, 4);
    sink.floats({material.power});
    sink.floats({material.specular.begin(), material.specular.end()}, 3);
    sink.floats({material.emissive.begin(), material.emissive.end()}, 3);
    if (material.textureFile) {
        sink.open("TextureFilename", "");
        sink.string(*material.textureFile);
        sink.close();
    }
    sink.close();
}

template <std::size_t N>
std::vector<float> flatten(const std::vector<std::array<float, N>>& vectors)
{
    std::vector<float> flat;
    for (const auto& v : vectors)
        flat.insert(flat.end(), v.begin(), v.end());
    return flat;
}

void writeModel(Sink& sink, const XModel& model)
{
    sink.templateVector();
    // The matrix object is closed before the mesh opens, making the two siblings inside the frame.
    // The frame itself stays open until the same condition is tested again at the end.
    if (model.frameMatrix) {
        sink.open("Frame", "Root");
        sink.open("FrameTransformMatrix", "");
        sink.floats(std::vector<float>(model.frameMatrix->begin(), model.frameMatrix->end()));
        sink.close();
    }
    sink.open("Mesh", model.meshName);
    sink.integers({static_cast<uint32_t>(model.positions.size())});
    sink.floats(flatten(model.positions), 3);
    sink.faces(model.faces);
    if (!model.normals.empty()) {
        sink.open("MeshNormals", "");
        sink.integers({static_cast<uint32_t>(model.normals.size())});
        sink.floats(flatten(model.normals), 3);
        // Normals have their own index lists because their number can differ from the positions:
        // the small box has 8 corners but 6 normals, one for each side.
        sink.faces(model.normalFaces);
        sink.close();
    }
    if (!model.texcoords.empty()) {
        sink.open("MeshTextureCoords", "");
        sink.integers({static_cast<uint32_t>(model.texcoords.size())});
        sink.floats(flatten(model.texcoords), 2);
        sink.close();
    }
    if (!model.materials.empty()) {
        sink.open("MeshMaterialList", "");
        std::vector<uint32_t> list{static_cast<uint32_t>(model.materials.size()),
                                   static_cast<uint32_t>(model.faceMaterials.size())};
        list.insert(list.end(), model.faceMaterials.begin(), model.faceMaterials.end());
        // Three calls, since each ends with its own semicolon in text. The small box gives "2;",
        // "6;" and "0,0,1,1,0,1;", where one call would join the counts and indices with commas.
        sink.integers({list[0]});
        sink.integers({list[1]});
        sink.integers(std::vector<uint32_t>(list.begin() + 2, list.end()));
        for (const XMaterial& material : model.materials)
            writeMaterial(sink, material);
        sink.close();
    }
    sink.close();
    if (model.frameMatrix)
        sink.close();
}

// MSZIP: blocks of at most 32 KiB, each a raw deflate stream primed with the previous block.
std::vector<std::byte> compress(const std::vector<std::byte>& body)
{
    std::vector<std::byte> out;
    auto put = [&out](const void* data, std::size_t size) {
        const auto* first = static_cast<const std::byte*>(data);
        out.insert(out.end(), first, first + size);
    };
    // The uncompressed size of the whole file, so it includes the 16 header bytes that writeXFile
    // adds. A body of 40000 bytes stores 40016 and splits into blocks of 32768 and 7232.
    const uint32_t total = static_cast<uint32_t>(body.size() + 16);
    put(&total, 4);
    for (std::size_t start = 0; start < body.size(); start += 32768) {
        const std::size_t size = std::min<std::size_t>(32768, body.size() - start);
        z_stream stream{};
        // Negative window bits select raw deflate, without the zlib header and checksum.
        if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        // Any block after the first follows a full one, so a whole 32768 bytes of history exist
        // before start. The dictionary has to be in place before deflate runs.
        if (start > 0)
            deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(body.data() + start - 32768), 32768);
        // deflateBound leaves room for the worst case, which lets a single Z_FINISH call complete
        // the block without a loop.
        std::vector<Bytef> packed(deflateBound(&stream, static_cast<uLong>(size)) + 16);
        stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(body.data() + start));
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        const uint16_t rawSize = static_cast<uint16_t>(size);
        // Counts the two "CK" bytes but not the two size fields, hence the subtraction when the
        // data is copied out.
        const uint16_t packedSize = static_cast<uint16_t>(stream.total_out + 2);
        deflateEnd(&stream);
        put(&rawSize, 2);
        put(&packedSize, 2);
        put("CK", 2);
        put(packed.data(), packedSize - 2u);
    }
    return out;
}

}  // namespace

std::vector<std::byte> writeXFile(const XModel& model, XEncoding encoding, unsigned floatBits)
{
    const bool text = encoding == XEncoding::Text || encoding == XEncoding::CompressedText;
    const bool zipped = encoding == XEncoding::CompressedText || encoding == XEncoding::CompressedBinary;
    std::vector<std::byte> body;
    if (text) {
        TextSink sink;
        writeModel(sink, model);
        const auto* first = reinterpret_cast<const std::byte*>(sink.text.data());
        body.assign(first, first + sink.text.size());
    } else {
        BinarySink sink(floatBits);
        writeModel(sink, model);
        body = std::move(sink.bytes);
    }
    // Each tag is four characters, with a trailing space where needed. Together with the 8 before
    // it and the 4 for the float size, the header is 16 bytes, the number compress adds to its
    // total.
    const char* format = text ? (zipped ? "tzip" : "txt ") : (zipped ? "bzip" : "bin ");
    std::string header = std::string("xof 0303") + format + (floatBits == 64 ? "0064" : "0032");
    std::vector<std::byte> file(reinterpret_cast<const std::byte*>(header.data()),
                                reinterpret_cast<const std::byte*>(header.data()) + header.size());
    const std::vector<std::byte> payload = zipped ? compress(body) : body;
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

}  // namespace glow::tools
