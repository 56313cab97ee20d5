/*
 * Switches a running application between windowed and full screen, and resizes its window, to
 * check when the framework resets the device and when it recreates it. The switch goes out as a
 * synchronous CommandSwitchFullscreen message, so its result can be read as soon as altEnter()
 * returns. The calls logged by TestApp tell the two paths apart: a reset logs the volatile release
 * and the restore, while a recreation logs the device release and create between them.
 * aimFullscreenElsewhere edits the settings after start() to force the second path, and profile
 * texts add a second adapter, a lost device or a failing Reset.
 */
#include "../framework/test_app.h"

namespace {

// Points the full-screen variant at the first full-screen combo of another adapter or
// device type than the windowed one uses.
bool aimFullscreenElsewhere(CRenderApp& app, UINT ordinal, D3DDEVTYPE type)
{
    // Adapter ordinal and device type must both match, and windowed combos are skipped. The
    // settings are written once a combo is found, so a false result leaves them as they were.
    CItemArray& adapters = *app.catalogue.adapters;
    for (UINT a = 0; a < adapters.size(); a++) {
        AdapterRecord* adapter = (AdapterRecord*)adapters.itemAt(a);
        for (UINT k = 0; k < adapter->deviceKinds->size(); k++) {
            DeviceKindRecord* kind = (DeviceKindRecord*)adapter->deviceKinds->itemAt(k);
            if (kind->adapterOrdinal != ordinal || kind->deviceType != type)
                continue;
            for (UINT c = 0; c < kind->combos->size(); c++) {
                DeviceCombo* combo = (DeviceCombo*)kind->combos->itemAt(c);
                if (combo->windowed)
                    continue;
                PresentationChoice& target = app.settings.fullscreenChoice;
                target.adapter = adapter;
                target.deviceKind = kind;
                target.combo = combo;
                // The mode is a copy of the adapter's last one, with the format replaced so that
                // it agrees with the combo. For the second adapter of TwoAdapterSwitch this has to
                // be 1280x1024, the size that test expects.
                target.mode = *(DisplayModeRecord*)adapter->modes->itemAt(adapter->modes->size() - 1);
                target.mode.Format = combo->adapterFormat;
                return true;
            }
        }
    }
    return false;
}

// Records, at each style change, which mode it was for and how many boxes had been shown.
class StyleWatchingApp : public TestApp {
public:
    struct StyleChange {
        bool windowed;
        DWORD style;
        size_t boxesBefore;
    };
    std::vector<StyleChange> styleChanges;

    HRESULT adjustWindowForModeChange() override
    {
        // The base call comes first, so the style read below is the one the window ends up with,
        // while isWindowed tells which mode the change was for.
        HRESULT hr = TestApp::adjustWindowForModeChange();
        styleChanges.push_back({isWindowed, (DWORD)GetWindowLongA(mainWindow, GWL_STYLE),
                                glow::user::recordedMessageBoxes().size()});
        return hr;
    }
};

class FullscreenSwitch : public AppFixture {
protected:
    void TearDown() override
    {
        if (app.mainWindow != nullptr)
            SendMessageA(app.mainWindow, WM_COMMAND, CommandExit, 0);
        AppFixture::TearDown();
    }
    void altEnter() { SendMessageA(app.mainWindow, WM_COMMAND, CommandSwitchFullscreen, 0); }
    StyleWatchingApp app;
};

TEST_F(FullscreenSwitch, SameAdapterAndTypeOnlyResetsAndComesBackToTheBounds)
{
    ASSERT_EQ(app.start(), S_OK);
    ASSERT_NE(app.settings.fullscreenChoice.combo, nullptr);
    RECT before = app.windowedBounds;
    app.calls.clear();

    altEnter();
    EXPECT_FALSE(app.isWindowed);
    EXPECT_FALSE(app.settings.windowed);
    EXPECT_FALSE(app.presentParams.Windowed);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "restoreDeviceResources"}));
    EXPECT_EQ(app.presentParams.BackBufferWidth, app.settings.fullscreenChoice.mode.Width);

    // Cleared between the switches so that the return is checked by itself; it must cost one reset
    // as well.
    app.calls.clear();
    altEnter();
    EXPECT_TRUE(app.isWindowed);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "restoreDeviceResources"}));
    RECT after;
    GetWindowRect(app.mainWindow, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(app.backBufferDesc.Width, (UINT)(app.clientArea.right - app.clientArea.left));
    EXPECT_FALSE(app.sizeChangeSuppressed);
    EXPECT_EQ(pauseDepth, 0);
    EXPECT_TRUE(boxes().empty());
}

