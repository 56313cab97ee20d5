/*
 * Reacts to window messages by pausing, resizing, switching modes or closing, and lets Windows
 * handle the rest. Cases that `break` go on to DefWindowProcA, while those that return have fully
 * answered the message. Pauses are counted in pauseDepth, so the enter and exit messages must stay
 * paired for rendering to start again.
 */
#include "render_app.h"

namespace {

bool isSwallowedInFullscreen(WPARAM command)
{
    return command == SC_MOVE || command == SC_SIZE || command == SC_MAXIMIZE || command == SC_KEYMENU ||
           command == SC_MONITORPOWER;
}

}  // namespace

LRESULT CRenderApp::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // While paused in a window, show the last frame again from the current scene state.
        if (device != nullptr && !renderingActive && isWindowed && resourcesCreated && resourcesRestored) {
            renderFrame();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        // DefWindowProcA must still see the message: it validates the painted area, without which
        // Windows would keep sending WM_PAINT.
        break;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* limits = (MINMAXINFO*)lParam;
        // Stops a drag from shrinking the window to nothing; checkClientResize takes the back
        // buffer size from the client area.
        limits->ptMinTrackSize.x = 100;
        limits->ptMinTrackSize.y = 100;
        break;
    }
    case WM_ENTERSIZEMOVE:
        setPaused(true);
        break;
    case WM_EXITSIZEMOVE:
        // Ends the drag's own pause first; checkClientResize pauses again by itself if the size
        // really changed.
        setPaused(false);
        checkClientResize();
        break;
    case WM_SIZE:
        handleSize(wParam);
        break;
    case WM_SETCURSOR:
        if (renderingActive && !isWindowed) {
            SetCursor(nullptr);
            if (showCursorInFullscreen && device != nullptr)
                device->ShowCursor(TRUE);
            // TRUE ends the processing here, so Windows does not put the class's arrow cursor
            // back.
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (renderingActive && device != nullptr) {
            POINT cursor;
            GetCursorPos(&cursor);
            if (!isWindowed)
                ScreenToClient(mainWindow, &cursor);
            device->SetCursorPosition(cursor.x, cursor.y, 0);
        }
        break;
    case WM_ENTERMENULOOP:
        setPaused(true);
        break;
    case WM_EXITMENULOOP:
        setPaused(false);
        break;
    case WM_NCHITTEST:
        if (!isWindowed)
            return HTCLIENT;
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND)
            return TRUE;
        break;
    case WM_SYSCOMMAND:
        if (!isWindowed && isSwallowedInFullscreen(wParam))
            return TRUE;
        break;
    case WM_COMMAND:
        // The high word only tells a menu choice from an accelerator key, so dropping it lets both
        // share these cases.
        switch (LOWORD(wParam)) {
        case CommandConfigDisplay:
            setPaused(true);
            reselectDevice();
            setPaused(false);
            return 0;
        case CommandSwitchFullscreen:
            setPaused(true);
            if (FAILED(switchWindowedFullscreen()))
                reportFailure(ErrDeviceResetFailed, ExitApp);
            setPaused(false);
            return 0;
        case CommandExit:
            SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        handleClose(window);
        // DefWindowProcA would answer WM_CLOSE by destroying the window, which handleClose has
        // already done.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Minimizing pauses; leaving the minimized or maximized state measures the client area again.
// A frame drag is measured once, at the end of the size-move loop.
void CRenderApp::handleSize(WPARAM sizeType)
{
    // Keeps the saved style current, for example with its maximized bit, for
    // adjustWindowForModeChange to put back. In full screen the window has the popup style, which
    // must not be saved.
    if (isWindowed && mainWindow != nullptr)
        windowedStyle = (DWORD)GetWindowLongA(mainWindow, GWL_STYLE);
    switch (sizeType) {
    case SIZE_MINIMIZED:
        if (clipCursorInFullscreen && !isWindowed)
            ClipCursor(nullptr);
        setPaused(true);
        windowMinimized = true;
        windowMaximized = false;
        break;
    case SIZE_MAXIMIZED:
        // Going straight from minimized to maximized skips SIZE_RESTORED, so the pause taken on
        // minimizing is undone here.
        if (windowMinimized)
            setPaused(false);
        windowMinimized = false;
        windowMaximized = true;
        checkClientResize();
        break;
    case SIZE_RESTORED:
        // When neither flag is set, as during a frame drag, nothing is measured here.
        if (windowMaximized) {
            windowMaximized = false;
            checkClientResize();
        } else if (windowMinimized) {
            setPaused(false);
            windowMinimized = false;
            checkClientResize();
        }
        break;
    }
}

void CRenderApp::handleClose(HWND window)
{
    // The device goes before the Direct3D object that created it, and shutdownScene runs after
    // both.
    closeDevice();
    releaseDirect3D();
    shutdownScene();
    HMENU menu = GetMenu(window);
    if (menu != nullptr)
        DestroyMenu(menu);
    DestroyWindow(window);
    // Puts WM_QUIT in the queue, which ends runMessageLoop with exit code 0.
    PostQuitMessage(0);
    // The loop may still handle messages before it ends, and a null window makes it skip
    // accelerator translation.
    mainWindow = nullptr;
}
