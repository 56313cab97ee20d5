/*
 * Copies the settings' active choices into the Direct3D parameter block and sizes the back buffer
 * from either the client area or the active mode.
 */
#include "presentation_parameters.h"

void fillPresentationFromSettings(D3DPRESENT_PARAMETERS& params, const CDeviceSettings& settings,
                                  bool wantsDepthBuffer, HWND deviceWindow, bool inWindow, const RECT& clientArea)
{
    params.Windowed = settings.windowed;
    params.BackBufferCount = 1;
    params.MultiSampleType = settings.activeMultisample();
    params.MultiSampleQuality = settings.activeQuality();
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = deviceWindow;
    params.EnableAutoDepthStencil = wantsDepthBuffer;
    // Without a depth buffer AutoDepthStencilFormat keeps its earlier value, which Direct3D
    // ignores while EnableAutoDepthStencil is false.
    if (wantsDepthBuffer)
        params.AutoDepthStencilFormat = settings.activeDepthStencil();
    params.Flags = wantsDepthBuffer ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
    if (inWindow) {
        // The right and bottom edges are exclusive, so edges 100 and 900 give a width of 800.
        params.BackBufferWidth = (UINT)(clientArea.right - clientArea.left);
        params.BackBufferHeight = (UINT)(clientArea.bottom - clientArea.top);
        // A windowed device must ask for rate 0.
        params.FullScreen_RefreshRateInHz = 0;
    } else {
        DisplayModeRecord mode = settings.activeMode();
        params.BackBufferWidth = mode.Width;
        params.BackBufferHeight = mode.Height;
        params.FullScreen_RefreshRateInHz = settings.fullscreenChoice.mode.RefreshRate;
    }
    params.BackBufferFormat = settings.activeBackBufferFormat();
    params.PresentationInterval = settings.activeInterval();
}
