// Reads the binary layouts of compiled resources (menu templates, accelerator tables,
// dialog templates) field by field: little-endian words, zero-terminated UTF-16 texts and
// the number-or-text fields of dialog templates. A read that would pass the end of the
// bytes fails instead, so a parser can refuse short input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace glow::resources {

class ResourceReader {
public:
    explicit ResourceReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool word(uint16_t& value);
    bool dword(uint32_t& value);
    bool coordinate(short& value);  // a signed word
    // A zero-terminated UTF-16 text; characters above 0xFF become '?'.
    bool text(std::string& out);
    // A class, menu or title field: absent (a zero word), a number (0xFFFF, n) that comes
    // back as "#n", or a text.
    bool numberOrText(std::string& out);
    // Dialog items start on 4-byte boundaries.
    void alignTo4() { at_ = (at_ + 3) & ~size_t(3); }
    size_t position() const { return at_; }

private:
    std::span<const std::byte> bytes_;
    size_t at_ = 0;
};

}  // namespace glow::resources
