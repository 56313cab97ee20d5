/*
 * Follows the application's device through start-up, loss, reset and closing, on machines
 * described by profile text. TestApp logs the calls it receives and lets a test decide what
 * resource creation answers, so failures can be placed at an exact point. The tests then compare
 * the device left running, the order of the logged calls and the message boxes shown. Most of them
 * end by sending WM_CLOSE, because a started application keeps its window even after closeDevice.
 */
#include "test_app.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string halAndRef = "[adapter]\ndevices = HAL REF\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n";

// Each case runs start-up on a machine and checks which device it ends on and what the user
// was told.
struct FallbackCase {
    const char* name;
    std::string profile;
    HRESULT halCreateResult;  // what createDeviceResources answers on a HAL device
    HRESULT refCreateResult;  // ... and on a reference device
    HRESULT expectedStart;
    D3DDEVTYPE expectedType;  // the device running afterwards (0: none)
    std::vector<std::string> expectedBoxes;
};

class DeviceFallback : public AppFixture, public testing::WithParamInterface<FallbackCase> {
    std::optional<std::string> profile() override { return GetParam().profile; }
};

TEST_P(DeviceFallback, FallsBackOnceToAWindowedReferenceDevice)
{
    const FallbackCase& c = GetParam();
    TestApp app;
    // Runs for each device that is tried, so one case can let the HAL device fail and the
    // reference device succeed.
    app.onCreate = [&c](TestApp& self) { return self.isHal() ? c.halCreateResult : c.refCreateResult; };
    EXPECT_EQ(app.start(), c.expectedStart);
    std::vector<std::string> texts;
    for (const auto& box : boxes())
        texts.push_back(box.text);
    EXPECT_EQ(texts, c.expectedBoxes);
    // Type 0 marks a start-up that failed for good. The application has then taken down its own
    // device and window, and there is nothing left to close.
    if (c.expectedType != 0) {
        ASSERT_NE(app.device, nullptr);
        EXPECT_EQ(app.deviceCaps.DeviceType, c.expectedType);
        EXPECT_TRUE(app.isWindowed);
        EXPECT_TRUE(app.resourcesRestored);
        SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    } else {
        EXPECT_EQ(app.device, nullptr);
        EXPECT_EQ(app.mainWindow, nullptr);
    }
}

const std::string outOfMemory = "Not enough memory.";
const std::string mediaMissing = "Could not load required media.";

