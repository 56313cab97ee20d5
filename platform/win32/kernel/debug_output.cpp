// Debugger output goes to standard error; the last-error value is per thread.
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <commctrl.h>
#include <windows.h>

#include <cstdio>

namespace {
thread_local DWORD lastError = 0;
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

// The built-in controls need no registration step; the call exists for the program's sake.
void WINAPI InitCommonControls() {}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall,
                         "InitCommonControlsEx: null record or wrong dwSize");
        return FALSE;
    }
    return TRUE;
}
