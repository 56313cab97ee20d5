/*
 * Checks what the user is told: the text for a failure code, the message box for each severity,
 * and the statistics line with its frame rate. The message tests compare recorded boxes, so
 * nothing has to be clicked away. The statistics tests need no window or device; they fill in the
 * settings and the back buffer description by hand and move the fake clock between calls of
 * updateFrameStats(). The rate comes from statsFrameCount and statsLastTime, which live outside
 * the application object and carry over from one update to the next.
 */
#include "test_app.h"

namespace {

struct MessageCase {
    HRESULT code;
    const char* text;
};

// Different codes may share a text: a missing file reported by Windows reads the same as
// ErrMediaMissing. A code without a text of its own gets the generic one, as the last row shows.
class FailureMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessages, NameTheCode)
{
    EXPECT_STREQ(failureMessage(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FailureMessages,
    testing::Values(MessageCase{ErrNoUsableDevice, "Could not find any compatible Direct3D\ndevices."},
                    MessageCase{ErrMediaMissing, "Could not load required media."},
                    MessageCase{HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "Could not load required media."},
                    MessageCase{ErrDeviceResetFailed, "Could not reset the Direct3D device."},
                    MessageCase{E_OUTOFMEMORY, "Not enough memory."},
                    MessageCase{D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
                    MessageCase{E_FAIL, "Generic application error. Enable\ndebug output for detailed information."},
                    MessageCase{(HRESULT)0x82000002, "Generic application error. Enable\ndebug output for detailed "
                                                     "information."}));

using ReportFailure = AppFixture;

// Each report returns the code it was given, so a caller can pass it straight on. WarnOnly adds
// nothing to the text, SwitchToReference and ExitApp each add a sentence, and a severity outside
// the enumeration is shown like a plain warning text. Of these, just ExitApp sets fatalReported.
TEST_F(ReportFailure, SeveritiesChooseIconAndFollowUp)
{
    TestApp app;
    app.windowTitle = "main";
    EXPECT_EQ(app.reportFailure(E_OUTOFMEMORY, WarnOnly), E_OUTOFMEMORY);
    EXPECT_EQ(app.reportFailure(E_OUTOFMEMORY, SwitchToReference), E_OUTOFMEMORY);
    EXPECT_EQ(app.reportFailure(E_OUTOFMEMORY, (FailureSeverity)7), E_OUTOFMEMORY);
    EXPECT_FALSE(fatalReported);
    EXPECT_EQ(app.reportFailure(E_FAIL, ExitApp), E_FAIL);  // no window: nothing to close
    EXPECT_TRUE(fatalReported);

    auto shown = boxes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Not enough memory.");
    // The type also holds the button flags, so the icon bits are masked out before comparing.
    EXPECT_EQ(shown[0].type & MB_ICONMASK, (UINT)MB_ICONWARNING);
    EXPECT_EQ(shown[1].text, std::string("Not enough memory.") + referenceSentence);
    EXPECT_EQ(shown[1].type & MB_ICONMASK, (UINT)MB_ICONWARNING);
    EXPECT_EQ(shown[2].text, "Not enough memory.");
    EXPECT_EQ(shown[3].text, std::string(failureMessage(E_FAIL)) + exitSentence);
    EXPECT_EQ(shown[3].type & MB_ICONMASK, (UINT)MB_ICONERROR);
    for (const auto& box : shown) {
        EXPECT_EQ(box.caption, "main");
        EXPECT_EQ(box.owner, nullptr);
    }
}

TEST_F(ReportFailure, OnlyTheFirstFatalReportIsShown)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    // As when a failed mode switch is reported again by the window procedure.
    app.reportFailure(ErrDeviceResetFailed, ExitApp);
    EXPECT_EQ(app.mainWindow, nullptr);  // the fatal report closed the application
    EXPECT_EQ(app.reportFailure(ErrDeviceResetFailed, ExitApp), ErrDeviceResetFailed);
    // Once a fatal report has been shown, a later warning is silent too, but its code is still
    // returned.
    EXPECT_EQ(app.reportFailure(E_FAIL, WarnOnly), E_FAIL);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(quitPosted());
}

// The statistics line from the settings and the back buffer.
class FrameStatistics : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // These are the fields the line is built from. With equal adapter and back buffer formats
        // the format is named once, followed by the depth format in brackets.
        app.settings.windowed = true;
        app.settings.windowedChoice.mode.Format = D3DFMT_X8R8G8B8;
        app.settings.windowedChoice.depthStencil = D3DFMT_D24S8;
        app.catalogue.wantsDepthBuffer = true;
        app.backBufferDesc.Width = 512;
        app.backBufferDesc.Height = 512;
        app.backBufferDesc.Format = D3DFMT_X8R8G8B8;
    }
    // Frames at 60 per second of absolute time until the text is rebuilt.
    void runAtSixtyFramesPerSecond()
    {
        app.updateFrameStats();  // the first update measures from time 0
        for (int frame = 0; frame < 70; frame++) {
            // 1000000 / 60 is 16666 in whole ticks; taking off 1000 and letting the reading in the
            // update add it back makes each frame 16666 microseconds long. Seventy frames cover
            // about 1.17 seconds, long enough for the text to be rebuilt once.
            fakeTicks() += 1000000 / 60 - 1000;  // each reading adds a millisecond
            app.updateFrameStats();
        }
    }
    TestApp app;
};

