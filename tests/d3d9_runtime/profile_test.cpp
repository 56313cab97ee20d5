// Profile text: its errors, the shipped example profiles and failure injection.
#include "device_fixture.h"

#include "d3d9/runtime/profile.h"
#include "log/failure_recorder.h"

using namespace glow::d3d9;
using namespace glow::d3d9::test;

namespace {

// One rejected profile text and the exact error expected for it. The test compares whole strings,
// so rewording a parser message means changing it here too.
struct BadProfile {
    const char* text;
    const char* message;
};

TEST(ProfileText, MalformedLinesAreNamedWithTheirNumber)
{
    const BadProfile cases[] = {
        {"[adapter]\n[screen]\n", "profile line 2: unknown section '[screen]'"},
        {"# comment\n[device HAL]\nPixelShaderVersion\n", "profile line 3: expected 'key = value'"},
        {"PixelShaderVersion = 2.0\n", "profile line 1: 'PixelShaderVersion' outside a section"},
        {"[device HAL]\nBogusCaps = 1\n", "profile line 2: unknown device key 'BogusCaps'"},
        {"[device REF]\nrender_target_formats -= A99\n", "profile line 2: unknown format 'A99'"},
        {"[adapter]\nmodes = 640x 60 X8R8G8B8\n", "profile line 2: bad display mode '640x'"},
        {"[adapter]\nmodes = 640x480\n", "profile line 2: a mode needs a size and a format"},
        {"[device HAL]\nfail = Explode E_FAIL\n", "profile line 2: unknown call 'Explode'"},
        {"[device HAL]\nfail = Present S_OK\n", "profile line 2: 'S_OK' is not a failure code"},
        {"[device HAL]\nfail = Present E_FAIL from 0\n", "profile line 2: expected 'from N' or 'times K'"},
        {"[device HAL]\nPixelShaderVersion = 9.9\n", "profile line 2: bad shader version '9.9'"},
        {"[device HAL]\nDevCaps += D3DDEVCAPS_WARP\n", "profile line 2: unknown flag 'D3DDEVCAPS_WARP'"},
        {"[adapter]\ndevices = HAL GPU\n", "profile line 2: unknown device type 'GPU'"},
    };
    for (const BadProfile& c : cases) {
        // Both outputs are new for each case, so a message left by an earlier text cannot satisfy
        // a later comparison.
        runtime::Profile out;
        std::string error;
        // The text is parsed on top of the default profile, so a profile only has to name what it
        // changes.
        EXPECT_FALSE(runtime::parseProfile(c.text, runtime::defaultProfile(), out, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(ProfileText, MalformedProfileMakesDirect3DCreate9ReturnNullWithTheLine)
{
    // A value that is not a number is looked up as a flag name, which is why the expected message
    // calls 'wide' an unknown flag although the key is a size.
    runtime::overrideProfileText("[device HAL]\nMaxTextureWidth = wide\n");
    glow::FailureRecorder failures;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The override outlives the call, so it is cleared before the checks. Otherwise a later test
    // in this process could pick up the malformed text.
    runtime::overrideProfileText(std::nullopt);
    EXPECT_EQ(d3d, nullptr);
    EXPECT_TRUE(failures.logged(glow::Area::D3d9Runtime, glow::Reason::MalformedInput,
                                "profile line 2: unknown flag 'wide'"));
}

TEST(ProfileText, CapsFieldsTakeNumbersFlagsAndVersions)
{
    // One line for each kind of value: a hexadecimal number, a flag removal with -=, a flag list
    // joined by |, a version, and multisample pairs. In a pair the part before the colon is the
    // sample type and the part after it the number of quality levels, so 4:3 gives three levels at
    // four samples.
    IDirect3D9* d3d = runtimeFor(
        "[device HAL]\n"
        "MaxTextureWidth = 0x800\n"
        "DevCaps -= D3DDEVCAPS_PUREDEVICE\n"
        "PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE\n"
        "VertexShaderVersion = 1.1\n"
        "multisample = NONE:1 4:3\n");
    D3DCAPS9 caps = {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // 0x800 is 2048, half the 4096 that the REF device still reports at the end of the test.
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_PUREDEVICE, 0u);
    // Another DevCaps bit must survive, which shows that -= clears the named flag and does not
    // replace the mask.
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    // Compared as a whole mask, because = has to replace the built-in value and leave no other
    // interval bits set.
    EXPECT_EQ(caps.PresentationIntervals, DWORD(D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_EQ(caps.VertexShaderVersion, DWORD(D3DVS_VERSION(1, 1)));
    DWORD quality = 0;
    // On success the call writes the number of quality levels to the last argument, here the 3
    // from 4:3.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES, &quality),
              D3D_OK);
    EXPECT_EQ(quality, 3u);
    // The REF device keeps the built-in caps.
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    d3d->Release();
}

TEST(ExampleProfiles, RefOnlyHasNoHardwareDevice)
{
    IDirect3D9* d3d = runtimeFor(readProfile("ref-only.ini"));
    // Left uninitialised, which is fine here because only the return codes are checked.
    D3DCAPS9 caps;
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
    d3d->Release();
}

TEST(ExampleProfiles, TwoAdaptersKeepTheirOwnNamesAndModes)
{
    IDirect3D9* d3d = runtimeFor(readProfile("two-adapters.ini"));
    // An assertion, because the calls below address adapter 1 and mean nothing if it does not
    // exist.
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 id = {};
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Glow Secondary Adapter");
    // Without the C++ escapes this is \\.\DISPLAY2: the display number is one more than the
    // adapter index.
    EXPECT_STREQ(id.DeviceName, "\\\\.\\DISPLAY2");
    D3DDISPLAYMODE desktop = {};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(1, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Width, 1280u);
    EXPECT_EQ(desktop.RefreshRate, 75u);
    // Modes are counted per format. This adapter has four in X8R8G8B8 and none in R5G6B5, while
    // the first adapter has twelve in R5G6B5, so the two lists are kept apart.
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 4u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_R5G6B5), 0u);
    D3DDISPLAYMODE mode = {};
    // Mode indices start at 0, so 2 asks for the third of the four modes.
    ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 2, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    // The first adapter is the built-in one under its new name.
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Glow Primary Adapter");
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 12u);
    d3d->Release();
}

TEST(ExampleProfiles, NoFloatTargetsRefusesOnlyTheRenderTargetUse)
{
    IDirect3D9* d3d = runtimeFor(readProfile("no-float-targets.ini"));
    // Both device types are checked, as the restriction has to hold for HAL and REF alike.
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, type, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                         D3DFMT_A32B32G32R32F),
                  D3DERR_NOTAVAILABLE);
        // With usage 0 the same format is still accepted as a plain texture, so only its use as a
        // render target is refused. The 16-bit float format below stays a valid target.
        EXPECT_EQ(d3d->CheckDeviceFormat(0, type, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F), D3D_OK);
        EXPECT_EQ(d3d->CheckDeviceFormat(0, type, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                         D3DFMT_A16B16G16R16F),
                  D3D_OK);
    }
    d3d->Release();
}

