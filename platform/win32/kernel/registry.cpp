// The read-only registry: keys and REG_SZ values read from a text file (format in kernel.h).
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace glow::kernel {
namespace {

// Used for value names, where backslashes are ordinary characters and stay as written; key paths
// go through keyPathOf instead.
std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Key path without letter case and with single backslashes, e.g. "hkey_local_machine\software".
std::string keyPathOf(std::string_view text)
{
    std::string path;
    for (char c : text) {
        if (c == '/')
            c = '\\';
        // Skips leading and repeated separators, so "\A//B\" ends up as "a\b" once the trailing
        // one is dropped below.
        if (c == '\\' && (path.empty() || path.back() == '\\'))
            continue;
        path += char(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

// Handles store a slot number and slots store a key path, not a pointer into the map, so replacing
// the keys leaves no dangling handle. An empty path marks a free slot.
struct Registry {
    bool loaded = false;
    std::map<std::string, std::map<std::string, std::string>> keys;  // key path → name → value
    std::vector<std::string> openKeys;                               // index = handle slot
};

Registry& registry()
{
    static Registry data;
    return data;
}

// Reads a quoted text with \\ and \" escapes; returns the position after the closing quote.
std::optional<size_t> readQuoted(std::string_view line, size_t at, std::string& out)
{
    // The text is appended to out, which is not cleared first. When the closing quote is missing
    // the result is empty, but out already holds what was read.
    if (at >= line.size() || line[at] != '"')
        return std::nullopt;
    for (size_t i = at + 1; i < line.size(); ++i) {
        // A backslash before any other character is kept as it is, so "C:\Samples" and
        // "C:\\Samples" read the same.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
            out += line[++i];
        } else if (line[i] == '"') {
            return i + 1;
        } else {
            out += line[i];
        }
    }
    return std::nullopt;
}

// The result is a view into the caller's text. Trimming also removes the '\r' of a line that ends
// in "\r\n".
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A variable that is set but empty counts as unset. With none of the three the path is empty,
// which readInputFile reports as Missing, so the registry is empty without a log line.
std::string registryFilePath()
{
    if (const char* named = std::getenv("GLOW_REGISTRY"); named && *named)
        return named;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/glow/registry.ini";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/glow/registry.ini";
    return {};
}

// Reads the file at the first use and returns the same data from then on, until resetRegistry.
Registry& loadedRegistry()
{
    Registry& data = registry();
    if (data.loaded)
        return data;
    std::string path = registryFilePath();
    InputFile file = readInputFile(path, kRegistryFile);
    if (!file) {
        // No file: an empty registry, as on a machine without the keys. A file that is there
        // but cannot be used is worth a word.
        if (file.refusal != InputFile::Refusal::Missing)
            logFailure(Area::Kernel, Reason::UnreadableFile, "registry", file.reason + "; the registry is empty");
        // Set on failure too; otherwise each registry call would try the file again and repeat the
        // message.
        data.loaded = true;
        return data;
    }
    // loadRegistryText sets the loaded flag itself, so this path need not.
    for (const RegistryError& error : loadRegistryText(file.bytes))
        logFailure(Area::Kernel, Reason::MalformedInput,
                   "registry", path + ":" + std::to_string(error.line) + ": " + error.message);
    return data;
}

// Registry handles: the predefined roots, or 0x52000000 | slot for opened keys.
constexpr uintptr_t kKeyTag = 0x52000000;

// The names are spelled as keyPathOf would spell them, so they serve directly as the start of a
// path in the map.
std::optional<std::string> rootName(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE) return "hkey_local_machine";
    if (key == HKEY_CURRENT_USER) return "hkey_current_user";
    if (key == HKEY_CLASSES_ROOT) return "hkey_classes_root";
    if (key == HKEY_USERS) return "hkey_users";
    if (key == HKEY_CURRENT_CONFIG) return "hkey_current_config";
    return std::nullopt;
}

// The key path a handle stands for, or nothing for an invalid handle.
std::optional<std::string> pathOfHandle(Registry& data, HKEY key)
{
    if (auto root = rootName(key))
        return root;
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    // For example 0x52000003 carries the tag and stands for slot 3.
    if ((value & 0xFF000000) != kKeyTag)
        return std::nullopt;
    size_t slot = value & 0xFFFFFF;
    // A closed slot has an empty path, so a handle used after RegCloseKey is refused until the
    // slot is given out again.
    if (slot >= data.openKeys.size() || data.openKeys[slot].empty())
        return std::nullopt;
    return data.openKeys[slot];
}

}  // namespace

// Works line by line and keeps going after a bad line, so one mistake costs only that line. Open
// handles are left alone and look up their paths in the new keys.
std::vector<RegistryError> loadRegistryText(std::string_view text)
{
    Registry& data = registry();
    // Marks the registry as loaded so that the next call keeps this text instead of replacing it
    // with the file's.
    data.loaded = true;
    data.keys.clear();
    std::vector<RegistryError> errors;
    std::string currentKey;
    int lineNumber = 0;
    while (!text.empty()) {
        size_t cut = text.find('\n');
        // Without a further '\n', cut is npos and substr takes all that remains, so the last line
        // needs no newline.
        std::string_view line = trimmed(text.substr(0, cut));
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        ++lineNumber;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // The length test refuses "[]", which names no key.
            if (line.back() != ']' || line.size() < 3) {
                errors.push_back({lineNumber, "a key line must be [HIVE\\path]"});
                continue;
            }
            currentKey = keyPathOf(line.substr(1, line.size() - 2));
            // Every ancestor of a key exists too, as in a real registry.
            for (size_t cut = currentKey.find('\\'); cut != std::string::npos; cut = currentKey.find('\\', cut + 1))
                data.keys[currentKey.substr(0, cut)];
            // Creates the key even when no value follows, so it can still be opened.
            data.keys[currentKey];
            continue;
        }
        if (currentKey.empty()) {
            errors.push_back({lineNumber, "a value before any [key] line"});
            continue;
        }
        std::string name, value;
        size_t at = 0;
        if (line[0] == '@') {
            // The name stays empty, which is also what RegQueryValueExA looks up for a null or
            // empty name.
            at = 1;
        } else if (auto end = readQuoted(line, 0, name)) {
            at = *end;
        } else {
            errors.push_back({lineNumber, "expected \"name\"=\"value\" or @=\"value\""});
            continue;
        }
        std::string_view rest = trimmed(line.substr(at));
        if (rest.empty() || rest[0] != '=') {
            errors.push_back({lineNumber, "expected '=' after the value name"});
            continue;
        }
        rest = trimmed(rest.substr(1));
        auto end = readQuoted(rest, 0, value);
        // Only blanks may follow the closing quote; even a comment there makes the line an error.
        if (!end || !trimmed(rest.substr(*end)).empty()) {
            errors.push_back({lineNumber, "a value must be one quoted text (only REG_SZ values are supported)"});
            continue;
        }
        // When a name occurs twice under a key, whatever its letter case, the last value wins.
        data.keys[currentKey][lowered(name)] = value;
    }
    return errors;
}

// The open key slots are kept, so handles work again after the reload if the file still has their
// keys.
void resetRegistry()
{
    Registry& data = registry();
    data.loaded = false;
    data.keys.clear();
}

}  // namespace glow::kernel

