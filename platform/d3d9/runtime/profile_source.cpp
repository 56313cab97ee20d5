// Where this process's profile comes from: a test's override, GLOW_D3D_PROFILE, or the
// built-in machine.
#include "d3d9/runtime/profile.h"

#include "win32/kernel/kernel.h"

#include <cstdlib>
#include <mutex>

namespace glow::d3d9::runtime {
namespace {

// Resolves the profile anew on each call: a stored override wins, then the file the environment
// variable names, and text from either is parsed over the built-in defaults.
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
        std::lock_guard lock(overrideMutex);
        // Copied so that the lock is not held while a file is read and parsed.
        text = overrideText;
    }
    std::string source = "profile override";
    if (!text) {
        const char* path = std::getenv("GLOW_D3D_PROFILE");
        // An unset or empty variable means the defaults, but a named file that cannot be read is
        // an error with no fallback.
        if (!path || !*path) return defaultProfile();
        kernel::InputFile file = kernel::readInputFile(path, kernel::kProfileFile);
        if (!file) {
            error = file.reason;
            return std::nullopt;
        }
        text = std::move(file.bytes);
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
