// State blocks: recording exactly what was set, Capture and Apply, and the predefined types.
#include "device_fixture.h"

using namespace glow::d3d9;
using namespace glow::d3d9::test;

namespace {

using StateBlocks = DeviceTest;

// The result of GetRenderState is not checked. A failed read comes back as 0, which looks the same
// as FALSE, so checks against a nonzero value are the stronger ones.
DWORD renderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

TEST_F(StateBlocks, RecordingKeepsExactlyTheStatesSetAndAppliesThemLater)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // A second Begin is refused but does not cancel the recording in progress, as the states set
    // after it still end up in the block.
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INVALIDCALL);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTexture(1, texture);
    const float constant[4] = {1, 2, 3, 4};
    device->SetPixelShaderConstantF(5, constant, 1);
    // Recording does not change the device.
    EXPECT_EQ(renderState(device, D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(deviceRefs(), 3u);  // the texture and the block
    EXPECT_EQ(texture->Release(), 0u);  // the block still holds it

    // Culling is changed after the recording ended, so that Apply has something it must leave
    // alone.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(block->Apply(), D3D_OK);
    EXPECT_EQ(renderState(device, D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    EXPECT_EQ(renderState(device, D3DRS_CULLMODE), DWORD(D3DCULL_NONE));  // not recorded, left alone
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(1, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // GetTexture added a reference, and it has to go back or the device count at the end would not
    // return to 1.
    bound->Release();
    float read[4] = {};
    device->GetPixelShaderConstantF(5, read, 1);
    EXPECT_EQ(read[3], 4.f);

    // The Apply bound the texture to stage 1, and that binding would keep it alive. Clearing the
    // stage first leaves the block as the last holder, so releasing the block frees both and the
    // device count falls from 3 to 1.
    device->SetTexture(1, nullptr);
    EXPECT_EQ(block->Release(), 0u);  // frees the texture too
    EXPECT_EQ(deviceRefs(), 1u);
}

TEST_F(StateBlocks, CaptureRefreshesOnlyTheRecordedStates)
{
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);

    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // SRCBLEND was recorded as SRCALPHA, and Capture replaces that with the current DESTCOLOR.
    // Apply then turns ZERO back into DESTCOLOR. DESTBLEND was never recorded, so Capture does not
    // add it and it keeps INVSRCALPHA.
    ASSERT_EQ(block->Capture(), D3D_OK);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    block->Apply();
    EXPECT_EQ(renderState(device, D3DRS_SRCBLEND), DWORD(D3DBLEND_DESTCOLOR));
    EXPECT_EQ(renderState(device, D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    block->Release();
}

TEST_F(StateBlocks, PredefinedTypesCoverTheirHalfOfTheState)
{
    IDirect3DStateBlock9* pixel = nullptr;
    IDirect3DStateBlock9* vertex = nullptr;
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);     // pixel state
    device->SetRenderState(D3DRS_LIGHTING, FALSE);          // vertex state
    // Creating a predefined block captures the current values at once, without a call to Capture.
    // That is why both states are set before this line and overwritten after it.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_PIXELSTATE, &pixel), D3D_OK);
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_VERTEXSTATE, &vertex), D3D_OK);
    IDirect3DStateBlock9* unknown = nullptr;
    EXPECT_EQ(device->CreateStateBlock(D3DSTATEBLOCKTYPE(7), &unknown), D3DERR_INVALIDCALL);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The blocks are applied one at a time, so the check between them proves that the pixel block
    // did not touch LIGHTING.
    pixel->Apply();
    EXPECT_EQ(renderState(device, D3DRS_ZFUNC), DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(renderState(device, D3DRS_LIGHTING), DWORD(TRUE));
    vertex->Apply();
    EXPECT_EQ(renderState(device, D3DRS_LIGHTING), DWORD(FALSE));
    pixel->Release();
    vertex->Release();
}

TEST_F(StateBlocks, CaptureAndApplyAreRefusedWhileRecording)
{
    IDirect3DStateBlock9* all = nullptr;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(all->Capture(), D3DERR_INVALIDCALL);
    EXPECT_EQ(all->Apply(), D3DERR_INVALIDCALL);
    IDirect3DStateBlock9* recorded = nullptr;
    // The refused calls leave the recording open, and ending it yields a block even though no
    // state was set.
    ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
    // The marker 1 shows that an End without a matching Begin clears the caller's pointer as well
    // as failing.
    IDirect3DStateBlock9* none = reinterpret_cast<IDirect3DStateBlock9*>(1);
    EXPECT_EQ(device->EndStateBlock(&none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    recorded->Release();
    all->Release();
}

}  // namespace
