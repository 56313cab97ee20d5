// The presentation parameters the device is created and reset with, from the settings.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "device_settings.h"

// The parameters of the settings' active variant. In a window (`inWindow`) the back buffer
// follows the window's client area, not the recorded desktop mode; otherwise it takes the
// size of the chosen full-screen mode and its refresh rate.
void fillPresentationFromSettings(D3DPRESENT_PARAMETERS& params, const CDeviceSettings& settings,
                                  bool wantsDepthBuffer, HWND deviceWindow, bool inWindow, const RECT& clientArea);
