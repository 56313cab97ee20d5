// The X reader: every encoding gives the same mesh; frames, material references, split
// normals; each class of malformed file is refused with D3DXERR_INVALIDDATA.
#include <d3dx9.h>

#include "d3dx9/mesh/x_mesh_builder.h"
#include "ufo_model.h"
#include "x_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using glow::d3dx9::MeshData;
using glow::tools::XEncoding;

// Parses the bytes into an object tree, then builds the mesh from that tree. Both steps write to
// the same reason string, so a caller sees the message of whichever step failed. The tree is local
// and gone on return, so the tests can look at the mesh but not at parse warnings.
HRESULT readBytes(std::span<const std::byte> file, MeshData& mesh, std::string& reason)
{
    glow::d3dx9::xfile::XDocument document;
    HRESULT hr = glow::d3dx9::xfile::readDocument(file, document, reason);
    // Building is skipped when parsing failed, so the parser's code and reason reach the caller
    // unchanged.
    return FAILED(hr) ? hr : glow::d3dx9::xfile::buildMesh(document, mesh, reason);
}

// Takes a string so tests can write files inline. The span covers text.size() bytes without the
// terminating null, so the reader has to stop at the given length.
HRESULT readText(const std::string& text, MeshData& mesh, std::string& reason)
{
    return readBytes({reinterpret_cast<const std::byte*>(text.data()), text.size()}, mesh, reason);
}

// For files that must load. EXPECT is used because gtest's ASSERT macros return void and cannot
// compile in a function with a return value. After a failed read the test therefore carries on
// with whatever the mesh holds, so check the sizes before indexing into the result.
MeshData readTextOrFail(const std::string& text)
{
    MeshData mesh;
    std::string reason;
    EXPECT_EQ(readText(text, mesh, reason), S_OK) << reason;
    return mesh;
}

// Exact comparison without tolerance, which suits files that store the same numbers in different
// encodings: a float widened to 64 bits and narrowed again is unchanged. Vertex colours and
// material power take no part in the result.
bool sameMesh(const MeshData& a, const MeshData& b)
{
    // The size checks must come first, since the loops below index b with the bounds of a.
    if (a.vertices.size() != b.vertices.size() || a.indices != b.indices || a.attributes != b.attributes ||
        a.materials.size() != b.materials.size() || a.hasNormals != b.hasNormals || a.hasTexcoords != b.hasTexcoords)
        return false;
    for (std::size_t v = 0; v < a.vertices.size(); ++v)
        if (a.vertices[v].position != b.vertices[v].position || a.vertices[v].normal != b.vertices[v].normal ||
            a.vertices[v].texcoord != b.vertices[v].texcoord)
            return false;
    for (std::size_t m = 0; m < a.materials.size(); ++m)
        if (a.materials[m].diffuse != b.materials[m].diffuse || a.materials[m].textureFile != b.materials[m].textureFile)
            return false;
    return true;
}

// The text file is read first and serves as the reference; the other encodings are compared with
// it rather than with stored numbers. The counts checked on the reference keep the comparison from
// passing on empty meshes.
TEST(XReader, EveryEncodingAndFloatSizeGivesTheSameMesh)
{
    const glow::tools::XModel model = glow::tools::makeUfo();
    MeshData reference;
    std::string reason;
    const auto text = glow::tools::writeXFile(model, XEncoding::Text);
    // ASSERT stops the test here, because comparing with a reference that failed to load would
    // mean nothing.
    ASSERT_EQ(readBytes(text, reference, reason), S_OK) << reason;
    EXPECT_EQ(reference.attributes.size(), 5184u);
    EXPECT_EQ(reference.materials.size(), 5u);
    // textureFile is optional; comparing it with a string is simply false when it is empty, so no
    // has_value check is needed first.
    EXPECT_EQ(reference.materials[0].textureFile, std::string("ufo_hull.png"));

    const struct {
        XEncoding encoding;
        unsigned floatBits;
    } variants[] = {{XEncoding::Binary, 32}, {XEncoding::Binary, 64}, {XEncoding::CompressedText, 32},
                    {XEncoding::CompressedBinary, 32}, {XEncoding::CompressedBinary, 64}, {XEncoding::Text, 64}};
    for (const auto& variant : variants) {
        const auto file = glow::tools::writeXFile(model, variant.encoding, variant.floatBits);
        // A fresh mesh per variant, so data left from the previous encoding cannot make the
        // comparison pass.
        MeshData mesh;
        ASSERT_EQ(readBytes(file, mesh, reason), S_OK) << reason;
        EXPECT_TRUE(sameMesh(mesh, reference))
            << "encoding " << static_cast<int>(variant.encoding) << ", " << variant.floatBits << "-bit floats";
    }
}

