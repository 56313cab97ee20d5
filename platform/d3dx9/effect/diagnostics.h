// Compiler diagnostics: positioned errors and warnings collected in order, printed as
// "file(line,col): error X####: text", one line per fault.
#pragma once

#include <string>
#include <vector>

namespace glow::effect {

struct SourceLocation {
    int file = 0;  // index into Diagnostics::files
    int line = 1;
    int column = 1;
};

enum class Severity { Warning, Error };

struct Diagnostic {
    Severity severity;
    SourceLocation where;
    int code;  // the X#### number
    std::string text;
};

class Diagnostics {
public:
    int addFile(std::string name);
    const std::string& fileName(int file) const { return files_[file]; }

    void error(SourceLocation where, int code, std::string text);
    void warning(SourceLocation where, int code, std::string text);
    // A warning about a source place, said once however often the place is lowered (an
    // inlined function called twice, an unrolled loop): unless the same warning stands already.
    void warningOnce(SourceLocation where, int code, std::string text);

    bool hasErrors() const { return errorCount_ > 0; }
    int errorCount() const { return errorCount_; }
    const std::vector<Diagnostic>& all() const { return list_; }

    // Takes back what was reported after `count` diagnostics: for a form that was tried and
    // given up in favour of another.
    size_t size() const { return list_.size(); }
    void dropAfter(size_t count);

    // Every diagnostic, one per line, in the order they were found.
    std::string format() const;

private:
    std::vector<std::string> files_;
    std::vector<Diagnostic> list_;
    int errorCount_ = 0;
};

}  // namespace glow::effect
