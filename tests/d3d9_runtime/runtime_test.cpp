// The runtime object on the built-in machine: adapters, modes, checks and device creation.
#include "device_fixture.h"

using namespace glow::d3d9;
using namespace glow::d3d9::test;

namespace {

// Both calls with an unaccepted number must answer null, so a caller has to check the pointer
// before using the runtime.
TEST(Direct3DCreate9, OnlyVersion31GivesARuntime)
{
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // AddRef and Release both return the count after the change, so 2 here proves that the object
    // was handed out holding one reference. The last Release must therefore reach 0 and end its
    // life, and d3d may not be used after it.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// GoogleTest builds a fresh fixture for each test, so each one starts with its own runtime
// pointer. TearDown gives that reference back and insists on a count of 0, which makes a test fail
// if it leaves another reference to the runtime behind. Tests must release what they create before
// they end.
class BuiltInMachine : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(d3d->Release(), 0u); }
    IDirect3D9* d3d = runtimeFor("");
};

TEST_F(BuiltInMachine, OneSoftwareAdapterWithHalAndRefButNoSw)
{
    ASSERT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id = {};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Glow Software Rasterizer");
    D3DCAPS9 caps = {};
    // The two refusals differ on purpose. A known device type that this adapter does not offer is
    // not available, while adapter index 1 is an invalid call because the count above is 1 and
    // only index 0 exists.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        ASSERT_EQ(d3d->GetDeviceCaps(0, type, &caps), D3D_OK);
        EXPECT_EQ(caps.DeviceType, type);
        EXPECT_EQ(caps.VertexShaderVersion, DWORD(D3DVS_VERSION(3, 0)));
        EXPECT_EQ(caps.PixelShaderVersion, DWORD(D3DPS_VERSION(3, 0)));
        // Masking with both bits and comparing with both makes the check fail if either one is
        // missing, while other DevCaps bits stay free to change.
        EXPECT_EQ(caps.DevCaps & (D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE),
                  DWORD(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE));
        // This compares the whole field, not a mask, so an extra interval bit fails the test just
        // as a missing one does.
        EXPECT_EQ(caps.PresentationIntervals,
                  DWORD(D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                        D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR));
        EXPECT_EQ(caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE, 0u);
    }
}

TEST_F(BuiltInMachine, HeadlessModesRunFrom640x480To1920x1080InTwoFormats)
{
    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 12u);
    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 12u);
    // A format that has no modes is answered with a count of 0, so a caller's enumeration loop
    // simply does not run.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
    D3DDISPLAYMODE first = {}, last = {}, desktop = {};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &first), D3D_OK);
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 11, &last), D3D_OK);
    // With 12 modes the valid indices are 0 to 11, so 12 is the first one past the end. The call
    // is given the struct already filled from index 11, and the size checks on it below also show
    // that the refused call left that size alone.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 12, &last), D3DERR_INVALIDCALL);
    EXPECT_EQ(first.Width, 640u);
    EXPECT_EQ(first.Height, 480u);
    EXPECT_EQ(first.RefreshRate, 60u);
    EXPECT_EQ(first.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(last.Width, 1920u);
    EXPECT_EQ(last.Height, 1080u);
    // The desktop starts at the same size as the largest listed mode, but in the 32-bit format.
    // The full-screen test further down relies on this 1920 width to see the desktop come back.
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Width, 1920u);
    EXPECT_EQ(desktop.Height, 1080u);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
}

TEST_F(BuiltInMachine, CheckCallsAnswerAsTheRasterizerSupports)
{
    // One row holds the answer already received beside the answer wanted. The calls run while the
    // array is being initialised, so the loop at the end only compares, and a failing row does not
    // stop the others from being reported.
    struct Case {
        const char* what;
        HRESULT got;
        HRESULT want;
    };
    const D3DDEVTYPE hal = D3DDEVTYPE_HAL;
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8;
    DWORD quality = 0;
    const Case cases[] = {
        {"alpha back buffer on X8", d3d->CheckDeviceType(0, hal, x8, D3DFMT_A8R8G8B8, TRUE), D3D_OK},
        {"565 back buffer on X8", d3d->CheckDeviceType(0, hal, x8, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE},
        {"565 full screen", d3d->CheckDeviceType(0, hal, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK},
        {"display format without modes", d3d->CheckDeviceType(0, hal, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10, FALSE),
         D3DERR_NOTAVAILABLE},
        {"float render target",
         d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F), D3D_OK},
        {"D24S8 depth", d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8), D3D_OK},
        {"colour format as depth",
         d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8),
         D3DERR_NOTAVAILABLE},
        {"depth match", d3d->CheckDepthStencilMatch(0, hal, x8, D3DFMT_A8R8G8B8, D3DFMT_D16), D3D_OK},
        {"depth match with a colour format", d3d->CheckDepthStencilMatch(0, hal, x8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5),
         D3DERR_NOTAVAILABLE},
        {"no multisampling", d3d->CheckDeviceMultiSampleType(0, hal, x8, TRUE, D3DMULTISAMPLE_NONE, &quality), D3D_OK},
        {"4 samples", d3d->CheckDeviceMultiSampleType(0, hal, x8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr),
         D3DERR_NOTAVAILABLE},
        {"SW device", d3d->CheckDeviceType(0, D3DDEVTYPE_SW, x8, x8, TRUE), D3DERR_NOTAVAILABLE},
        {"sRGB reads of an 8-bit texture",
         d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK},
        {"sRGB reads of a float texture",
         d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F),
         D3DERR_NOTAVAILABLE},
        {"sRGB reads of a bump map", d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_V8U8),
         D3DERR_NOTAVAILABLE},
        {"sRGB writes to an 8-bit target",
         d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE,
                                D3DFMT_A8R8G8B8),
         D3D_OK},
        {"sRGB writes to a texture-only format",
         d3d->CheckDeviceFormat(0, hal, x8, D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_L8), D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // The row for D3DMULTISAMPLE_NONE passed the address of quality and must have raised it from 0
    // to 1, meaning one quality level. The row for 4 samples passes null there, so it cannot
    // disturb this value.
    EXPECT_EQ(quality, 1u);
}

