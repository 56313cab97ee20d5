/*
 * Starts out full-screen with both choices zeroed, pointers included.
 */
#include "device_settings.h"

#include <cstring>

CDeviceSettings::CDeviceSettings()
{
    windowed = false;
    memset(&windowedChoice, 0, sizeof(windowedChoice));
    memset(&fullscreenChoice, 0, sizeof(fullscreenChoice));
}
