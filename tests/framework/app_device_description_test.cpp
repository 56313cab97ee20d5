/*
 * Checks which behaviour flags a vertex processing type is turned into, and how the opened device
 * is described in text. The bridge takes no application argument, yet its call must arrive at the
 * override in FlagRecorder, which records the flags and answers with a verdict set by the test.
 * The description cases go through a whole start-up instead: each one writes a machine profile,
 * starts a TestApp on it and compares the finished text.
 */
#include "test_app.h"

#include <string>

namespace {

// The catalogue's filter turns each vertex processing type into the behaviour flags the
// application's check sees; unknown types carry no flags.
class FlagRecorder : public TestApp {
public:
    // Starts at a value that no case expects. Neighbouring cases in the test also expect different
    // flags, so a value left over from the previous case cannot pass for a new one.
    DWORD seenFlags = 0xFFFFFFFF;
    HRESULT verdict = S_OK;
    HRESULT checkDeviceCaps(const D3DCAPS9*, DWORD flags, D3DFORMAT) override
    {
        seenFlags = flags;
        return verdict;
    }
};

using DeviceCapsBridge = AppFixture;

TEST_F(DeviceCapsBridge, PassesTheFlagsOfEachTypeAndTheVerdictBack)
{
    struct Case {
        VertexProcessingType type;
        DWORD flags;
    };
    FlagRecorder app;
    D3DCAPS9 caps = {};
    // Each type is asked twice, first with an accepting and then with a refusing verdict, so the
    // bridge's answer must follow the application and not the type. The cast value 4 is none of
    // the four named types.
    for (const Case& c : {Case{SOFTWARE_VP, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                          Case{MIXED_VP, D3DCREATE_MIXED_VERTEXPROCESSING},
                          Case{HARDWARE_VP, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                          Case{PURE_HARDWARE_VP, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
                          Case{(VertexProcessingType)4, 0}}) {
        app.verdict = S_OK;
        EXPECT_TRUE(checkDeviceCapsBridge(&caps, c.type, D3DFMT_X8R8G8B8));
        EXPECT_EQ(app.seenFlags, c.flags) << "type " << (int)c.type;
        app.verdict = E_FAIL;
        EXPECT_FALSE(checkDeviceCapsBridge(&caps, c.type, D3DFMT_X8R8G8B8));
    }
    app.verdict = S_FALSE;  // not negative: accepted
    EXPECT_TRUE(checkDeviceCapsBridge(&caps, HARDWARE_VP, D3DFMT_X8R8G8B8));
}

// The description names the device type, the vertex processing it was created with (simulated
// on a software device) and, for a HAL device only, the adapter.
struct DescriptionCase {
    const char* name;
    const char* devices;
    const char* devCapsChange;  // a DevCaps line of the device, or empty
    bool mixed;                 // reopen the device with mixed vertex processing
    const char* expected;
};

class DeviceDescription : public AppFixture, public testing::WithParamInterface<DescriptionCase> {
    // Builds the machine from the case. HalHardware, for example, gets an adapter section with
    // "devices = HAL" and then a "[device HAL]" section holding its DevCaps line, while HalPure
    // has an empty change and gets no device section.
    std::optional<std::string> profile() override
    {
        const DescriptionCase& c = GetParam();
        std::string text = std::string("[adapter]\ndescription = Test Adapter\ndevices = ") + c.devices +
                           "\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n";
        if (*c.devCapsChange != '\0')
            text += std::string("[device ") + c.devices + "]\n" + c.devCapsChange + "\n";
        return text;
    }
};

TEST_P(DeviceDescription, NamesTypeVertexProcessingAndHalAdapter)
{
    const DescriptionCase& c = GetParam();
    TestApp app;
    app.catalogue.offerMixedVertexProcessing = c.mixed;
    ASSERT_EQ(app.start(), S_OK);
    // The choice goes into the settings while the first device is still open. Closing and
    // reopening makes a second device from it, and the text compared below is that of the second
    // device.
    if (c.mixed) {
        app.settings.chooseVertexProcessing(MIXED_VP);
        app.closeDevice();
        ASSERT_EQ(app.openDevice(), S_OK);
    }
    EXPECT_STREQ(app.deviceDescription, c.expected);
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
}

// Without the pure-device capability, start-up settles on plain hardware vertex processing.
const char noPure[] = "DevCaps -= D3DDEVCAPS_PUREDEVICE";
// With hardware transform gone too, only software processing is left. The reference device then
// has nothing to simulate, so its text drops the word "simulated".
const char noTransform[] = "DevCaps -= D3DDEVCAPS_PUREDEVICE | D3DDEVCAPS_HWTRANSFORMANDLIGHT";

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceDescription,
    testing::Values(DescriptionCase{"HalPure", "HAL", "", false, "HAL (pure hw vp): Test Adapter"},
                    DescriptionCase{"HalHardware", "HAL", noPure, false, "HAL (hw vp): Test Adapter"},
                    DescriptionCase{"HalMixed", "HAL", noPure, true, "HAL (mixed vp): Test Adapter"},
                    DescriptionCase{"HalSoftware", "HAL", noTransform, false, "HAL (sw vp): Test Adapter"},
                    DescriptionCase{"RefPure", "REF", "", false, "REF (simulated pure hw vp)"},
                    DescriptionCase{"RefHardware", "REF", noPure, false, "REF (simulated hw vp)"},
                    DescriptionCase{"RefMixed", "REF", noPure, true, "REF (simulated mixed vp)"},
                    DescriptionCase{"RefSoftware", "REF", noTransform, false, "REF (sw vp)"}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

}  // namespace
