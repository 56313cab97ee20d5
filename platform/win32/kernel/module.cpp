// The process is the one module: its handle names the program's own resources.
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace glow::kernel {

// A fixed, recognisable value: the address executables were traditionally loaded at.
HINSTANCE processInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)); }

}  // namespace glow::kernel

using namespace glow;

// A null name gives the process's own handle. Any other name, even the program's own, is logged
// and fails with ERROR_FILE_NOT_FOUND.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (!moduleName)
        return kernel::processInstance();
    SetLastError(ERROR_FILE_NOT_FOUND);
    glow::logFailure(glow::Area::Kernel, glow::Reason::NotFound,
                     std::string("GetModuleHandleA: no module \"") + moduleName + "\"; only the process itself (NULL) exists");
    return nullptr;
}

// A null module and the handle from processInstance mean the same thing here. The result is the
// path's length without its terminator, or 0 when nothing could be written.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (module && module != kernel::processInstance()) {
        SetLastError(ERROR_INVALID_HANDLE);
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle, "GetModuleFileNameA: unknown module handle");
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is held back for the '\0' stored
    // below.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0)
        length = 0;
    path[length] = '\0';
    lstrcpynA(fileName, path, int(size));
    // The terminator must fit as well: a path of 10 characters needs size 11. With size 10,
    // lstrcpynA stores 9 characters and a terminator, and the call returns 10.
    if (DWORD(length) >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return DWORD(length);
}

// The command line as one text, read once from the process's arguments.
LPSTR WINAPI GetCommandLineA()
{
    // The kernel ends each argument with '\0', so those become spaces, without any quotes around
    // arguments that hold spaces themselves. The string is static, which keeps the returned
    // pointer valid after the call.
    static std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : text)
            if (c == '\0')
                c = ' ';
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }();
    return line.data();
}
