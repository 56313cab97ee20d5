/*
 * Tests the glow demo at three depths. The first tests build a CGlowApp without a window and look
 * at its defaults, its capability check and its blur weights. The GlowCamera tests add scripted
 * key presses and frame times set by hand, then compare the camera values and matrices that
 * advanceFrame leaves. The GlowDemo tests open the window and the device and follow resources,
 * projection and camera through drawing, resizing, reset and closing. An application that never
 * opened a window is cleaned up by calling shutdownScene directly; the others are closed with
 * WM_CLOSE.
 */
#include "test_app.h"

#include "glow_app.h"

#include "win32/backend/backend.h"
#include "win32/backend/script.h"

#include <cmath>
#include <cstring>

namespace {

using GlowApp = AppFixture;

TEST_F(GlowApp, ConstructorSetsTheDemoDefaults)
{
    CGlowApp app;
    EXPECT_STREQ(app.windowTitle, "main");
    EXPECT_EQ(app.initialWidth, 512u);
    EXPECT_EQ(app.initialHeight, 512u);
    EXPECT_TRUE(app.catalogue.wantsDepthBuffer);
    EXPECT_FALSE(app.preferFullscreenAtStart);
    EXPECT_EQ(app.loading, 1);
    // Copying the bits out compares the exact float, with no tolerance and no decimal literal that
    // might round differently.
    DWORD pitchBits;
    memcpy(&pitchBits, &app.pitch, sizeof(pitchBits));
    EXPECT_EQ(pitchBits, 0xBED34F6Du);
    EXPECT_EQ(app.yaw, 1.5707964f);
    EXPECT_EQ(app.distance, 2.0f);
    EXPECT_NE(app.mesh, nullptr);
    EXPECT_NE(app.font, nullptr);
    app.shutdownScene();
    EXPECT_EQ(app.mesh, nullptr);
    EXPECT_EQ(app.font, nullptr);
    EXPECT_EQ(app.shutdownScene(), S_OK);  // safe to run again
}

struct CapsCase {
    const char* name;
    DWORD pixelShader;
    DWORD vertexShader;
    DWORD behaviorFlags;
    HRESULT expected;
};

class GlowDeviceCaps : public testing::TestWithParam<CapsCase> {};

// This fixture is a plain TestWithParam without the set-up and tear-down of AppFixture, so the
// test frees the scene and resets the global pauseDepth itself. Otherwise a pause count could
// carry over into the next test.
TEST_P(GlowDeviceCaps, NeedPixelShader2)
{
    const CapsCase& c = GetParam();
    CGlowApp app;
    D3DCAPS9 caps = {};
    caps.PixelShaderVersion = c.pixelShader;
    caps.VertexShaderVersion = c.vertexShader;
    EXPECT_EQ(app.checkDeviceCaps(&caps, c.behaviorFlags, D3DFMT_X8R8G8B8), c.expected);
    app.shutdownScene();
    pauseDepth = 0;
}

// Pixel shader 1.4 is refused however good the vertex shaders are. From 2.0 on, the vertex shader
// version decides only when the hardware has to run it: version 0 passes with software vertex
// processing, which runs vertex shaders on the CPU, and fails with hardware processing.
INSTANTIATE_TEST_SUITE_P(
    Devices, GlowDeviceCaps,
    testing::Values(
        CapsCase{"PixelShader14", D3DPS_VERSION(1, 4), D3DVS_VERSION(3, 0), D3DCREATE_SOFTWARE_VERTEXPROCESSING, E_FAIL},
        CapsCase{"Shaders20And11", D3DPS_VERSION(2, 0), D3DVS_VERSION(1, 1), D3DCREATE_HARDWARE_VERTEXPROCESSING, S_OK},
        CapsCase{"NoVertexShadersInSoftware", D3DPS_VERSION(2, 0), 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING, S_OK},
        CapsCase{"NoVertexShadersInHardware", D3DPS_VERSION(2, 0), 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, E_FAIL}),
    [](const testing::TestParamInfo<CapsCase>& info) { return info.param.name; });

TEST_F(GlowApp, GlowWeightsMatchTheTwoCurves)
{
    CGlowApp app;
    app.computeGlowWeights();
    struct Tap {
        int index;
        float r, g, b;
    };
    // Entries 0 to 7 form one set and 8 to 15 the other, so these are the first and last entries
    // of each. The tolerance of 5e-7 is half of the last printed decimal.
    for (const Tap& t : {Tap{0, 0.143741f, 0.185379f, 0.242197f}, Tap{7, 0.003437f, 0.000308f, 0.000003f},
                         Tap{8, 0.174061f, 0.228005f, 0.272556f}, Tap{15, 0.000644f, 0.000010f, 0.000000f}}) {
        EXPECT_NEAR(app.glowWeights[t.index].x, t.r, 5e-7) << t.index;
        EXPECT_NEAR(app.glowWeights[t.index].y, t.g, 5e-7) << t.index;
        EXPECT_NEAR(app.glowWeights[t.index].z, t.b, 5e-7) << t.index;
    }
    // In each set every channel sums to 0.5, so the two sets together give each channel a weight
    // of 1. Inside a set the weights fall strictly from entry to entry. Over the whole first set
    // red drops to about 2.4 percent of its first weight (0.003437 / 0.143741), while blue drops
    // to about 0.001 percent.
    for (int set = 0; set < 2; set++) {
        float sums[3] = {0, 0, 0};
        for (int k = 0; k < 8; k++) {
            const D3DXVECTOR4& tap = app.glowWeights[8 * set + k];
            EXPECT_EQ(tap.w, 1.0f);
            sums[0] += tap.x;
            sums[1] += tap.y;
            sums[2] += tap.z;
            if (k > 0) {
                const D3DXVECTOR4& previous = app.glowWeights[8 * set + k - 1];
                EXPECT_LT(tap.x, previous.x);
                EXPECT_LT(tap.y, previous.y);
                EXPECT_LT(tap.z, previous.z);
                // Red spreads farthest: it falls more slowly than blue.
                EXPECT_GT(tap.x / previous.x, tap.z / previous.z);
            }
        }
        for (float sum : sums)
            EXPECT_NEAR(sum, 0.5f, 1e-6);
    }
    // A second run must overwrite the table with the same bits. Code that added to the old weights
    // would fail here.
    D3DXVECTOR4 first[16];
    memcpy(first, app.glowWeights, sizeof(first));
    app.computeGlowWeights();
    EXPECT_EQ(memcmp(first, app.glowWeights, sizeof(first)), 0);
    app.shutdownScene();
}

// The camera on a running demo, with the keys held through the headless input.
class GlowCamera : public AppFixture {
protected:
    // The camera ignores the keys while the application is paused, as KeysDoNothingWhilePaused
    // checks, so the pause has to be lifted before any test presses one.
    void SetUp() override
    {
        AppFixture::SetUp();
        app.setPaused(false);  // running, as after start-up
    }
    // Held keys live in the headless input and not in the application object, so they are let go
    // here; otherwise the next test would start with them down.
    void TearDown() override
    {
        keys("key up LEFT; key up RIGHT; key up UP; key up Z; key up X");
        app.shutdownScene();
        AppFixture::TearDown();
    }
    // Plays a key script to its end: the steps are queued, and events are pumped until none is
    // pending, so the keys are in place when the helper returns. A failed ASSERT leaves only this
    // helper, and the calling test runs on.
    static void keys(const char* script)
    {
        glow::backend::ScriptParse parsed = glow::backend::parseScript(script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        glow::backend::playScript(parsed.steps);
        while (glow::backend::pendingScriptSteps() > 0)
            glow::backend::pumpEvents(false);
    }
    // Sets the frame time by hand in place of the timer, which makes the expected movement an
    // exact number.
    void advance(float seconds)
    {
        app.frameElapsed = seconds;
        app.advanceFrame();
    }
    CGlowApp app;
};

// Two uneven steps, 0.5 and 1.5 seconds, add up to 2.0 at one unit per second. Movement counted by
// frames instead of time would give another sum. The distance goes from its default of 2.0 to 4.0,
// which puts the eye at (0, 0, -4).
TEST_F(GlowCamera, ArrowsTurnAndZXMoveByFrameTime)
{
    float yaw = app.yaw, pitch = app.pitch, distance = app.distance;
    keys("key down LEFT; key down UP; key down Z");
    advance(0.5f);
    advance(1.5f);
    EXPECT_FLOAT_EQ(app.yaw, yaw + 2.0f);
    EXPECT_FLOAT_EQ(app.pitch, pitch + 2.0f);
    EXPECT_FLOAT_EQ(app.distance, distance + 2.0f);
    EXPECT_EQ(app.keys.left, 1);

    D3DXMATRIX expectedView;
    D3DXVECTOR3 eye(0, 0, -app.distance), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&expectedView, &eye, &at, &up);
    EXPECT_EQ(memcmp(&expectedView, &app.view, sizeof(D3DXMATRIX)), 0);
    D3DXMATRIX turnY, turnX, expectedWorld;
    D3DXMatrixRotationY(&turnY, app.yaw);
    D3DXMatrixRotationX(&turnX, app.pitch);
    // D3DX matrices act on row vectors, so the left factor applies first: the model turns about Y,
    // then about X. The byte comparison fails if the order is swapped.
    D3DXMatrixMultiply(&expectedWorld, &turnY, &turnX);
    EXPECT_EQ(memcmp(&expectedWorld, &app.world, sizeof(D3DXMATRIX)), 0);
}

// The values are compared exactly, so a pair of opposite keys must not leave even a rounding error
// behind.
TEST_F(GlowCamera, BothKeysOfAPairCancel)
{
    float yaw = app.yaw, distance = app.distance;
    keys("key down LEFT; key down RIGHT; key down Z; key down X");
    advance(1.0f);
    EXPECT_EQ(app.yaw, yaw);
    EXPECT_EQ(app.distance, distance);
}

TEST_F(GlowCamera, KeysDoNothingWhilePaused)
{
    float yaw = app.yaw;
    keys("key down LEFT");
    app.setPaused(true);
    advance(1.0f);
    EXPECT_EQ(app.yaw, yaw);
    // The key state itself stays 0 although LEFT is held: a paused application does not take the
    // key in at all.
    EXPECT_EQ(app.keys.left, 0);
    app.setPaused(false);
}

}  // namespace

