// A device (the reference one unless asked) on a small headless window, for the effect tests.
#pragma once

#include <d3dx9.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace glow::effect::testing {

inline LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcA(window, message, w, l);
}

inline HWND testWindow()
{
    // The static initialiser runs once per process, so the class is registered on the first call
    // and later windows reuse it.
    static const ATOM atom = [] {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = testWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "glow effect test";
        return RegisterClassExA(&wc);
    }();
    (void)atom;
    // Without WS_VISIBLE the window stays hidden. Its 64 x 64 includes the frame, which doesn't
    // matter as the back buffer size is set explicitly.
    return CreateWindowExA(0, "glow effect test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Construction can fail quietly: device stays null if either Direct3D step fails, so check it
// before use.
struct Device {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    explicit Device(D3DDEVTYPE type = D3DDEVTYPE_REF)
    {
        window = testWindow();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return;
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.hDeviceWindow = window;
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, type, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device)))
            device = nullptr;
    }
    ~Device()
    {
        if (device) {
            // Release returns the references left, so anything created on the device that still
            // holds it must be released before this object goes out of scope.
            EXPECT_EQ(device->Release(), 0u) << "an effect still holds the device";
        }
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
    }
    // A copy would release the same interfaces and destroy the same window twice.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
};

// An effect made from source text, or the compiler's errors.
struct Created {
    ID3DXEffect* effect = nullptr;
    std::string errors;
};

// The HRESULT is dropped, so a null effect marks failure. The caller owns the effect and must
// release it before the device.
inline Created createEffect(IDirect3DDevice9* d, const std::string& source)
{
    Created c;
    ID3DXBuffer* errors = nullptr;
    D3DXCreateEffect(d, source.data(), static_cast<UINT>(source.size()), nullptr, nullptr, 0, nullptr, &c.effect, &errors);
    if (errors) {
        // Copies the text, since the buffer is released next.
        c.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return c;
}

}  // namespace glow::effect::testing
