// Reads the fields of binary dialog templates in tests, through the platform's resource
// reader; a read past the end fails the test.
#pragma once

#include "win32/resources/resource_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace test {

class TemplateReader {
public:
    explicit TemplateReader(std::span<const uint8_t> bytes) : in_(std::as_bytes(bytes)) {}
    uint16_t word()
    {
        uint16_t v = 0;
        EXPECT_TRUE(in_.word(v)) << "a word past the end at byte " << in_.position();
        return v;
    }
    uint32_t dword()
    {
        uint32_t v = 0;
        EXPECT_TRUE(in_.dword(v)) << "a double word past the end at byte " << in_.position();
        return v;
    }
    std::string text()
    {
        std::string s;
        EXPECT_TRUE(in_.text(s)) << "a text runs past the end";
        return s;
    }
    // A class or title field: 0xFFFF then an ordinal ("#n"), or a text.
    std::string nameOrOrdinal()
    {
        std::string s;
        EXPECT_TRUE(in_.numberOrText(s)) << "a field runs past the end";
        return s;
    }
    void align() { in_.alignTo4(); }
    size_t position() const { return in_.position(); }

private:
    glow::resources::ResourceReader in_;
};

}  // namespace test
