// The device object model: reference counts, Reset, locks, scenes, clears and presents.
#include "device_fixture.h"
#include "log/failure_recorder.h"

#include "d3d9/shader/shader.h"

#include <bit>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

using namespace glow::d3d9;
using namespace glow::d3d9::test;

namespace {

using ReferenceCounts = DeviceTest;

// Drives a device through the public Direct3D 9 interfaces and checks return codes, reference
// counts, logged failures and pixels read back. The groups are aliases of one fixture, which
// supplies the runtime, the window and an open device; tests that need other caps close that
// device and open their own from configuration text. Reference counts are compared exactly, so
// objects handed out have to be released before a count is checked or the device closed. Pixel
// checks in the drawing and copying tests go through pixelAt, which copies the back buffer to
// system memory.
TEST_F(ReferenceCounts, EveryLiveChildHoldsTheDevice)
{
    EXPECT_EQ(deviceRefs(), 1u);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Zero levels asks for the full chain: 16, 8, 4, 2 and 1 make five.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    EXPECT_EQ(deviceRefs(), 2u);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    // A level shares its texture's count.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    // The level's Release takes the shared count from 2 to 1, so the texture lives on. The device
    // count stays at 2 because the texture holds the device once, however many references it has
    // itself.
    EXPECT_EQ(level->Release(), 1u);
    EXPECT_EQ(deviceRefs(), 2u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(deviceRefs(), 1u);
}

// The back buffer and the depth surface belong to the device and add to its count only while the
// application holds them. Each adds one, not one per reference, so the device neither keeps itself
// alive through its own surfaces nor goes away under a caller who still has one.
TEST_F(ReferenceCounts, ImplicitSurfacesCountOnlyWhileHandedOut)
{
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(back, target);
    // One for the device itself, one for the back buffer, which was handed out twice as the same
    // object, and one for the depth surface.
    EXPECT_EQ(deviceRefs(), 3u);
    EXPECT_EQ(back->Release(), 1u);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
    EXPECT_EQ(deviceRefs(), 1u);
}

// A binding keeps an object alive without showing in its public count. Release therefore returns 0
// and the device count falls back to 1, although the texture and the buffer still exist.
TEST_F(ReferenceCounts, BoundObjectsLiveOnWithoutCountingOnTheDevice)
{
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, 16), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(deviceRefs(), 1u);
    // Still bound, so Get hands the same object out again.
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // Handing the texture out takes its public count from 0 to 1 again, and with that its hold on
    // the device.
    EXPECT_EQ(deviceRefs(), 2u);
    EXPECT_EQ(bound->Release(), 0u);
    // The bindings are the last thing keeping both objects, so neither pointer may be used after
    // these calls.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
}

// The declaration's hold on the device outlasts the application's own reference: the device's
// Release returns 1 here, and the device goes only when the declaration does.
TEST_F(ReferenceCounts, ALeakedChildKeepsTheDeviceCountAboveZero)
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    EXPECT_EQ(device->Release(), 1u);  // what closeDevice sees when something leaks
    EXPECT_EQ(declaration->Release(), 0u);
    device = nullptr;  // the last release above freed it
}

// An object may be bound only on the device that created it. A second device supplies a texture
// that is valid in itself, so its owner is the one thing wrong with it.
TEST_F(ReferenceCounts, ForeignPointersAreRefused)
{
    // Declared before the second device is made, so the window outlives it.
    TestWindow other;
    D3DPRESENT_PARAMETERS pp = windowedParameters(other.handle);
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, other.handle, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &second),
              D3D_OK);
    IDirect3DTexture9* foreign = nullptr;
    ASSERT_EQ(second->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &foreign, nullptr), D3D_OK);
    glow::FailureRecorder failures;
    EXPECT_EQ(device->SetTexture(0, foreign), D3DERR_INVALIDCALL);
    EXPECT_TRUE(failures.logged(glow::Area::D3d9Device, glow::Reason::InvalidCall, "SetTexture: the texture is not one of"));
    foreign->Release();
    // Zero here also shows that the refused SetTexture kept no hold on the texture, which would
    // have held the second device in turn.
    EXPECT_EQ(second->Release(), 0u);
}

using ResetRules = DeviceTest;

// Default-pool resources block Reset and managed ones do not. Both kinds are live at the first
// call, yet the message counts one.
TEST_F(ResetRules, ResetRefusesWhileDefaultPoolResourcesLive)
{
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    glow::FailureRecorder failures;
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_TRUE(failures.logged(glow::Area::D3d9Device, glow::Reason::WrongState, "Reset: 1 default-pool"));
    target->Release();
    // Reset may write to the parameters it is given, so the second call gets a fresh set.
    pp = windowedParameters(window.handle);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // The managed texture came through the Reset and is still the caller's to release.
    managed->Release();
}

// A back buffer reference and a state block each block Reset by themselves. The first is released
// before the second is made, so each refusal has a single cause, and the last call shows that
// nothing else stood in the way.
TEST_F(ResetRules, HeldBackBufferAndStateBlocksAlsoBlockReset)
{
    IDirect3DSurface9* back = nullptr;
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    back->Release();
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    block->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
}

