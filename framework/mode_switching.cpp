#include "render_app.h"
#include "settings_dialog.h"

// Every failure of a mode change is reported as a failed reset, except lack of video memory.
HRESULT modeChangeFailureCode(HRESULT hr)
{
    return hr == D3DERR_OUTOFVIDEOMEMORY ? hr : ErrDeviceResetFailed;
}

namespace {

bool sameSize(const RECT& a, const RECT& b)
{
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

}  // namespace

// Follows the window's client size in windowed mode; a pure move changes only the bounds.
HRESULT CRenderApp::checkClientResize()
{
    RECT previous = clientArea;
    if (sizeChangeSuppressed)
        return S_OK;
    GetWindowRect(mainWindow, &windowedBounds);
    GetClientRect(mainWindow, &clientArea);
    if (sameSize(previous, clientArea))
        return S_OK;

    setPaused(true);
    presentParams.BackBufferWidth = (UINT)(clientArea.right - clientArea.left);
    presentParams.BackBufferHeight = (UINT)(clientArea.bottom - clientArea.top);
    HRESULT hr = S_OK;
    if (device != nullptr) {
        hr = resetOrAwaitRecovery();
        if (FAILED(hr))
            hr = reportFailure(modeChangeFailureCode(hr), ExitApp);
    }
    setPaused(false);
    return hr;
}

HRESULT CRenderApp::switchWindowedFullscreen()
{
    // A variant that was never filled (the machine offers no combo of that kind) cannot be
    // switched to.
    const PresentationChoice& target = isWindowed ? settings.fullscreenChoice : settings.windowedChoice;
    if (target.combo == nullptr) {
        OutputDebugStringA("switchWindowedFullscreen: no device setting for the other mode; staying\n");
        return S_OK;
    }

    UINT previousOrdinal = settings.activeAdapterOrdinal();
    D3DDEVTYPE previousType = settings.activeDeviceType();
    setPaused(true);
    sizeChangeSuppressed = true;
    isWindowed = !isWindowed;
    settings.windowed = isWindowed;
    adjustWindowForModeChange();

    HRESULT hr;
    if (settings.activeAdapterOrdinal() == previousOrdinal && settings.activeDeviceType() == previousType) {
        fillPresentationParameters();
        hr = resetOrAwaitRecovery();
    } else {
        closeDevice();
        hr = openDevice();
    }

    if (FAILED(hr)) {
        HRESULT code = modeChangeFailureCode(hr);
        sizeChangeSuppressed = false;
        // Leave no blank full-screen window under the message box.
        if (!isWindowed) {
            isWindowed = true;
            settings.windowed = true;
            adjustWindowForModeChange();
            restoreWindowedPlacement();
        }
        return reportFailure(code, ExitApp);
    }
    sizeChangeSuppressed = false;
    if (isWindowed)
        restoreWindowedPlacement();
    setPaused(false);
    return S_OK;
}

HRESULT CRenderApp::reselectDevice()
{
    // The dialog is always shown over a window.
    if (!isWindowed && FAILED(switchWindowedFullscreen())) {
        reportFailure(ErrDeviceResetFailed, ExitApp);
        return E_FAIL;
    }
    CSettingsDialog dialog(&catalogue, settings);
    if (dialog.runModal(mainWindow) != IDOK)
        return S_OK;
    settings = dialog.workingSettings;
    isWindowed = settings.windowed;
    // Always a new device, even when nothing was changed.
    closeDevice();
    HRESULT hr = openDevice();
    if (FAILED(hr)) {
        HRESULT code = modeChangeFailureCode(hr);
        if (!isWindowed) {
            isWindowed = true;
            settings.windowed = true;
            adjustWindowForModeChange();
            restoreWindowedPlacement();
        }
        return reportFailure(code, ExitApp);
    }
    return S_OK;
}
