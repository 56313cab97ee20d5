// Windows path rules on a POSIX file system: both '\' and '/' separate, a drive prefix
// ("C:") names the root, and opening maps '\' to '/'.
#pragma once

#include <string>
#include <string_view>

namespace glow::kernel {

inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// The name as the POSIX file system spells it.
std::string posixPath(std::string_view windowsName);

// The absolute, normalised path ('.' and '..' resolved, separators '/') of a name relative to
// the given directory. The result ends in '/' when the name does.
std::string fullPath(std::string_view name, std::string_view currentDirectory);

}  // namespace glow::kernel