namespace {

// The whole demo on the built-in machine, run from the media folder.
class GlowDemo : public AppFixture {
protected:
    // A test may have closed the window itself or failed before opening one, hence the null check.
    void TearDown() override
    {
        if (app.mainWindow != nullptr)
            SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
        AppFixture::TearDown();
    }
    CGlowApp app;
};

TEST_F(GlowDemo, StartsInA512WindowCalledMain)
{
    ASSERT_EQ(app.createWindowAndDevice(GetModuleHandleA(nullptr)), S_OK);
    RECT client;
    GetClientRect(app.mainWindow, &client);
    EXPECT_EQ(client.right - client.left, 512);
    EXPECT_EQ(client.bottom - client.top, 512);
    char caption[32] = "";
    GetWindowTextA(app.mainWindow, caption, sizeof(caption));
    EXPECT_STREQ(caption, "main");
    EXPECT_EQ(app.loading, 0);
    EXPECT_NE(app.effect, nullptr);
    EXPECT_NE(app.quadDeclaration, nullptr);
    EXPECT_NE(app.sceneDepthSurface, nullptr);
    EXPECT_NE(app.narrowGlowSurface, nullptr);
    EXPECT_TRUE(boxes().empty());

    // Closing has to come before the checks below, because it is what releases the scene and the
    // device. A resource still held at that point would be reported in a message box, so an empty
    // list also proves that nothing leaked.
    SendMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.mesh, nullptr);
    EXPECT_EQ(app.font, nullptr);
    EXPECT_EQ(app.effect, nullptr);
    EXPECT_EQ(app.sceneTexture, nullptr);
    EXPECT_TRUE(boxes().empty());  // nothing left on the device
}