TEST(XReader, FramesTransformAndMergeMeshesWithTheirMaterials)
{
    // A top-level mesh, then a frame (translate by 10 in x) holding a frame (scale y by 2)
    // holding a mesh: the inner mesh gets scale then translation.
    const MeshData mesh = readTextOrFail(R"(xof 0303txt 0032
Mesh First {
  3; 0;0;0;, 1;0;0;, 0;1;0;;
  1; 3;0,1,2;;
  MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; } }
}
Frame Outer {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
  Frame Inner {
    FrameTransformMatrix { 1,0,0,0, 0,2,0,0, 0,0,1,0, 0,0,0,1;; }
    Mesh Second {
      3; 0;0;0;, 1;0;0;, 0;1;0;;
      1; 3;0,1,2;;
      MeshNormals { 1; 0;1;0;; 1; 3;0,0,0;; }
      MeshMaterialList { 2; 1; 1;; Material { 0;1;0;1;; 5; 0;0;0;; 0;0;0;; }
                                   Material { 0;0;1;1;; 5; 0;0;0;; 0;0;0;; } }
    }
  }
}
)");
    // Both meshes have three vertices and are merged in file order: 0 to 2 come from First, 3 to 5
    // from Second.
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.vertices[3].position, (std::array<float, 3>{10, 0, 0}));
    // Second's last vertex (0,1,0) becomes (0,2,0) under the inner scale and (10,2,0) under the
    // outer translation, which sits in the last row of the matrix.
    EXPECT_EQ(mesh.vertices[5].position, (std::array<float, 3>{10, 2, 0}));
    // First lies outside the frames, so its positions stay as written.
    EXPECT_EQ(mesh.vertices[0].position, (std::array<float, 3>{0, 0, 0}));
    // Normals follow the inverse transpose and stay unit length.
    EXPECT_FLOAT_EQ(mesh.vertices[4].normal[1], 1.0f);
    // One material from First plus two from Second. Second's list counts from 0, so its entries
    // move up by one in the merged mesh.
    ASSERT_EQ(mesh.materials.size(), 3u);
    EXPECT_EQ(mesh.materials[0].diffuse[0], 1.0f);
    EXPECT_EQ(mesh.materials[2].diffuse[2], 1.0f);
    // One attribute per triangle: First's face keeps 0, and Second's face, which names its local
    // material 1, becomes 1 + 1 = 2.
    EXPECT_EQ(mesh.attributes, (std::vector<uint32_t>{0, 2}));
    // Second's indices 0, 1, 2 are shifted by First's three vertices.
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    // A mirroring frame turned by a quarter about z: normals follow the surface.
    const MeshData mirrored = readTextOrFail(R"(xof 0303txt 0032
Frame { FrameTransformMatrix { 0,-1,0,0, -1,0,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh { 3; 1;0;0;, 0;1;0;, 0;0;1;; 1; 3;0,1,2;; MeshNormals { 1; 1;0;0;; 1; 3;0,0,0;; } } }
)");
    // Positions are row vectors, so (1,0,0) picks out the first matrix row, (0,-1,0).
    EXPECT_EQ(mirrored.vertices[0].position, (std::array<float, 3>{0, -1, 0}));
    // The matrix has determinant -1. Its inverse transpose equals itself and gives (0,-1,0); using
    // cofactors without dividing by the determinant would give (0,1,0), so this pins the sign.
    EXPECT_EQ(mirrored.vertices[0].normal, (std::array<float, 3>{0, -1, 0}));
}

