// DXTraceA and DXGetErrorStringA. The trace goes to the debugger output.
#include <dxerr.h>

#include "dxerr/error_names.h"

#include <cstdio>
#include <new>
#include <string>

HRESULT WINAPI DXTraceA(const char* file, DWORD line, HRESULT code, const char* message,
                        BOOL showMessageBox)
{
    const char* fileText = file ? file : "";
    const char* messageText = message ? message : "";
    // "%s(%s): " with the line as "%ld", the message, " (hr=%s)" with "%s (0x%0.8x)".
    char lineText[24];
    std::snprintf(lineText, sizeof lineText, "%ld", static_cast<long>(line));
    char codeText[160];
    // "%08x" prints what "%0.8x" prints: eight hex digits, zero-filled.
    std::snprintf(codeText, sizeof codeText, "%s (0x%08x)", DXGetErrorStringA(code),
                  static_cast<unsigned>(code));
    try {
        const std::string text = std::string(fileText) + "(" + lineText + "): " + messageText + " (hr=" +
                                 codeText + ")\n";
        OutputDebugStringA(text.c_str());
    } catch (const std::bad_alloc&) {
        // No memory for the line: the pieces go out one by one.
        for (const char* piece : {fileText, "(", static_cast<const char*>(lineText), "): ", messageText, " (hr=",
                                  static_cast<const char*>(codeText), ")\n"})
            OutputDebugStringA(piece);
    }
    if (showMessageBox)
        OutputDebugStringA("DXTraceA: message boxes are not offered; the trace went to the debugger output only\n");
    return code;
}

const char* WINAPI DXGetErrorStringA(HRESULT code)
{
    const std::string_view name = glow::dxerr::errorName(code);
    // Every name in the table is a literal, so its data is zero-terminated.
    return name.empty() ? "Unknown" : name.data();
}
