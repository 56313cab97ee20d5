// The process entry: starts the display backend and runs the program's WinMain; its result
// is the exit status. A malformed start-up setting (GLOW_SCRIPT) ends the run with status 2;
// a run that goes on after its input has ended is closed (status 4, see the message queue).
// With GLOW_OBJECT_COUNTS set, the live GDI and COM objects are logged once WinMain is done.
#include "win32/backend/backend.h"
#include "win32/gdi/gdi_object_count.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <string>

namespace {

// The arguments after the program's name, quoted where they hold spaces, as one text.
std::string commandLineOf(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!line.empty())
            line += ' ';
        line += argument.find_first_of(" \t") == std::string::npos ? argument : "\"" + argument + "\"";
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!glow::backend::startBackend())
        return 2;
    glow::backend::endRunsWithoutInput(true);
    glow::kernel::setLiveGdiObjectSource(&glow::gdi::liveObjectCount);
    std::string commandLine = commandLineOf(argc, argv);
    const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    glow::kernel::reportLiveObjects("at exit");
    return status;
}
