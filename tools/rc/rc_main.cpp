// rc <script.rc> <output.cpp> [-I <folder>]...: compiles a resource script into a C++ table.
#include "rc_compiler.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Returns 2 for a wrong command line, 1 when reading, compiling or writing fails, and 0 on
// success. The output file is opened only after compilation succeeded, so a script with errors
// leaves an earlier output as it was.
int main(int argc, char** argv)
{
    glow::rc::Options options;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-I" && i + 1 < argc)
            options.includeDirectories.push_back(argv[++i]);
        else if (input.empty())
            input = arg;
        else if (output.empty())
            output = arg;
        else {
            std::fprintf(stderr, "rc: unexpected argument \"%s\"\n", arg.c_str());
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: rc <script.rc> <output.cpp> [-I <folder>]...\n");
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rc: cannot open \"%s\"\n", input.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Quoted includes and icon files are looked up from the folder of this path, so it has to be
    // set before compileScript runs.
    options.fileName = input;
    glow::rc::Result result = glow::rc::compileScript(text.str(), options);
    for (const auto& error : result.errors)
        std::fprintf(stderr, "%s\n", error.text().c_str());
    if (!result.ok())
        return 1;
    // Strips the folder: res/app.rc gives app.rc. Without a slash, npos + 1 wraps to 0 and the
    // whole name stays.
    std::string table = glow::rc::emitTable(result.resources, input.substr(input.find_last_of('/') + 1));
    std::ofstream out(output, std::ios::binary);
    out << table;
    if (!out) {
        std::fprintf(stderr, "rc: cannot write \"%s\"\n", output.c_str());
        return 1;
    }
    return 0;
}
