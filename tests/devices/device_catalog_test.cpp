/*
 * Builds device catalogues from machine profiles written as text and checks what scanDevices
 * keeps, drops and how it orders the rest. ScannedMachine turns a profile into a Direct3D object
 * and hands it to the catalogue; a test then sets its options, and only after that calls
 * scanDevices. The results form a tree of adapters, device kinds and combos in untyped arrays,
 * which the helpers below read by casting.
 */
#include <gtest/gtest.h>

#include "device_catalog.h"
#include "profile_machine.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// Copies the items into a vector that can be compared as a whole. The array does not know its item
// type, so T must be the type it was filled with; a wrong one compiles and reads garbage.
template <typename T>
std::vector<T> valuesOf(const CItemArray* array)
{
    std::vector<T> values;
    for (UINT i = 0; i < array->size(); i++)
        values.push_back(*(T*)array->itemAt(i));
    return values;
}

// The index is a position in the catalogue, which differs from the Direct3D ordinal once an
// earlier adapter has been dropped.
AdapterRecord* adapterAt(const CDeviceCatalog& catalogue, UINT index)
{
    return (AdapterRecord*)catalogue.adapters->itemAt(index);
}

DeviceKindRecord* kindAt(const AdapterRecord* adapter, UINT index)
{
    return (DeviceKindRecord*)adapter->deviceKinds->itemAt(index);
}

// The first combo of a device kind with the given formats and presentation.
DeviceCombo* findCombo(const DeviceKindRecord* kind, D3DFORMAT adapterFormat, D3DFORMAT backBuffer, bool windowed)
{
    for (UINT i = 0; i < kind->combos->size(); i++) {
        DeviceCombo* combo = (DeviceCombo*)kind->combos->itemAt(i);
        if (combo->adapterFormat == adapterFormat && combo->backBufferFormat == backBuffer &&
            combo->windowed == windowed)
            return combo;
    }
    // Null tells the caller that the scan offered no such combination; tests check for it before
    // using the combo.
    return nullptr;
}

// Ties a profile to a catalogue but does not scan, so that options can still be set. The machine
// is declared first and therefore destroyed last, which keeps it alive for as long as the
// catalogue holds its Direct3D object.
struct ScannedMachine {
    explicit ScannedMachine(const std::string& profile) : machine(profile)
    {
        catalogue.direct3d = machine.direct3d;
    }
    ProfileMachine machine;
    CDeviceCatalog catalogue;
};

// The modes are deliberately out of order, mix two formats, include a refresh rate of 0 and end
// with two sizes below 640 x 480.
const char singleAdapter[] =
    "[adapter]\n"
    "description = Test Adapter\n"
    "desktop = 1024x768@60 X8R8G8B8\n"
    "modes = 1024x768@60 X8R8G8B8\n"
    "modes = 800x600@75 X8R8G8B8\n"
    "modes = 800x600@60 R5G6B5\n"
    "modes = 800x600@60 X8R8G8B8\n"
    "modes = 800x600@0 X8R8G8B8\n"
    "modes = 640x480@60 X8R8G8B8\n"
    "modes = 640x400@60 X8R8G8B8\n"
    "modes = 512x384@60 X8R8G8B8\n";

