/*
 * Turns failure codes into message boxes. reportFailure looks the text up with failureMessage,
 * adds a closing sentence where the severity calls for one, shows it and, for a fatal failure,
 * asks the main window to close. It returns the code unchanged, so a caller can report and return
 * in one statement. fatalReported is tested on entry and is not cleared here.
 */
#include "render_app.h"

#include <cstring>

bool fatalReported = false;

namespace {

struct FailureText {
    HRESULT code;
    const char* message;
};

// Shared by two codes, the framework's own and the Win32 file-not-found one, so both read alike.
const char mediaMissingText[] = "Could not load required media.";

// Searched from the top, and the first match wins. System and Direct3D codes stand beside the
// framework's own.
const FailureText failureTexts[] = {
    {ErrDirect3DUnavailable,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
     "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that match\n"
     "the installed DirectX DLLs."},
    {ErrNoUsableDevice, "Could not find any compatible Direct3D\ndevices."},
    {ErrDesktopModeUnusable,
     "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your desktop "
     "settings to a\n16- or 32-bit display mode and re-run this\nsample."},
    {ErrNoAcceleratedDevice, "No hardware-accelerated Direct3D devices\nwere found."},
    {ErrAcceleratorLacksFeatures,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator."},
    {ErrAcceleratorCannotWindow,
     "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is running to see "
     "a\nlist of available devices and modes."},
    {ErrWindowingBlockedByDesktop,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
     "settings.\nPress F2 while the app is running to see a\nlist of available devices and modes."},
    {ErrFeaturesMissingOnDesktop,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator with the "
     "current desktop display\nsettings.\nPress F2 while the app is running to see a\nlist of available devices "
     "and modes."},
    {ErrObjectsStillReferenced,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
    {ErrMediaMissing, mediaMissingText},
    {ErrDeviceResetFailed, "Could not reset the Direct3D device."},
    {ErrReducedReferenceDevice,
     "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but your\ncomputer only "
     "has a reduced-functionality reference device\ninstalled.  Install the DirectX SDK to get the full\n"
     "reference device.\n"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), mediaMissingText},
    {E_OUTOFMEMORY, "Not enough memory."},
    {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
};

const char genericText[] = "Generic application error. Enable\ndebug output for detailed information.";
const char exitSentence[] = "\n\nThis sample will now exit.";
const char referenceSentence[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature "
    "set, but runs very slowly.";

void appendBounded(char* text, size_t size, const char* tail)
{
    // The size includes the terminator, which strncat writes after the characters it copies. With
    // size 512 and 300 characters present, at most 211 are added: 300 + 211 + 1 = 512. The test
    // keeps the unsigned subtraction from wrapping and leaves a full text as it is.
    size_t length = strlen(text);
    if (length + 1 < size)
        strncat(text, tail, size - length - 1);
}

}  // namespace

const char* failureMessage(HRESULT code)
{
    for (const FailureText& entry : failureTexts) {
        if (entry.code == code)
            return entry.message;
    }
    return genericText;
}

HRESULT CRenderApp::reportFailure(HRESULT code, FailureSeverity severity)
{
    // After one fatal message the application is closing: nothing more is shown.
    if (fatalReported)
        return code;

    char text[512];
    copyTextBounded(text, failureMessage(code), sizeof(text));
    if (severity == ExitApp) {
        // Set before the box opens, because MessageBoxA runs a message loop and other code of the
        // application can report again meanwhile.
        fatalReported = true;
        appendBounded(text, sizeof(text), exitSentence);
        MessageBoxA(nullptr, text, windowTitle, MB_OK | MB_ICONERROR);
        // A failure can come before the window exists. SendMessageA returns only once WM_CLOSE has
        // been handled, so the device may already be closed when this method returns.
        if (mainWindow != nullptr)
            SendMessageA(mainWindow, WM_CLOSE, 0, 0);
    } else if (severity == SwitchToReference) {
        appendBounded(text, sizeof(text), referenceSentence);
        MessageBoxA(nullptr, text, windowTitle, MB_OK | MB_ICONWARNING);
    } else {
        MessageBoxA(nullptr, text, windowTitle, MB_OK | MB_ICONWARNING);
    }
    return code;
}
