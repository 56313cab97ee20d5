// Where this process's profile comes from: a test's override, GLOW_D3D_PROFILE, or the
// built-in machine.
#include "profile.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace glow::d3d9::runtime {
namespace {

// Picks the text the process profile is parsed from: a stored override wins, then the file named
// by GLOW_D3D_PROFILE, and with neither the built-in profile is returned unparsed. The chosen text
// is read over defaultProfile(), and a failure comes back as nullopt with the source named in the
// error.
std::mutex overrideMutex;
std::optional<std::string> overrideText;

}  // namespace

void overrideProfileText(std::optional<std::string> text)
{
    std::lock_guard lock(overrideMutex);
    overrideText = std::move(text);
}

std::optional<Profile> processProfile(std::string& error)
{
    std::optional<std::string> text;
    {
        // The text is copied under the lock so that file reading and parsing run without holding
        // it.
        std::lock_guard lock(overrideMutex);
        text = overrideText;
    }
    std::string source = "profile override";
    if (!text) {
        const char* path = std::getenv("GLOW_D3D_PROFILE");
        if (!path || !*path) return defaultProfile();
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            error = std::string("cannot read the profile file '") + path + "'";
            return std::nullopt;
        }
        std::ostringstream contents;
        contents << file.rdbuf();
        text = contents.str();
        source = path;
    }
    Profile profile;
    if (!parseProfile(*text, defaultProfile(), profile, error)) {
        error = source + ": " + error;
        return std::nullopt;
    }
    return profile;
}

}  // namespace glow::d3d9::runtime