TEST(DeviceCatalog, FiltersAndSortsDisplayModes)
{
    ScannedMachine scan(singleAdapter);
    ASSERT_NE(scan.machine.direct3d, nullptr);
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    ASSERT_EQ(scan.catalogue.adapters->size(), 1u);
    std::vector<std::tuple<UINT, UINT, D3DFORMAT, UINT>> modes;
    for (const DisplayModeRecord& mode : valuesOf<DisplayModeRecord>(adapterAt(scan.catalogue, 0)->modes))
        modes.emplace_back(mode.Width, mode.Height, mode.Format, mode.RefreshRate);
    // Six of the eight modes remain, since 640x400 and 512x384 are too small. Size sorts first,
    // then format, then refresh rate: 800x600 at 75 Hz in X8R8G8B8 comes before 60 Hz in R5G6B5.
    std::vector<std::tuple<UINT, UINT, D3DFORMAT, UINT>> expected = {
        {640, 480, D3DFMT_X8R8G8B8, 60}, {800, 600, D3DFMT_X8R8G8B8, 0},  {800, 600, D3DFMT_X8R8G8B8, 60},
        {800, 600, D3DFMT_X8R8G8B8, 75}, {800, 600, D3DFMT_R5G6B5, 60},   {1024, 768, D3DFMT_X8R8G8B8, 60},
    };
    EXPECT_EQ(modes, expected);
    EXPECT_STREQ(adapterAt(scan.catalogue, 0)->identity.Description, "Test Adapter");
}

TEST(DeviceCatalog, DropsAnAdapterWithoutUsableModesKeepingOrdinals)
{
    // None of the first adapter's modes reaches 640 x 480; even 640x400 fails by its height alone.
    ScannedMachine scan(
        "[adapter]\ndescription = Small\ndesktop = 640x400 X8R8G8B8\nmodes = 320x240 512x384 640x400 X8R8G8B8\n"
        "[adapter]\ndescription = Big\ndesktop = 1024x768 X8R8G8B8\nmodes = 1024x768 X8R8G8B8\n");
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    ASSERT_EQ(scan.catalogue.adapters->size(), 1u);
    // The remaining adapter moves to position 0 but keeps ordinal 1, the number by which Direct3D
    // knows it.
    EXPECT_EQ(adapterAt(scan.catalogue, 0)->adapterOrdinal, 1u);
    EXPECT_STREQ(adapterAt(scan.catalogue, 0)->identity.Description, "Big");
}

TEST(DeviceCatalog, NeedsADirect3DObject)
{
    // No Direct3D object is assigned, so the scan has to fail by its return value.
    CDeviceCatalog catalogue;
    EXPECT_EQ(catalogue.scanDevices(), E_FAIL);
}

TEST(DeviceCatalog, OrdersKindsAndCombos)
{
    ScannedMachine scan("[adapter]\ndevices = HAL REF\ndesktop = 800x600 X8R8G8B8\n"
                        "modes = 800x600 X8R8G8B8 R5G6B5 X1R5G5B5\n");
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    AdapterRecord* adapter = adapterAt(scan.catalogue, 0);
    ASSERT_EQ(adapter->deviceKinds->size(), 2u);
    EXPECT_EQ(kindAt(adapter, 0)->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(kindAt(adapter, 1)->deviceType, D3DDEVTYPE_REF);

    // Adapter formats in catalogue order, back buffers in candidate order, full screen first.
    const std::vector<D3DFORMAT> adapterOrder = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                                                 D3DFMT_A2R10G10B10};
    const std::vector<D3DFORMAT> backBufferOrder = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                                    D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
    // Turns a combo into a sortable key of adapter format, back buffer format and presentation.
    // X8R8G8B8 with an A8R8G8B8 back buffer gives (0, 0, 0) full screen and (0, 0, 1) windowed. A
    // format absent from a list ranks after its last entry.
    auto rank = [&](const DeviceCombo* c) {
        auto a = std::find(adapterOrder.begin(), adapterOrder.end(), c->adapterFormat) - adapterOrder.begin();
        auto b = std::find(backBufferOrder.begin(), backBufferOrder.end(), c->backBufferFormat) -
                 backBufferOrder.begin();
        return std::make_tuple(a, b, c->windowed ? 1 : 0);
    };
    DeviceKindRecord* hal = kindAt(adapter, 0);
    // At least three combos are required, so the loop below has more than one pair to compare.
    ASSERT_GT(hal->combos->size(), 2u);
    // The strict comparison of neighbours also rules out duplicates, because equal keys would
    // fail.
    for (UINT i = 1; i < hal->combos->size(); i++)
        EXPECT_LT(rank((DeviceCombo*)hal->combos->itemAt(i - 1)), rank((DeviceCombo*)hal->combos->itemAt(i)));
    EXPECT_NE(findCombo(hal, D3DFMT_R5G6B5, D3DFMT_R5G6B5, false), nullptr);
    EXPECT_NE(findCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true), nullptr);
}

