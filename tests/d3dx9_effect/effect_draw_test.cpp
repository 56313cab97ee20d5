// Effects drawing on the reference device: a value set between two draws of one pass
// reaches the second draw, and the demo's blur pass computes the weighted sum it claims.
#include "effect_draw_support.h"
#include "effect_test_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using glow::effect::testing::Device;
using glow::effect::testing::drawQuad;
using glow::effect::testing::quadDeclaration;
using glow::effect::testing::Target;

// Draws through compiled effects into small float targets and compares the pixels read back with
// values worked out by hand. Each test takes the same path: make a device and an effect, bind a
// Target with a matching viewport, open a scene, start a pass, set parameters, draw, end, read
// back, then restore the old target. Parameters are set after Pass with no CommitChanges, so the
// draw itself has to pick them up. The inner block destroys the targets before the effect is
// released, and that release must bring the reference count to 0.
TEST(EffectDraw, ValueSetInsideAPassReachesTheNextDraw)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    const char source[] =
        "float4 colour;\n"
        "float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
        "float4 PS() : COLOR { return colour; }\n"
        "technique T { pass { VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_2_0 PS(); ZEnable = false; } }\n";
    ID3DXEffect* effect = nullptr;
    // sizeof counts the terminating zero of the array, so one is taken off to pass the text alone.
    ASSERT_EQ(D3DXCreateEffect(d, source, sizeof source - 1, nullptr, nullptr, 0, nullptr, &effect, nullptr), S_OK);
    {
        Target target(d, 8);
        IDirect3DVertexDeclaration9* decl = quadDeclaration(d);
        IDirect3DSurface9* old = nullptr;
        // GetRenderTarget adds a reference to the surface it returns, which is why old is released
        // once it has been bound again.
        d->GetRenderTarget(0, &old);
        d->SetRenderTarget(0, target.surface);
        D3DVIEWPORT9 vp = {0, 0, 8, 8, 0, 1};
        d->SetViewport(&vp);
        d->SetVertexDeclaration(decl);
        ASSERT_EQ(d->BeginScene(), S_OK);
        effect->Begin(nullptr, 0);
        effect->Pass(0);
        D3DXVECTOR4 red(1, 0, 0, 1), green(0, 1, 0, 1);
        // The pass has already begun with colour unset, so red has to reach the pixel shader at
        // the draw that follows.
        effect->SetVector("colour", &red);
        drawQuad(d, -1, 0);  // left half
        effect->SetVector("colour", &green);
        drawQuad(d, 0, 1);   // right half
        effect->End();
        d->EndScene();
        std::vector<float> pixels = target.read(d);
        ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
        // Four floats per pixel, rows of 8: row 4, column 1 starts at (4 * 8 + 1) * 4 = 132. The
        // quads meet at clip x 0, so columns 0 to 3 belong to the first draw and 4 to 7 to the
        // second. If green had been lost, column 6 would be red too.
        EXPECT_EQ(pixels[(4 * 8 + 1) * 4 + 0], 1.0f);  // row 4, column 1: red
        EXPECT_EQ(pixels[(4 * 8 + 1) * 4 + 1], 0.0f);
        EXPECT_EQ(pixels[(4 * 8 + 6) * 4 + 0], 0.0f);  // row 4, column 6: green
        EXPECT_EQ(pixels[(4 * 8 + 6) * 4 + 1], 1.0f);
        d->SetRenderTarget(0, old);
        if (old) old->Release();
        decl->Release();
    }
    EXPECT_EQ(effect->Release(), 0u);
}

