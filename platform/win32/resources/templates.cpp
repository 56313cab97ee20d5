// Reading the binary menu template and accelerator table the resource compiler writes
// (the system's own layouts: little-endian words, UTF-16 texts).
#include "resources.h"

#include <winuser.h>

namespace glow::resources {
namespace {

// A cursor over the bytes. A word that does not fit fails and leaves the position where it was, so
// reads can be chained with || and stop at the first failure.
class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool word(uint16_t& value)
    {
        if (at_ + 2 > bytes_.size())
            return false;
        // Low byte first, whatever the machine's own order: 0x34 0x12 gives 0x1234.
        value = uint16_t(uint16_t(bytes_[at_]) | uint16_t(bytes_[at_ + 1]) << 8);
        at_ += 2;
        return true;
    }

    // A zero-terminated UTF-16 text; characters above 0xFF become '?'.
    bool text(std::string& out)
    {
        for (uint16_t c = 0;;) {
            if (!word(c))
                return false;
            if (c == 0)
                return true;
            out += c < 0x100 ? char(c) : '?';
        }
    }

    bool atEnd() const { return at_ >= bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
    size_t at_ = 0;
};

// Reads one menu level and calls itself for each popup, whose items follow directly after its
// text. The level ends with the item marked MF_END, which still belongs to it.
bool readItems(Reader& in, std::vector<MenuTemplateItem>& items, int depth)
{
    // Bounds the recursion, so deeply nested data cannot exhaust the stack; depths 0 to 8 are
    // accepted.
    if (depth > 8)
        return false;
    for (;;) {
        uint16_t flags = 0, id = 0;
        if (!in.word(flags))
            return false;
        // MF_END only marks the end of a level in the template, and shares its bit with MF_HILITE,
        // so it must not reach the menu item.
        MenuTemplateItem item{UINT(flags & ~MF_END), 0, {}, {}};
        // Popups have no id word in the template; reading one would take the first character of
        // the text.
        if (!(flags & MF_POPUP)) {
            if (!in.word(id))
                return false;
            item.id = id;
        }
        if (!in.text(item.text))
            return false;
        // The template stores a separator as an item with id 0 and no text.
        if (!(flags & MF_POPUP) && item.id == 0 && item.text.empty())
            item.flags |= MF_SEPARATOR;
        if ((flags & MF_POPUP) && !readItems(in, item.children, depth + 1))
            return false;
        items.push_back(std::move(item));
        if (flags & MF_END)
            return true;
    }
}

}  // namespace

bool parseMenuTemplate(std::span<const std::byte> bytes, std::vector<MenuTemplateItem>& items)
{
    Reader in(bytes);
    uint16_t version = 0, headerSize = 0;
    // Both header words must be zero, so the extended template, which has version 1, is refused.
    if (!in.word(version) || !in.word(headerSize) || version != 0 || headerSize != 0)
        return false;
    return readItems(in, items, 0);
}

bool parseAcceleratorTable(std::span<const std::byte> bytes, std::vector<AcceleratorEntry>& entries)
{
    Reader in(bytes);
    // Entries are four words each, and bit 0x80 in the flags marks the last. Data that ends before
    // that mark is malformed, though the entries read so far stay in the output.
    for (;;) {
        uint16_t flags = 0, key = 0, command = 0, padding = 0;
        if (!in.word(flags) || !in.word(key) || !in.word(command) || !in.word(padding))
            return false;
        entries.push_back({uint8_t(flags & 0x7F), key, command});
        if (flags & 0x80)
            return true;
    }
}

}  // namespace glow::resources
