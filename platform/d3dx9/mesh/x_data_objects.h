// The generic shape of an X file: template declarations and a tree of data objects, each
// with its values in order (separators dropped), its nested objects and its references.
#pragma once

#include "x_tokens.h"

#include <memory>

namespace glow::d3dx9::xfile {

struct Value {
    bool isString = false;
    double number = 0;
    std::string text;
};

// A nested object, or a reference {name} to a named object elsewhere: children keep the
// order of the file because a material list mixes inline materials and references.
struct DataObject {
    std::string type;   // template name, e.g. "Mesh"; empty for a reference
    std::string name;   // instance name (may be empty), or the name a reference points to
    bool isReference = false;
    std::vector<Value> values;
    std::vector<std::unique_ptr<DataObject>> children;
};

struct TemplateDeclaration {
    std::string name;
    std::string guid;
};

struct XDocument {
    std::vector<TemplateDeclaration> templates;
    std::vector<std::unique_ptr<DataObject>> objects;
};

// Nesting deeper than this is refused rather than risk the stack on hostile files.
constexpr int kMaxNesting = 64;

HRESULT parseDocument(const std::vector<Token>& tokens, XDocument& document, std::string& reason);

// Reads a whole file (any encoding) into a document.
HRESULT readDocument(std::span<const std::byte> file, XDocument& document, std::string& reason);

}  // namespace glow::d3dx9::xfile
