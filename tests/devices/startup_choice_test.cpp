/*
 * Checks how the application picks its starting windowed and fullscreen settings on machines
 * described by profile text. ChoiceMachine installs the profile, lends its Direct3D object to an
 * application and its catalogue, and scans; the tests then call the pick methods and inspect the
 * settings. The scan has to come first, because the picks choose among the combos it records. The
 * cases cover the ranking of device types, formats and display modes, and what happens when one
 * variant or both have no combo.
 */
#include <gtest/gtest.h>

#include "profile_machine.h"
#include "render_app.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

// An application object over a profile machine, with its catalogue scanned.
struct ChoiceMachine {
    explicit ChoiceMachine(const std::string& profile, bool wantsDepth = false,
                           std::function<void(CDeviceCatalog&)> configure = nullptr)
        : machine(profile)
    {
        // No AddRef is made for these two pointers: the object stays owned by machine, whose
        // destructor releases it.
        app.direct3d = machine.direct3d;
        app.catalogue.direct3d = machine.direct3d;
        app.catalogue.wantsDepthBuffer = wantsDepth;
        // Runs before the scan, so that options such as fullscreenCombosOnly can affect which
        // combos are recorded.
        if (configure)
            configure(app.catalogue);
        // Stored and not asserted, because a fatal gtest assertion cannot be used in a
        // constructor.
        scanResult = app.catalogue.scanDevices();
    }
    // Clears the borrowed pointer before the members are destroyed, so app does not go down
    // holding an object that machine releases.
    ~ChoiceMachine() { app.direct3d = nullptr; }

    // Must stay declared before app: members are destroyed in reverse order, so the Direct3D
    // object outlives the application that borrows it.
    ProfileMachine machine;
    CRenderApp app;
    HRESULT scanResult;
};

// Builds a profile for one adapter with both HAL and REF, so the device type picked is a real
// choice. The modes string mixes sizes, with an optional @refresh, and formats.
std::string oneAdapter(const std::string& desktop, const std::string& modes, const std::string& extra = "")
{
    return "[adapter]\ndevices = HAL REF\ndesktop = " + desktop + "\nmodes = " + modes + "\n" + extra;
}