// After Reset the application has to set its states again: the cull mode returns to its default,
// and the viewport covers the whole of the new back buffer.
TEST_F(ResetRules, ResetRestoresTheDefaultStateAndTakesTheNewSize)
{
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
    pp.BackBufferWidth = 128;
    pp.BackBufferHeight = 96;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 128u);
    EXPECT_EQ(viewport.Height, 96u);
}

using LockRules = DeviceTest;

// Whether a lock is granted depends on the resource's usage and pool, the level, the rectangle,
// the flags and whether the level is already locked. The three textures stand for a render target,
// a managed texture and a dynamic one.
TEST_F(LockRules, WhatMayBeLockedAndHow)
{
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked = {};
    const RECT inside = {2, 2, 4, 4};
    // The right edge, 9, is one past the width of 8.
    const RECT outside = {0, 0, 9, 8};
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The texture has levels 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(managed->LockRect(2, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    // Nothing is locked yet, since every lock so far was refused.
    EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(managed->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // Level 1 of an 8 x 8 texture is 4 x 4, and R5G6B5 takes 2 bytes a pixel: 4 * 2 = 8.
    EXPECT_EQ(locked.Pitch, 8);
    // Kept now because the locks below write to the same structure.
    const std::byte* level1 = static_cast<std::byte*>(locked.pBits);
    EXPECT_EQ(managed->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(managed->UnlockRect(1), D3D_OK);
    ASSERT_EQ(managed->LockRect(1, &locked, &inside, D3DLOCK_READONLY), D3D_OK);
    // A partial lock points at the rectangle's top left pixel: 2 rows of 8 bytes and 2 pixels of 2
    // bytes, 20 bytes in. The comparison also relies on the level staying at the same address from
    // one lock to the next.
    EXPECT_EQ(static_cast<std::byte*>(locked.pBits), level1 + 2 * 8 + 2 * 2);
    managed->UnlockRect(1);
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);
    // Discarding the contents and only reading them contradict each other, so the pair is refused
    // even on a dynamic texture.
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD | D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    target->Release();
    managed->Release();
    dynamic->Release();
}

// Unlike a texture level, a vertex buffer may be locked again while it is locked. The locks are
// counted, so it takes as many Unlock calls to finish, and one more is an error.
TEST_F(LockRules, BuffersLockRangesWithinTheirLength)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    void* whole = nullptr;
    void* part = nullptr;
    // Offset 0 with size 0 means the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &whole, D3DLOCK_DISCARD), D3D_OK);
    // 200 + 56 = 256 ends exactly at the buffer's end; the refused lock of 57 bytes further down
    // runs one byte past it.
    ASSERT_EQ(buffer->Lock(200, 56, &part, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(static_cast<std::byte*>(part), static_cast<std::byte*>(whole) + 200);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(200, 57, &part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(0, 0, &part, D3DLOCK_READONLY | D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 256u);
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    buffer->Release();
}

// The cursor image comes from a 32 x 32 scratch surface, and the hot spot has to lie inside it: x
// = 40 is refused and (3, 4) accepted.
TEST_F(LockRules, AScratchSurfaceBecomesTheCursor)
{
    IDirect3DSurface9* cursor = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &cursor, nullptr), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(cursor->LockRect(&locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF808080;
    cursor->UnlockRect();
    EXPECT_EQ(device->SetCursorProperties(40, 0, cursor), D3DERR_INVALIDCALL);  // hot spot outside
    EXPECT_EQ(device->SetCursorProperties(3, 4, cursor), D3D_OK);
    // ShowCursor returns the previous visibility, not the new one: hidden before the first call,
    // visible before the second.
    EXPECT_FALSE(device->ShowCursor(TRUE));
    EXPECT_TRUE(device->ShowCursor(FALSE));
    cursor->Release();
}

using Scenes = DeviceTest;

// Drawing and EndScene need an open scene, while BeginScene and Present need a closed one. The
// calls are ordered so that each rule is first broken and then met.
TEST_F(Scenes, SceneBracketsAreChecked)
{
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The same error code as the draw before BeginScene, but for another reason: the scene is open
    // now.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // nothing to draw with
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(Scenes, ClearWritesTheTargetAndPresentShowsIt)
{
    // A rectangle count without a rectangle array is refused; clearing the whole target takes a
    // count of 0 with a null array.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF204080, 1.f, 0),
              D3D_OK);
    const D3DRECT corner = {0, 0, 2, 2};
    // Clears a 2 x 2 corner over the full clear, so one pixel inside it and one outside show that
    // the rectangle was kept to.
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // GetRenderTargetData does not convert or scale: the destination has to be in system memory
    // and match the back buffer's size and format.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(320, 240, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* row0 = static_cast<const uint32_t*>(locked.pBits);
    // Pitch is in bytes and may be more than the width times 4, so the row is found by bytes
    // before the pointer becomes one to pixels.
    const auto* row5 = reinterpret_cast<const uint32_t*>(static_cast<const std::byte*>(locked.pBits) + 5 * locked.Pitch);
    // The mask drops the top byte, which has no meaning in X8R8G8B8.
    EXPECT_EQ(row0[1] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row5[5] & 0xFFFFFF, 0x204080u);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

using DefaultState = DeviceTest;

// Samples defaults from the render, texture stage, sampler and transform states before anything
// has been set, and then tries the first sampler index past the pixel samplers.
TEST_F(DefaultState, StatesStartAtTheDocumentedDefaults)
{
    struct RenderCase {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const RenderCase renderCases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},          {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},      {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},     {D3DRS_LIGHTING, TRUE},
        {D3DRS_COLORWRITEENABLE, 0xF},        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_FOGEND, std::bit_cast<DWORD>(1.0f)}, {D3DRS_ALPHABLENDENABLE, FALSE},
    };
    for (const RenderCase& c : renderCases) {
        // No row expects 0xDEAD, so a call that returned success without writing the value would
        // show up.
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(c.state, &value), D3D_OK);
        EXPECT_EQ(value, c.value) << "render state " << int(c.state);
    }
    DWORD op0 = 0, op1 = 0, index3 = 0, minFilter = 0, address = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &op0);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &op1);
    // Each stage starts with the coordinate set of its own number, so stage 3 reads set 3.
    device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &index3);
    // Vertex texture samplers have indices of their own, apart from pixel samplers 0 to 15. Index
    // 15 is therefore valid below, and 16 belongs to neither range.
    device->GetSamplerState(D3DVERTEXTEXTURESAMPLER2, D3DSAMP_MINFILTER, &minFilter);
    device->GetSamplerState(15, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(op0, DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(op1, DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(index3, 3u);
    EXPECT_EQ(minFilter, DWORD(D3DTEXF_POINT));
    EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MINFILTER, 0), D3DERR_INVALIDCALL);
    D3DMATRIX world = {};
    device->GetTransform(D3DTS_WORLD, &world);
    // One element on the diagonal and one off it stand for the identity matrix.
    EXPECT_EQ(world._11, 1.f);
    EXPECT_EQ(world._12, 0.f);
}

}  // namespace

namespace {

using Drawing = DeviceTest;

// Copies the whole back buffer to a system memory surface and returns one pixel's red, green and
// blue. The size and format are written in, so the device must have a 320 x 240 X8R8G8B8 back
// buffer, with x below 320 and y below 240. Both surfaces are released before returning, so no
// reference is left to block a later Reset.
uint32_t pixelAt(IDirect3DDevice9* device, UINT x, UINT y)
{
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->CreateOffscreenPlainSurface(320, 240, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    device->GetRenderTargetData(back, copy);
    D3DLOCKED_RECT locked = {};
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    const uint32_t value =
        reinterpret_cast<const uint32_t*>(static_cast<const std::byte*>(locked.pBits) + y * locked.Pitch)[x];
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return value & 0xFFFFFF;
}

// Draws from the caller's memory with DrawPrimitiveUP, which leaves stream 0 unset afterwards. A
// buffer is bound to that stream first, so there is something to be unset.
TEST_F(Drawing, AnUpTriangleReachesTheBackBufferAndUnsetsStreamZero)
{
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // The triangle covers the upper left half of the 320 x 240 target. Pixel (10, 10) is inside;
    // (300, 230) is beyond the slanted edge, since 300/320 + 230/240 is well over 1.
    const Vertex triangle[] = {{0, 0, 0.5f, 1, 0xFF00FF00}, {320, 0, 0.5f, 1, 0xFF00FF00}, {0, 240, 0.5f, 1, 0xFF00FF00}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    // The binding keeps the buffer alive, so the test's own reference can go at once.
    buffer->Release();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.f, 0);
    // The field order of Vertex has to match this format: a transformed position, which skips the
    // fixed-function transforms, and then the diffuse colour.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(pixelAt(device, 10, 10), 0x00FF00u);
    EXPECT_EQ(pixelAt(device, 300, 230), 0x000080u);
    // A state change between two draws reaches the second one.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456);
    // Both draws use the same vertices, so the new colour can only come from the stage now reading
    // the texture factor.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(pixelAt(device, 10, 10), 0x123456u);
    // A pointer that is not null, so that a call which left it untouched would fail the check.
    IDirect3DVertexBuffer9* stream = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 1, stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
}

// Draws share one copy of a stage's shader constants while those stay the same; every way
// the constants can change between two draws reaches the second one, and changes elsewhere
// leave them as they were.
TEST_F(Drawing, ShaderConstantsChangedBetweenDrawsReachTheNextDraw)
{
    // ps_2_0: mov oC0, c0. vs_2_0: dcl_position v0; mov oPos, v0; mov oD0, c0.
    const DWORD ps[] = {D3DPS_VERSION(2, 0), 0x02000001, 0x800F0800, 0xA0E40000, D3DPS_END()};
    const DWORD vs[] = {D3DVS_VERSION(2, 0), 0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0xC00F0000,
                        0x90E40000, 0x02000001, 0xD00F0000, 0xA0E40000, D3DVS_END()};
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(ps, &pixelShader), D3D_OK);
    ASSERT_EQ(device->CreateVertexShader(vs, &vertexShader), D3D_OK);
    struct Screen {
        float x, y, z, rhw;
    };
    struct Clip {
        float x, y, z;
    };
    // Both cover the whole back buffer.
    const Screen screen[] = {{0, 0, 0.5f, 1}, {640, 0, 0.5f, 1}, {0, 480, 0.5f, 1}};
    const Clip clip[] = {{-1, 1, 0.5f}, {3, 1, 0.5f}, {-1, -3, 0.5f}};
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // These stages count when no pixel shader is set: they pass on the diffuse colour, which the
    // vertex shader fills from c0.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    for (bool pixel : {true, false}) {
        SCOPED_TRACE(pixel ? "pixel shader constants" : "vertex shader constants");
        auto setConstant = [&](const float* value) {
            if (pixel) device->SetPixelShaderConstantF(0, value, 1);
            else device->SetVertexShaderConstantF(0, value, 1);
        };
        // One programmable stage at a time, with the other left to the fixed function, so the
        // colour drawn depends on one shader's c0. With the pixel shader, the vertices are already
        // in screen space and need no vertex shader.
        device->SetPixelShader(pixel ? pixelShader : nullptr);
        device->SetVertexShader(pixel ? nullptr : vertexShader);
        device->SetFVF(pixel ? D3DFVF_XYZRHW : D3DFVF_XYZ);
        setConstant(green);
        IDirect3DStateBlock9* greenBlock = nullptr;
        // The block captures the state as it is now, with green in c0, which is why the constant
        // is set first.
        ASSERT_EQ(device->CreateStateBlock(pixel ? D3DSBT_PIXELSTATE : D3DSBT_VERTEXSTATE, &greenBlock), D3D_OK);
        struct Step {
            const char* what;
            std::function<void()> change;
            uint32_t expected;
        };
        // The steps build on one another: each expects the colour left by those before it unless
        // its own change replaces it. The unrelated render state must leave red in place, and
        // setting the same program again must leave green.
        const Step steps[] = {
            {"set to red", [&] { setConstant(red); }, 0xFF0000},
            {"another state changes", [&] { device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456); }, 0xFF0000},
            {"set to blue", [&] { setConstant(blue); }, 0x0000FF},
            {"a state block puts green back", [&] { greenBlock->Apply(); }, 0x00FF00},
            {"the program is set again", [&] {
                 if (pixel) device->SetPixelShader(pixelShader);
                 else device->SetVertexShader(vertexShader);
             }, 0x00FF00},
        };
        // One depth clear is enough for all the steps: every triangle lies at 0.5, and the default
        // LESSEQUAL test lets an equal depth through.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        for (const Step& step : steps) {
            step.change();
            if (pixel) ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, screen, sizeof(Screen)), D3D_OK);
            else ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clip, sizeof(Clip)), D3D_OK);
            EXPECT_EQ(pixelAt(device, 10, 10), step.expected) << step.what;
        }
        ASSERT_EQ(device->EndScene(), D3D_OK);
        greenBlock->Release();
    }
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    pixelShader->Release();
    vertexShader->Release();
}