TEST(ExampleProfiles, Ps11OnlyLowersThePixelShaderVersionOfTheHalDevice)
{
    IDirect3D9* d3d = runtimeFor(readProfile("ps11-only.ini"));
    D3DCAPS9 caps = {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, DWORD(D3DPS_VERSION(1, 1)));
    // The vertex shader version stays at 3.0, and so does the pixel shader version of the REF
    // device below: the profile lowers one field of one device.
    EXPECT_EQ(caps.VertexShaderVersion, DWORD(D3DVS_VERSION(3, 0)));
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, DWORD(D3DPS_VERSION(3, 0)));
    d3d->Release();
}

TEST(ExampleProfiles, ReducedRefIsAReferenceDeviceWithNullReference)
{
    IDirect3D9* d3d = runtimeFor(readProfile("reduced-ref.ini"));
    D3DCAPS9 caps = {};
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE, 0u);
    // A second, ordinary bit is checked so that a mask holding nothing but the null reference flag
    // would not pass.
    EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW, 0u);
    d3d->Release();
}

class LostEvery100 : public DeviceTest {
    // The test framework calls this before the test body, so each test starts with a new device
    // and a Present count of zero.
    void SetUp() override { open(readProfile("lost-every-100.ini")); }
};

TEST_F(LostEvery100, TheHundredthPresentLosesTheDeviceUntilThreePollsPass)
{
    // Calls 1 to 99 succeed. The loop asserts because one early failure would shift the count and
    // make every later expectation misleading.
    for (int i = 1; i < 100; ++i) ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << i;
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The loss is a lasting state and not a single failed call: Present keeps failing after the
    // hundredth.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    // Reset is refused while the device is still lost. It does not use up a poll either, since
    // three full polls are still expected below.
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    // Polls 1 to 3 report the device as lost and the fourth reports that it can be reset. Only
    // after that does the same Reset call succeed.
    for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST) << poll;
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(FailureInjection, FailsTheNamedCallFromItsNthCallForTheGivenTimes)
{
    TestWindow window;
    // The rule matches CreateTexture for this one format. It starts at the second matching call
    // and lasts for one call, which gives the success, failure, success sequence below.
    IDirect3D9* d3d = runtimeFor("[device HAL]\nfail = CreateTexture:A32B32G32R32F D3DERR_OUTOFVIDEOMEMORY from 2 times 1\n");
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    const HRESULT expected[] = {D3D_OK, D3DERR_OUTOFVIDEOMEMORY, D3D_OK};
    for (HRESULT want : expected) {
        // Null at the start of each pass, so the pass whose creation fails has nothing to release.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                        &texture, nullptr),
                  want);
        // If the format were ignored, the A8R8G8B8 creation that follows in the first pass would
        // be the second call and would take the failure.
        if (texture) texture->Release();
        // Another format does not count.
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        texture->Release();
    }
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
}

