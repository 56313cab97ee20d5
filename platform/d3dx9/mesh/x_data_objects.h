// The generic shape of an X file: template declarations and a tree of data objects, each
// with its values in order (separators dropped), its nested objects and its references.
#pragma once

#include "d3dx9/mesh/x_tokens.h"

#include <cstdint>
#include <memory>

namespace glow::d3dx9::xfile {

// A data object's values in file order, four bytes and a bit each: whole numbers that fit a
// DWORD exactly, every other number as a float (what the mesh keeps of it anyway), strings
// aside. Large meshes are millions of values, so their size is most of the reader's memory;
// they are kept in fixed blocks, so growing never holds an old and a new copy at once.
class ValueList {
public:
    void addNumber(double number);
    void addString(std::string text);

    std::size_t size() const { return size_; }
    bool isString(std::size_t i) const;
    double number(std::size_t i) const;  // a value that is not a string
    const std::string& string(std::size_t i) const;

private:
    // Blocks of kBlockSize values; the first grows as needed, so a small object stays small,
    // the others are made whole.
    static constexpr std::size_t kBlockBits = 14;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    void add(uint32_t word, bool isFloat);

    std::vector<std::vector<uint32_t>> words_;  // a DWORD, a float's bits, or an index into strings_
    std::vector<std::vector<uint64_t>> isFloat_;
    std::size_t size_ = 0;
    std::vector<std::size_t> stringSlots_;  // ascending
    std::vector<std::string> strings_;
};

// A nested object, or a reference {name} to a named object elsewhere: children keep the
// order of the file because a material list mixes inline materials and references.
struct DataObject {
    std::string type;   // template name, e.g. "Mesh"; empty for a reference
    std::string name;   // instance name (may be empty), or the name a reference points to
    bool isReference = false;
    ValueList values;
    std::vector<std::unique_ptr<DataObject>> children;
};

struct TemplateDeclaration {
    std::string name;
    std::string guid;
};

struct XDocument {
    std::vector<TemplateDeclaration> templates;
    std::vector<std::unique_ptr<DataObject>> objects;
    std::vector<std::string> warnings;  // faults the reader stepped over
};

// Nesting deeper than this is refused rather than risk the stack on hostile files.
constexpr int kMaxNesting = 64;

// Parses the tokens of a body into a document. A closing brace too many at the top level
// (some exporters write one) ends the document with a warning on what came before.
HRESULT parseDocument(TokenSource& tokens, XDocument& document, std::string& reason);

// Reads a whole file (any encoding) into a document.
HRESULT readDocument(std::span<const std::byte> file, XDocument& document, std::string& reason);

}  // namespace glow::d3dx9::xfile