// Each group of state is copied into the draw only when one of its states changed: one state
// of each group set between two draws must reach the second draw.
TEST_F(Drawing, AStateOfEachGroupSetBetweenTwoDrawsReachesTheSecond)
{
    // Field order and offsets matter twice: they have to match kFvf, and the declaration below
    // reads the specular colour at byte 20, after 16 bytes of position and 4 of diffuse.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u, v;
    };
    struct Untransformed {
        float x, y, z;
        D3DCOLOR diffuse;
    };
    constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    // Clockwise on the screen, over pixel (10, 10); texture coordinates (2, 2).
    auto triangle = [](D3DCOLOR diffuse) {
        // Specular is green whatever the diffuse colour, which is how the declaration row gets
        // from red to green. Coordinates of 2 lie outside 0 to 1, so the address mode decides what
        // is read: wrapping finds the single texel, border mode the border colour.
        return std::vector<Vertex>{{0, 0, 0.5f, 1, diffuse, 0xFF00FF00, 2, 2},
                                   {320, 0, 0.5f, 1, diffuse, 0xFF00FF00, 2, 2},
                                   {0, 240, 0.5f, 1, diffuse, 0xFF00FF00, 2, 2}};
    };
    // The same in clip space, for the fixed-function transforms and lighting.
    const std::vector<Untransformed> clipTriangle = {
        {-1, 1, 0.5f, 0xFFFF0000}, {3, 1, 0.5f, 0xFFFF0000}, {-1, -3, 0.5f, 0xFFFF0000}};
    // Returns a managed buffer holding a copy of the data. The caller owns the reference, and
    // being managed the buffer does not block the Reset row.
    auto buffer = [&](const void* data, UINT bytes) {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, data, bytes);
        vb->Unlock();
        return vb;
    };
    const std::vector<Vertex> red = triangle(0xFFFF0000), green = triangle(0xFF00FF00);
    IDirect3DVertexBuffer9* redBuffer = buffer(red.data(), UINT(red.size() * sizeof(Vertex)));
    IDirect3DVertexBuffer9* greenBuffer = buffer(green.data(), UINT(green.size() * sizeof(Vertex)));
    IDirect3DVertexBuffer9* clipBuffer = buffer(clipTriangle.data(), UINT(clipTriangle.size() * sizeof(Untransformed)));
    auto texture = [&](D3DCOLOR color) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked = {};
        t->LockRect(0, &locked, nullptr, 0);
        *static_cast<D3DCOLOR*>(locked.pBits) = color;
        t->UnlockRect(0);
        return t;
    };
    IDirect3DTexture9* greenTexture = texture(0xFF00FF00);
    IDirect3DTexture9* yellowTexture = texture(0xFFFFFF00);
    // The colour at c0, for the pixel shader row: ps_2_0 mov oC0, c0.
    const DWORD psCode[] = {D3DPS_VERSION(2, 0), 0x02000001, 0x800F0800, 0xA0E40000, D3DPS_END()};
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(psCode, &pixelShader), D3D_OK);
    const float cyan[4] = {0, 1, 1, 1};
    device->SetPixelShaderConstantF(0, cyan, 1);
    // The diffuse colour read from the specular field.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* specularAsDiffuse = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &specularAsDiffuse), D3D_OK);
    IDirect3DStateBlock9* greenFactor = nullptr;
    // Calls between BeginStateBlock and EndStateBlock are recorded and not applied, so the texture
    // factor and the stage argument take effect only when the block is applied.
    device->BeginStateBlock();
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    ASSERT_EQ(device->EndStateBlock(&greenFactor), D3D_OK);

    // Every draw starts from this: red, unlit, over a blue target with depth 1.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetFVF(kFvf);
    device->SetStreamSource(0, redBuffer, 0, sizeof(Vertex));
    IDirect3DStateBlock9* base = nullptr;
    // Captures the complete state, so applying it undoes whatever a row has set, including states
    // added to the table later. The shader constant is already in place by now and is captured
    // too.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &base), D3D_OK);
    // Repeats the calls above for the Reset row, which has to release the state block before it
    // can reset the device.
    auto setBase = [&] {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetFVF(kFvf);
        device->SetStreamSource(0, redBuffer, 0, sizeof(Vertex));
    };
    // The transforms start as identity matrices, so these positions reach clip space unchanged and
    // cover the whole target until a row moves them.
    auto useClipSpace = [&] {
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->SetStreamSource(0, clipBuffer, 0, sizeof(Untransformed));
    };
    auto useTexture = [&] {
        device->SetTexture(0, greenTexture);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    };
    auto emissive = [&](float r, float g, float b) {
        // Everything but the emissive colour stays zero, so with no light enabled the lit colour
        // is the emissive one alone.
        D3DMATERIAL9 m = {};
        m.Emissive = {r, g, b, 1};
        device->SetMaterial(&m);
    };
    // A copy, since Reset may write to the structure it is given.
    D3DPRESENT_PARAMETERS resetParameters = parameters;
    // prepare sets up whatever the row needs without showing the effect yet, and change makes the
    // difference between the two draws. The state under test belongs in change: put in prepare, it
    // would already be there for the first draw and prove nothing.
    struct Row {
        const char* what;
        std::function<void()> prepare, change;
        uint32_t before, after;   // pixel (10, 10) after the first and the second draw
    };
    // Where a test, culling or clipping rejects the second triangle, 0x0000FF is the blue fill
    // showing through; in the sampler row it is the border colour. 0xFF00FF is the red triangle
    // with the fill's blue, added by blending in one row and kept by the write mask in the other.
    // Lighting gives black because no light is enabled and the material emits nothing.
    const Row rows[] = {
        {"shaders: a pixel shader", [] {}, [&] { device->SetPixelShader(pixelShader); }, 0xFF0000, 0x00FFFF},
        {"textures: another texture", useTexture, [&] { device->SetTexture(0, yellowTexture); }, 0x00FF00, 0xFFFF00},
        {"textures: a sampler state", [&] {
             useTexture();
             // Has no effect while the address mode is still wrap, so the first draw shows the
             // green texel.
             device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF0000FF);
         }, [&] { device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER); }, 0x00FF00, 0x0000FF},
        {"blend: additive blending", [&] {
             // Both factors are set while blending is off, so the first draw is plain red and the
             // change is the single switch that turns blending on.
             device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         }, [&] { device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); }, 0xFF0000, 0xFF00FF},
        {"blend: a colour write mask", [] {},
         [&] { device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED); }, 0xFF0000, 0xFF00FF},
        {"blend: the alpha test", [&] { device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER); },
         [&] { device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE); }, 0xFF0000, 0x0000FF},
        {"depth: the depth function", [&] { device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE); },
         [&] { device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER); }, 0xFF0000, 0x0000FF},
        {"stencil: the stencil test", [&] { device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NEVER); },
         [&] { device->SetRenderState(D3DRS_STENCILENABLE, TRUE); }, 0xFF0000, 0x0000FF},
        {"vertices: a stream source", [] {}, [&] { device->SetStreamSource(0, greenBuffer, 0, sizeof(Vertex)); },
         0xFF0000, 0x00FF00},
        {"vertices: a declaration", [] {}, [&] { device->SetVertexDeclaration(specularAsDiffuse); }, 0xFF0000,
         0x00FF00},
        {"fixed function: a texture stage", [&] { device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFF00); },
         [&] { device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR); }, 0xFF0000, 0xFFFF00},
        {"fixed function: the texture factor", [&] {
             device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFF00);
         }, [&] { device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FFFF); }, 0xFFFF00, 0x00FFFF},
        {"fixed function: the world matrix", useClipSpace, [&] {
             D3DMATRIX moved = {};
             moved._11 = moved._22 = moved._33 = moved._44 = 1;
             // Row vectors put the translation in the fourth row. Moving x by 10 takes the range
             // -1 to 3 to 9 to 13, wholly past the right edge at 1.
             moved._41 = 10;   // off the screen to the right
             device->SetTransform(D3DTS_WORLD, &moved);
         }, 0xFF0000, 0x0000FF},
        {"fixed function: lighting", useClipSpace, [&] { device->SetRenderState(D3DRS_LIGHTING, TRUE); }, 0xFF0000,
         0x000000},
        {"fixed function: the material", [&] {
             useClipSpace();
             device->SetRenderState(D3DRS_LIGHTING, TRUE);
             // Keeps the red vertex colour out of the lighting, so the material alone decides the
             // result.
             device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
             emissive(0, 1, 0);
         }, [&] { emissive(1, 1, 0); }, 0x00FF00, 0xFFFF00},
        {"targets: the viewport", [] {}, [&] {
             // Five pixels square, so the pixel tested at (10, 10) lies outside.
             const D3DVIEWPORT9 corner = {0, 0, 5, 5, 0, 1};
             device->SetViewport(&corner);
         }, 0xFF0000, 0x0000FF},
        {"targets: the scissor rectangle", [&] { device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE); }, [&] {
             // The test was enabled in prepare with the default rectangle, which covers the
             // target; only the rectangle changes between the draws.
             const RECT corner = {0, 0, 5, 5};
             device->SetScissorRect(&corner);
         }, 0xFF0000, 0x0000FF},
        {"raster: the cull mode", [] {}, [&] { device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); }, 0xFF0000,
         0x0000FF},
        {"raster: the fill mode", [] {}, [&] { device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); }, 0xFF0000,
         0x0000FF},
        {"a state block", [] {}, [&] { greenFactor->Apply(); }, 0xFF0000, 0x00FF00},
        {"Reset", [&] { device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); }, [&] {
             // Reset takes no live state block.
             std::exchange(base, nullptr)->Release();
             // Both pointers become null so that the final loop does not release them twice. With
             // base gone, no later row could start from it, so this row has to stay the last.
             std::exchange(greenFactor, nullptr)->Release();
             ASSERT_EQ(device->Reset(&resetParameters), D3D_OK);
             // Reset also puts the cull mode back to counter-clockwise, so the clockwise triangle
             // that the first draw culled now appears in red.
             setBase();
         }, 0x0000FF, 0xFF0000},
    };
    auto fillAndDraw = [&] {
        // Filled whole: a clear would keep to the viewport and the scissor rectangle.
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        ASSERT_EQ(device->ColorFill(back, nullptr, 0xFF0000FF), D3D_OK);
        // Released before the draw because a held back buffer would make the Reset row fail.
        back->Release();
        // Depth goes back to 1 for each draw, so the triangle at 0.5 passes LESSEQUAL, while in
        // the depth function row 0.5 > 1 fails.
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };
    // Reading the target back changes the device's state, so each row is drawn twice: once
    // to see the first draw, once with nothing but the row's change between the two draws.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears away what the previous row left, so rows do not depend on one another.
        base->Apply();
        row.prepare();
        fillAndDraw();
        EXPECT_EQ(pixelAt(device, 10, 10), row.before) << "before the change";
        // The second pass starts over from base and runs prepare again, so the first draw is
        // repeated in the same state but without a read after it.
        base->Apply();
        row.prepare();
        fillAndDraw();
        row.change();
        fillAndDraw();
        EXPECT_EQ(pixelAt(device, 10, 10), row.after) << "after the change";
    }
    // Unbinding comes before the releases, so that no binding keeps these objects alive.
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{base, greenFactor, specularAsDiffuse, pixelShader,
                                                           greenTexture, yellowTexture, redBuffer, greenBuffer,
                                                           clipBuffer})
        if (object) object->Release();
}

