// The program's compiled resources (the resource compiler's table, linked into the program)
// and lookup by type and name, as FindResourceA sees them.
#pragma once

#include <windef.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glow::resources {

// One resource as the compiler emits it. A numeric type or name has a null text and its
// number in the id field; a text name is upper case, as the system compares names.
struct ResourceEntry {
    uint16_t typeId;
    const char* typeName;
    uint16_t nameId;
    const char* name;
    uint16_t language;
    const unsigned char* data;
    uint32_t size;
};

// Adds a table to the process's resources (the generated table registers itself at start;
// tests may add their own). A later table wins for the same type and name.
void registerResourceTable(std::span<const ResourceEntry> entries);
// Forgets every table (tests).
void clearResourceTables();

// The bytes of a resource, or an empty span. `type` and `name` follow Win32 rules: a value
// below 0x10000 is a number (MAKEINTRESOURCE), otherwise a text, "#123" meaning the number.
std::span<const std::byte> findResource(const char* type, const char* name);
// True when the module handle names the program's own resources (null or the process).
bool isProgramModule(HINSTANCE module);

// Parsed forms shared by USER: a menu template, an accelerator table and a dialog template.
// Each parser refuses bytes that are not a whole template of its kind, with the reason.
struct MenuTemplateItem {
    UINT flags;  // MF_ flags of the template (MF_POPUP, MF_GRAYED, MF_CHECKED, MF_SEPARATOR ...)
    UINT id;
    std::string text;
    std::vector<MenuTemplateItem> children;  // for MF_POPUP
};
bool parseMenuTemplate(std::span<const std::byte> bytes, std::vector<MenuTemplateItem>& items, std::string& problem);

struct AcceleratorEntry {
    uint8_t flags;  // FVIRTKEY, FSHIFT, FCONTROL, FALT, FNOINVERT
    uint16_t key;
    uint16_t command;
};
bool parseAcceleratorTable(std::span<const std::byte> bytes, std::vector<AcceleratorEntry>& entries,
                           std::string& problem);

// The binary DIALOG and DIALOGEX layouts (or a template built in memory).
struct DialogItemTemplate {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    int id = 0;
    std::string className;  // "Button", "Static", "ComboBox" ... for the predefined atoms
    std::string text;
};

struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    WORD fontSize = 0;
    std::string fontFace;
    std::vector<DialogItemTemplate> items;
};

bool parseDialogTemplate(std::span<const std::byte> bytes, DialogTemplate& out, std::string& problem);

}  // namespace glow::resources
