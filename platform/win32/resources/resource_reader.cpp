/*
 * Turns resource bytes into values by moving one shared position forward. The larger reads are all
 * built on word(), which checks the length before it touches the bytes, so a short input comes
 * back as false through each caller.
 */
#include "win32/resources/resource_reader.h"

namespace glow::resources {
namespace {

char narrowed(uint16_t c) { return c < 0x100 ? char(c) : '?'; }

}  // namespace

bool ResourceReader::word(uint16_t& value)
{
    if (at_ + 2 > bytes_.size())
        return false;
    value = uint16_t(uint16_t(bytes_[at_]) | uint16_t(bytes_[at_ + 1]) << 8);
    at_ += 2;
    return true;
}

bool ResourceReader::dword(uint32_t& value)
{
    // All four bytes are checked up front, so a failed read leaves the position unmoved and
    // neither word() below can fail.
    if (at_ + 4 > bytes_.size())
        return false;
    uint16_t low = 0, high = 0;
    word(low);
    word(high);
    value = uint32_t(low) | uint32_t(high) << 16;
    return true;
}

bool ResourceReader::coordinate(short& value)
{
    uint16_t raw = 0;
    if (!word(raw))
        return false;
    value = short(raw);
    return true;
}

bool ResourceReader::text(std::string& out)
{
    for (uint16_t c = 0;;) {
        if (!word(c))
            return false;
        if (c == 0)
            return true;
        out += narrowed(c);
    }
}

bool ResourceReader::numberOrText(std::string& out)
{
    uint16_t first = 0;
    if (!word(first))
        return false;
    if (first == 0)
        return true;
    if (first == 0xFFFF) {
        uint16_t number = 0;
        if (!word(number))
            return false;
        // A number replaces what out held, while a text is appended to it and an absent field
        // leaves it alone.
        out = "#" + std::to_string(number);
        return true;
    }
    out += narrowed(first);
    return text(out);
}

}  // namespace glow::resources