// The device is opened again with a pixel shader version of 1.1 in its configuration, which makes
// a 2.0 program exceed the caps. The refusal comes from the version token; the program has no
// instructions.
TEST_F(Drawing, ShaderVersionsAboveTheCapsAreRefused)
{
    TearDown();
    open("[device HAL]\nPixelShaderVersion = 1.1\n");
    const DWORD ps20[] = {D3DPS_VERSION(2, 0), D3DPS_END()};
    IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    glow::FailureRecorder failures;
    EXPECT_EQ(device->CreatePixelShader(ps20, &shader), D3DERR_INVALIDCALL);
    EXPECT_TRUE(failures.logged(glow::Area::D3d9Device, glow::Reason::LimitExceeded, "CreatePixelShader: version 2.0"));
}

// The end of a program must be found by stepping from instruction to instruction by the length in
// each token, because operand values can look like an end token or a comment. The accepted program
// has both among its constants; the rejected ones break the stepping itself.
TEST_F(Drawing, ShaderCreationWalksTokensByInstructionLength)
{
    // ps_3_0: def c0 with 0.99999988 (0x3F7FFFFE, whose low half is the comment opcode) and
    // 0x0000FFFF (the end token's bits); mov oC0, c0.
    const DWORD defined[] = {D3DPS_VERSION(3, 0), 0x05000051, 0xA00F0000, 0x3F7FFFFE, 0x0000FFFF, 0, 0x3F800000,
                             0x02000001, 0x800F0800, 0xA0E40000, D3DPS_END()};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(defined, &shader), D3D_OK);
    UINT size = 0;
    // A null buffer asks for the size alone. All 11 tokens make 44 bytes; a search for the end
    // token's bits would have stopped at the constant, after 5 tokens.
    EXPECT_EQ(shader->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, sizeof defined);
    shader->Release();

    struct Case {
        const char* what;
        std::vector<DWORD> tokens;
        const char* reason;
    };
    // In the first stream the length field says 1 although mov has two operands. The step from
    // token 1 lands on token 3, whose top bit marks it as an operand. In the second, the low half
    // is the end opcode but the high half is not zero.
    const Case cases[] = {
        {"a length that lands on an operand", {D3DPS_VERSION(3, 0), 0x01000001, 0x800F0800, 0xA0E40000, D3DPS_END()},
         "CreatePixelShader: malformed token stream: an operand token where an instruction was expected at token 3"},
        {"a bad end token", {D3DPS_VERSION(3, 0), 0x0001FFFF, D3DPS_END()},
         "CreatePixelShader: malformed token stream: bad end token at token 1"},
    };
    for (const Case& c : cases) {
        // Starts out as something other than null, so the check below proves that a failed
        // creation clears the caller's pointer.
        shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
        glow::FailureRecorder failures;
        EXPECT_EQ(device->CreatePixelShader(c.tokens.data(), &shader), D3DERR_INVALIDCALL) << c.what;
        EXPECT_TRUE(failures.logged(glow::Area::D3d9Device, glow::Reason::MalformedInput, c.reason)) << c.what;
        EXPECT_EQ(shader, nullptr) << c.what;
    }

    // No end token within the largest program a pointer may hold: the walk stops there.
    std::vector<DWORD> endless(glow::d3d9::shader::kMaxProgramTokens + 2, 0);  // nops
    endless.front() = D3DVS_VERSION(3, 0);
    endless.back() = D3DVS_END();
    IDirect3DVertexShader9* vertex = reinterpret_cast<IDirect3DVertexShader9*>(1);
    glow::FailureRecorder failures;
    EXPECT_EQ(device->CreateVertexShader(endless.data(), &vertex), D3DERR_INVALIDCALL);
    EXPECT_TRUE(failures.logged(glow::Area::D3d9Device, glow::Reason::MalformedInput,
                                "CreateVertexShader: malformed token stream: no end token within 1048576 tokens"));
    EXPECT_EQ(vertex, nullptr);
}

