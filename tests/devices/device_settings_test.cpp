/*
 * Checks how the settings of CRenderApp become Direct3D presentation parameters, without creating
 * a device. The fixture fills the windowed and full-screen choices with different values, so that
 * a read from the wrong one shows. Tests select a variant through fillFor, which also fills
 * app.presentParams, or set the flag themselves and call the accessors.
 */
#include <gtest/gtest.h>

#include "render_app.h"

namespace {

// Two hand-made combos stand in for the catalogue's.
class DeviceSettings : public testing::Test {
protected:
    DeviceSettings()
    {
        windowedCombo.adapterOrdinal = 0;
        windowedCombo.deviceType = D3DDEVTYPE_HAL;
        windowedCombo.backBufferFormat = D3DFMT_A8R8G8B8;
        windowedCombo.windowed = true;
        fullscreenCombo.adapterOrdinal = 1;
        fullscreenCombo.deviceType = D3DDEVTYPE_REF;
        fullscreenCombo.backBufferFormat = D3DFMT_X8R8G8B8;

        PresentationChoice& windowed = app.settings.windowedChoice;
        // The settings keep a plain pointer to the combo, which remains a member of the fixture.
        windowed.combo = &windowedCombo;
        // This size differs from the client area set below, so a windowed back buffer that took
        // the display mode would be noticed.
        windowed.mode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
        windowed.depthStencil = D3DFMT_D24S8;
        windowed.multisample = D3DMULTISAMPLE_2_SAMPLES;
        windowed.quality = 1;
        windowed.interval = D3DPRESENT_INTERVAL_IMMEDIATE;
        PresentationChoice& fullscreen = app.settings.fullscreenChoice;
        fullscreen.combo = &fullscreenCombo;
        fullscreen.mode = {1024, 768, 85, D3DFMT_X8R8G8B8};
        fullscreen.depthStencil = D3DFMT_D16;
        fullscreen.interval = D3DPRESENT_INTERVAL_ONE;

        app.mainWindow = (HWND)(ULONG_PTR)0x1234;  // only copied into the parameters
        SetRect(&app.clientArea, 0, 0, 800, 600);
        app.catalogue.wantsDepthBuffer = true;
    }
    ~DeviceSettings() override
    {
        // This body runs before the members are destroyed, so the application's destructor finds a
        // null window instead of the made-up handle.
        app.mainWindow = nullptr;
        pauseDepth = 0;
    }
    // The settings and the application each have a windowed flag. Both are set before filling so
    // that they agree.
    void fillFor(bool windowed)
    {
        app.settings.windowed = windowed;
        app.isWindowed = windowed;
        app.fillPresentationParameters();
    }

    // The combos are declared before the application and so outlive it, which keeps the pointers
    // in its settings valid to the end.
    DeviceCombo windowedCombo = {};
    DeviceCombo fullscreenCombo = {};
    CRenderApp app;
};

TEST_F(DeviceSettings, AWindowedBackBufferFollowsTheClientArea)
{
    fillFor(true);
    const D3DPRESENT_PARAMETERS& p = app.presentParams;
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 600u);
    // The chosen mode says 60 Hz, but Direct3D requires 0 for a windowed device.
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(p.MultiSampleQuality, 1u);
    EXPECT_EQ(p.hDeviceWindow, app.mainWindow);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.Flags, (DWORD)D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    EXPECT_EQ(p.PresentationInterval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);
}

TEST_F(DeviceSettings, AFullscreenBackBufferTakesTheDisplayMode)
{
    fillFor(false);
    const D3DPRESENT_PARAMETERS& p = app.presentParams;
    EXPECT_EQ(p.Windowed, FALSE);
    // Size and refresh rate come from the chosen mode, 1024 x 768 at 85 Hz; the 800 x 600 client
    // area is ignored.
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferHeight, 768u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 85u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p.PresentationInterval, (UINT)D3DPRESENT_INTERVAL_ONE);
}

TEST_F(DeviceSettings, WithoutDepthBufferTheDepthFieldsStayOff)
{
    app.catalogue.wantsDepthBuffer = false;
    // D32 appears in neither choice, so it serves as a marker: any write to the field would
    // replace it.
    app.presentParams.AutoDepthStencilFormat = D3DFMT_D32;
    fillFor(true);
    EXPECT_EQ(app.presentParams.EnableAutoDepthStencil, FALSE);
    EXPECT_EQ(app.presentParams.Flags, 0u);
    EXPECT_EQ(app.presentParams.AutoDepthStencilFormat, D3DFMT_D32);  // left as it was
}

TEST_F(DeviceSettings, TheFlagSelectsTheVariantTheAccessorsRead)
{
    CDeviceSettings& s = app.settings;
    s.windowed = true;
    EXPECT_EQ(s.activeAdapterOrdinal(), 0u);
    EXPECT_EQ(s.activeDeviceType(), D3DDEVTYPE_HAL);
    EXPECT_EQ(s.activeMode().Width, 1280u);
    s.windowed = false;
    EXPECT_EQ(s.activeAdapterOrdinal(), 1u);
    EXPECT_EQ(s.activeDeviceType(), D3DDEVTYPE_REF);
    EXPECT_EQ(s.activeMode().RefreshRate, 85u);
    // Writes to the variant that the flag selects, here full screen; the windowed interval must
    // keep its value.
    s.chooseInterval(D3DPRESENT_INTERVAL_TWO);
    EXPECT_EQ(s.fullscreenChoice.interval, (UINT)D3DPRESENT_INTERVAL_TWO);
    EXPECT_EQ(s.windowedChoice.interval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);
}

}  // namespace