// Lights one quad with the demo's pass 0 and separates the diffuse part from the highlight using a
// single pixel. The shader's exact constants are not needed: the checks use only differences
// between channels and lower bounds.
TEST(EffectDraw, DemoScenePassLightsTheModel)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    ID3DXEffect* effect = nullptr;
    // The name is relative, so hlsl.fx has to be found from the directory the test runs in.
    ASSERT_EQ(D3DXCreateEffectFromFileA(d, "hlsl.fx", nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, nullptr), S_OK);
    {
        Target target(d, 8);
        // A quad facing the viewer, its normals towards the light and the eye.
        struct Vertex {
            float x, y, z, nx, ny, nz;
        };
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(d->CreateVertexDeclaration(elements, &decl), S_OK);
        // This is 1 / sqrt(3), so (n, n, -n) has length 1: three times 0.57735 squared is 1.
        const float n = 0.57735026f;
        Vertex quad[4] = {{1, -1, 0.5f, n, n, -n}, {-1, -1, 0.5f, n, n, -n}, {-1, 1, 0.5f, n, n, -n}, {1, 1, 0.5f, n, n, -n}};
        IDirect3DSurface9* old = nullptr;
        d->GetRenderTarget(0, &old);
        d->SetRenderTarget(0, target.surface);
        D3DVIEWPORT9 vp = {0, 0, 8, 8, 0, 1};
        d->SetViewport(&vp);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        // With culling off the winding of the fan does not matter, and with the depth test off no
        // depth buffer contents can hide the quad.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetVertexDeclaration(decl);
        ASSERT_EQ(d->BeginScene(), S_OK);
        effect->SetTechnique("TShader");
        effect->Begin(nullptr, 0);
        effect->Pass(0);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The corners are already written as clip coordinates, so the matrix has nothing to move.
        effect->SetMatrix("mWVP", &identity);
        // The light vector equals the normal, and the eye lies 1000 units out along it, so from
        // the whole small quad the direction to the eye is almost the normal as well.
        D3DXVECTOR4 light(n, n, -n, 0), eye(1000 * n, 1000 * n, -1000 * n, 1), colour(0.2f, 0.4f, 0.6f, 1);
        effect->SetVector("vLightDir", &light);
        effect->SetVector("vEyePos", &eye);
        effect->SetVector("vCol", &colour);
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
        effect->End();
        d->EndScene();
        std::vector<float> pixels = target.read(d);
        ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
        // Fully lit: the diffuse term scales the colour (channels 0.2 apart) by at least 1;
        // the highlight adds the same to every channel and takes the result above 1.
        const float* p = &pixels[(4 * 8 + 4) * 4];
        // If a channel is colour * s + h, the difference of two neighbouring channels is 0.2 * s
        // and h drops out. With s = 1 and h = 0.9 the pixel is (1.1, 1.3, 1.5), which gives scale
        // 1.
        float scale = (p[1] - p[0]) / 0.2f;
        EXPECT_NEAR((p[2] - p[1]) / 0.2f, scale, 1e-3f);
        EXPECT_GE(scale, 1.0f);
        // Taking red's diffuse part, 0.2 * scale, from red leaves the highlight alone.
        EXPECT_GT(p[0] - 0.2f * scale, 0.5f) << "specular highlight";
        EXPECT_GT(p[2], 1.0f);
        EXPECT_EQ(p[3], 1.0f);
        d->SetRenderTarget(0, old);
        if (old) old->Release();
        decl->Release();
    }
    EXPECT_EQ(effect->Release(), 0u);
}