TEST(FailureInjection, CreateDeviceFailsOnlyOnTheNamedDeviceType)
{
    TestWindow window;
    IDirect3D9* d3d = runtimeFor("[device HAL]\nfail = CreateDevice E_OUTOFMEMORY\n");
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    IDirect3DDevice9* device = nullptr;
    // Created before the failing call so that it can record what that call logs.
    glow::FailureRecorder failures;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              E_OUTOFMEMORY);
    EXPECT_TRUE(failures.logged(glow::Area::D3d9Runtime, glow::Reason::InjectedFailure,
                                "CreateDevice: failure injected by profile line 2"));
    EXPECT_EQ(device, nullptr);
    // The same runtime object then creates a REF device: the rule sits in the HAL section, and the
    // injected failure must not spoil later creations.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    // A count of zero shows that neither the failed nor the successful creation left a reference
    // on the runtime object.
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace

namespace {

// The built-in device draws what fixed-function-basics.ini takes away; on that profile each
// such draw fails and its log line names the state.
class FixedFunctionBasics : public DeviceTest {
protected:
    // Empty on purpose: the tests call open themselves, once per profile, so no device may exist
    // before the body runs.
    void SetUp() override {}
};

TEST_F(FixedFunctionBasics, DrawsNeedingWhatTheCapsTakeAwayAreRefused)
{
    // The setter is a plain function pointer, so the lambdas in the table cannot capture anything
    // and get the device as their argument.
    struct Case {
        const char* name;
        void (*set)(IDirect3DDevice9*);
        const char* logged;
    };
    // Each case changes just enough state to need one missing capability. The 22 in the bump
    // mapping message is the numeric value of D3DTOP_BUMPENVMAP.
    const Case cases[] = {
        {"table fog",
         [](IDirect3DDevice9* d) {
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
         },
         "D3DRS_FOGTABLEMODE"},
        {"bump mapping", [](IDirect3DDevice9* d) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP); },
         "D3DTSS_COLOROP 22"},
        {"point sprites", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE); },
         "D3DRS_POINTSPRITEENABLE"},
        {"clip planes", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_CLIPPLANEENABLE, 1); },
         "D3DRS_CLIPPLANEENABLE"},
    };
    // Must match the vertex format set below: a transformed position of four floats, then the
    // diffuse colour, 20 bytes in all.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // Positions are already in pixels, with rhw 1, so no transform is involved. The corners make a
    // right triangle with 32-pixel legs.
    const Vertex triangle[] = {{0, 0, 0.5f, 1, 0xFF00FF00}, {32, 0, 0.5f, 1, 0xFF00FF00}, {0, 32, 0.5f, 1, 0xFF00FF00}};
    // The first pass shows that the draws work without the profile, so a refusal in the second can
    // be put down to the profile.
    for (bool basics : {false, true}) {
        open(basics ? readProfile("fixed-function-basics.ini") : "");
        for (const Case& c : cases) {
            ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
            IDirect3DStateBlock9* defaults = nullptr;
            // Taken before the case changes anything, so applying it afterwards undoes the change.
            // Without that, table fog would still be on when bump mapping is tested.
            ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &defaults), D3D_OK);
            c.set(device);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            glow::FailureRecorder failures;
            // The result is kept and checked after EndScene, so the scene is closed even when the
            // draw is refused.
            const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex));
            ASSERT_EQ(device->EndScene(), D3D_OK);
            EXPECT_EQ(hr, basics ? D3DERR_INVALIDCALL : D3D_OK) << c.name;
            // Works both ways: the line must appear on the reduced profile and must be absent on
            // the built-in device.
            EXPECT_EQ(failures.logged(glow::Area::D3d9Pipeline, glow::Reason::Unsupported, c.logged), basics) << c.name;
            defaults->Apply();
            defaults->Release();
        }
        // Both counts must reach zero before the next pass opens a new pair, which also shows that
        // refused draws leak no references.
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
        // These belong to the fixture and outlive the loop, so they are cleared to avoid dangling
        // pointers.
        device = nullptr;
        d3d = nullptr;
    }
}

}  // namespace