TEST(XReader, MaterialsByReferenceAndInlineKeepTheirOrder)
{
    // The templates declare layouts and add no materials, although one is named Material. The list
    // mixes references, with and without spaces inside the braces, and an inline object; slots
    // follow the order in the list, not the order of definition.
    const MeshData mesh = readTextOrFail(R"(xof 0303txt 0032
template Material { <3D82AB4D-62DA-11cf-AB39-0020AF71E433> ColorRGBA faceColor; FLOAT power;
  ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshMaterialList { <F6F23F42-7686-11cf-8F52-0040333594A3> DWORD nMaterials;
  DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>] }
Material Red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { "red.png"; } }
Material Blue { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; }
Mesh {
  4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
  3; 3;0,1,2;, 3;0,2,3;, 3;0,1,3;;
  MeshMaterialList { 3; 2; 2, 0;; {Blue} Material Green { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; } { Red } }
}
)");
    ASSERT_EQ(mesh.materials.size(), 3u);
    EXPECT_EQ(mesh.materials[0].diffuse[2], 1.0f);  // Blue
    EXPECT_EQ(mesh.materials[1].diffuse[1], 1.0f);  // Green
    EXPECT_EQ(mesh.materials[2].textureFile, std::string("red.png"));
    // A material without a TextureFilename leaves the optional empty rather than holding an empty
    // string.
    EXPECT_FALSE(mesh.materials[0].textureFile.has_value());
    // Faces past the list take its last entry.
    EXPECT_EQ(mesh.attributes, (std::vector<uint32_t>{2, 0, 0}));
}

TEST(XReader, CornerNormalsSplitVerticesOnlyWhereTheyDiffer)
{
    // Two triangles of a folded quad share the edge 0-2; each face has its own normal, and
    // a quad polygon becomes two triangles.
    const MeshData mesh = readTextOrFail(R"(xof 0303txt 0032
Mesh {
  4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;1;;
  2; 3;0,1,2;, 3;0,2,3;;
  MeshNormals { 2; 0;0;1;, 0;1;0;; 2; 3;0,0,0;, 3;1,1,1;; }
  MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
}
)");
    ASSERT_EQ(mesh.vertices.size(), 6u);  // vertices 0 and 2 are copied for the second normal
    // Copies are appended after the original four vertices, so existing numbers stay valid. The
    // second face 0,2,3 becomes 4,5,3: vertices 0 and 2 already carry the first normal, while
    // vertex 3 is used with one normal and needs no copy.
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 4, 5, 3}));
    EXPECT_EQ(mesh.vertices[4].position, mesh.vertices[0].position);
    EXPECT_EQ(mesh.vertices[4].normal, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(mesh.vertices[0].normal, (std::array<float, 3>{0, 0, 1}));
    // Vertex 5 is the copy of vertex 2 and must bring its texture coordinate along.
    EXPECT_EQ(mesh.vertices[5].texcoord, (std::array<float, 2>{1, 1}));
    EXPECT_TRUE(mesh.materials.empty());

    const MeshData quad = readTextOrFail("xof 0303txt 0032\nMesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;; }");
    // A polygon is cut as a fan around its first corner: 0,1,2 and then 0,2,3.
    EXPECT_EQ(quad.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(XReader, AcceptsTheLayoutsOtherWritersUse)
{
    // The same triangle and material as other tools write it: older version, CRLF line ends,
    // commas between members, no separators at all, upper-case names, a GUID on an object.
    const char* variants[] = {
        "xof 0302txt 0032\r\nMesh {\r\n 3;\r\n 0.0;0.0;0.0;,\r\n 1.0;0.0;0.0;,\r\n 0.0;1.0;0.0;;\r\n"
        " 1;\r\n 3;0,1,2;;\r\n MeshMaterialList { 1; 1; 0;; Material { 1.0;0.5;0.25;1.0;; 8.0; 0;0;0;; 0;0;0;;"
        " TextureFileName { \"skin.bmp\"; } } }\r\n}\r\n",
        "xof 0303txt 0032 Mesh Tri { 3, 0,0,0, 1,0,0, 0,1,0, 1, 3, 0,1,2, MeshMaterialList { 1, 1, 0,"
        " Material { 1,0.5,0.25,1, 8, 0,0,0, 0,0,0, TextureFilename { \"skin.bmp\" } } } }",
        "xof 0303txt 0032 Mesh <F9A0C4C0-1B5F-4D6A-8F3E-2C4B6A8D0E1F> { 3 0 0 0 1 0 0 0 1 0 1 3 0 1 2"
        " MeshMaterialList { 1 1 0 Material { 1 .5 .25 1 8 0 0 0 0 0 0 TEXTUREFILENAME { \"skin.bmp\" } } } }",
    };
    for (const char* text : variants) {
        const MeshData mesh = readTextOrFail(text);
        ASSERT_EQ(mesh.vertices.size(), 3u) << text;
        EXPECT_EQ(mesh.vertices[1].position, (std::array<float, 3>{1, 0, 0})) << text;
        EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2})) << text;
        ASSERT_EQ(mesh.materials.size(), 1u) << text;
        // 1, 0.5 and 0.25 are exact in binary, so plain equality holds however the number was
        // spelled, ".5" included.
        EXPECT_EQ(mesh.materials[0].diffuse, (std::array<float, 4>{1, 0.5f, 0.25f, 1})) << text;
        EXPECT_EQ(mesh.materials[0].power, 8.0f) << text;
        EXPECT_EQ(mesh.materials[0].textureFile, std::string("skin.bmp")) << text;
    }
}

