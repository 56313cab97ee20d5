// Our resource compiler: reads a resource script (the Windows resource-script language:
// ICON, MENU, ACCELERATORS, DIALOG and DIALOGEX, LANGUAGE, and a preprocessor with
// #include "file", #define and conditionals) and produces the resources in their binary
// layouts, then a C++ table of them for the program to link.
//
// Angle-bracket includes (<windows.h>, <winres.h>, <commctrl.h>) are not read: the compiler
// knows the constants those headers give a script (styles, virtual keys, button ids,
// languages) from its own table. Quoted includes are read; from a file ending in .h only
// the preprocessor lines count, as with the system's compiler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glow::rc {

struct Resource {
    uint16_t typeId = 0;  // a numeric type (RT_MENU = 4 ...), or 0 with typeName
    std::string typeName;
    uint16_t nameId = 0;  // a numeric name, or 0 with name (upper case)
    std::string name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
    std::string text() const { return file + ":" + std::to_string(line) + ": error: " + message; }
};

// Reads a file the script names; nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

struct Options {
    std::string fileName = "script.rc";  // for messages, and the folder relative paths start from
    std::vector<std::string> includeDirectories;
    FileReader readFile;  // default: the file system
};

struct Result {
    std::vector<Resource> resources;
    std::vector<Diagnostic> errors;  // the first error ends compilation
    bool ok() const { return errors.empty(); }
};

Result compileScript(std::string_view text, const Options& options);

// The C++ source of a table of the resources that registers itself at program start.
std::string emitTable(const std::vector<Resource>& resources, std::string_view sourceName);

// A constant of the system headers the compiler knows (WS_POPUP, VK_ESCAPE, IDOK ...).
std::optional<int64_t> builtinConstant(std::string_view name);

}  // namespace glow::rc
