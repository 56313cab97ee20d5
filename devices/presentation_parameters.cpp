/*
 * Turns the active choice into presentParams, which openDevice passes to CreateDevice and
 * resetDevice passes to Reset.
 */
#include "render_app.h"

// The presentation parameters of the active variant. In a window the back buffer follows the
// client area, not the recorded desktop mode.
void CRenderApp::fillPresentationParameters()
{
    bool wantsDepth = catalogue.wantsDepthBuffer;
    presentParams.Windowed = settings.windowed;
    presentParams.BackBufferCount = 1;
    presentParams.MultiSampleType = settings.activeMultisample();
    presentParams.MultiSampleQuality = settings.activeQuality();
    // Direct3D 9 allows multisampling only with this swap effect.
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.hDeviceWindow = mainWindow;
    presentParams.EnableAutoDepthStencil = wantsDepth;
    // Without a depth buffer the format stays as it was; Direct3D ignores it while
    // EnableAutoDepthStencil is false.
    if (wantsDepth)
        presentParams.AutoDepthStencilFormat = settings.activeDepthStencil();
    presentParams.Flags = wantsDepth ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
    // openDevice copies settings.windowed into isWindowed before it calls this, so the size chosen
    // here agrees with the Windowed field set above.
    if (isWindowed) {
        presentParams.BackBufferWidth = (UINT)(clientArea.right - clientArea.left);
        presentParams.BackBufferHeight = (UINT)(clientArea.bottom - clientArea.top);
        // Direct3D requires a zero refresh rate in a window.
        presentParams.FullScreen_RefreshRateInHz = 0;
    } else {
        DisplayModeRecord mode = settings.activeMode();
        presentParams.BackBufferWidth = mode.Width;
        presentParams.BackBufferHeight = mode.Height;
        presentParams.FullScreen_RefreshRateInHz = settings.fullscreenChoice.mode.RefreshRate;
    }
    presentParams.BackBufferFormat = settings.activeBackBufferFormat();
    presentParams.PresentationInterval = settings.activeInterval();
}