TEST(XReader, VertexColorsBecomeDiffuse)
{
    const MeshData mesh = readTextOrFail(R"(xof 0303txt 0032
// comments are skipped
Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
  MeshVertexColors { 1; 2; 1.0; 0.5; 0.0; 1.0;;; }   # so are these
  SomethingElse { 1; 2; "ignored"; }
})");
    EXPECT_TRUE(mesh.hasColors);
    // The colour is packed as ARGB: alpha 1.0 is FF, red 1.0 is FF, green 0.5 * 255 = 127.5 rounds
    // up to 80 hex, blue is 00.
    EXPECT_EQ(mesh.vertices[2].diffuse, 0xFFFF8000u);
    // The file colours vertex 2 alone; vertices it does not list become opaque white.
    EXPECT_EQ(mesh.vertices[0].diffuse, 0xFFFFFFFFu);
}

// Copies the characters into a vector that owns them, again without the terminating null.
std::vector<std::byte> bytesOf(const std::string& text)
{
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return {first, first + text.size()};
}

// The header is exactly 16 bytes, so the body may follow "0032" with no space, as many cases here
// do.
TEST(XReader, MalformedFilesAreRefused)
{
    std::string deep = "xof 0303txt 0032";
    for (int i = 0; i < 100; ++i)
        deep += "A{";
    // Left open on purpose: a case appends a child object and then the closing brace, or uses the
    // string as it is to get the missing brace.
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; ";
    const struct {
        const char* fault;
        std::string text;
    } cases[] = {
        {"short header", "xof 0303txt"},
        {"bad magic", "xox 0303txt 0032" + mesh + "}"},
        {"unknown format", "xof 0303abc 0032" + mesh + "}"},
        {"unknown float size", "xof 0303txt 0016" + mesh + "}"},
        {"unterminated string", "xof 0303txt 0032" + mesh + "Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"a.png; } } }"},
        {"missing close brace", "xof 0303txt 0032" + mesh},
        {"index out of range", "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }"},
        {"count exceeds data", "xof 0303txt 0032 Mesh { 900; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
        {"two-corner face", "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }"},
        {"normal faces differ", "xof 0303txt 0032" + mesh + "MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }"},
        {"texcoord count differs", "xof 0303txt 0032" + mesh + "MeshTextureCoords { 2; 0;0;, 1;1;; } }"},
        {"material count differs", "xof 0303txt 0032" + mesh + "MeshMaterialList { 2; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }"},
        {"unknown material reference", "xof 0303txt 0032" + mesh + "MeshMaterialList { 1; 1; 0;; {Nowhere} } }"},
        {"material index out of range", "xof 0303txt 0032" + mesh + "MeshMaterialList { 1; 1; 3;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }"},
        {"malformed number", "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1.2.3;0;; 1; 3;0,1,2;; }"},
        {"stray character", "xof 0303txt 0032" + mesh + "@ }"},
        {"nesting too deep", deep},
    };
    for (const auto& c : cases) {
        MeshData out;
        std::string reason;
        // Compares with the exact code, since a different failure, such as the one for a file
        // without a mesh, would also satisfy FAILED. The fault label is just for the test output.
        EXPECT_EQ(readBytes(bytesOf(c.text), out, reason), D3DXERR_INVALIDDATA) << c.fault;
        EXPECT_FALSE(reason.empty()) << c.fault;
    }
}

