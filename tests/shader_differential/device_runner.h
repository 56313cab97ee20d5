// Draws a generated effect over a small float render target on the fast and the reference
// device, and reads the pixels back.
#pragma once

#include "program.h"

#include <d3dx9.h>
#include <windows.h>

#include <string>
#include <vector>

namespace glow::differential {

struct DeviceResult {
    bool created = false;
    std::string errors;         // the compiler's text when the effect was refused
    std::vector<float> pixels;  // kTarget * kTarget * 4, row by row
};

class DeviceRunner {
public:
    explicit DeviceRunner(const Texture& texture);
    ~DeviceRunner();
    DeviceRunner(const DeviceRunner&) = delete;
    DeviceRunner& operator=(const DeviceRunner&) = delete;

    bool ready() const { return ready_; }
    // kind 0 = HAL, 1 = REF.
    DeviceResult run(int kind, const Program& p, const std::string& source);

private:
    struct Slot {
        IDirect3DDevice9* device = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DTexture9* target = nullptr;
        IDirect3DSurface9* surface = nullptr;
        IDirect3DSurface9* readback = nullptr;
        IDirect3DVertexDeclaration9* declaration = nullptr;
    };
    bool open(Slot& s, D3DDEVTYPE type);
    void close(Slot& s);

    const Texture& texels_;
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    Slot slots_[2];
    bool ready_ = false;
};

}  // namespace glow::differential
