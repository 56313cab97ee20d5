// The settings dialog's lists, filled by the cascade from catalogues of profile machines.
#include <gtest/gtest.h>

#include "profile_machine.h"
#include "render_app.h"
#include "settings_dialog.h"
#include "win32/user/dialog_test_hooks.h"
#include "win32/user/user_test_hooks.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The extra text comes after the modes line, so it can add keys to the adapter section or open a
// section of its own, such as [device HAL].
std::string oneAdapter(const std::string& desktop, const std::string& modes, const std::string& extra = "")
{
    return "[adapter]\ndevices = HAL REF\ndesktop = " + desktop + "\nmodes = " + modes + "\n" + extra;
}

// A file that cannot be opened gives an empty string here, not a failure, so a wrong name shows up
// only in what start() makes of an empty profile.
std::string profileFile(const char* name)
{
    std::ifstream in(std::string(GLOW_SOURCE_DIR) + "/profiles/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scanned catalogue with its start-up settings, and the dialog open over them.
class Cascade : public testing::Test {
protected:
    // Builds the machine from the profile text, then an app whose catalogue uses the machine's
    // Direct3D object. The scan has to come before the start-up settings, which are picked from
    // what it found.
    void start(const std::string& profile, bool wantsDepth = false,
               std::function<void(CDeviceCatalog&)> configure = nullptr)
    {
        glow::user::resetQueue();
        machine = std::make_unique<ProfileMachine>(profile);
        app = std::make_unique<CRenderApp>();
        app->direct3d = machine->direct3d;
        app->catalogue.direct3d = machine->direct3d;
        app->catalogue.wantsDepthBuffer = wantsDepth;
        // Runs before the scan, because options such as fullscreenCombosOnly decide which combos
        // the scan records.
        if (configure)
            configure(app->catalogue);
        ASSERT_EQ(app->catalogue.scanDevices(), S_OK);
        ASSERT_EQ(app->pickStartupSettings(), S_OK);
    }
    void open()
    {
        // The dialog object exists before its window does: the window procedure is a static member
        // and the creation parameter is 0, so the object is not handed over in that call.
        dialog = std::make_unique<CSettingsDialog>(&app->catalogue, app->settings);
        window = glow::user::createDialogFromResource(MAKEINTRESOURCEA(IDD_DEVICE_SETTINGS), nullptr,
                                                      CSettingsDialog::dialogProcedure, 0);
        ASSERT_NE(window, nullptr);
        settle();
    }
    // Takes things down in reverse: the window goes while the dialog, app and catalogue still
    // live, the app lets go of the Direct3D object before it is destroyed, and the machine that
    // supplied it goes last. The checks allow for a test that stopped before start() or open()
    // finished.
    void TearDown() override
    {
        if (window && IsWindow(window))
            DestroyWindow(window);
        if (app)
            app->direct3d = nullptr;
        app.reset();
        machine.reset();
        glow::user::resetQueue();
    }
    void settle() { glow::user::runDialogQueue(window); }

    // As the user picks: the selection and its notification.
    void pick(int id, const std::string& text)
    {
        HWND list = GetDlgItem(window, id);
        // The items are read in list order, so a text's position in this vector is also its index
        // in the combo box.
        std::vector<std::string> shown = items(id);
        auto at = std::find(shown.begin(), shown.end(), text);
        ASSERT_NE(at, shown.end()) << text;
        SendMessageA(list, CB_SETCURSEL, WPARAM(at - shown.begin()), 0);
        // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
        // user's pick would cause is sent by hand. Without it the lists below would not be
        // refilled.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(list));
        settle();
    }
    void click(int id)
    {
        // Unlike CB_SETCURSEL, BM_CLICK makes the button notify its parent itself.
        SendMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
        settle();
    }
    std::vector<std::string> items(int id)
    {
        HWND list = GetDlgItem(window, id);
        std::vector<std::string> texts;
        // A missing control gives a count of zero and so an empty vector.
        for (LRESULT i = 0, n = SendMessageA(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
            char text[256] = {};
            // CB_GETLBTEXT takes no buffer size, so an entry must fit in 255 characters and its
            // terminator.
            SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            texts.push_back(text);
        }
        return texts;
    }
    std::string selected(int id)
    {
        LRESULT at = SendDlgItemMessageA(window, id, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL returns CB_ERR, which is -1, when nothing is selected. That becomes an
        // empty string, so a non-empty result proves that the list has a selection.
        return at < 0 ? "" : items(id)[size_t(at)];
    }
    bool enabled(int id) { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }

    std::unique_ptr<ProfileMachine> machine;
    std::unique_ptr<CRenderApp> app;
    std::unique_ptr<CSettingsDialog> dialog;
    HWND window = nullptr;
};

TEST_F(Cascade, ListsBothAdaptersAndSelectsTheCurrentOne)
{
    start(profileFile("two-adapters.ini"));
    // Move the windowed choice to the second adapter, with its desktop mode.
    AdapterRecord* second = (AdapterRecord*)app->catalogue.adapters->itemAt(1);
    // The first device kind of the second adapter is its HAL device, as the device type check
    // below confirms.
    DeviceKindRecord* kind = (DeviceKindRecord*)second->deviceKinds->itemAt(0);
    PresentationChoice& choice = app->settings.windowedChoice;
    // The choice needs a combo of the same device kind, so the first windowed one is taken.
    // Adapter, kind, combo and mode are then replaced together, since the dialog opens over all
    // four.
    for (UINT i = 0; i < kind->combos->size(); ++i) {
        DeviceCombo* combo = (DeviceCombo*)kind->combos->itemAt(i);
        if (combo->windowed) {
            choice.combo = combo;
            break;
        }
    }
    choice.adapter = second;
    choice.deviceKind = kind;
    choice.mode.Width = 1280;
    choice.mode.Height = 1024;
    choice.mode.RefreshRate = 75;
    open();
    EXPECT_EQ(items(CTL_ADAPTER), (std::vector<std::string>{"Glow Primary Adapter", "Glow Secondary Adapter"}));
    EXPECT_EQ(selected(CTL_ADAPTER), "Glow Secondary Adapter");
    EXPECT_EQ(selected(CTL_DEVICE_TYPE), "D3DDEVTYPE_HAL");
    // Compares pointers: the working settings refer to the catalogue's own record.
    EXPECT_EQ(dialog->workingSettings.windowedChoice.adapter, second);
    EXPECT_EQ(items(CTL_RESOLUTION), (std::vector<std::string>{"1280 by 1024"}));
    EXPECT_EQ(items(CTL_REFRESH_RATE), (std::vector<std::string>{"75 Hz"}));
}

TEST_F(Cascade, WindowedShowsTheDesktopModeAsSingleDisabledEntries)
{
    // The profile offers two resolutions and two formats, so a single entry in each list shows
    // that windowed mode takes the desktop mode and ignores the rest.
    start(oneAdapter("1024x768@60 X8R8G8B8", "800x600 1024x768 X8R8G8B8 R5G6B5"));
    open();
    EXPECT_EQ(IsDlgButtonChecked(window, CTL_WINDOWED), UINT(BST_CHECKED));
    struct Sole {
        int id;
        const char* text;
    };
    for (Sole s : {Sole{CTL_DISPLAY_FORMAT, "D3DFMT_X8R8G8B8"}, Sole{CTL_RESOLUTION, "1024 by 768"},
                   Sole{CTL_REFRESH_RATE, "60 Hz"}}) {
        EXPECT_EQ(items(s.id), (std::vector<std::string>{s.text})) << s.id;
        EXPECT_EQ(selected(s.id), s.text);
        EXPECT_FALSE(enabled(s.id)) << s.id;
    }
    // The cascade settled every list below.
    EXPECT_FALSE(selected(CTL_BACK_BUFFER_FORMAT).empty());
    // start() was called without wanting a depth buffer, so the list holds a placeholder and is
    // disabled.
    EXPECT_EQ(selected(CTL_DEPTH_STENCIL), "(not used)");
    EXPECT_FALSE(enabled(CTL_DEPTH_STENCIL));
    EXPECT_EQ(selected(CTL_MULTISAMPLE_TYPE), "D3DMULTISAMPLE_NONE");
    EXPECT_EQ(items(CTL_MULTISAMPLE_QUALITY), (std::vector<std::string>{"0"}));
    EXPECT_FALSE(selected(CTL_PRESENT_INTERVAL).empty());

    // A desktop without a known rate.
    dialog->workingSettings.windowedChoice.mode.RefreshRate = 0;
    // Windowed is already checked; clicking it again reruns the cascade, which then reads the rate
    // of 0 set above.
    click(CTL_WINDOWED);
    EXPECT_EQ(items(CTL_REFRESH_RATE), (std::vector<std::string>{"Default Rate"}));
}

TEST_F(Cascade, FullscreenListsEachFormatResolutionAndRateOnceInOrder)
{
    // The modes are given out of order and apply to both formats: 800x600 has 85 before 60, and
    // 640x480 appears twice. The lists must sort them and show 640 by 480 once, its two rates
    // going to the rate list.
    start(oneAdapter("1024x768@60 X8R8G8B8", "640x480@60 640x480@75 800x600@85 800x600@60 1024x768 X8R8G8B8 R5G6B5"));
    open();
    click(CTL_FULL_SCREEN);
    EXPECT_FALSE(dialog->workingSettings.windowed);
    EXPECT_TRUE(enabled(CTL_DISPLAY_FORMAT));
    EXPECT_TRUE(enabled(CTL_RESOLUTION));
    EXPECT_TRUE(enabled(CTL_REFRESH_RATE));
    EXPECT_EQ(items(CTL_DISPLAY_FORMAT), (std::vector<std::string>{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
    EXPECT_EQ(items(CTL_RESOLUTION), (std::vector<std::string>{"640 by 480", "800 by 600", "1024 by 768"}));
    pick(CTL_RESOLUTION, "800 by 600");
    EXPECT_EQ(items(CTL_REFRESH_RATE), (std::vector<std::string>{"60 Hz", "85 Hz"}));
    pick(CTL_REFRESH_RATE, "85 Hz");
    // A reference into the dialog's working settings, so it shows what the two picks above stored.
    const DisplayModeRecord& mode = dialog->workingSettings.fullscreenChoice.mode;
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.RefreshRate, 85u);
    pick(CTL_DISPLAY_FORMAT, "D3DFMT_R5G6B5");
    EXPECT_EQ(dialog->workingSettings.fullscreenChoice.combo->adapterFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(selected(CTL_RESOLUTION), "800 by 600");  // kept where it still exists

    // Back to the window: the windowed variant's own choices return.
    click(CTL_WINDOWED);
    EXPECT_TRUE(dialog->workingSettings.windowed);
    EXPECT_EQ(items(CTL_RESOLUTION), (std::vector<std::string>{"1024 by 768"}));
    // Each variant keeps its own choice: returning to the window leaves the 800 picked for full
    // screen in place.
    EXPECT_EQ(dialog->workingSettings.fullscreenChoice.mode.Width, 800u);
}

TEST_F(Cascade, ADeviceWithoutWindowedCombosForcesFullscreen)
{
    // With this option set the scan records no windowed combos, so full-screen presentation is the
    // only kind left.
    start(oneAdapter("1024x768@60 X8R8G8B8", "800x600 1024x768 X8R8G8B8"), false,
          [](CDeviceCatalog& c) { c.fullscreenCombosOnly = true; });
    // Claim windowed presentation although only full-screen combos exist.
    app->settings.windowedChoice = app->settings.fullscreenChoice;
    app->settings.windowed = true;
    open();
    // The dialog must overrule the claim: it disables the windowed button, checks full screen and
    // turns the working flag to false.
    EXPECT_FALSE(enabled(CTL_WINDOWED));
    EXPECT_TRUE(enabled(CTL_FULL_SCREEN));
    EXPECT_EQ(IsDlgButtonChecked(window, CTL_FULL_SCREEN), UINT(BST_CHECKED));
    EXPECT_FALSE(dialog->workingSettings.windowed);
    EXPECT_TRUE(enabled(CTL_RESOLUTION));
}

TEST_F(Cascade, QualityLevelsFollowTheMultisampleType)
{
    // The number after the colon counts quality levels. 4:3 gives four samples three levels,
    // listed as 0 to 2; NONE:1 gives only 0.
    start(oneAdapter("1024x768@60 X8R8G8B8", "1024x768 X8R8G8B8", "[device HAL]\nmultisample = NONE:1 4:3\n"));
    open();
    EXPECT_EQ(items(CTL_MULTISAMPLE_TYPE),
              (std::vector<std::string>{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_4_SAMPLES"}));
    pick(CTL_MULTISAMPLE_TYPE, "D3DMULTISAMPLE_4_SAMPLES");
    EXPECT_EQ(items(CTL_MULTISAMPLE_QUALITY), (std::vector<std::string>{"0", "1", "2"}));
    pick(CTL_MULTISAMPLE_QUALITY, "2");
    EXPECT_EQ(dialog->workingSettings.activeMultisample(), D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(dialog->workingSettings.activeQuality(), 2u);
}

TEST_F(Cascade, ADepthFormatInConflictRemovesTheMultisampleTypeWhileSelected)
{
    // The device supports four samples in general but refuses them together with D24S8. Depth is
    // requested here, as otherwise the depth list would hold only its placeholder.
    start(oneAdapter("1024x768@60 X8R8G8B8", "1024x768 X8R8G8B8",
                     "[device HAL]\nmultisample = NONE:1 4:1\nmultisample_refused = D24S8:4\n"),
          true);
    open();
    std::vector<std::string> depths = items(CTL_DEPTH_STENCIL);
    // Both formats must be on offer, or the picks below would have nothing to select.
    ASSERT_NE(std::find(depths.begin(), depths.end(), "D3DFMT_D24S8"), depths.end());
    ASSERT_NE(std::find(depths.begin(), depths.end(), "D3DFMT_D16"), depths.end());
    const std::string four = "D3DMULTISAMPLE_4_SAMPLES";
    pick(CTL_DEPTH_STENCIL, "D3DFMT_D24S8");
    std::vector<std::string> types = items(CTL_MULTISAMPLE_TYPE);
    EXPECT_EQ(std::find(types.begin(), types.end(), four), types.end());
    // D16 has no conflict, so the type must come back: the list is rebuilt for each depth format,
    // not cut down for good.
    pick(CTL_DEPTH_STENCIL, "D3DFMT_D16");
    types = items(CTL_MULTISAMPLE_TYPE);
    EXPECT_NE(std::find(types.begin(), types.end(), four), types.end());
    EXPECT_EQ(dialog->workingSettings.activeDepthStencil(), D3DFMT_D16);
}

TEST_F(Cascade, VertexProcessingIsListedBestFirst)
{
    start(oneAdapter("1024x768@60 X8R8G8B8", "1024x768 X8R8G8B8"));
    open();
    EXPECT_EQ(items(CTL_VERTEX_PROCESSING),
              (std::vector<std::string>{"PURE_HARDWARE_VP", "HARDWARE_VP", "SOFTWARE_VP"}));
    pick(CTL_VERTEX_PROCESSING, "SOFTWARE_VP");
    EXPECT_EQ(dialog->workingSettings.activeVertexProcessing(), SOFTWARE_VP);
    // Changing the device type must move the device kind and the combo together; a combo left over
    // from HAL would describe the wrong device.
    pick(CTL_DEVICE_TYPE, "D3DDEVTYPE_REF");
    EXPECT_EQ(dialog->workingSettings.activeDeviceKind()->deviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(dialog->workingSettings.activeCombo()->deviceType, D3DDEVTYPE_REF);
}

}  // namespace
