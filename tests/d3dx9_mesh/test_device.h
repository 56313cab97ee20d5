// A headless device (the reference one unless asked otherwise) for tests that need one.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

// A hidden window for the device to belong to.
inline HWND createTestWindow()
{
    // A static local, so the class is registered once per process however many devices the tests
    // create; registering the name again would fail.
    static const bool registered = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "glow d3dx test";
        return RegisterClassA(&windowClass) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "glow d3dx test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           nullptr, nullptr);
}

// Owns the window, the Direct3D object and the device, and lets them go in the reverse order. The
// device stays null if creation fails, and the fixtures skip their tests on that.
struct TestDevice {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};

    explicit TestDevice(D3DDEVTYPE type = D3DDEVTYPE_REF)
    {
        window = createTestWindow();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return;
        parameters.hDeviceWindow = window;
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        // CreateDevice may write to the structure it is given, so it gets a copy and reset starts
        // from the values set here.
        D3DPRESENT_PARAMETERS copy = parameters;
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, type, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &copy, &device)))
            device = nullptr;
    }
    ~TestDevice()
    {
        // Everything a test made on the device must be gone by now.
        if (device) {
            // Release returns the references left, so anything but 0 means a test kept an object.
            EXPECT_EQ(device->Release(), 0u) << "objects still hold the device";
        }
        if (d3d)
            d3d->Release();
        if (window)
            DestroyWindow(window);
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    // Needs a device, and default-pool objects must be released beforehand or Reset fails.
    HRESULT reset()
    {
        D3DPRESENT_PARAMETERS copy = parameters;
        return device->Reset(&copy);
    }
};
