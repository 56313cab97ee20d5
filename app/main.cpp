#include <windows.h>
#include <commctrl.h>

#include "glow_app.h"

// The demo object lives for the whole run; the exit code is the message loop's.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CGlowApp app;
    InitCommonControls();
    if (FAILED(app.createWindowAndDevice(instance)))
        return 0;
    return app.runMessageLoop();
}
