/*
 * Compiles effect source with D3DX, draws it as one quad into a float render target and copies the
 * pixels to memory. The constructor opens one slot for HAL and one for REF with the same texture
 * contents and target size, and run picks a slot by kind and reuses its resources, making only the
 * effect anew. Call run only once ready() is true, as it uses the slot's device at once.
 */
#include "device_runner.h"

#include "effect_test_device.h"

#include <cstring>

namespace glow::differential {

namespace {

// Skips null and clears the caller's pointer, so close also works on a slot that open left half
// filled.
template <typename T> void release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

bool fillLevel(IDirect3DTexture9* t, UINT level, const std::vector<float>& texels, int size)
{
    D3DLOCKED_RECT r;
    if (FAILED(t->LockRect(level, &r, nullptr, 0))) return false;
    // Rows are copied one at a time because the driver's Pitch may exceed the row's own size * 16
    // bytes (four floats a texel). For size 8, row 2 starts at float 64 of texels.
    for (int y = 0; y < size; ++y)
        std::memcpy(static_cast<char*>(r.pBits) + y * r.Pitch, &texels[static_cast<size_t>(y * size * 4)], static_cast<size_t>(size) * 16);
    t->UnlockRect(level);
    return true;
}

// The layout must match the vertex declaration in open: the position at byte 0, uv at byte 12.
struct QuadVertex {
    float x, y, z, u, v;
};

}  // namespace

DeviceRunner::DeviceRunner(const Texture& texture) : texels_(texture)
{
    window_ = effect::testing::testWindow();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    // Stops at the first failure; whatever was created by then is left for the destructor.
    ready_ = d3d_ && open(slots_[0], D3DDEVTYPE_HAL) && open(slots_[1], D3DDEVTYPE_REF);
}

DeviceRunner::~DeviceRunner()
{
    for (Slot& s : slots_) close(s);
    release(d3d_);
    if (window_) DestroyWindow(window_);
}

bool DeviceRunner::open(Slot& s, D3DDEVTYPE type)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.hDeviceWindow = window_;
    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, type, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &s.device)))
        return false;
    IDirect3DDevice9* d = s.device;
    if (FAILED(d->CreateTexture(Texture::kSize, Texture::kSize, 2, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &s.texture, nullptr)) ||
        !fillLevel(s.texture, 0, texels_.level0, Texture::kSize) || !fillLevel(s.texture, 1, texels_.level1, Texture::kSize / 2))
        return false;
    // A render target texture lives in the default pool and cannot be locked, so the pixels go
    // through a system memory surface, which must have the same size and format.
    if (FAILED(d->CreateTexture(kTarget, kTarget, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &s.target, nullptr)) ||
        FAILED(s.target->GetSurfaceLevel(0, &s.surface)) ||
        FAILED(d->CreateOffscreenPlainSurface(kTarget, kTarget, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &s.readback, nullptr)))
        return false;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    if (FAILED(d->CreateVertexDeclaration(elements, &s.declaration))) return false;
    // Setting the render target resets the viewport, so the viewport follows it. run relies on
    // this state and does not set it again.
    d->SetRenderTarget(0, s.surface);
    D3DVIEWPORT9 vp = {0, 0, kTarget, kTarget, 0, 1};
    d->SetViewport(&vp);
    d->SetVertexDeclaration(s.declaration);
    return true;
}

void DeviceRunner::close(Slot& s)
{
    release(s.declaration);
    release(s.readback);
    release(s.surface);
    release(s.target);
    release(s.texture);
    release(s.device);
}

DeviceResult DeviceRunner::run(int kind, const Program& p, const std::string& source)
{
    DeviceResult out;
    Slot& s = slots_[kind];
    IDirect3DDevice9* d = s.device;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(d, source.data(), static_cast<UINT>(source.size()), nullptr, nullptr, 0, nullptr, &effect, &errors);
    // Warnings arrive here too, so errors can hold text although the effect was created; created
    // is what tells success.
    if (errors) {
        out.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    if (FAILED(hr) || !effect) {
        if (out.errors.empty()) out.errors = "D3DXCreateEffect failed without a message";
        return out;
    }
    out.created = true;
    for (size_t i = 0; i < p.uniforms.size(); ++i) {
        const D3DXVECTOR4 v(p.uniforms[i][0], p.uniforms[i][1], p.uniforms[i][2], p.uniforms[i][3]);
        effect->SetVector(("U" + std::to_string(i)).c_str(), &v);
    }
    std::vector<D3DXVECTOR4> array;
    for (const std::vector<float>& u : p.uniformArray) array.emplace_back(u[0], u[1], u[2], u[3]);
    if (!array.empty()) effect->SetVectorArray("UA", array.data(), static_cast<UINT>(array.size()));
    for (size_t i = 0; i < p.matrices.size(); ++i) {
        D3DXMATRIX m;
        std::memcpy(m.m, p.matrices[i].m, sizeof m.m);
        effect->SetMatrix(("M" + std::to_string(i)).c_str(), &m);
    }
    effect->SetTexture("T", s.texture);
    // An odd colour, so pixels the draw missed do not pass for computed zeros.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 17, 34, 51), 1, 0);
    // Shifted by half a pixel up and left, since pixel centres sit on whole screen
    // coordinates: uv then reads (x + 0.5) / size at pixel x.
    constexpr float h = 1.0f / kTarget;
    // Clip space spans 2 over kTarget pixels, so h is half a pixel. The left edge at -1 - h falls
    // on screen x = -0.5 with u = 0, which gives pixel 0, centred at 0, u = 0.5 / kTarget.
    QuadVertex quad[4] = {{1 - h, -1 + h, 0.5f, 1, 1}, {-1 - h, -1 + h, 0.5f, 0, 1}, {-1 - h, 1 + h, 0.5f, 0, 0}, {1 - h, 1 + h, 0.5f, 1, 0}};
    d->BeginScene();
    UINT passes = 0;
    // With flags 0, Begin saves the device state and End restores it, so one program's shader and
    // texture do not carry over to the next.
    effect->Begin(&passes, 0);
    effect->Pass(0);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex));
    effect->End();
    d->EndScene();
    effect->Release();
    // Sized before the readback, so the vector has its full length even if a call below fails;
    // judge indexes it whenever created is true.
    out.pixels.assign(kTarget * kTarget * 4, 0.0f);
    if (FAILED(d->GetRenderTargetData(s.surface, s.readback))) return out;
    D3DLOCKED_RECT r;
    if (FAILED(s.readback->LockRect(&r, nullptr, D3DLOCK_READONLY))) return out;
    for (int y = 0; y < kTarget; ++y)
        std::memcpy(&out.pixels[static_cast<size_t>(y * kTarget * 4)], static_cast<char*>(r.pBits) + y * r.Pitch, kTarget * 16);
    s.readback->UnlockRect();
    return out;
}

}  // namespace glow::differential
