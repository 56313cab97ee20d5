// fxcompile [-T profile -E entry] [-D NAME[=VALUE]]... [-I DIR]... [-Zpr|-Zpc] [-Fo out] file.fx
// Compiles an effect, or with -T and -E one shader, prints diagnostics on stderr and the
// listing on stdout; -Fo also writes that one shader's tokens to a file, as the device takes
// them. Exit status 0 only when it compiled (and the tokens were written).
#include "listing.h"

#include "d3dx9/effect/effect_compiler.h"
#include "d3dx9/effect/preprocessor.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns 2 so that main can pass it straight on as the exit status, distinct from the 1 given for
// a file that cannot be read, compiled or written.
int usage()
{
    std::fprintf(stderr,
                 "usage: fxcompile [-T profile -E entry [-Fo out]] [-D NAME[=VALUE]] [-I dir] [-Zpr|-Zpc] file.fx\n");
    return 2;
}

// Writes the tokens as raw 32-bit words in the machine's own byte order, with no header or count;
// "wb" keeps the C library from translating newline bytes.
bool writeTokens(const std::string& path, const std::vector<uint32_t>& tokens)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(tokens.data(), sizeof(uint32_t), tokens.size(), out) == tokens.size();
    // fclose comes first in the test so the file is closed even after a short write, and because
    // buffered data may only fail to reach the disk at that point.
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string profile, entry, file, output;
    std::vector<glow::effect::MacroDefinition> defines;
    std::vector<std::string> includeDirs;
    unsigned flags = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the value attached to the flag (-Tvs_2_0) or else the next argument (-T vs_2_0).
        // In the second case it advances the loop's own i, so the value is not read again as an
        // option or file. A flag that ends the command line yields an empty string.
        auto value = [&](const std::string& flag) -> std::string {
            if (a.size() > flag.size()) return a.substr(flag.size());
            if (i + 1 < argc) return argv[++i];
            return std::string();
        };
        if (a.rfind("-T", 0) == 0) profile = value("-T");
        else if (a.rfind("-E", 0) == 0) entry = value("-E");
        else if (a.rfind("-Fo", 0) == 0) output = value("-Fo");
        else if (a.rfind("-D", 0) == 0) {
            std::string d = value("-D");
            size_t eq = d.find('=');
            // Only the first '=' splits: A=1=2 defines A as 1=2, A= defines it as empty, and a
            // bare A becomes 1.
            defines.push_back({d.substr(0, eq), eq == std::string::npos ? std::string("1") : d.substr(eq + 1)});
        } else if (a.rfind("-I", 0) == 0) includeDirs.push_back(value("-I"));
        else if (a == "-Zpr") flags |= glow::effect::FlagPackRowMajor;
        else if (a == "-Zpc") flags |= glow::effect::FlagPackColumnMajor;
        else if (!a.empty() && a[0] == '-') return usage();
        else file = a;
    }
    // The != holds when just one of profile and entry is given. When several files are named, the
    // last one is used.
    if (file.empty() || profile.empty() != entry.empty() || (!output.empty() && profile.empty())) return usage();
    std::string source;
    std::string reason;
    if (!glow::effect::readWholeFile(file, source, reason)) {
        std::fprintf(stderr, "fxcompile: error: %s\n", reason.c_str());
        return 1;
    }
    glow::effect::FileIncludeLoader loader(includeDirs);
    glow::effect::CompileOptions options;
    options.fileName = file;
    options.defines = defines;
    // Only the loader's address is stored, so it must outlive the compile calls below.
    options.includes = &loader;
    options.flags = flags;
    std::string diagnostics, listing;
    bool ok;
    if (!profile.empty()) {
        glow::effect::CompiledShader shader;
        ok = glow::effect::compileSingleShader(source, options, entry, profile, shader, diagnostics);
        if (ok) listing = glow::fxcompile::shaderListing(shader);
        // A failed write changes the exit status to 1, but the listing already built is still
        // printed.
        if (ok && !output.empty() && !writeTokens(output, shader.tokens)) {
            diagnostics += output + ": error: cannot write the tokens\n";
            ok = false;
        }
    } else {
        glow::effect::EffectDescription effect;
        ok = glow::effect::compileEffect(source, options, effect, diagnostics);
        if (ok) listing = glow::fxcompile::effectListing(effect);
    }
    // Printed on success too, so text the compiler leaves in diagnostics is not lost.
    std::fputs(diagnostics.c_str(), stderr);
    std::fputs(listing.c_str(), stdout);
    return ok ? 0 : 1;
}