// Hardware vertex processing runs the vertex shader models of the caps; software vertex
// processing (a software device, or a mixed one switched to software) runs up to vs_3_0.
TEST_F(Drawing, SoftwareVertexProcessingRunsVertexShadersTheHardwareLacks)
{
    // Version 1.1 instruction tokens carry no length: the top byte that holds 02 in the 3.0
    // program below is 00 here, so the operand count has to follow from the instruction.
    const DWORD vs11[] = {D3DVS_VERSION(1, 1), 0x0000001F, 0x80000000, 0x900F0000,  // dcl_position v0
                          0x00000001, 0xC00F0000, 0x90E40000,                        // mov oPos, v0
                          D3DVS_END()};
    const DWORD vs30[] = {D3DVS_VERSION(3, 0), 0x0200001F, 0x80000000, 0x900F0000,  // dcl_position v0
                          0x0200001F, 0x80000000, 0xE00F0000,                        // dcl_position o0
                          0x02000001, 0xE00F0000, 0x90E40000,                        // mov o0, v0
                          D3DVS_END()};
    struct Case {
        const char* capsVersion;
        DWORD flags;
        BOOL softwareNow;  // mixed devices: SetSoftwareVertexProcessing before creating
        bool vs11Runs, vs30Runs;
    };
    // With hardware processing the version in the caps decides: 0.0 runs neither shader and 1.1
    // runs the first alone. With software processing both run whatever the caps say. A mixed
    // device follows whichever mode is switched on when the shader is created.
    const Case cases[] = {
        {"0.0", D3DCREATE_HARDWARE_VERTEXPROCESSING, FALSE, false, false},
        {"0.0", D3DCREATE_SOFTWARE_VERTEXPROCESSING, TRUE, true, true},
        {"0.0", D3DCREATE_MIXED_VERTEXPROCESSING, FALSE, false, false},
        {"0.0", D3DCREATE_MIXED_VERTEXPROCESSING, TRUE, true, true},
        {"1.1", D3DCREATE_HARDWARE_VERTEXPROCESSING, FALSE, true, false},
        {"1.1", D3DCREATE_SOFTWARE_VERTEXPROCESSING, TRUE, true, true},
    };
    // Every case makes a runtime and device of its own, so the fixture's are closed and their
    // pointers cleared. The fixture's window stays in use.
    TearDown();
    device = nullptr;
    d3d = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("VertexShaderVersion ") + c.capsVersion + ", flags " + std::to_string(c.flags));
        IDirect3D9* runtime = runtimeFor(std::string("[device HAL]\nVertexShaderVersion = ") + c.capsVersion + "\n");
        ASSERT_NE(runtime, nullptr);
        D3DPRESENT_PARAMETERS pp = windowedParameters(window.handle);
        IDirect3DDevice9* made = nullptr;
        ASSERT_EQ(runtime->CreateDevice(0, D3DDEVTYPE_HAL, window.handle, c.flags, &pp, &made), D3D_OK);
        // Only a mixed device has a mode to choose. On the others it is fixed at creation, and the
        // check below reads it without setting it.
        if (c.flags & D3DCREATE_MIXED_VERTEXPROCESSING) {
            ASSERT_EQ(made->SetSoftwareVertexProcessing(c.softwareNow), D3D_OK);
        }
        EXPECT_EQ(made->GetSoftwareVertexProcessing(), c.softwareNow);
        // The arrays decay to pointers inside the pairs, which is why comparing function with vs11
        // further down tells the programs apart.
        for (const auto& [function, runs] : {std::pair{vs11, c.vs11Runs}, std::pair{vs30, c.vs30Runs}}) {
            IDirect3DVertexShader9* shader = nullptr;
            glow::FailureRecorder failures;
            HRESULT hr = made->CreateVertexShader(function, &shader);
            EXPECT_EQ(hr, runs ? D3D_OK : D3DERR_INVALIDCALL) << "vs " << (function == vs11 ? "1.1" : "3.0");
            // Checked both ways: a refusal has to log this message, and a shader that runs must
            // not.
            EXPECT_EQ(failures.logged(glow::Area::D3d9Device, glow::Reason::LimitExceeded,
                                      "exceeds the device's hardware vertex processing"),
                      !runs);
            // A live shader would hold the device, and its Release below would not return 0.
            if (shader)
                shader->Release();
        }
        EXPECT_EQ(made->Release(), 0u);
        EXPECT_EQ(runtime->Release(), 0u);
    }
}

}  // namespace

