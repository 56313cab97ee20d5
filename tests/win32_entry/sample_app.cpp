// A small program written like the real one, run as its own process by the tests: a window
// with menu 141, accelerators 113, a message loop that renders while active, and an exit
// code from WM_QUIT. It "renders" by presenting a tiny frame.
#include "resource.h"
#include "win32/backend/backend.h"

#include <windows.h>

namespace {

// Chooses how the loop in WinMain waits: true polls and presents frames, false blocks until a
// message comes. The window procedure is what changes it.
bool active = true;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE: active = false; break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE: active = true; break;
    // Minimizing turns presenting off and any other size turns it on again. The case still falls
    // through to DefWindowProcA.
    case WM_SIZE: active = wParam != SIZE_MINIMIZED; break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_EXIT) {
            // Sent rather than posted, so the window is already gone when this returns, and the
            // exit command shares the one shutdown path in WM_CLOSE.
            SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        // The menu is fetched through the window, so this has to come before DestroyWindow.
        DestroyMenu(GetMenu(window));
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_GLOW_ICON));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "Sample Window";
    RegisterClassA(&wc);
    RECT rect{0, 0, 64, 64};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW | WS_VISIBLE, TRUE);
    HWND window = CreateWindowExA(0, "Sample Window", "sample", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                  LoadMenuA(instance, MAKEINTRESOURCEA(IDR_GLOW_MENU)), instance, nullptr);
    HACCEL accelerators = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDR_GLOW_ACCELERATORS));
    MSG msg{};
    // PM_NOREMOVE leaves a waiting message in the queue, so the loop below still receives it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    uint32_t frame[16] = {};
    while (msg.message != WM_QUIT) {
        // PeekMessageA returns at once, which leaves idle turns for drawing. GetMessageA returns 0
        // for WM_QUIT, so that message skips the dispatch and the loop condition then ends the
        // loop.
        bool received = active ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) : GetMessageA(&msg, nullptr, 0, 0);
        if (received) {
            if (!TranslateAcceleratorA(window, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        } else if (active && IsWindow(window)) {
            glow::backend::presentFrame(window, frame, 4, 4, 16, 1);
        }
    }
    DestroyAcceleratorTable(accelerators);
    // For WM_QUIT, wParam is the value given to PostQuitMessage, here 0, which becomes the exit
    // code of the process.
    return int(msg.wParam);
}
