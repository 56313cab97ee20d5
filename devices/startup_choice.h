// The start-up choice: the windowed and the full-screen presentation of the catalogue that
// the application starts with. Both prefer a HAL device and the desktop's formats; the
// search can be held to HAL or to REF devices. False when nothing in the catalogue qualifies;
// the settings are then left as they were.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "device_catalog.h"

// Fills settings.windowedChoice with the desktop mode of the default adapter and makes the
// settings windowed.
bool chooseWindowedStart(IDirect3D9* direct3d, const CDeviceCatalog& catalogue, CDeviceSettings& settings,
                         bool hardwareOnly, bool referenceOnly);
// Fills settings.fullscreenChoice and makes the settings full screen.
bool chooseFullscreenStart(IDirect3D9* direct3d, const CDeviceCatalog& catalogue, CDeviceSettings& settings,
                           bool hardwareOnly, bool referenceOnly);
