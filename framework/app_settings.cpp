// The application's side of the device settings: the start-up choice it makes from its
// catalogue and preferences, and the presentation parameters it fills from the settings.
#include "render_app.h"

#include "presentation_parameters.h"
#include "startup_choice.h"

bool CRenderApp::pickWindowedChoice(bool hardwareOnly, bool referenceOnly)
{
    return chooseWindowedStart(direct3d, catalogue, settings, hardwareOnly, referenceOnly);
}

bool CRenderApp::pickFullscreenChoice(bool hardwareOnly, bool referenceOnly)
{
    return chooseFullscreenStart(direct3d, catalogue, settings, hardwareOnly, referenceOnly);
}

HRESULT CRenderApp::pickStartupSettings()
{
    bool fullscreenFound = pickFullscreenChoice(false, false);
    bool windowedFound = pickWindowedChoice(false, false);
    if (preferFullscreenAtStart && fullscreenFound)
        settings.windowed = false;
    if (!windowedFound && fullscreenFound)
        settings.windowed = false;
    return fullscreenFound || windowedFound ? S_OK : ErrNoUsableDevice;
}

void CRenderApp::fillPresentationParameters()
{
    fillPresentationFromSettings(presentParams, settings, catalogue.wantsDepthBuffer, mainWindow, isWindowed,
                                 clientArea);
}
