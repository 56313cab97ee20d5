// A window and a real device for the text tests, made from a device profile, and a device
// wrapper that writes down the draws and the vertices they use.
#pragma once

#include "forwarding_device.h"

#include "d3d9/runtime/runtime.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TestWindow {
    HWND handle = nullptr;
    TestWindow()
    {
        static const ATOM registered = [] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.lpszClassName = "glow text test";
            return RegisterClassA(&windowClass);
        }();
        EXPECT_NE(registered, 0);
        handle = CreateWindowExA(0, "glow text test", "text", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    ~TestWindow()
    {
        if (handle) DestroyWindow(handle);
    }
};

struct TestDevice {
    TestWindow window;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

    explicit TestDevice(const std::string& profile = "", UINT width = 256, UINT height = 256)
    {
        std::string error;
        d3d = glow::d3d9::createRuntimeFromProfileText(profile, error);
        EXPECT_NE(d3d, nullptr) << error;
        if (!d3d || !window.handle) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window.handle;
        pp.Windowed = TRUE;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window.handle,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
    }
    ~TestDevice()
    {
        if (device) {
            EXPECT_EQ(device->Release(), 0u) << "the test left device objects behind";
        }
        if (d3d) d3d->Release();
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;
};

// Watches the font's drawing: each draw call with the vertices it drew, and the filters
// in effect while it ran.
class RecordingDevice : public ForwardingDevice {
public:
    struct Draw {
        D3DPRIMITIVETYPE type;
        UINT start, count;
        std::vector<float> vertices;  // 7 floats per vertex, as laid out in the buffer
        DWORD minFilter, magFilter;
    };
    std::vector<Draw> draws;
    DWORD vertexBufferUsage = 0;

    using ForwardingDevice::ForwardingDevice;

    // The buffer is made readable so the draws can be read back; the usage asked for is kept.
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer, HANDLE* shared) override
    {
        vertexBufferUsage = usage;
        return real->CreateVertexBuffer(length, usage & ~DWORD(D3DUSAGE_WRITEONLY), fvf, pool, buffer, shared);
    }

    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        Draw draw{type, start, count, {}, 0, 0};
        real->GetSamplerState(0, D3DSAMP_MINFILTER, &draw.minFilter);
        real->GetSamplerState(0, D3DSAMP_MAGFILTER, &draw.magFilter);
        IDirect3DVertexBuffer9* stream = nullptr;
        UINT offset = 0, stride = 0;
        if (SUCCEEDED(real->GetStreamSource(0, &stream, &offset, &stride)) && stream) {
            void* data = nullptr;
            if (SUCCEEDED(stream->Lock(0, 0, &data, D3DLOCK_READONLY))) {
                const auto* floats = static_cast<const float*>(data);
                draw.vertices.assign(floats, floats + (start + count * 3) * 7);
                stream->Unlock();
            }
            stream->Release();
        }
        draws.push_back(std::move(draw));
        return real->DrawPrimitive(type, start, count);
    }
};
