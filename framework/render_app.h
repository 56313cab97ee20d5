// The application framework: the base class of the application with its window, Direct3D
// object, device, device catalogue and settings; the message loop, the device lifecycle, mode
// switching, the frame timer, frame statistics, failure reports and media search.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "app_errors.h"
#include "device_catalog.h"
#include "frame_timer.h"
#include "media_search.h"
#include "resource.h"

// The program's resources.
enum AppResource {
    ResourceAppIcon = IDI_GLOW_ICON,
    ResourceAccelerators = IDR_GLOW_ACCELERATORS,
    ResourceMainMenu = IDR_GLOW_MENU,
    ResourceSettingsDialog = IDD_DEVICE_SETTINGS,
};

// Commands shared by the menu and the accelerators.
enum AppCommand {
    CommandConfigDisplay = IDM_CONFIG_DISPLAY,
    CommandSwitchFullscreen = IDM_SWITCH_FULLSCREEN,
    CommandExit = IDM_EXIT,
};

class CRenderApp {
public:
    CRenderApp();

    // The operations a concrete application overrides, in their fixed order.
    virtual HRESULT adjustWindowForModeChange();
    virtual void updateFrameStats();
    virtual HRESULT checkDeviceCaps(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT backBufferFormat);
    virtual HRESULT initScene();
    virtual HRESULT createDeviceResources();
    virtual HRESULT restoreDeviceResources();
    virtual HRESULT advanceFrame();
    virtual HRESULT renderFrame();
    virtual HRESULT releaseVolatileResources();
    virtual HRESULT releaseDeviceResources();
    virtual HRESULT shutdownScene();
    virtual HRESULT createWindowAndDevice(HINSTANCE instance);
    virtual int runMessageLoop();
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void setPaused(bool pause);
    virtual ~CRenderApp();

    // Device lifecycle.
    HRESULT openDevice();
    HRESULT resetDevice();
    HRESULT resetOrAwaitRecovery();
    HRESULT renderStep();
    void closeDevice();

    // Settings: presentation parameters and the start-up choice.
    void fillPresentationParameters();
    bool pickWindowedChoice(bool hardwareOnly, bool referenceOnly);
    bool pickFullscreenChoice(bool hardwareOnly, bool referenceOnly);
    HRESULT pickStartupSettings();

    // Mode switching while running.
    HRESULT checkClientResize();
    HRESULT switchWindowedFullscreen();
    HRESULT reselectDevice();

    // Shows the code's message; ExitApp also closes the application. Returns the code.
    HRESULT reportFailure(HRESULT code, FailureSeverity severity);

    CDeviceCatalog catalogue;
    CDeviceSettings settings;
    bool isWindowed;
    bool renderingActive;
    bool deviceIsLost;
    bool windowMinimized;
    bool windowMaximized;
    bool sizeChangeSuppressed;
    bool resourcesCreated;
    bool resourcesRestored;
    D3DPRESENT_PARAMETERS presentParams;
    HWND mainWindow;
    HWND focusWindow;
    HMENU detachedMenu;
    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
    D3DCAPS9 deviceCaps;
    D3DSURFACE_DESC backBufferDesc;
    DWORD behaviorFlags;
    DWORD windowedStyle;
    RECT windowedBounds;
    RECT clientArea;
    float appTime;
    float frameElapsed;
    float framesPerSecond;
    char deviceDescription[90];
    char frameStatistics[90];
    const char* windowTitle;
    UINT initialWidth;
    UINT initialHeight;
    bool showCursorInFullscreen;
    bool clipCursorInFullscreen;
    bool preferFullscreenAtStart;

private:
    CRenderApp(const CRenderApp&) = delete;
    CRenderApp& operator=(const CRenderApp&) = delete;

    void composeDeviceDescription(D3DDEVTYPE deviceType, const char* adapterDescription);
    void readBackBufferDesc();
    void setUpCursor();
    void restoreWindowedPlacement();
    void handleSize(WPARAM sizeType);
    void handleClose(HWND window);
    void releaseDirect3D();
};

// The one application object of the process.
extern CRenderApp* currentApp;
// Pauses minus unpauses; rendering runs only at 0.
extern LONG pauseDepth;
// Frame statistics state, kept across the application object.
extern float statsLastTime;
extern DWORD statsFrameCount;

// The window class's procedure: hands every message to currentApp's handleMessage.
LRESULT CALLBACK routeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The catalogue's vertex processing filter: asks currentApp's checkDeviceCaps.
bool checkDeviceCapsBridge(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT backBufferFormat);
// The code a failed reset or mode change is reported with.
HRESULT modeChangeFailureCode(HRESULT hr);
// The device behaviour flags a vertex processing type stands for; 0 for unknown values.
DWORD behaviorFlagsFor(VertexProcessingType type);

// Turns a window cursor into the device's cursor, optionally with a small mark in its corner.
HRESULT makeDeviceCursor(IDirect3DDevice9* device, HCURSOR cursor, bool addMark);
