#include "glow_app.h"

#include <cstring>
#include <new>

namespace {

// The starting pitch, about -23.6 degrees, as its exact single-precision value.
float initialPitch()
{
    const DWORD bits = 0xBED34F6D;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

CGlowApp::CGlowApp()
{
    mesh = new (std::nothrow) CMeshModel("CD3DFile_Mesh");
    effect = nullptr;
    technique = nullptr;
    weightParam = nullptr;
    srcMapParam = nullptr;
    srcMap2Param = nullptr;
    wvpParam = nullptr;
    lightDirParam = nullptr;
    eyePosParam = nullptr;
    colorParam = nullptr;
    quadDeclaration = nullptr;
    sceneDepthSurface = nullptr;
    sceneTexture = nullptr;
    sceneSurface = nullptr;
    downsampleTexture = nullptr;
    downsampleSurface = nullptr;
    blurTempTexture = nullptr;
    blurTempSurface = nullptr;
    wideGlowTexture = nullptr;
    wideGlowSurface = nullptr;
    narrowGlowTexture = nullptr;
    narrowGlowSurface = nullptr;

    pitch = initialPitch();
    yaw = D3DX_PI / 2.0f;
    distance = 2.0f;

    windowTitle = "main";
    initialWidth = 512;
    initialHeight = 512;
    catalogue.wantsDepthBuffer = true;
    showCursorInFullscreen = false;
    preferFullscreenAtStart = false;

    font = new (std::nothrow) CGlyphFont("Arial", 12, FONT_BOLD);
    loading = 1;
    memset(&keys, 0, sizeof(keys));
}

// The mesh and the font belong to shutdownScene. When start-up failed before the window
// existed, no close ever ran it, so the destructor does it to leave nothing behind.
CGlowApp::~CGlowApp()
{
    shutdownScene();
}

// Pixel shader 2.0 is required; without vertex shader 1.1 only software vertex processing
// is acceptable. The back-buffer format does not matter.
HRESULT CGlowApp::checkDeviceCaps(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT)
{
    if ((DWORD)caps->PixelShaderVersion < (DWORD)D3DPS_VERSION(2, 0))
        return E_FAIL;
    if ((DWORD)caps->VertexShaderVersion >= (DWORD)D3DVS_VERSION(1, 1) ||
        (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING))
        return S_OK;
    return E_FAIL;
}

// Paints the loading text now; it stays while the device and the media load.
HRESULT CGlowApp::initScene()
{
    SendMessageA(mainWindow, WM_PAINT, 0, 0);
    loading = 0;
    return S_OK;
}

// Runs after the device is gone; start-up may have failed before initScene, so either
// object may be missing.
HRESULT CGlowApp::shutdownScene()
{
    if (mesh != nullptr) {
        delete mesh;
        mesh = nullptr;
    }
    if (font != nullptr) {
        delete font;
        font = nullptr;
    }
    return S_OK;
}

LRESULT CGlowApp::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT && loading) {
        HDC dc = GetDC(window);
        char text[32];
        wsprintfA(text, "Loading... Please wait");
        RECT client;
        GetClientRect(window, &client);
        DrawTextA(dc, text, -1, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        ReleaseDC(window, dc);
    }
    return CRenderApp::handleMessage(window, message, wParam, lParam);
}