TEST(EffectDraw, DemoBlurPassWeighsEveryTapOnBothSides)
{
    Device dev;
    ASSERT_NE(dev.device, nullptr);
    IDirect3DDevice9* d = dev.device;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(d, "hlsl.fx", nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, &errors), S_OK);
    {
        const UINT n = 128;
        Target source(d, n), result(d, n);
        // One bright column at x = 64 in the source; the horizontal pass spreads it.
        IDirect3DSurface9* upload = nullptr;
        // A render target in the default pool cannot be locked, so the picture is written to a
        // system-memory surface of the same size and format and copied over with UpdateSurface.
        ASSERT_EQ(d->CreateOffscreenPlainSurface(n, n, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &upload, nullptr), S_OK);
        D3DLOCKED_RECT r;
        ASSERT_EQ(upload->LockRect(&r, nullptr, 0), S_OK);
        for (UINT y = 0; y < n; ++y) {
            // Pitch counts bytes and may exceed the width of a row, so the step is taken on a char
            // pointer before the cast to float.
            float* row = reinterpret_cast<float*>(static_cast<char*>(r.pBits) + y * r.Pitch);
            for (UINT x = 0; x < n; ++x)
                for (int c = 0; c < 4; ++c) row[x * 4 + c] = x == 64 && c < 3 ? 1.0f : 0.0f;
        }
        upload->UnlockRect();
        ASSERT_EQ(d->UpdateSurface(upload, nullptr, source.surface, nullptr), S_OK);
        upload->Release();

        D3DXVECTOR4 weights[8];
        // Weights differ by tap and by channel, from (0.01, 0.02, 0.005) at k = 0 to (0.08, 0.16,
        // 0.04) at k = 7, so a swapped tap or channel changes the result.
        for (int k = 0; k < 8; ++k) weights[k] = D3DXVECTOR4(0.01f * (k + 1), 0.02f * (k + 1), 0.005f * (k + 1), 1);
        effect->SetFloat("MAP_WIDTH", 128.0f);
        effect->SetFloat("MAP_HEIGHT", 128.0f);
        D3DXVECTOR4 offsetX(0.0625f, 0, 0, 0), offsetY(0, 0.0625f, 0, 0);
        effect->SetVector("offsetX", &offsetX);
        effect->SetVector("offsetY", &offsetY);
        IDirect3DVertexDeclaration9* decl = quadDeclaration(d);
        IDirect3DSurface9* old = nullptr;
        d->GetRenderTarget(0, &old);
        d->SetRenderTarget(0, result.surface);
        D3DVIEWPORT9 vp = {0, 0, n, n, 0, 1};
        d->SetViewport(&vp);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        ASSERT_EQ(d->BeginScene(), S_OK);
        effect->SetTechnique("TShader");
        effect->Begin(nullptr, 0);
        effect->Pass(2);
        // The weights and, below, the texture are set once the pass is active, so both depend on
        // the draw taking up late changes.
        effect->SetVectorArray("weight", weights, 8);
        d->SetVertexDeclaration(decl);
        effect->SetTexture("SrcMap", source.texture);
        drawQuad(d, -1, 1);
        effect->End();
        d->EndScene();
        std::vector<float> pixels = result.read(d);
        ASSERT_EQ(pixels.size(), n * n * 4);
        // Pixel centres sit on texel corners, so a tap at ±(2k+1) texels blends two
        // neighbouring texels half and half: the bright column reaches the two pixels
        // 2k and 2k+1 away on the left and 2k+1 and 2k+2 away on the right, each with half
        // of weight k. Together the taps cover every pixel within 16 once.
        const UINT y = 40;
        // For k = 0 the pixels are 64, 63, 65 and 66; for k = 7 they are 50, 49, 79 and 80. The
        // eight rounds together visit pixels 49 to 80 once each. At k = 3, pixels 58, 57, 71 and
        // 72 must hold half of (0.04, 0.08, 0.02).
        for (int k = 0; k < 8; ++k)
            for (int x : {64 - 2 * k, 63 - 2 * k, 65 + 2 * k, 66 + 2 * k}) {
                const float* p = &pixels[(y * n + static_cast<UINT>(x)) * 4];
                EXPECT_NEAR(p[0], 0.5f * weights[k].x, 1e-5f) << "tap " << k << " pixel " << x;
                EXPECT_NEAR(p[1], 0.5f * weights[k].y, 1e-5f) << "tap " << k << " pixel " << x;
                EXPECT_NEAR(p[2], 0.5f * weights[k].z, 1e-5f) << "tap " << k << " pixel " << x;
            }
        // Pixels 48 and 81 are the first ones beyond the outermost taps, so nothing of the bright
        // column may arrive there.
        EXPECT_NEAR(pixels[(y * n + 64 - 16) * 4], 0.0f, 1e-6f);
        EXPECT_NEAR(pixels[(y * n + 64 + 17) * 4], 0.0f, 1e-6f);
        d->SetRenderTarget(0, old);
        if (old) old->Release();
        decl->Release();
    }
    EXPECT_EQ(effect->Release(), 0u);
}

}  // namespace
