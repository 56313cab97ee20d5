/*
 * Gathers errors and warnings in one list, in the order they are reported, and renders them as
 * text. A location carries the index that addFile returned, and format turns it back into the
 * name; with no file added it prints "memory" instead. The error count moves with the list in
 * error and dropAfter, so asking whether there are errors needs no scan.
 */
#include "d3dx9/effect/diagnostics.h"

#include <cstdio>

namespace glow::effect {

int Diagnostics::addFile(std::string name)
{
    files_.push_back(std::move(name));
    return static_cast<int>(files_.size()) - 1;
}

void Diagnostics::error(SourceLocation where, int code, std::string text)
{
    // A run of identical messages at one place adds nothing for the reader.
    for (const Diagnostic& d : list_)
        if (d.severity == Severity::Error && d.where.file == where.file &&
            d.where.line == where.line && d.where.column == where.column && d.text == text)
            return;
    list_.push_back({Severity::Error, where, code, std::move(text)});
    ++errorCount_;
}

void Diagnostics::warning(SourceLocation where, int code, std::string text)
{
    list_.push_back({Severity::Warning, where, code, std::move(text)});
}

void Diagnostics::warningOnce(SourceLocation where, int code, std::string text)
{
    for (const Diagnostic& d : list_)
        if (d.severity == Severity::Warning && d.code == code && d.where.file == where.file && d.where.line == where.line &&
            d.where.column == where.column && d.text == text)
            return;
    warning(where, code, std::move(text));
}

void Diagnostics::dropAfter(size_t count)
{
    // Errors about to go are taken off the count while they can still be read: with five entries
    // and a count of 3, entries 3 and 4 are looked at. A count at or past the end drops nothing.
    for (size_t i = count; i < list_.size(); ++i)
        if (list_[i].severity == Severity::Error) --errorCount_;
    if (count < list_.size()) list_.resize(count);
}

std::string Diagnostics::format() const
{
    std::string out;
    for (const Diagnostic& d : list_) {
        char head[64];
        std::snprintf(head, sizeof head, "(%d,%d): %s X%04d: ", d.where.line, d.where.column,
                      d.severity == Severity::Error ? "error" : "warning", d.code);
        out += files_.empty() ? std::string("memory") : files_[d.where.file];
        out += head;
        out += d.text;
        out += '\n';
    }
    return out;
}

}  // namespace glow::effect
