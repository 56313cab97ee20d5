// Reading the binary menu template and accelerator table the resource compiler writes
// (the system's own layouts).
#include "win32/resources/resource_reader.h"
#include "win32/resources/resources.h"

#include <winuser.h>

namespace glow::resources {
namespace {

// Reads one menu level up to and including the item marked MF_END. A popup's children follow it
// directly in the bytes, so the recursive call must consume them before the next sibling is read.
// On failure, items may already hold part of the level.
bool readItems(ResourceReader& in, std::vector<MenuTemplateItem>& items, int depth, std::string& problem)
{
    // The bar is depth 0, so depth 9 is the first one refused; this bounds the recursion on
    // hostile or damaged input.
    if (depth > 8) {
        problem = "popups nest deeper than 8 levels";
        return false;
    }
    for (;;) {
        uint16_t flags = 0, id = 0;
        MenuTemplateItem item{};
        // A popup has no id word: its text comes straight after the flags, and its id stays 0.
        if (!in.word(flags) || (!(flags & MF_POPUP) && !in.word(id)) || !in.text(item.text)) {
            problem = "item at byte " + std::to_string(in.position()) + " is cut short";
            return false;
        }
        // MF_END only marks the last item of a level in the bytes, so it is kept out of the stored
        // flags.
        item.flags = UINT(flags & ~MF_END);
        item.id = id;
        if (!(flags & MF_POPUP) && item.id == 0 && item.text.empty())
            item.flags |= MF_SEPARATOR;
        if ((flags & MF_POPUP) && !readItems(in, item.children, depth + 1, problem))
            return false;
        items.push_back(std::move(item));
        if (flags & MF_END)
            return true;
    }
}

}  // namespace

bool parseMenuTemplate(std::span<const std::byte> bytes, std::vector<MenuTemplateItem>& items, std::string& problem)
{
    ResourceReader in(bytes);
    uint16_t version = 0, headerSize = 0;
    if (!in.word(version) || !in.word(headerSize)) {
        problem = "template is too short";
        return false;
    }
    if (version != 0 || headerSize != 0) {
        problem = "not a plain menu template (version " + std::to_string(version) + ")";
        return false;
    }
    return readItems(in, items, 0, problem);
}

// Each entry takes four words, the last one unused. Bit 0x80 marks the final entry and is masked
// off, so flags 0x89 are stored as 0x09. Empty input fails at entry 0.
bool parseAcceleratorTable(std::span<const std::byte> bytes, std::vector<AcceleratorEntry>& entries,
                           std::string& problem)
{
    ResourceReader in(bytes);
    for (;;) {
        uint16_t flags = 0, key = 0, command = 0, padding = 0;
        if (!in.word(flags) || !in.word(key) || !in.word(command) || !in.word(padding)) {
            problem = "entry " + std::to_string(entries.size()) + " is cut short";
            return false;
        }
        entries.push_back({uint8_t(flags & 0x7F), key, command});
        if (flags & 0x80)
            return true;
    }
}

}  // namespace glow::resources