namespace {

using Resources = DeviceTest;

// Every row asks for a texture that must be refused, and the calls after the table do the same for
// the other kinds of resource. For instance, 64 x 64 has seven levels, from 64 down to 1, so
// asking for eight is one too many.
TEST_F(Resources, CreationRefusesWhatDirect3D9Refuses)
{
    struct Case {
        const char* what;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    const Case cases[] = {
        {"managed render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"managed dynamic", 64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"too many levels", 64, 64, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"zero size", 0, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"larger than the caps", 8192, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"depth texture", 64, 64, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT},
        {"unknown format", 64, 64, 1, 0, D3DFORMAT(12345), D3DPOOL_MANAGED},
        {"DXT render target", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT},
    };
    for (const Case& c : cases) {
        // Not null to begin with, so the test sees the refused call clear it.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
                  D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(texture, nullptr) << c.what;
    }
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &surface, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr), D3DERR_INVALIDCALL);
    // Two elements with the same usage and usage index, position 0, at different offsets: the
    // duplicate is what makes the declaration invalid.
    const D3DVERTEXELEMENT9 twice[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(twice, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(deviceRefs(), 1u);  // nothing half-made is left holding the device
}

// Copies a 4 x 4 half-float target to the back buffer, which takes both scaling and a change of
// format. Each source texel covers 80 x 60 pixels of the 320 x 240 target, so the two yellow
// columns fill x below 160 and the blue ones the rest.
TEST_F(Resources, StretchRectScalesBetweenRenderTargets)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* small = nullptr;
    IDirect3DSurface9* back = nullptr;
    texture->GetSurfaceLevel(0, &small);
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    const RECT left = {0, 0, 2, 4};
    ASSERT_EQ(device->ColorFill(small, nullptr, 0xFF0000FF), D3D_OK);
    ASSERT_EQ(device->ColorFill(small, &left, 0xFFFFFF00), D3D_OK);
    ASSERT_EQ(device->StretchRect(small, nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
    // A surface cannot be stretched onto itself. The refused call must also leave the copied
    // picture alone, since the pixels are read after it.
    EXPECT_EQ(device->StretchRect(back, nullptr, back, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    small->Release();
    back->Release();
    texture->Release();
    EXPECT_EQ(pixelAt(device, 10, 10), 0xFFFF00u);
    EXPECT_EQ(pixelAt(device, 310, 230), 0x0000FFu);
}

}  // namespace
