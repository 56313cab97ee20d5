// The error trace: writes "file(line): message (hr=NAME (0x........))" to the debugger output
// and hands the code back, so a caller can trace and return a failure in one step.
#pragma once

#include "windows.h"

HRESULT WINAPI DXTraceA(const char* file, DWORD line, HRESULT code, const char* message,
                        BOOL showMessageBox);
// The code's symbolic name ("E_FAIL", "D3DERR_INVALIDCALL", ...), or "Unknown".
const char* WINAPI DXGetErrorStringA(HRESULT code);

#define DXTrace DXTraceA
#define DXGetErrorString DXGetErrorStringA

#define DXTRACE_MSG(message) DXTraceA(__FILE__, (DWORD)__LINE__, 0, message, FALSE)
#define DXTRACE_ERR(message, code) DXTraceA(__FILE__, (DWORD)__LINE__, code, message, FALSE)
#define DXTRACE_ERR_MSGBOX(message, code) DXTraceA(__FILE__, (DWORD)__LINE__, code, message, TRUE)
