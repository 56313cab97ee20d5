// The device state a frame leaves for the next frame and for other drawers, read back from
// the device after renderFrame.
#include "glow_run.h"

namespace {

class RenderState : public GlowRun {};

// One frame runs before the entry state is read, so the frame under test starts from what an
// earlier frame left and must hand on the same target, depth surface and viewport.
TEST_F(RenderState, FrameLeavesTheDocumentedState)
{
    ASSERT_EQ(start(), S_OK);
    runFrames(1);
    IDirect3DDevice9* d = device();
    IDirect3DSurface9* entryTarget = nullptr;
    IDirect3DSurface9* entryDepth = nullptr;
    D3DVIEWPORT9 entryViewport;
    d->GetRenderTarget(0, &entryTarget);
    d->GetDepthStencilSurface(&entryDepth);
    d->GetViewport(&entryViewport);
    ASSERT_NE(entryTarget, nullptr);

    ASSERT_EQ(app().renderFrame(), S_OK);

    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    D3DVIEWPORT9 viewport;
    d->GetRenderTarget(0, &target);
    d->GetDepthStencilSurface(&depth);
    d->GetViewport(&viewport);
    EXPECT_EQ(target, entryTarget);
    EXPECT_EQ(depth, entryDepth);
    EXPECT_EQ(memcmp(&viewport, &entryViewport, sizeof(viewport)), 0);
    // Each Get call added a reference, even where two calls returned the same surface, so all four
    // pointers are released one by one. A depth surface may be absent, hence the null check.
    for (IDirect3DSurface9* s : {entryTarget, entryDepth, target, depth})
        if (s != nullptr)
            s->Release();

    struct Expected {
        const char* name;
        DWORD value;
        DWORD expected;
    };
    // The start value matches none of the expected values below, so a Get call that fails without
    // writing shows up as a mismatch.
    auto renderState = [&](D3DRENDERSTATETYPE state) {
        DWORD value = 0xDEADBEEF;
        d->GetRenderState(state, &value);
        return value;
    };
    auto stageState = [&](DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
        DWORD value = 0xDEADBEEF;
        d->GetTextureStageState(stage, state, &value);
        return value;
    };
    DWORD fvf = 0;
    d->GetFVF(&fvf);
    // Blending is off but both factors stay at ONE, so a later drawer that only switches blending
    // on adds its colours to the target.
    const Expected states[] = {
        {"ZENABLE", renderState(D3DRS_ZENABLE), D3DZB_TRUE},
        {"LIGHTING", renderState(D3DRS_LIGHTING), TRUE},
        {"ALPHABLENDENABLE", renderState(D3DRS_ALPHABLENDENABLE), FALSE},
        {"SRCBLEND", renderState(D3DRS_SRCBLEND), D3DBLEND_ONE},
        {"DESTBLEND", renderState(D3DRS_DESTBLEND), D3DBLEND_ONE},
        {"stage 0 COLOROP", stageState(0, D3DTSS_COLOROP), D3DTOP_SELECTARG1},
        {"stage 0 COLORARG1", stageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE},
        {"stage 1 COLOROP", stageState(1, D3DTSS_COLOROP), D3DTOP_DISABLE},
        {"FVF", fvf, D3DFVF_XYZRHW | D3DFVF_TEX1},
    };
    for (const Expected& e : states)
        EXPECT_EQ(e.value, e.expected) << e.name;

    // With both shaders null the fixed-function pipeline draws, and that is what the vertex format
    // and the stage states above apply to.
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    d->GetVertexShader(&vertexShader);
    d->GetPixelShader(&pixelShader);
    EXPECT_EQ(vertexShader, nullptr);
    EXPECT_EQ(pixelShader, nullptr);

    IDirect3DBaseTexture9* stage0 = nullptr;
    d->GetTexture(0, &stage0);
    EXPECT_EQ(stage0, static_cast<IDirect3DBaseTexture9*>(app().narrowGlowTexture));
    if (stage0 != nullptr)
        stage0->Release();

    // The last vertex format replaced the quad declaration.
    IDirect3DVertexDeclaration9* declaration = nullptr;
    d->GetVertexDeclaration(&declaration);
    EXPECT_NE(declaration, app().quadDeclaration);
    if (declaration != nullptr)
        declaration->Release();
}

TEST_F(RenderState, StatisticsReadSixtyFramesPerSecondOfVirtualTime)
{
    ASSERT_EQ(start(), S_OK);
    // At 60 frames per second, 125 frames span about 2.08 seconds of virtual time.
    runFrames(125);
    EXPECT_NEAR(app().framesPerSecond, 60.0f, 0.05f);
    // Ten characters cover the rate and its unit; the rest of the text is not compared. Two
    // printed decimals make this stricter than the tolerance above: 60.04 would pass there and
    // fail here.
    EXPECT_EQ(std::string(app().frameStatistics).substr(0, 10), "60.00 fps ");
}

}  // namespace