// Alt+Enter while the device is lost cannot reset it yet: the switch goes on, and the reset
// that brings the device back makes it full screen.
class FullscreenSwitchWhileLost : public FullscreenSwitch {
    std::optional<std::string> profile() override
    {
        return std::string("[device HAL]\nlost_after_presents = 1\nresettable_after_polls = 2\n");
    }
};

TEST_F(FullscreenSwitchWhileLost, IsAppliedByTheResetThatRecoversTheDevice)
{
    ASSERT_EQ(app.start(), S_OK);
    expectAppliedAtRecovery(app, [this] { altEnter(); });
    EXPECT_FALSE(app.isWindowed);
    // The swap chain is asked for the parameters it really uses, since the application's own flags
    // do not prove what the device was reset with. GetSwapChain adds a reference, which Release
    // gives back.
    D3DPRESENT_PARAMETERS used = {};
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(app.device->GetSwapChain(0, &chain), D3D_OK);
    EXPECT_EQ(chain->GetPresentParameters(&used), D3D_OK);
    chain->Release();
    EXPECT_FALSE(used.Windowed);
    EXPECT_EQ(app.backBufferDesc.Width, app.settings.fullscreenChoice.mode.Width);
    EXPECT_EQ(app.backBufferDesc.Height, app.settings.fullscreenChoice.mode.Height);
}

TEST_F(FullscreenSwitch, AnotherDeviceTypeRecreatesTheDevice)
{
    ASSERT_EQ(app.start(), S_OK);
    // The adapter stays the same and the device type alone changes, which is enough to rule out a
    // plain reset.
    ASSERT_TRUE(aimFullscreenElsewhere(app, app.settings.activeAdapterOrdinal(), D3DDEVTYPE_REF));
    app.calls.clear();
    altEnter();
    EXPECT_FALSE(app.isWindowed);
    EXPECT_EQ(app.deviceCaps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "releaseDeviceResources",
                                                   "createDeviceResources", "restoreDeviceResources"}));
    EXPECT_EQ(pauseDepth, 0);
    EXPECT_TRUE(boxes().empty());
}

class TwoAdapterSwitch : public FullscreenSwitch {
    std::optional<std::string> profile() override
    {
        return std::string("[adapter]\ndescription = First\n[adapter]\ndescription = Second\n"
                           "desktop = 1280x1024@60 X8R8G8B8\nmodes = 800x600@60 1280x1024@60 X8R8G8B8\n");
    }
};

TEST_F(TwoAdapterSwitch, AnotherAdapterRecreatesTheDeviceInItsMode)
{
    ASSERT_EQ(app.start(), S_OK);
    // The windowed device must be on adapter 0, or aiming at adapter 1 would not force a change of
    // adapter.
    ASSERT_EQ(app.settings.activeAdapterOrdinal(), 0u);
    ASSERT_TRUE(aimFullscreenElsewhere(app, 1, D3DDEVTYPE_HAL));
    app.calls.clear();
    altEnter();
    EXPECT_FALSE(app.isWindowed);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "releaseDeviceResources",
                                                   "createDeviceResources", "restoreDeviceResources"}));
    EXPECT_EQ(app.presentParams.BackBufferWidth, 1280u);
    EXPECT_EQ(app.presentParams.BackBufferHeight, 1024u);
    EXPECT_TRUE(boxes().empty());
}