TEST(XReader, MalformedBinaryAndCompressedFilesAreRefused)
{
    glow::tools::XModel model = glow::tools::makeUfo();
    const auto binary = glow::tools::writeXFile(model, XEncoding::Binary);
    const auto zipped = glow::tools::writeXFile(model, XEncoding::CompressedBinary);

    auto truncated = binary;
    // The cut leaves the header intact, so the failure has to come from the token stream.
    truncated.resize(binary.size() / 2);
    auto unknownToken = binary;
    // Byte 16 is the first after the header, the low byte of the first token.
    unknownToken[16] = std::byte{99};
    auto hugeCount = binary;
    // The first token is the template keyword (31), then a name token whose count we inflate.
    const uint32_t huge = 0x7FFFFFFF;
    // Tokens are two bytes: template at 16, name at 18, so the name's four-byte count starts at
    // 20. memcpy avoids a misaligned write.
    std::memcpy(&hugeCount[16 + 4], &huge, 4);
    auto badSignature = zipped;
    // After the header come a four-byte size and four more bytes, which puts the C of the CK
    // signature at byte 24.
    badSignature[16 + 4 + 4] = std::byte{'X'};
    auto corruptDeflate = zipped;
    // Starting at 30 leaves the signature at 24 and 25 alone, so the damage falls in the
    // compressed data itself.
    for (std::size_t i = 30; i < 60; ++i)
        corruptDeflate[i] = std::byte{0xFF};
    auto implausibleSize = zipped;
    // Overwrites the size stored right after the header with 2147483647, far more than the data
    // can yield.
    std::memcpy(&implausibleSize[16], &huge, 4);
    auto truncatedZip = zipped;
    // The sizes at the front still describe the full data. The file must be longer than 100 bytes,
    // or the subtraction would wrap.
    truncatedZip.resize(zipped.size() - 100);

    const struct {
        const char* fault;
        // Held by reference, so the vectors above must outlive this table.
        const std::vector<std::byte>& file;
    } cases[] = {{"truncated binary", truncated},      {"unknown token", unknownToken},
                 {"count past the end", hugeCount},     {"missing CK", badSignature},
                 {"corrupt deflate", corruptDeflate},   {"implausible size", implausibleSize},
                 {"truncated compressed", truncatedZip}};
    for (const auto& c : cases) {
        MeshData out;
        std::string reason;
        EXPECT_EQ(readBytes(c.file, out, reason), D3DXERR_INVALIDDATA) << c.fault;
    }
}