// One row of the parameterised test: a line for the profile's HAL section, the mixed option, and
// the choices expected in order of preference.
struct VertexProcessingCase {
    const char* devCaps;
    bool offerMixed;
    std::vector<VertexProcessingType> expected;
};

class VertexProcessingChoices : public testing::TestWithParam<VertexProcessingCase> {};

TEST_P(VertexProcessingChoices, FollowDevCapsBestFirst)
{
    const VertexProcessingCase& c = GetParam();
    ScannedMachine scan(std::string("[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\n"
                                    "modes = 800x600 X8R8G8B8\n[device HAL]\n") +
                        c.devCaps + "\n");
    // The scan reads this option while it builds the lists, so it must be set beforehand.
    scan.catalogue.offerMixedVertexProcessing = c.offerMixed;
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    DeviceCombo* combo = findCombo(kindAt(adapterAt(scan.catalogue, 0), 0), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(valuesOf<VertexProcessingType>(combo->vertexProcessingChoices), c.expected);
}

// The second and third rows have the same capabilities and differ only in the option, which
// inserts mixed processing between hardware and software. In the last row the option is on, but
// without hardware transform and lighting only software remains.
INSTANTIATE_TEST_SUITE_P(
    DevCaps, VertexProcessingChoices,
    testing::Values(
        VertexProcessingCase{"# pure hardware device", false, {PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}},
        VertexProcessingCase{"DevCaps -= D3DDEVCAPS_PUREDEVICE", false, {HARDWARE_VP, SOFTWARE_VP}},
        VertexProcessingCase{"DevCaps -= D3DDEVCAPS_PUREDEVICE", true, {HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
        VertexProcessingCase{"DevCaps -= D3DDEVCAPS_HWTRANSFORMANDLIGHT", true, {SOFTWARE_VP}}));

// Refuses software processing whatever the capabilities and format, so a device that offers
// nothing else is left without a choice.
bool rejectSoftware(const D3DCAPS9*, VertexProcessingType type, D3DFORMAT) { return type != SOFTWARE_VP; }

TEST(DeviceCatalog, DropsKindAndAdapterWhenTheFilterLeavesNothing)
{
    ScannedMachine scan("[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n"
                        "[device HAL]\nDevCaps -= D3DDEVCAPS_HWTRANSFORMANDLIGHT\n");
    scan.catalogue.vertexProcessingFilter = rejectSoftware;
    // Without hardware transform and lighting, software is the only choice, and the filter removes
    // it. The kind and then the adapter disappear, yet the scan succeeds: an empty catalogue is
    // not an error, and callers must check the size.
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    EXPECT_EQ(scan.catalogue.adapters->size(), 0u);
}

TEST(DeviceCatalog, OffersPresentIntervalsByPresentation)
{
    ScannedMachine scan("[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n"
                        "[device HAL]\nPresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE|D3DPRESENT_INTERVAL_ONE|"
                        "D3DPRESENT_INTERVAL_TWO\n");
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    DeviceKindRecord* hal = kindAt(adapterAt(scan.catalogue, 0), 0);
    DeviceCombo* windowed = findCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
    DeviceCombo* fullscreen = findCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
    ASSERT_NE(windowed, nullptr);
    ASSERT_NE(fullscreen, nullptr);
    // The default interval is expected although the profile does not list it, while interval two
    // is listed but missing here because this combo is windowed.
    std::vector<UINT> windowedExpected = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                          D3DPRESENT_INTERVAL_ONE};
    std::vector<UINT> fullscreenExpected = windowedExpected;
    fullscreenExpected.push_back(D3DPRESENT_INTERVAL_TWO);
    EXPECT_EQ(valuesOf<UINT>(windowed->intervalChoices), windowedExpected);
    EXPECT_EQ(valuesOf<UINT>(fullscreen->intervalChoices), fullscreenExpected);
}

TEST(DeviceCatalog, BackBufferAlphaRequirement)
{
    ScannedMachine scan("[adapter]\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8 R5G6B5 X1R5G5B5\n");
    // One bit is enough, so A1R5G5B5 and A2R10G10B10 qualify beside A8R8G8B8, while formats
    // without alpha must vanish.
    scan.catalogue.minBackBufferAlphaBits = 1;
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    DeviceKindRecord* hal = kindAt(adapterAt(scan.catalogue, 0), 0);
    for (UINT i = 0; i < hal->combos->size(); i++) {
        D3DFORMAT backBuffer = ((DeviceCombo*)hal->combos->itemAt(i))->backBufferFormat;
        EXPECT_TRUE(backBuffer == D3DFMT_A8R8G8B8 || backBuffer == D3DFMT_A2R10G10B10 || backBuffer == D3DFMT_A1R5G5B5)
            << backBuffer;
    }
    // The loop above would pass on an empty list, so this makes sure that something was checked.
    EXPECT_GT(hal->combos->size(), 0u);
}

TEST(DeviceCatalog, DepthListsOnlyWhenWanted)
{
    // Both scans use this profile, so their differences come from wantsDepthBuffer alone.
    const std::string profile = "[adapter]\ndevices = HAL\ndesktop = 800x600 X8R8G8B8\nmodes = 800x600 X8R8G8B8\n"
                                "[device HAL]\ndepth_stencil_formats = D16 D24S8 D32\n"
                                "depth_stencil_mismatch = X8R8G8B8:D32\n"
                                "multisample = NONE:1 4:2\nmultisample_refused = D24S8:4\n";
    {
        ScannedMachine scan(profile);
        ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
        DeviceCombo* combo = findCombo(kindAt(adapterAt(scan.catalogue, 0), 0), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
        ASSERT_NE(combo, nullptr);
        // The profile supports depth formats, but they are not collected unless the application
        // asks for a depth buffer.
        EXPECT_EQ(combo->depthStencilChoices->size(), 0u);
        EXPECT_EQ(combo->depthMultisampleConflicts->size(), 0u);
    }
    ScannedMachine scan(profile);
    scan.catalogue.wantsDepthBuffer = true;
    ASSERT_EQ(scan.catalogue.scanDevices(), S_OK);
    DeviceCombo* combo = findCombo(kindAt(adapterAt(scan.catalogue, 0), 0), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
    ASSERT_NE(combo, nullptr);
    // D32 passes the format check but not the match with this back buffer.
    EXPECT_EQ(valuesOf<D3DFORMAT>(combo->depthStencilChoices), (std::vector<D3DFORMAT>{D3DFMT_D16, D3DFMT_D24S8}));
    EXPECT_EQ(valuesOf<D3DMULTISAMPLE_TYPE>(combo->multisampleChoices),
              (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES}));
    // Runs parallel to the multisample list: index 0 is no multisampling with 1 quality level,
    // index 1 is 4 samples with 2.
    EXPECT_EQ(valuesOf<DWORD>(combo->qualityLevelCounts), (std::vector<DWORD>{1, 2}));
    std::vector<DepthMsConflict> conflicts = valuesOf<DepthMsConflict>(combo->depthMultisampleConflicts);
    // The conflict excludes just the pair of D24S8 and 4 samples. Both remain in their own lists,
    // so a chooser has to consult the conflicts as well.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].depthStencil, D3DFMT_D24S8);
    EXPECT_EQ(conflicts[0].multisample, D3DMULTISAMPLE_4_SAMPLES);
}

}  // namespace