TEST(StartupChoice, PrefersHalAndTheDesktopFormatForBothVariants)
{
    ChoiceMachine m(oneAdapter("1024x768@60 X8R8G8B8", "800x600 1024x768 X8R8G8B8 R5G6B5"), true);
    ASSERT_EQ(m.scanResult, S_OK);
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    EXPECT_TRUE(m.app.settings.windowed);

    const PresentationChoice& windowed = m.app.settings.windowedChoice;
    ASSERT_NE(windowed.combo, nullptr);
    EXPECT_EQ(windowed.combo->deviceType, D3DDEVTYPE_HAL);
    EXPECT_TRUE(windowed.combo->windowed);
    EXPECT_EQ(windowed.combo->adapterFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(windowed.combo->backBufferFormat, D3DFMT_X8R8G8B8);  // not the earlier A8R8G8B8
    EXPECT_EQ(windowed.mode.Width, 1024u);
    EXPECT_EQ(windowed.mode.Format, D3DFMT_X8R8G8B8);
    // The pick takes the first depth format listed for the combo, so the order of that list
    // matters.
    EXPECT_EQ(windowed.depthStencil, *(D3DFORMAT*)windowed.combo->depthStencilChoices->itemAt(0));
    EXPECT_EQ(windowed.multisample, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(windowed.vertexProcessing, PURE_HARDWARE_VP);
    // A windowed start presents without waiting for the display, while the fullscreen choice below
    // gets the default interval.
    EXPECT_EQ(windowed.interval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);

    const PresentationChoice& fullscreen = m.app.settings.fullscreenChoice;
    ASSERT_NE(fullscreen.combo, nullptr);
    EXPECT_EQ(fullscreen.combo->deviceType, D3DDEVTYPE_HAL);
    EXPECT_FALSE(fullscreen.combo->windowed);
    EXPECT_EQ(fullscreen.combo->adapterFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(fullscreen.combo->backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(fullscreen.interval, (UINT)D3DPRESENT_INTERVAL_DEFAULT);
}

TEST(StartupChoice, A16BitDesktopPicksMatchingCombos)
{
    ChoiceMachine m(oneAdapter("800x600@60 R5G6B5", "800x600 X8R8G8B8 R5G6B5"));
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    // Both formats are offered as modes, so it is the desktop's format that decides for R5G6B5.
    EXPECT_EQ(m.app.settings.fullscreenChoice.combo->adapterFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(m.app.settings.fullscreenChoice.combo->backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(m.app.settings.windowedChoice.combo->adapterFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(m.app.settings.fullscreenChoice.mode.Format, D3DFMT_R5G6B5);
}

TEST(StartupChoice, AReferenceOnlyMachineUsesReferenceCombos)
{
    ChoiceMachine m("[adapter]\ndevices = REF\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n");
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    EXPECT_EQ(m.app.settings.windowedChoice.combo->deviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(m.app.settings.fullscreenChoice.combo->deviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(m.app.settings.windowedChoice.vertexProcessing, PURE_HARDWARE_VP);
}

TEST(StartupChoice, HalOnASecondAdapterBeatsReferenceOnTheFirst)
{
    ChoiceMachine m("[adapter]\ndevices = REF\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n"
                    "[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n");
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    EXPECT_EQ(m.app.settings.windowedChoice.combo->deviceType, D3DDEVTYPE_HAL);
    // Ordinals count from zero, so 1 is the second adapter section: device type outranks adapter
    // order.
    EXPECT_EQ(m.app.settings.windowedChoice.adapter->adapterOrdinal, 1u);
    EXPECT_EQ(m.app.settings.fullscreenChoice.adapter->adapterOrdinal, 1u);
}

// One desktop, the modes on offer and the mode expected. The name becomes the test's suffix, so it
// must be unique and hold only letters, digits and underscores.
struct FullscreenModeCase {
    const char* name;
    const char* desktop;
    const char* modes;
    UINT width, height, refresh;
};

class FullscreenMode : public testing::TestWithParam<FullscreenModeCase> {};

TEST_P(FullscreenMode, FollowsTheDesktop)
{
    const FullscreenModeCase& c = GetParam();
    ChoiceMachine m(oneAdapter(c.desktop, c.modes));
    ASSERT_TRUE(m.app.pickFullscreenChoice(false, false));
    const DisplayModeRecord& mode = m.app.settings.fullscreenChoice.mode;
    EXPECT_EQ(mode.Width, c.width);
    EXPECT_EQ(mode.Height, c.height);
    EXPECT_EQ(mode.RefreshRate, c.refresh);
    EXPECT_FALSE(m.app.settings.windowed);
}

// An exact match wins, so 1024x768@60 beats @75. Without a mode of the desktop's width, 800x600@75
// is expected although 1024x768 is larger and listed first. For 1280x1024@75 no refresh rate
// matches, so the tallest mode of that width wins, at its highest rate, 85.
INSTANTIATE_TEST_SUITE_P(
    Desktops, FullscreenMode,
    testing::Values(
        FullscreenModeCase{"Exact", "1024x768@60 X8R8G8B8", "800x600@60 1024x768@60 1024x768@75 X8R8G8B8", 1024, 768,
                           60},
        FullscreenModeCase{"NoModeOfTheDesktopWidth", "1152x864@60 X8R8G8B8", "1024x768@60 800x600@75 X8R8G8B8", 800,
                           600, 75},
        FullscreenModeCase{"TallestOfTheDesktopWidth", "1280x1024@75 X8R8G8B8",
                           "1280x960@60 1280x960@85 1280x1024@60 1280x1024@85 X8R8G8B8", 1280, 1024, 85}),
    [](const testing::TestParamInfo<FullscreenModeCase>& info) { return info.param.name; });

TEST(StartupChoice, PreferFullscreenStartsFullscreen)
{
    ChoiceMachine m(oneAdapter("800x600 X8R8G8B8", "800x600 X8R8G8B8"));
    m.app.preferFullscreenAtStart = true;
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    EXPECT_FALSE(m.app.settings.windowed);
    // The preference changes which variant starts, not which are picked: the windowed choice is
    // filled in as well.
    EXPECT_NE(m.app.settings.windowedChoice.combo, nullptr);
}

TEST(StartupChoice, OnlyFullscreenCombosStartFullscreen)
{
    ChoiceMachine m(oneAdapter("800x600 X8R8G8B8", "800x600 X8R8G8B8"), false,
                    [](CDeviceCatalog& catalogue) { catalogue.fullscreenCombosOnly = true; });
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    EXPECT_FALSE(m.app.settings.windowed);
    // One usable variant is enough for success; the other keeps a null combo, which users of the
    // settings must expect.
    EXPECT_EQ(m.app.settings.windowedChoice.combo, nullptr);
    EXPECT_NE(m.app.settings.fullscreenChoice.combo, nullptr);
}

TEST(StartupChoice, NoReferenceDeviceLeavesTheSettingsAlone)
{
    ChoiceMachine m("[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n");
    ASSERT_EQ(m.app.pickStartupSettings(), S_OK);
    CDeviceSettings before = m.app.settings;
    // The second argument limits the search to reference devices, and this machine has none. A
    // failed pick must write nothing, so the settings are compared byte for byte with the copy.
    EXPECT_FALSE(m.app.pickWindowedChoice(false, true));
    EXPECT_EQ(memcmp(&before, &m.app.settings, sizeof(before)), 0);
}

TEST(StartupChoice, NoCombosMeansNoUsableDevice)
{
    ChoiceMachine m(oneAdapter("640x400 X8R8G8B8", "512x384 640x400 X8R8G8B8"));
    // The scan itself succeeds although it records no adapter for these small modes; it is the
    // pick that reports the lack of a device.
    ASSERT_EQ(m.scanResult, S_OK);
    EXPECT_EQ(m.app.catalogue.adapters->size(), 0u);
    EXPECT_EQ(m.app.pickStartupSettings(), ErrNoUsableDevice);
}

}  // namespace
