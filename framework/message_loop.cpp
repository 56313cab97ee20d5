#include "render_app.h"

LONG pauseDepth = 0;

// Renders whenever the queue is empty and rendering is active; blocks in GetMessageA while
// paused, so a paused application spends no processor time.
int CRenderApp::runMessageLoop()
{
    HACCEL accelerators = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(ResourceAccelerators));
    MSG message = {};
    message.message = WM_NULL;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    while (message.message != WM_QUIT) {
        bool received;
        if (renderingActive)
            received = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != 0;
        else
            received = GetMessageA(&message, nullptr, 0, 0) != 0;

        if (received) {
            if (accelerators == nullptr || mainWindow == nullptr ||
                TranslateAcceleratorA(mainWindow, accelerators, &message) == 0) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        } else {
            if (deviceIsLost)
                Sleep(100);
            // A failure that was reported as fatal has closed the window already.
            if (renderingActive && FAILED(renderStep()) && mainWindow != nullptr)
                SendMessageA(mainWindow, WM_CLOSE, 0, 0);
        }
    }
    if (accelerators != nullptr)
        DestroyAcceleratorTable(accelerators);
    return (int)message.wParam;
}

// Nested pauses freeze the clock once and resume it once.
void CRenderApp::setPaused(bool pause)
{
    pauseDepth += pause ? 1 : -1;
    renderingActive = pauseDepth == 0;
    if (pause && pauseDepth == 1)
        FrameTimer(ClockFreeze);
    if (pauseDepth == 0)
        FrameTimer(ClockResume);
}
