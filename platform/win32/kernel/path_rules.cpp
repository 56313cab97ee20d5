/*
 * Turns Windows-style file names into POSIX ones by text alone, so a name need not exist and
 * symbolic links are not followed. posixPath strips the drive prefix and flips the backslashes.
 * fullPath starts from that result, puts the current directory before a name that is not rooted,
 * and then resolves the parts one by one.
 */
#include "win32/kernel/path_rules.h"

#include <cctype>
#include <vector>

namespace glow::kernel {
namespace {

bool hasDrivePrefix(std::string_view name)
{
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

}  // namespace

std::string posixPath(std::string_view windowsName)
{
    if (hasDrivePrefix(windowsName))
        windowsName.remove_prefix(2);
    std::string path(windowsName);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string fullPath(std::string_view name, std::string_view currentDirectory)
{
    // Noted before posixPath strips the prefix: "C:art" must become "/art", not a name under the
    // current directory.
    bool drive = hasDrivePrefix(name);
    std::string path = posixPath(name);
    if (drive || (!path.empty() && path[0] == '/'))
        ;  // already rooted
    else
        path = std::string(currentDirectory) + "/" + path;

    bool trailing = !path.empty() && path.back() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t cut = rest.find('/');
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // At the root ".." has nothing to remove, so "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (std::string_view part : parts) {
        result += '/';
        result += part;
    }
    if (result.empty() || trailing)
        result += '/';
    return result;
}

}  // namespace glow::kernel
