/*
 * Carries the Direct3D device through its life: creation, frames, loss, reset and release.
 * Resources come in two layers: device resources last until the device is closed, while volatile
 * ones are released before each reset and restored after it. The flags resourcesCreated and
 * resourcesRestored record which layers are complete, so that teardown releases just those. A lost
 * device is only marked as lost; renderStep then polls it and resets it with the stored
 * presentation parameters.
 */
#include "render_app.h"

#include <cstdio>

namespace {

const char* deviceTypeText(D3DDEVTYPE deviceType)
{
    switch (deviceType) {
    case D3DDEVTYPE_HAL: return "HAL";
    case D3DDEVTYPE_REF: return "REF";
    case D3DDEVTYPE_SW: return "SW";
    default: return "";
    }
}

// The pure device test must come first, because those flags also contain the hardware bit and
// would otherwise be described as plain hardware processing.
const char* vertexProcessingText(DWORD flags, bool hal)
{
    if ((flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (flags & D3DCREATE_PUREDEVICE))
        return hal ? " (pure hw vp)" : " (simulated pure hw vp)";
    if (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return hal ? " (hw vp)" : " (simulated hw vp)";
    if (flags & D3DCREATE_MIXED_VERTEXPROCESSING)
        return hal ? " (mixed vp)" : " (simulated mixed vp)";
    if (flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        return " (sw vp)";
    return "";
}

bool isMissingFile(HRESULT code)
{
    return code == ErrMediaMissing || code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace

// "HAL (hw vp): <adapter>", cut to the buffer; only a HAL device names its adapter.
void CRenderApp::composeDeviceDescription(D3DDEVTYPE deviceType, const char* adapterDescription)
{
    bool hal = deviceType == D3DDEVTYPE_HAL;
    char adapterText[512];
    adapterText[0] = '\0';
    if (hal)
        copyTextBounded(adapterText, adapterDescription, sizeof(adapterText));
    // Reads behaviorFlags, so openDevice stores the new flags before calling this. A reference
    // device with hardware flags gives "REF (simulated hw vp)" with nothing after it.
    snprintf(deviceDescription, sizeof(deviceDescription), "%s%s%s%s", deviceTypeText(deviceType),
             vertexProcessingText(behaviorFlags, hal), hal ? ": " : "", adapterText);
}

void CRenderApp::readBackBufferDesc()
{
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        backBuffer->GetDesc(&backBufferDesc);
        // GetBackBuffer added a reference; if it were kept, the next reset would fail and
        // closeDevice would count it as a leftover.
        backBuffer->Release();
    }
}

// The device cursor in full screen, then the cursor clip, after every creation and reset.
void CRenderApp::setUpCursor()
{
    if (showCursorInFullscreen && !isWindowed) {
        HCURSOR cursor = (HCURSOR)GetClassLongPtrA(mainWindow, GCLP_HCURSOR);
        makeDeviceCursor(device, cursor, true);
        device->ShowCursor(TRUE);
    }
    if (clipCursorInFullscreen) {
        if (isWindowed) {
            // A null rectangle lifts the clip left over from full screen.
            ClipCursor(nullptr);
        } else {
            RECT windowRect;
            GetWindowRect(mainWindow, &windowRect);
            ClipCursor(&windowRect);
        }
    }
}

void CRenderApp::restoreWindowedPlacement()
{
    SetWindowPos(mainWindow, HWND_NOTOPMOST, windowedBounds.left, windowedBounds.top,
                 windowedBounds.right - windowedBounds.left, windowedBounds.bottom - windowedBounds.top,
                 SWP_SHOWWINDOW);
}

HRESULT CRenderApp::openDevice()
{
    AdapterRecord* adapter = settings.activeAdapter();
    DeviceKindRecord* deviceKind = settings.activeDeviceKind();

    // Must precede the next two calls: the presentation parameters are filled from isWindowed and
    // the client area.
    isWindowed = settings.windowed;
    adjustWindowForModeChange();
    fillPresentationParameters();

    if (deviceKind->caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE)
        reportFailure(ErrReducedReferenceDevice, WarnOnly);

    DWORD flags = behaviorFlagsFor(settings.activeVertexProcessing());
    HRESULT hr = direct3d->CreateDevice(settings.activeAdapterOrdinal(), deviceKind->deviceType, focusWindow, flags,
                                        &presentParams, &device);
    if (SUCCEEDED(hr)) {
        if (isWindowed)
            restoreWindowedPlacement();
        device->GetDeviceCaps(&deviceCaps);
        behaviorFlags = flags;
        composeDeviceDescription(deviceKind->deviceType, adapter->identity.Description);
        readBackBufferDesc();
        setUpCursor();

        hr = createDeviceResources();
        // The flag for a layer is set only once that layer succeeds, so closeDevice would skip a
        // half-built one. Each failure branch therefore releases its own partial layer first;
        // after a failed restore, closeDevice still releases the completed device resources.
        if (FAILED(hr)) {
            releaseDeviceResources();
            closeDevice();
        } else {
            resourcesCreated = true;
            hr = restoreDeviceResources();
            if (FAILED(hr)) {
                releaseVolatileResources();
                closeDevice();
            } else {
                resourcesRestored = true;
                return S_OK;
            }
        }
    }

    // One fallback to a windowed reference device; a missing file is not a device problem.
    if (isMissingFile(hr) || deviceKind->deviceType != D3DDEVTYPE_HAL)
        return hr;
    // Success overwrites the windowed choice with a REF device and makes the settings windowed,
    // which the nested call below relies on.
    if (!pickWindowedChoice(false, true))
        return hr;
    isWindowed = true;
    adjustWindowForModeChange();
    restoreWindowedPlacement();
    reportFailure(hr, SwitchToReference);
    // Recurses once at most: the nested call works with a REF device, so its own failure returns
    // at the device type test.
    return openDevice();
}

HRESULT CRenderApp::resetDevice()
{
    // Reset fails while resources in the default pool still exist. The cleared flag also stays
    // false if the reset fails, so a later attempt does not release them twice.
    if (resourcesRestored) {
        resourcesRestored = false;
        releaseVolatileResources();
    }
    HRESULT hr = device->Reset(&presentParams);
    if (FAILED(hr))
        return hr;
    readBackBufferDesc();
    setUpCursor();
    hr = restoreDeviceResources();
    if (FAILED(hr)) {
        releaseVolatileResources();
        return hr;
    }
    resourcesRestored = true;
    return S_OK;
}

// A reset that finds the device lost keeps the new presentation parameters: the reset that
// recovers the device (renderStep) applies them.
HRESULT CRenderApp::resetOrAwaitRecovery()
{
    HRESULT hr = resetDevice();
    // Reported as success so that the callers changing size or mode do not treat a temporary loss
    // as fatal.
    if (hr == D3DERR_DEVICELOST) {
        deviceIsLost = true;
        return S_OK;
    }
    return hr;
}

HRESULT CRenderApp::renderStep()
{
    if (deviceIsLost) {
        HRESULT hr = device->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST)
            return S_OK;
        if (hr == D3DERR_DEVICENOTRESET) {
            // The desktop format may have changed while the device was lost.
            if (isWindowed) {
                // The parameters are not refilled on this path, so the new format is written into
                // them directly; the back buffer size stays as last requested.
                direct3d->GetAdapterDisplayMode(settings.activeAdapter()->adapterOrdinal, &settings.windowedChoice.mode);
                presentParams.BackBufferFormat = settings.windowedChoice.mode.Format;
            }
            // Lost again before the reset: poll on. A failed recovery ends the application
            // as a failed reset after a resize does.
            hr = resetDevice();
            if (hr == D3DERR_DEVICELOST)
                return S_OK;
            if (FAILED(hr))
                return reportFailure(modeChangeFailureCode(hr), ExitApp);
            // deviceIsLost is still set here. The next step finds the device usable, clears the
            // flag and draws.
            return S_OK;
        }
        if (FAILED(hr))
            return hr;
        deviceIsLost = false;
    }

    float running = FrameTimer(ClockReadRunning);
    float delta = FrameTimer(ClockReadDelta);
    // A frozen clock gives a delta of 0, so no frame is drawn. Stepping it forward at 10,000,000
    // ticks per second adds 1,000,000 ticks: one call sees 0.1 seconds and draws, and the next
    // sees 0 again.
    if (delta == 0.0f)
        return S_OK;
    appTime = running;
    frameElapsed = delta;

    HRESULT hr = advanceFrame();
    if (FAILED(hr))
        return hr;
    hr = renderFrame();
    if (FAILED(hr))
        return hr;
    updateFrameStats();
    if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        deviceIsLost = true;
    return S_OK;
}

void CRenderApp::closeDevice()
{
    if (device == nullptr)
        return;
    // Volatile resources go first, the reverse of the order in which openDevice built them.
    if (resourcesRestored) {
        resourcesRestored = false;
        releaseVolatileResources();
    }
    if (resourcesCreated) {
        resourcesCreated = false;
        releaseDeviceResources();
    }
    // Release returns the references still held; anything above 0 means some object was not
    // released.
    ULONG remaining = device->Release();
    // Cleared before the report: the fatal report closes the window, which closes the
    // device again and must find it gone.
    device = nullptr;
    if (remaining > 0)
        reportFailure(ErrObjectsStillReferenced, ExitApp);
}
