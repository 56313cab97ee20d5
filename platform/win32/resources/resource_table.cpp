// The registered resource tables and lookup by type and name.
#include "win32/resources/resources.h"

#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace glow::resources {
namespace {

// The function-local static is built on first use, so a table that registers itself during static
// start-up finds a constructed vector whatever order the start-up code runs in.
std::vector<std::span<const ResourceEntry>>& tables()
{
    static std::vector<std::span<const ResourceEntry>> registered;
    return registered;
}

struct Key {
    std::optional<uint16_t> id;
    std::string text;  // upper case when not a number
};

// Brings both spellings of a number to one form: "#42" and MAKEINTRESOURCE(42) give id 42.
// "#70000" exceeds 16 bits and "#12ab" has trailing letters, so both stay texts, and "menu"
// becomes "MENU".
std::optional<Key> keyOf(const char* value)
{
    // Null has to be caught first, because IS_INTRESOURCE is true for it and it would otherwise
    // pass as number 0.
    if (!value)
        return std::nullopt;
    if (IS_INTRESOURCE(value))
        return Key{uint16_t(reinterpret_cast<uintptr_t>(value)), {}};
    if (value[0] == '#') {
        char* end = nullptr;
        unsigned long number = std::strtoul(value + 1, &end, 10);
        if (end != value + 1 && *end == '\0' && number <= 0xFFFF)
            return Key{uint16_t(number), {}};
    }
    Key key;
    for (const char* p = value; *p; ++p)
        key.text += char(std::toupper(static_cast<unsigned char>(*p)));
    return key;
}

bool matches(const Key& key, uint16_t id, const char* text)
{
    // An entry that has a text is matched by that text alone; its id field counts only when the
    // text is null.
    if (key.id)
        return !text && id == *key.id;
    // Only the key was upper-cased, so an entry with a lower-case letter in its text is not found.
    return text && key.text == text;
}

}  // namespace

// Only the span is stored, so the entries and the data they point to must outlive the
// registration.
void registerResourceTable(std::span<const ResourceEntry> entries) { tables().push_back(entries); }
void clearResourceTables() { tables().clear(); }

bool isProgramModule(HINSTANCE module) { return !module || module == kernel::processInstance(); }

std::span<const std::byte> findResource(const char* type, const char* name)
{
    auto typeKey = keyOf(type), nameKey = keyOf(name);
    if (!typeKey || !nameKey)
        return {};
    const auto& all = tables();
    // Walks from the newest table to the oldest, which is what lets a later table override an
    // earlier one.
    for (auto table = all.rbegin(); table != all.rend(); ++table)
        for (const ResourceEntry& entry : *table)
            if (matches(*typeKey, entry.typeId, entry.typeName) && matches(*nameKey, entry.nameId, entry.name))
                return std::as_bytes(std::span(entry.data, entry.size));
    return {};
}

}  // namespace glow::resources

using namespace glow;

namespace {

// A found resource: the handle is the address of a kept span, valid for the process.
struct FoundResource {
    std::span<const std::byte> bytes;
};

// Each record has its own allocation because its address is the handle; records held directly in
// the vector would move when it grows.
std::vector<std::unique_ptr<FoundResource>>& foundResources()
{
    static std::vector<std::unique_ptr<FoundResource>> found;
    return found;
}

FoundResource* lookupFound(HRSRC handle)
{
    // The handle is only compared, never dereferenced, so an unknown value ends in null.
    for (auto& found : foundResources())
        if (reinterpret_cast<HRSRC>(found.get()) == handle)
            return found.get();
    return nullptr;
}

}  // namespace

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    if (!resources::isProgramModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        glow::logFailure(glow::Area::Resources, glow::Reason::InvalidHandle, "FindResourceA: unknown module handle");
        return nullptr;
    }
    auto bytes = resources::findResource(type, name);
    // A resource of size zero also ends here, as its span is empty like that of a missing one.
    if (bytes.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Finding the same data again gives the same handle, so repeated lookups do not lengthen the
    // list.
    for (auto& found : foundResources())
        if (found->bytes.data() == bytes.data())
            return reinterpret_cast<HRSRC>(found.get());
    foundResources().push_back(std::make_unique<FoundResource>(FoundResource{bytes}));
    return reinterpret_cast<HRSRC>(foundResources().back().get());
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource)
{
    FoundResource* found = lookupFound(resource);
    if (!resources::isProgramModule(module) || !found) {
        SetLastError(ERROR_INVALID_HANDLE);
        glow::logFailure(glow::Area::Resources, glow::Reason::InvalidHandle,
                         "LoadResource: unknown module or resource handle");
        return nullptr;
    }
    // The returned handle is simply the address of the bytes, which is why LockResource can hand
    // its argument back. The bytes are const in the table, so callers must only read them.
    return const_cast<std::byte*>(found->bytes.data());
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource)
{
    FoundResource* found = lookupFound(resource);
    if (!resources::isProgramModule(module) || !found) {
        SetLastError(ERROR_INVALID_HANDLE);
        glow::logFailure(glow::Area::Resources, glow::Reason::InvalidHandle,
                         "SizeofResource: unknown module or resource handle");
        return 0;
    }
    return DWORD(found->bytes.size());
}
