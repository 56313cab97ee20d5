// A window, a runtime over profile text and a device, for the runtime's tests.
#pragma once

#include "d3d9/runtime/runtime.h"

#include <d3d9.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace glow::d3d9::test {

// Gives each test a real window, a runtime built from profile text and a device on that window,
// and checks at the end that nothing still holds them. open() builds them in that order;
// TearDown() releases the device first, then the runtime, and the window goes last as a member of
// the fixture. The window procedure leaves all messages to the system's default handling.
inline LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcA(window, message, w, l);
}

class TestWindow {
public:
    TestWindow(int clientWidth = 320, int clientHeight = 240)
    {
        // A class name can be registered only once per module, so the static keeps one
        // registration for all windows of the process.
        static const ATOM atom = [] {
            WNDCLASSEXA wc = {};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = testWindowProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "glow d3d9 test";
            return RegisterClassExA(&wc);
        }();
        EXPECT_NE(atom, 0);
        // Grows the rectangle by borders and caption, so that the client area and not the whole
        // window has the requested size.
        RECT r = {0, 0, clientWidth, clientHeight};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        handle = CreateWindowExA(0, "glow d3d9 test", "test", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(handle, nullptr);
    }
    ~TestWindow() { DestroyWindow(handle); }
    HWND handle = nullptr;
};

// A file that cannot be opened records a failure and yields an empty string.
inline std::string readProfile(const char* name)
{
    std::ifstream file(std::string(GLOW_SOURCE_DIR) + "/profiles/" + name);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The caller owns the returned reference. EXPECT is used because ASSERT cannot return from a
// function with a result.
inline IDirect3D9* runtimeFor(std::string_view profileText)
{
    std::string error;
    IDirect3D9* d3d = createRuntimeFromProfileText(profileText, error);
    EXPECT_NE(d3d, nullptr) << error;
    return d3d;
}

// Width and height stay 0, which makes a windowed device take its back buffer size from the
// window's client area.
inline D3DPRESENT_PARAMETERS windowedParameters(HWND window, bool depth = true)
{
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.hDeviceWindow = window;
    pp.EnableAutoDepthStencil = depth;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// A HAL device in a 320 x 240 window on the given profile (the built-in machine by default).
class DeviceTest : public ::testing::Test {
protected:
    // Overwrites both pointers, so a test that wants another profile must call TearDown() first.
    void open(std::string_view profile = "", D3DDEVTYPE type = D3DDEVTYPE_HAL)
    {
        d3d = runtimeFor(profile);
        ASSERT_NE(d3d, nullptr);
        parameters = windowedParameters(window.handle);
        ASSERT_EQ(d3d->CreateDevice(0, type, window.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
                  D3D_OK);
    }
    void SetUp() override { open(); }
    void TearDown() override
    {
        // A test that has already freed the device sets the pointer to null to skip this check.
        if (device) {
            EXPECT_EQ(device->Release(), 0u) << "the test leaked a device child";
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    // Counts the device's references without changing them.
    ULONG deviceRefs()
    {
        device->AddRef();
        return device->Release();
    }

    TestWindow window;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters = {};
};

}  // namespace glow::d3d9::test
