/*
 * Sets up the application object's starting state and supplies the defaults a derived application
 * builds on. The constructor registers the object in currentApp, through which the free functions
 * at the end, called without an object, reach its virtual methods. It also leaves the application
 * paused, and createWindowAndDevice lifts that pause once the device is open.
 */
#include "render_app.h"

#include <cstring>

// Must be set before a window using routeWindowMessage exists, because that function uses it
// without a null test.
CRenderApp* currentApp = nullptr;

CRenderApp::CRenderApp()
{
    currentApp = this;
    isWindowed = true;
    renderingActive = false;
    deviceIsLost = false;
    windowMinimized = false;
    windowMaximized = false;
    sizeChangeSuppressed = false;
    resourcesCreated = false;
    resourcesRestored = false;
    memset(&presentParams, 0, sizeof(presentParams));
    mainWindow = nullptr;
    focusWindow = nullptr;
    detachedMenu = nullptr;
    direct3d = nullptr;
    device = nullptr;
    memset(&deviceCaps, 0, sizeof(deviceCaps));
    memset(&backBufferDesc, 0, sizeof(backBufferDesc));
    behaviorFlags = 0;
    windowedStyle = 0;
    SetRectEmpty(&windowedBounds);
    SetRectEmpty(&clientArea);
    appTime = 0.0f;
    frameElapsed = 0.0f;
    framesPerSecond = 0.0f;
    deviceDescription[0] = '\0';
    frameStatistics[0] = '\0';
    windowTitle = "D3D9 Application";
    initialWidth = 400;
    initialHeight = 300;
    showCursorInFullscreen = false;
    clipCursorInFullscreen = false;
    preferFullscreenAtStart = false;

    // Paused until createWindowAndDevice has a device; called directly, not through the
    // virtual table, since the derived part does not exist yet.
    CRenderApp::setPaused(true);
}

CRenderApp::~CRenderApp()
{
    // A newer object may have registered itself since; its registration must survive.
    if (currentApp == this)
        currentApp = nullptr;
}

// These defaults succeed, so a derived class overrides only the steps it needs; this one accepts
// every device combination offered to it.
HRESULT CRenderApp::checkDeviceCaps(const D3DCAPS9*, DWORD, D3DFORMAT) { return S_OK; }
HRESULT CRenderApp::initScene() { return S_OK; }
HRESULT CRenderApp::createDeviceResources() { return S_OK; }
HRESULT CRenderApp::restoreDeviceResources() { return S_OK; }
HRESULT CRenderApp::advanceFrame() { return S_OK; }
HRESULT CRenderApp::renderFrame() { return S_OK; }
HRESULT CRenderApp::releaseVolatileResources() { return S_OK; }
HRESULT CRenderApp::releaseDeviceResources() { return S_OK; }
HRESULT CRenderApp::shutdownScene() { return S_OK; }

// Gives the window the style and menu of the mode the device runs in; the position is left
// to the callers.
HRESULT CRenderApp::adjustWindowForModeChange()
{
    if (isWindowed) {
        SetWindowLongA(mainWindow, GWL_STYLE, (LONG)windowedStyle);
        if (detachedMenu != nullptr) {
            SetMenu(mainWindow, detachedMenu);
            detachedMenu = nullptr;
        }
    } else {
        SetWindowLongA(mainWindow, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
        // Taking the menu only when none is held keeps a second full-screen call from replacing
        // the saved handle with the null that GetMenu would then return.
        if (detachedMenu == nullptr) {
            detachedMenu = GetMenu(mainWindow);
            SetMenu(mainWindow, nullptr);
        }
    }
    return S_OK;
}

LRESULT CALLBACK routeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages already arrive while CreateWindowExA is running, before mainWindow is assigned, so
    // the handler gets the window as a parameter.
    return currentApp->handleMessage(window, message, wParam, lParam);
}

DWORD behaviorFlagsFor(VertexProcessingType type)
{
    switch (type) {
    case SOFTWARE_VP: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP: return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Direct3D accepts a pure device only together with hardware vertex processing, so both flags
    // are set.
    case PURE_HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default: return 0;
    }
}

bool checkDeviceCapsBridge(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT backBufferFormat)
{
    return SUCCEEDED(currentApp->checkDeviceCaps(caps, behaviorFlagsFor(type), backBufferFormat));
}
