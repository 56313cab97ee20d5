// Writes the compiled resources as a C++ table that registers itself with the platform's
// resource lookup when the program starts.
#include "rc_compiler.h"

#include <cstdio>
#include <sstream>

namespace glow::rc {

std::string emitTable(const std::vector<Resource>& resources, std::string_view sourceName)
{
    std::ostringstream out;
    out << "// The resources of " << sourceName << ", as the resource compiler wrote them. Do not edit.\n"
        << "#include \"win32/resources/resources.h\"\n\nnamespace {\n\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        out << "const unsigned char data" << i << "[] = {";
        const auto& data = resources[i].data;
        for (size_t b = 0; b < data.size(); ++b) {
            if (b % 16 == 0)
                out << "\n   ";
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02x,", data[b]);
            out << hex;
        }
        if (data.empty())
            out << "0";
        out << "\n};\n";
    }
    auto quoted = [](const std::string& s) { return s.empty() ? std::string("nullptr") : "\"" + s + "\""; };
    out << "\nconst glow::resources::ResourceEntry entries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        out << "    {" << r.typeId << ", " << quoted(r.typeName) << ", " << r.nameId << ", " << quoted(r.name) << ", "
            << r.language << ", data" << i << ", " << r.data.size() << "},\n";
    }
    if (resources.empty())
        out << "    {0, nullptr, 0, nullptr, 0, nullptr, 0},\n";
    out << "};\n\n"
        << "// Registers the table before the program's entry runs.\n"
        << "const bool registered = (glow::resources::registerResourceTable(entries), true);\n\n"
        << "}  // namespace\n";
    return out.str();
}

}  // namespace glow::rc