struct SwitchFailureCase {
    const char* name;
    const char* code;
    const char* message;
};

class FailingSwitch : public FullscreenSwitch, public testing::WithParamInterface<SwitchFailureCase> {
    std::optional<std::string> profile() override
    {
        // The failure is tied to Reset, so start() still succeeds and the error appears at the
        // first switch, which keeps the adapter and device type and therefore resets.
        return std::string("[device HAL]\nfail = Reset ") + GetParam().code + "\n";
    }
};

// The window is windowed again before the one message appears, and the program closes.
TEST_P(FailingSwitch, RestoresTheWindowThenReportsOnce)
{
    ASSERT_EQ(app.start(), S_OK);
    // Drops whatever start-up recorded, so that entry 0 is the move to full screen and entry 1 the
    // way back.
    app.styleChanges.clear();
    altEnter();
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(GetParam().message) + exitSentence);
    ASSERT_EQ(app.styleChanges.size(), 2u);
    EXPECT_FALSE(app.styleChanges[0].windowed);
    EXPECT_TRUE(app.styleChanges[1].windowed);
    // WS_OVERLAPPEDWINDOW is several bits, so the masked value is compared with the whole set; a
    // nonzero test would accept a partly restored frame.
    EXPECT_EQ(app.styleChanges[1].style & WS_OVERLAPPEDWINDOW, (DWORD)WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(app.styleChanges[1].boxesBefore, 0u);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_TRUE(app.settings.windowed);
    EXPECT_FALSE(app.sizeChangeSuppressed);
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_TRUE(quitPosted());
}

// The name field becomes the suffix of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, FailingSwitch,
    testing::Values(SwitchFailureCase{"OutOfVideoMemory", "D3DERR_OUTOFVIDEOMEMORY", "Not enough video memory."},
                    SwitchFailureCase{"Other", "E_FAIL", "Could not reset the Direct3D device."}),
    [](const testing::TestParamInfo<SwitchFailureCase>& info) { return info.param.name; });

// Resizes go through the size-move bracket as a frame drag does.
class ClientResize : public FullscreenSwitch {
protected:
    void dragTo(int left, int top, int clientWidth, int clientHeight)
    {
        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRect(&frame, (DWORD)GetWindowLongA(app.mainWindow, GWL_STYLE), TRUE);
        SendMessageA(app.mainWindow, WM_ENTERSIZEMOVE, 0, 0);
        SetWindowPos(app.mainWindow, nullptr, left, top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER);
        SendMessageA(app.mainWindow, WM_EXITSIZEMOVE, 0, 0);
    }
};

TEST_F(ClientResize, OnlyASizeChangeResetsAndTheBackBufferMatchesIt)
{
    ASSERT_EQ(app.start(), S_OK);
    int width = app.clientArea.right - app.clientArea.left, height = app.clientArea.bottom - app.clientArea.top;
    // The steps build on each other: the first moves at the starting size, the second resizes to
    // 301x199 in place, the third moves at that size and the fourth adds one row. Odd sizes would
    // expose a rounded back buffer, and a single pixel must be enough to reset.
    const struct {
        int left, top, width, height;
        bool resets;
    } steps[] = {{40, 30, width, height, false},
                 {40, 30, 301, 199, true},
                 {90, 70, 301, 199, false},
                 {90, 70, 301, 200, true}};
    for (const auto& step : steps) {
        // Cleared per step, so an empty list means that this drag caused no reset.
        app.calls.clear();
        dragTo(step.left, step.top, step.width, step.height);
        EXPECT_EQ(app.windowedBounds.left, step.left);
        EXPECT_EQ(app.windowedBounds.top, step.top);
        EXPECT_EQ(app.backBufferDesc.Width, (UINT)step.width);
        EXPECT_EQ(app.backBufferDesc.Height, (UINT)step.height);
        EXPECT_EQ(!app.calls.empty(), step.resets) << step.width << "x" << step.height;
    }
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