// Some exporters end a file with one closing brace too many: what came before loads, and
// the stray brace is a warning rather than the end of the load.
TEST(XReader, AClosingBraceTooManyAtTheEndIsAWarning)
{
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    // The first text ends with the stray brace; the second has another mesh after it, which shows
    // that reading goes on.
    for (const std::string& text : {"xof 0303txt 0032\n" + mesh + "\n}\n", "xof 0303txt 0032\n" + mesh + "}" + mesh}) {
        glow::d3dx9::xfile::XDocument document;
        std::string reason;
        // Calls the parser directly because the warnings live in the document, which readBytes
        // discards. The temporary bytes are gone after this statement, so what is read from the
        // document below must not point into them.
        ASSERT_EQ(glow::d3dx9::xfile::readDocument(bytesOf(text), document, reason), S_OK) << reason;
        ASSERT_EQ(document.warnings.size(), 1u) << text;
        EXPECT_NE(document.warnings[0].find("'}' without a '{' at top level"), std::string::npos) << document.warnings[0];
        EXPECT_FALSE(document.objects.empty());
    }
    // Three indices from each mesh: the one after the stray brace is loaded too.
    EXPECT_EQ(readTextOrFail("xof 0303txt 0032\n" + mesh + "}" + mesh).indices.size(), 6u);
}

// The first fault in the file is the one named: a bad token after a good object, a parse
// fault before a bad token.
TEST(XReader, TheFirstFaultIsTheOneNamed)
{
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"xof 0303txt 0032\n" + mesh + "\n\n@", "unexpected character '@' at line 4"},
        {"xof 0303txt 0032\n" + mesh + " ] @", "unexpected token at top level (token "},
        {"xof 0303txt 0032\nMesh { 1; \"x\"; 0; 0;; 0;; }", "Mesh: missing number"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;,\n\"open", "unterminated string at line 3"},
    };
    for (const auto& c : cases) {
        MeshData out;
        std::string reason;
        EXPECT_EQ(readText(c.text, out, reason), D3DXERR_INVALIDDATA) << c.text;
        // A substring match, so the message may carry further detail such as the token number.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// Values are kept in blocks of a fixed count; a mesh whose values span several blocks keeps
// every one, whole numbers past 16 bits and floats alike.
TEST(XReader, LargeMeshesKeepEveryValue)
{
    const int count = 20000;  // 60000 position values: several blocks
    std::string text = "xof 0303txt 0032\nMesh { " + std::to_string(count) + ";\n";
    // Vertex 0 is written as "0;0.5;-0.25;,". The last vertex ends in a second semicolon instead
    // of a comma, which closes the list.
    for (int v = 0; v < count; ++v)
        text += std::to_string(v) + ";" + std::to_string(v) + ".5;-0.25;" + (v + 1 < count ? "," : ";") + "\n";
    text += "1; 3; 0, 16385, " + std::to_string(count - 1) + ";; }";
    const MeshData mesh = readTextOrFail(text);
    // The face uses three vertices, yet all 20000 must remain: unused vertices are not dropped.
    ASSERT_EQ(mesh.vertices.size(), std::size_t(count));
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 16385, uint32_t(count - 1)}));
    // Vertex v takes position values 3v to 3v + 2, so 5461 covers 16383 to 16385 and 5462 starts
    // at 16386. All these numbers are exact in a float, up to 19999.5, so equality is fair.
    for (int v : {0, 5461, 5462, 16383, 16384, count - 1})  // values 16383..16385 straddle the first block's end
        EXPECT_EQ(mesh.vertices[v].position, (std::array<float, 3>{float(v), float(v) + 0.5f, -0.25f})) << v;
}

// The file is well formed but holds no Mesh, and a material by itself does not count as one. It
// gets its own error code so that callers can tell it from a malformed file.
TEST(XReader, AFileWithoutFacesHasNoMesh)
{
    MeshData mesh;
    std::string reason;
    EXPECT_EQ(readText("xof 0303txt 0032\nHeader { 1; 0; 1; }\nMaterial M { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; }", mesh, reason),
              D3DXERR_LOADEDMESHHASNODATA);
}

}  // namespace