using namespace glow;

// The outcome is the return value; the last error is not set. The result is nulled before the
// other checks, so a failed open leaves no stale handle behind.
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (!result) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall,
                         "registry", "RegOpenKeyExA: null result pointer");
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    kernel::Registry& data = kernel::loadedRegistry();
    auto base = kernel::pathOfHandle(data, key);
    if (!base) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle,
                         "registry", "RegOpenKeyExA: invalid key handle");
        return ERROR_INVALID_HANDLE;
    }
    // KEY_READ or any subset of its bits passes; one bit beyond it, such as a write right, refuses
    // the open.
    if (options != 0 || (access & ~DWORD(KEY_READ)) != 0) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::Unsupported,
                         "registry", "RegOpenKeyExA: the registry is read only (options 0, KEY_READ access)");
        return ERROR_ACCESS_DENIED;
    }
    // A null or empty subKey opens the same key again under a new handle. Even a root is found
    // only if some key line of the text named it or a key below it.
    std::string path = *base;
    if (subKey && *subKey)
        path = kernel::keyPathOf(path + "\\" + subKey);
    if (!data.keys.contains(path))
        return ERROR_FILE_NOT_FOUND;
    // Takes the lowest free slot and grows the list only when there is none. A closed handle's
    // value can therefore come back for another key.
    size_t slot = 0;
    while (slot < data.openKeys.size() && !data.openKeys[slot].empty())
        ++slot;
    if (slot == data.openKeys.size())
        data.openKeys.emplace_back();
    data.openKeys[slot] = path;
    *result = reinterpret_cast<HKEY>(kernel::kKeyTag | slot);
    return ERROR_SUCCESS;
}

// Callers may ask for the size first: null data with a size pointer yields the bytes needed. A
// buffer that is too small is left untouched and gets ERROR_MORE_DATA with the needed size.
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD dataSize)
{
    kernel::Registry& registry = kernel::loadedRegistry();
    auto path = kernel::pathOfHandle(registry, key);
    if (!path) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle,
                         "registry", "RegQueryValueExA: invalid key handle");
        return ERROR_INVALID_HANDLE;
    }
    if (reserved || (data && !dataSize)) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall,
                         "registry", "RegQueryValueExA: reserved must be null and data needs a size");
        return ERROR_INVALID_PARAMETER;
    }
    auto keyEntry = registry.keys.find(*path);
    // A valid handle may have no entry here: a root the text never named, or a key that a reload
    // dropped.
    if (keyEntry == registry.keys.end())
        return ERROR_FILE_NOT_FOUND;
    auto value = keyEntry->second.find(kernel::lowered(valueName ? valueName : ""));
    if (value == keyEntry->second.end())
        return ERROR_FILE_NOT_FOUND;
    // Filled in before the size checks, so the type is known even when the answer is
    // ERROR_MORE_DATA.
    if (type)
        *type = REG_SZ;
    // Counts the terminator: "abc" needs 4 bytes.
    DWORD needed = DWORD(value->second.size() + 1);
    if (!dataSize)
        return ERROR_SUCCESS;
    if (!data) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value->second.c_str(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY key)
{
    // Roots take no slot, so there is nothing to release.
    if (kernel::rootName(key))
        return ERROR_SUCCESS;
    // Uses registry() rather than loadedRegistry(), as closing a handle needs no keys and should
    // not cause a file read.
    kernel::Registry& data = kernel::registry();
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    size_t slot = value & 0xFFFFFF;
    if ((value & 0xFF000000) != kernel::kKeyTag || slot >= data.openKeys.size() || data.openKeys[slot].empty()) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle,
                         "registry", "RegCloseKey: invalid or closed key handle");
        return ERROR_INVALID_HANDLE;
    }
    // The slot is emptied, not erased: erasing would shift the later slots and make their handles
    // name other keys.
    data.openKeys[slot].clear();
    return ERROR_SUCCESS;
}
