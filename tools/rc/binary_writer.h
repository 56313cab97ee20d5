// Little-endian output in the layouts resources use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glow::rc {

// Collects bytes in a growing buffer; the wider writes all go through byte, which fixes the byte
// order.
class BinaryWriter {
public:
    void byte(uint8_t v) { data_.push_back(v); }
    void word(uint16_t v)
    {
        byte(uint8_t(v));
        byte(uint8_t(v >> 8));
    }
    void dword(uint32_t v)
    {
        word(uint16_t(v));
        word(uint16_t(v >> 16));
    }
    // A zero-terminated UTF-16 text from 8-bit (Latin-1) characters.
    void text(const std::string& s)
    {
        // The unsigned loop variable prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
        for (unsigned char c : s)
            word(c);
        word(0);
    }
    // Pads with zeros, counted from the buffer's start; size 5 with boundary 4 grows to 8. The
    // boundary must not be 0.
    void alignTo(size_t boundary)
    {
        while (data_.size() % boundary)
            byte(0);
    }
    void bytes(const uint8_t* p, size_t n) { data_.insert(data_.end(), p, p + n); }
    size_t size() const { return data_.size(); }
    // Moves the buffer out, so call it last.
    std::vector<uint8_t> take() { return std::move(data_); }

private:
    std::vector<uint8_t> data_;
};

}  // namespace glow::rc
