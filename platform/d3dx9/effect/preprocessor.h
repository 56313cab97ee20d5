// The preprocessor: directives, conditional sections, macro expansion and includes, on
// tokens from the lexer. Its output is the token stream the parser reads.
#pragma once

#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/lexer.h"

#include <string>
#include <vector>

namespace glow::effect {

struct MacroDefinition {
    std::string name;
    std::string value;
};

// Finds the text of an #include. The default looks beside the including file.
class IncludeLoader {
public:
    virtual ~IncludeLoader() = default;
    // systemInclude: the name was written <name>. Fills text and the path used in messages.
    virtual bool load(bool systemInclude, const std::string& name, const std::string& includingFile,
                      std::string& text, std::string& path) = 0;
    // Why the last load failed when the file was found but refused; empty when it was not found.
    virtual std::string failure() const { return {}; }
};

// Reads files from disk relative to the including file, then from the extra directories.
class FileIncludeLoader : public IncludeLoader {
public:
    explicit FileIncludeLoader(std::vector<std::string> searchDirs = {}) : dirs_(std::move(searchDirs)) {}
    bool load(bool systemInclude, const std::string& name, const std::string& includingFile,
              std::string& text, std::string& path) override;
    std::string failure() const override { return failure_; }

private:
    std::vector<std::string> dirs_;
    std::string failure_;
};

// Reads an effect source within the effect file limit; the reason names the file and the fault.
bool readWholeFile(const std::string& path, std::string& text, std::string& reason);

// "#pragma pack_matrix(row_major)" reaches the parser as these two identifier tokens, in place.
inline constexpr const char* kPackMatrixPragma = "__pack_matrix_pragma";

std::vector<Token> preprocess(const std::string& source, const std::string& fileName,
                              const std::vector<MacroDefinition>& defines, IncludeLoader* loader,
                              Diagnostics& diags);

}  // namespace glow::effect
