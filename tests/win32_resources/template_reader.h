// Reads the fields of binary dialog templates in tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace test {

class TemplateReader {
public:
    explicit TemplateReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint16_t word()
    {
        uint16_t v = uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    uint32_t dword()
    {
        uint32_t low = word();
        return low | uint32_t(word()) << 16;
    }
    std::string text()
    {
        std::string s;
        for (uint16_t c; (c = word()) != 0;)
            s += char(c);
        return s;
    }
    // A class or title field: 0xFFFF then an ordinal, or a text.
    std::string nameOrOrdinal()
    {
        if (bytes_[at_] == 0xFF && bytes_[at_ + 1] == 0xFF) {
            word();
            return "#" + std::to_string(word());
        }
        return text();
    }
    void align() { at_ = (at_ + 3) & ~size_t(3); }
    size_t position() const { return at_; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace test