namespace {

// Sets up a white light for either type used below: a directional light uses the direction, a
// point light the range and attenuation. The position stays at the origin from the zero
// initialisation. Lighting is switched on as well, so a case needs no further call to be lit.
void enableLight(IDirect3DDevice9* d, DWORD index, D3DLIGHTTYPE type)
{
    D3DLIGHT9 l{};
    l.Type = type;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    l.Range = 10;
    l.Attenuation0 = 1;
    d->SetLight(index, &l);
    d->LightEnable(index, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// The same for the vertex side and fixed-function-vertex-basics.ini: each draw below works on
// the built-in device and fails on that profile, its log line naming the state.
TEST_F(FixedFunctionBasics, VertexDrawsNeedingWhatTheCapsTakeAwayAreRefused)
{
    struct Lit {
        float x, y, z, nx, ny, nz;
    };
    struct Coloured {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
    };
    struct Weighted {
        // The blend weight sits between position and normal, the order D3DFVF_XYZB1 with
        // D3DFVF_NORMAL prescribes.
        float x, y, z, weight, nx, ny, nz;
    };
    // The normals point along -z, against the light direction of +z, so directional lights reach
    // the front of the triangle.
    const Lit lit[] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    const Coloured coloured[] = {{-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF}, {-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                                 {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF}};
    const Weighted weighted[] = {{-1, -1, 0.5f, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0.5f, 0, 0, -1}};
    enum Format { Plain, WithColour, WithWeight };
    struct Case {
        const char* name;
        Format format;
        void (*set)(IDirect3DDevice9*);
        const char* logged;
        // Most cases need a feature that is absent and keep this default. The two that exceed a
        // numeric cap, active lights and blend matrices, name LimitExceeded instead.
        glow::Reason kind = glow::Reason::Unsupported;
    };
    // Some cases rely on Direct3D defaults. The vertex colour case sets no material source,
    // because lighting takes the diffuse material from the vertex colour by default once the
    // vertices have one. The other lit cases use vertices without a colour and so do not run into
    // that state.
    const Case cases[] = {
        {"two lights", Plain, [](IDirect3DDevice9* d) {
             enableLight(d, 0, D3DLIGHT_DIRECTIONAL);
             enableLight(d, 1, D3DLIGHT_DIRECTIONAL);
         }, "MaxActiveLights", glow::Reason::LimitExceeded},
        {"a point light", Plain, [](IDirect3DDevice9* d) { enableLight(d, 0, D3DLIGHT_POINT); }, "positional lights"},
        {"a local viewer", Plain, [](IDirect3DDevice9* d) {
             enableLight(d, 0, D3DLIGHT_DIRECTIONAL);
             // D3DRS_LOCALVIEWER is on by default but matters only for specular light, so enabling
             // specular is enough to need it.
             d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
         }, "D3DRS_LOCALVIEWER"},
        {"the vertex colour as the material", WithColour, [](IDirect3DDevice9* d) { enableLight(d, 0, D3DLIGHT_DIRECTIONAL); },
         "D3DRS_DIFFUSEMATERIALSOURCE"},
        {"vertex blending", WithWeight, [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS); },
         "MaxVertexBlendMatrices", glow::Reason::LimitExceeded},
        {"coordinate generation", Plain, [](IDirect3DDevice9* d) {
             d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
         }, "D3DTSS_TEXCOORDINDEX"},
        {"projected coordinates", Plain, [](IDirect3DDevice9* d) {
             d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
         }, "D3DTTFF_PROJECTED"},
        {"vertex fog", Plain, [](IDirect3DDevice9* d) {
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
         }, "D3DRS_FOGVERTEXMODE"},
    };
    for (bool basics : {false, true}) {
        open(basics ? readProfile("fixed-function-vertex-basics.ini") : "");
        for (const Case& c : cases) {
            IDirect3DStateBlock9* defaults = nullptr;
            ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &defaults), D3D_OK);
            // The arrays have different types, so the casts give the conditional one common type.
            // Pointer, stride and vertex format must all follow the same case format, or the draw
            // would misread the vertices.
            const void* vertices = c.format == Plain ? static_cast<const void*>(lit)
                                   : c.format == WithColour ? static_cast<const void*>(coloured)
                                                            : static_cast<const void*>(weighted);
            const UINT stride = c.format == Plain ? sizeof(Lit) : c.format == WithColour ? sizeof(Coloured) : sizeof(Weighted);
            ASSERT_EQ(device->SetFVF(c.format == Plain        ? D3DFVF_XYZ | D3DFVF_NORMAL
                                     : c.format == WithColour ? D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE
                                                              : D3DFVF_XYZB1 | D3DFVF_NORMAL),
                      D3D_OK);
            c.set(device);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            glow::FailureRecorder failures;
            const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, stride);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            EXPECT_EQ(hr, basics ? D3DERR_INVALIDCALL : D3D_OK) << c.name;
            EXPECT_EQ(failures.logged(glow::Area::D3d9Pipeline, c.kind, c.logged), basics) << c.name;
            defaults->Apply();   // lights made after the block was taken stay: turn them off
            defaults->Release();
            // Indices 0 and 1 are the only ones the cases use. A new case with a higher index has
            // to be turned off here too, or it would stay lit in the cases after it.
            device->LightEnable(0, FALSE);
            device->LightEnable(1, FALSE);
        }
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
        device = nullptr;
        d3d = nullptr;
    }
}

}  // namespace
