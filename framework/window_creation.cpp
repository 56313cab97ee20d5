/*
 * Brings the application from nothing to a running device: Direct3D object, device scan, window,
 * start-up settings, scene, then device. Each step uses what earlier ones left in the members, so
 * the order matters. A failure after the Direct3D object exists releases it before the message is
 * shown.
 */
#include "render_app.h"

namespace {

const char windowClassName[] = "D3D Window";

}  // namespace

HRESULT CRenderApp::createWindowAndDevice(HINSTANCE instance)
{
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr)
        return reportFailure(ErrDirect3DUnavailable, ExitApp);

    catalogue.direct3d = direct3d;
    catalogue.vertexProcessingFilter = checkDeviceCapsBridge;
    HRESULT hr = catalogue.scanDevices();
    if (FAILED(hr)) {
        releaseDirect3D();
        return reportFailure(hr, ExitApp);
    }

    // A derived class may bring its own window.
    if (mainWindow == nullptr) {
        WNDCLASSA windowClass = {};
        windowClass.style = 0;
        windowClass.lpfnWndProc = routeWindowMessage;
        windowClass.cbClsExtra = 0;
        windowClass.cbWndExtra = 0;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ResourceAppIcon));
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = windowClassName;
        RegisterClassA(&windowClass);

        windowedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        RECT frame;
        SetRect(&frame, 0, 0, (int)initialWidth, (int)initialHeight);
        // Grows the wanted client size by borders, caption and menu (the TRUE), so the client area
        // comes out at 400 by 300 by default. The left and top edges turn negative, which is why
        // the size is taken as a difference.
        AdjustWindowRect(&frame, windowedStyle, TRUE);
        mainWindow = CreateWindowExA(0, windowClassName, windowTitle, windowedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                     frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                     LoadMenuA(instance, MAKEINTRESOURCEA(ResourceMainMenu)), instance, nullptr);
    }
    if (focusWindow == nullptr)
        focusWindow = mainWindow;

    // Read back from the window itself, so that a window supplied by a derived class is covered
    // too.
    windowedStyle = (DWORD)GetWindowLongA(mainWindow, GWL_STYLE);
    GetWindowRect(mainWindow, &windowedBounds);
    GetClientRect(mainWindow, &clientArea);

    hr = pickStartupSettings();
    if (FAILED(hr)) {
        releaseDirect3D();
        return reportFailure(hr, ExitApp);
    }

    // Starts the clock directly, so initScene already sees running time; pauseDepth is untouched
    // and rendering stays off.
    FrameTimer(ClockResume);

    hr = initScene();
    if (FAILED(hr)) {
        releaseDirect3D();
        return reportFailure(hr, ExitApp);
    }
    hr = openDevice();
    if (FAILED(hr)) {
        releaseDirect3D();
        return reportFailure(hr, ExitApp);
    }

    // Balances the constructor's pause and turns rendering on. The clock already runs, so its
    // resume leaves the base alone and only restarts the delta, keeping loading time out of the
    // first frame.
    setPaused(false);
    return S_OK;
}

void CRenderApp::releaseDirect3D()
{
    if (direct3d != nullptr) {
        direct3d->Release();
        direct3d = nullptr;
    }
}