TEST_F(FrameStatistics, TheDemoLine)
{
    runAtSixtyFramesPerSecond();
    EXPECT_STREQ(app.frameStatistics, "60.00 fps (512x512), X8R8G8B8 (D24S8)");
    EXPECT_NEAR(app.framesPerSecond, 60.0f, 0.05f);
}

TEST_F(FrameStatistics, DifferingFormatsAndMultisampling)
{
    struct Case {
        D3DMULTISAMPLE_TYPE multisample;
        const char* suffix;
    };
    for (const Case& c : {Case{D3DMULTISAMPLE_NONE, ""}, Case{D3DMULTISAMPLE_NONMASKABLE, " (Nonmaskable Multisample)"},
                          Case{D3DMULTISAMPLE_4_SAMPLES, " (4x Multisample)"},
                          Case{D3DMULTISAMPLE_16_SAMPLES, " (16x Multisample)"},
                          Case{(D3DMULTISAMPLE_TYPE)17, ""}}) {
        // The back buffer format now differs from the adapter's, so both are named, and without a
        // depth buffer its brackets disappear. Multisample type 17 lies past the 16 sample type
        // and adds no suffix.
        app.settings.windowedChoice.multisample = c.multisample;
        app.backBufferDesc.Format = D3DFMT_A8R8G8B8;
        app.catalogue.wantsDepthBuffer = false;
        // Both are put back so that each round begins like a fresh test, without frames left over
        // from the round before.
        statsLastTime = 0.0f;
        statsFrameCount = 0;
        runAtSixtyFramesPerSecond();
        EXPECT_EQ(std::string(app.frameStatistics),
                  std::string("60.00 fps (512x512), backbuf A8R8G8B8, adapter X8R8G8B8") + c.suffix);
    }
}

TEST_F(FrameStatistics, TextKeepsItsContentsBetweenUpdates)
{
    // The update's own reading makes this 3.001 seconds, and one frame over that time prints as
    // 0.33.
    fakeTicks() = 3 * 1000000LL;
    app.updateFrameStats();  // one frame over the three seconds since time 0
    EXPECT_EQ(std::string(app.frameStatistics).substr(0, 9), "0.33 fps ");
    fakeTicks() += 500000;
    app.updateFrameStats();
    EXPECT_EQ(std::string(app.frameStatistics).substr(0, 9), "0.33 fps ");
    // Half a second is too short for a rebuild, so the second frame is merely counted towards the
    // next one.
    EXPECT_EQ(statsFrameCount, 1u);
}

}  // namespace

namespace {

class FrameStatisticsAcrossPauses : public FrameStatistics {};

// The rate is measured in real time: the update after a pause counts the paused seconds too,
// and the next one is right again.
TEST_F(FrameStatisticsAcrossPauses, TheUpdateAfterAPauseIncludesThePausedTime)
{
    // The constructor left one pause in force; this takes the depth from 1 to 0.
    app.setPaused(false);  // running, as after start-up
    runAtSixtyFramesPerSecond();
    app.setPaused(true);
    fakeTicks() += 9 * 1000000LL;
    app.setPaused(false);
    app.updateFrameStats();
    // A handful of frames is divided by more than nine seconds, so the rate collapses although the
    // frames themselves came at the usual pace.
    EXPECT_LT(app.framesPerSecond, 2.0f);
    // Another 70 frames complete an interval that began after the pause, which brings the rate
    // back to 60.
    for (int frame = 0; frame < 70; frame++) {
        fakeTicks() += 1000000 / 60 - 1000;
        app.updateFrameStats();
    }
    EXPECT_NEAR(app.framesPerSecond, 60.0f, 0.05f);
}

TEST_F(FrameStatistics, ALongLineIsCutTo89Characters)
{
    app.settings.windowedChoice.mode.Format = D3DFMT_A2R10G10B10;
    app.settings.windowedChoice.depthStencil = D3DFMT_D24X4S4;
    app.settings.windowedChoice.multisample = D3DMULTISAMPLE_NONMASKABLE;
    app.backBufferDesc.Format = D3DFMT_A16B16G16R16F;
    app.backBufferDesc.Width = 1920;
    app.backBufferDesc.Height = 1200;
    runAtSixtyFramesPerSecond();
    const std::string full =
        "60.00 fps (1920x1200), backbuf A16B16G16R16F, adapter A2R10G10B10 (D24X4S4) (Nonmaskable Multisample)";
    // The full line has 101 characters. The part up to the multisample bracket takes 76, so the
    // cut falls 13 characters into that bracket, just after "(Nonmaskable ".
    EXPECT_EQ(std::string(app.frameStatistics), full.substr(0, 89));
}

}  // namespace