TEST_F(GlowDemo, ShowsTheLoadingTextUntilTheFirstFrame)
{
    ASSERT_EQ(app.createWindowAndDevice(GetModuleHandleA(nullptr)), S_OK);
    glow::backend::WindowSurface surface = glow::backend::windowSurface(app.mainWindow);
    ASSERT_NE(surface.pixels, nullptr);
    // The text is drawn centred on one line: the middle rows hold text, the top rows do not.
    auto inkIn = [&](int firstRow, int lastRow) {
        int ink = 0;
        uint32_t background = surface.pixels[0] & 0xFFFFFF;
        for (int y = firstRow; y <= lastRow; y++)
            for (int x = 0; x < surface.width; x++)
                ink += (surface.pixels[y * surface.pitchBytes / 4 + x] & 0xFFFFFF) != background;
        return ink;
    };
    EXPECT_GT(inkIn(surface.height / 2 - 6, surface.height / 2 + 6), 20);
    EXPECT_EQ(inkIn(0, surface.height / 4), 0);
}

TEST_F(GlowDemo, AResetRenewsOnlyTheVolatileResources)
{
    ASSERT_EQ(app.createWindowAndDevice(GetModuleHandleA(nullptr)), S_OK);
    // A frame is drawn before the reset so that the effect has been given its textures; the reset
    // then has to cope with those references as well.
    ASSERT_EQ(app.renderStep(), S_OK);
    ID3DXEffect* effect = app.effect;
    IDirect3DVertexDeclaration9* declaration = app.quadDeclaration;
    ID3DXMesh* systemMesh = app.mesh->systemMesh;
    // The reset succeeds only when every default-pool object was let go: the demo's own and
    // those its effect holds as texture parameters until OnLostDevice.
    ASSERT_EQ(app.resetDevice(), S_OK) << "a default-pool object outlived releaseVolatileResources";
    // Equal pointers show that these objects were kept. The volatile ones are only checked for
    // being present again, since a new object may reuse an old address.
    EXPECT_EQ(app.effect, effect);
    EXPECT_EQ(app.quadDeclaration, declaration);
    EXPECT_EQ(app.mesh->systemMesh, systemMesh);
    EXPECT_NE(app.sceneTexture, nullptr);
    EXPECT_NE(app.narrowGlowSurface, nullptr);
    EXPECT_NE(app.mesh->deviceMesh, nullptr);
    EXPECT_EQ(app.renderStep(), S_OK);
    EXPECT_TRUE(boxes().empty());
}

}  // namespace