// In HalResourcesFail the HAL device opens, its resources run out of memory, one box announces the
// reference device, and start-up succeeds on it. ReferenceFailsToo shows a second box, now with
// the exit sentence, and returns the error. The two missing-media cases never try the reference
// device although the machine has one, since another device would not find the file either.
// ReducedReference starts normally and only shows a warning.
INSTANTIATE_TEST_SUITE_P(
    Machines, DeviceFallback,
    testing::Values(
        FallbackCase{"HalCreationFails", halAndRef + "[device HAL]\nfail = CreateDevice E_OUTOFMEMORY\n", S_OK, S_OK,
                     S_OK, D3DDEVTYPE_REF, {outOfMemory + referenceSentence}},
        FallbackCase{"HalResourcesFail", halAndRef, E_OUTOFMEMORY, S_OK, S_OK, D3DDEVTYPE_REF,
                     {outOfMemory + referenceSentence}},
        FallbackCase{"ReferenceFailsToo", halAndRef, E_OUTOFMEMORY, E_OUTOFMEMORY, E_OUTOFMEMORY, (D3DDEVTYPE)0,
                     {outOfMemory + referenceSentence, outOfMemory + exitSentence}},
        FallbackCase{"NoReferenceDevice",
                     "[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n",
                     E_OUTOFMEMORY, S_OK, E_OUTOFMEMORY, (D3DDEVTYPE)0, {outOfMemory + exitSentence}},
        FallbackCase{"MissingFile", halAndRef, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK,
                     HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (D3DDEVTYPE)0, {mediaMissing + exitSentence}},
        FallbackCase{"MissingMedia", halAndRef, ErrMediaMissing, S_OK, ErrMediaMissing, (D3DDEVTYPE)0,
                     {mediaMissing + exitSentence}},
        FallbackCase{"ReducedReference",
                     "[adapter]\ndevices = REF\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n"
                     "[device REF]\nPrimitiveMiscCaps += D3DPMISCCAPS_NULLREFERENCE\n",
                     S_OK, S_OK, S_OK, D3DDEVTYPE_REF, {failureMessage(ErrReducedReferenceDevice)}}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

class LostDevice : public AppFixture {
    // The HAL device is lost after two presents and can be reset after two polls, which fixes what
    // each render step in the test meets.
    std::optional<std::string> profile() override
    {
        return halAndRef + "[device HAL]\nlost_after_presents = 2\nresettable_after_polls = 2\n";
    }
};

// Steps 1 and 2 draw, and the second one finds the device lost. Steps 3 and 4 only poll, step 5
// resets, and step 6 draws frame 3. Every step returns S_OK, so a lost device does not count as an
// error.
TEST_F(LostDevice, PollsWithoutDrawingThenResetsWithTheDesktopFormat)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    ASSERT_EQ(app.renderStep(), S_OK);
    ASSERT_EQ(app.renderStep(), S_OK);
    EXPECT_TRUE(app.deviceIsLost);
    EXPECT_EQ(app.frames, 2);

    app.presentParams.BackBufferFormat = D3DFMT_A8R8G8B8;  // the desktop format wins at the reset
    app.calls.clear();
    EXPECT_EQ(app.renderStep(), S_OK);  // still lost: nothing drawn
    EXPECT_EQ(app.renderStep(), S_OK);
    EXPECT_EQ(app.frames, 2);
    EXPECT_TRUE(app.calls.empty());

    EXPECT_EQ(app.renderStep(), S_OK);  // ready: reset, still nothing drawn
    // Only the volatile pair runs at a reset; the resources made once per device are neither
    // deleted nor created again.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"releaseVolatileResources", "restoreDeviceResources"}));
    EXPECT_EQ(app.presentParams.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(app.settings.windowedChoice.mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(app.frames, 2);
    // The reset does not clear the flag. It falls only in the next pass, when the device is found
    // working.
    EXPECT_TRUE(app.deviceIsLost);

    EXPECT_EQ(app.renderStep(), S_OK);  // the next pass draws again
    EXPECT_FALSE(app.deviceIsLost);
    EXPECT_EQ(app.frames, 3);
    EXPECT_TRUE(boxes().empty());
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
}

using DeviceCleanup = AppFixture;

TEST_F(DeviceCleanup, ALeakedResourceIsReportedAndCloses)
{
    TestApp app;
    IDirect3DVertexBuffer9* leaked = nullptr;
    // The buffer is created as a device resource but never released by the application, so it
    // still holds the device when closeDevice lets go. The lambda returns the creation result, so
    // start succeeds only if the buffer really exists.
    app.onCreate = [&leaked](TestApp& self) {
        return self.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &leaked, nullptr);
    };
    ASSERT_EQ(app.start(), S_OK);
    // The handle is saved first because the report closes the application, and IsWindow needs the
    // old handle afterwards.
    HWND window = app.mainWindow;
    app.closeDevice();
    EXPECT_EQ(app.device, nullptr);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(failureMessage(ErrObjectsStillReferenced)) + exitSentence);
    EXPECT_FALSE(IsWindow(window));  // the fatal report closed the application
    // The fatal report closes the application from inside closeDevice. One logged call shows that
    // this nested closing does not shut the scene down twice.
    EXPECT_EQ(std::count(app.calls.begin(), app.calls.end(), "shutdownScene"), 1);
    ASSERT_NE(leaked, nullptr);
    // The buffer keeps its device alive through its own reference, so releasing it this late is
    // still valid.
    leaked->Release();
}

TEST_F(DeviceCleanup, ClosingTwiceDoesNothingTheSecondTime)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    app.closeDevice();
    std::vector<std::string> afterFirst = app.calls;
    // Every step of closing depends on what is still open, so the second call must log nothing
    // new.
    app.closeDevice();
    EXPECT_EQ(app.calls, afterFirst);
    EXPECT_FALSE(app.resourcesCreated);
    EXPECT_FALSE(app.resourcesRestored);
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DeviceCleanup, AFrameWithoutTimeIsSkipped)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    // A delta of 0 makes renderStep return S_OK without drawing, so the frame count stays at 0.
    // After the clock resumes, the next step sees a positive time and draws frame 1.
    FrameTimer(ClockFreeze);  // deltas read exactly 0 while frozen
    EXPECT_EQ(app.renderStep(), S_OK);
    EXPECT_EQ(app.frames, 0);
    FrameTimer(ClockResume);
    EXPECT_EQ(app.renderStep(), S_OK);
    EXPECT_EQ(app.frames, 1);
    EXPECT_GT(app.frameElapsed, 0.0f);
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
}

class LongAdapterName : public AppFixture {
    std::optional<std::string> profile() override
    {
        return "[adapter]\ndescription = " + std::string(200, 'A') +
               "\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n";
    }
};

TEST_F(LongAdapterName, DescriptionIsCutTo89Characters)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    EXPECT_EQ(strlen(app.deviceDescription), 89u);
    // The prefix "HAL (pure hw vp): " takes 18 characters, so 89 - 18 = 71 of the 200 letters fit.
    // With the terminating zero the text fills 90 bytes.
    EXPECT_EQ(std::string(app.deviceDescription), "HAL (pure hw vp): " + std::string(89 - 18, 'A'));
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

namespace {

using DeviceCursor = AppFixture;

TEST_F(DeviceCursor, BuiltFromTheWindowCursorOrRefused)
{
    TestApp app;
    ASSERT_EQ(app.start(), S_OK);
    HCURSOR arrow = (HCURSOR)GetClassLongPtrA(app.mainWindow, GCLP_HCURSOR);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(makeDeviceCursor(app.device, arrow, true), S_OK);
    EXPECT_EQ(makeDeviceCursor(app.device, arrow, false), S_OK);
    // This value is no cursor handle, so the function has to fail with an error and leave no
    // surface behind.
    EXPECT_EQ(makeDeviceCursor(app.device, (HCURSOR)(ULONG_PTR)0x1234, true), E_FAIL);
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(boxes().empty());  // the cursor surface was released: nothing leaked
}

}  // namespace
