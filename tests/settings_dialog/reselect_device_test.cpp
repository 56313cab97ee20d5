// The framework's dialog step: the dialog runs modally over the main window with keys from
// the input script; OK always recreates the device, Cancel leaves everything as it was.
#include "test_app.h"

#include "win32/backend/script.h"

#include <cstring>

namespace {

class Reselect : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_EQ(app.start(), S_OK);
        // Starting the app records calls too. They are cleared so that a test sees only those made
        // by reselectDevice().
        app.calls.clear();
    }
    void TearDown() override
    {
        // An empty script replaces whatever steps remain, so no key reaches the next test.
        glow::backend::playScript({});
        if (IsWindow(app.mainWindow))
            SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
        AppFixture::TearDown();
    }
    // Must be called before reselectDevice(), which runs the dialog modally and returns only once
    // these keys have closed it.
    void play(const char* script)
    {
        auto parsed = glow::backend::parseScript(script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        glow::backend::playScript(parsed.steps);
    }
    TestApp app;
};

// The order matters: volatile resources are released before the device's own, and created again
// after them.
const std::vector<std::string> recreated{"releaseVolatileResources", "releaseDeviceResources",
                                         "createDeviceResources", "restoreDeviceResources"};

TEST_F(Reselect, OkWithoutAChangeStillRecreatesTheDevice)
{
    CDeviceSettings previous = app.settings;
    play("key press RETURN");
    EXPECT_EQ(app.reselectDevice(), S_OK);
    EXPECT_EQ(app.calls, recreated);
    EXPECT_NE(app.device, nullptr);
    // Compares raw bytes, so the pointers to catalogue records must be the same ones too.
    EXPECT_EQ(std::memcmp(&app.settings, &previous, sizeof(previous)), 0);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_TRUE(IsWindowEnabled(app.mainWindow));
}

TEST_F(Reselect, CancelAndEscapeChangeNothing)
{
    CDeviceSettings previous = app.settings;
    IDirect3DDevice9* device = app.device;
    // The second script switches to full screen before it cancels, so it shows that a change made
    // in the dialog is dropped.
    for (const char* script : {"key press ESCAPE", "key press alt+F; key press TAB; key press ESCAPE"}) {
        play(script);
        EXPECT_EQ(app.reselectDevice(), S_OK) << script;
        EXPECT_TRUE(app.calls.empty()) << script;
        EXPECT_EQ(app.device, device);
        EXPECT_EQ(std::memcmp(&app.settings, &previous, sizeof(previous)), 0) << script;
        EXPECT_TRUE(IsWindowEnabled(app.mainWindow));
    }
}

TEST_F(Reselect, FullscreenChosenWithTheKeyboardOpensAFullscreenDevice)
{
    play("key press alt+F; key press RETURN");
    EXPECT_EQ(app.reselectDevice(), S_OK);
    EXPECT_EQ(app.calls, recreated);
    EXPECT_FALSE(app.isWindowed);
    EXPECT_FALSE(app.settings.windowed);
    EXPECT_EQ(app.presentParams.Windowed, FALSE);

    // The dialog is shown over a window again: full screen is left first.
    app.calls.clear();
    // Cancel does not bring full screen back: the app was full screen before this call and stays
    // windowed after it.
    play("key press ESCAPE");
    EXPECT_EQ(app.reselectDevice(), S_OK);
    EXPECT_TRUE(app.isWindowed);
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