namespace {

// A resize to a 4:3 client area gives a 4:3 back buffer, and the projection follows it.
TEST_F(GlowDemo, TheProjectionTakesTheBackBuffersAspect)
{
    ASSERT_EQ(app.createWindowAndDevice(GetModuleHandleA(nullptr)), S_OK);
    RECT frame = {0, 0, 640, 480};
    // Grows the wanted client area by the borders, the caption and the menu of the window style.
    // The left and top edges can become negative, so the outer size is taken as a difference.
    AdjustWindowRect(&frame, (DWORD)GetWindowLongA(app.mainWindow, GWL_STYLE), TRUE);
    SetWindowPos(app.mainWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(app.checkClientResize(), S_OK);
    EXPECT_EQ(app.backBufferDesc.Width, 640u);
    EXPECT_EQ(app.backBufferDesc.Height, 480u);
    // The horizontal scale is the vertical one times height over width: 480 / 640 = 0.75.
    EXPECT_FLOAT_EQ(app.projection._11, 0.75f * app.projection._22);
    EXPECT_TRUE(boxes().empty());
}

}  // namespace

namespace {

// A reset puts the starting camera back; the next advanceFrame rebuilds it from the keys' state.
TEST_F(GlowDemo, AResetRestoresTheStartingCameraUntilTheNextFrame)
{
    ASSERT_EQ(app.createWindowAndDevice(GetModuleHandleA(nullptr)), S_OK);
    ASSERT_EQ(app.renderStep(), S_OK);
    ASSERT_EQ(app.resetDevice(), S_OK);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(memcmp(&app.world, &identity, sizeof(identity)), 0);
    EXPECT_FLOAT_EQ(app.view._43, 5.0f);  // eye at (0, 0, -5)
    ASSERT_EQ(app.advanceFrame(), S_OK);
    // For an eye on the Z axis looking at the origin, _43 is the eye's distance, so it goes from 5
    // back to the application's own distance.
    EXPECT_FLOAT_EQ(app.view._43, app.distance);
    EXPECT_NE(memcmp(&app.world, &identity, sizeof(identity)), 0);
}

}  // namespace