TEST_F(BuiltInMachine, CreateDeviceValidatesFlagsWindowsAndModes)
{
    TestWindow window;
    // Each row starts from valid windowed parameters and spoils one aspect of the call. The change
    // is a plain function pointer, so the lambdas cannot capture and have to work on the
    // parameters alone. The focus window and the flags are separate fields because they are
    // arguments of CreateDevice, not part of the parameters. The row with no window therefore has
    // to clear both the focus argument and hDeviceWindow.
    struct Case {
        const char* what;
        HWND focus;
        DWORD flags;
        void (*change)(D3DPRESENT_PARAMETERS&);
    };
    const Case cases[] = {
        {"no window at all", nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& pp) { pp.hDeviceWindow = nullptr; }},
        {"no vertex processing", window.handle, 0, [](D3DPRESENT_PARAMETERS&) {}},
        {"pure software device", window.handle, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
         [](D3DPRESENT_PARAMETERS&) {}},
        {"full-screen size that is no mode", window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& pp) {
             // 700x500 lies between the smallest and the largest mode, so a mere range check would
             // let it through. It takes a comparison with the listed modes to refuse it.
             pp.Windowed = FALSE;
             pp.BackBufferWidth = 700;
             pp.BackBufferHeight = 500;
         }},
        {"interval TWO in a window", window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& pp) { pp.PresentationInterval = D3DPRESENT_INTERVAL_TWO; }},
        {"depth format that is not one", window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING,
         [](D3DPRESENT_PARAMETERS& pp) { pp.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }},
    };
    for (const Case& c : cases) {
        // The parameters are built anew for each row, because CreateDevice may write into them and
        // a change from one row must not reach the next.
        D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
        c.change(pp);
        // The value 1 is only a marker that is not null and is never dereferenced. It proves that
        // a failing CreateDevice sets the caller's pointer to null, which a pointer starting as
        // null could not show.
        IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, c.focus, c.flags, &pp, &device), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
}

TEST_F(BuiltInMachine, AWindowedZeroSizeBackBufferTakesTheClientSize)
{
    TestWindow window(300, 200);
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    // An unknown format asks the runtime to choose one. It takes the desktop's X8R8G8B8 and, like
    // the 300x200 client size, writes it back into the caller's struct, where the checks below
    // read it.
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, window.handle, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 300u);
    EXPECT_EQ(pp.BackBufferHeight, 200u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc = {};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 300u);
    EXPECT_EQ(desc.Height, 200u);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_RENDERTARGET));
    // GetBackBuffer handed out a reference, so it goes back before the device's own count is
    // expected to reach 0.
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(BuiltInMachine, AFullScreenDeviceTakesADisplayMode)
{
    TestWindow window;
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    pp.Windowed = FALSE;
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.FullScreen_RefreshRateInHz = 60;
    // Interval TWO is refused for a windowed device in the validation test above, but a
    // full-screen device accepts it.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &pp, &device),
              D3D_OK);
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    // While the device is full screen, the adapter itself reports 800x600, not just the device's
    // swap chain. Releasing the device must put the desktop mode back, which the last check sees
    // as a width of 1920.
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1920u);
}

}  // namespace

namespace {

TEST(FullScreenLoss, LosingTheFocusLosesTheDeviceUntilItComesBack)
{
    TestWindow window;
    TestWindow other;
    // The device window has to be in the foreground before the device is created, or the first
    // Present below could already find the focus gone.
    ShowWindow(window.handle, SW_SHOW);
    SetForegroundWindow(window.handle);
    IDirect3D9* d3d = runtimeFor("");
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    pp.Windowed = FALSE;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ShowWindow(other.handle, SW_SHOW);
    SetForegroundWindow(other.handle);
    // The device goes through three states. With the focus elsewhere it is lost, and even Reset is
    // refused. Once the window is back in front it reports that it has not been reset, so
    // regaining the focus is not enough by itself. Only after a successful Reset does Present work
    // again.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    SetForegroundWindow(window.handle);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
