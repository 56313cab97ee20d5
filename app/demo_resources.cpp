/*
 * Builds and frees the demo's graphics objects in two tiers: those that outlive a device reset and
 * those in video memory that do not. createDeviceResources fills the first tier;
 * restoreDeviceResources then fills the second and needs the effect from the first. The two
 * release methods undo them, the volatile tier before a reset and both tiers when the device goes.
 * Results are kept in members of CGlowApp, where null means nothing is held, so a build that stops
 * halfway can still be torn down.
 */
#include "glow_app.h"

#include <dxerr.h>

namespace {

// Trace lines of the demo name this source.
const char traceSource[] = "main";

// Both sizes are repeated in render_pipeline.cpp for the viewports and built into the texel
// offsets and the 128-pixel rectangle of glow_quads.cpp; a change here has to be made there too.
const UINT sceneSize = 512;
const UINT glowSize = 128;

// Has to match BlurQuadVertex byte for byte: the position takes bytes 0 to 11, the texture
// coordinate starts at 12, and a vertex is 20 bytes long.
const D3DVERTEXELEMENT9 quadElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Takes the pointer by reference so that the member itself becomes null; a second call on it then
// does nothing.
template <typename T>
void releaseAndClear(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// One floating-point render target and its level-0 surface.
HRESULT createFloatTarget(IDirect3DDevice9* device, UINT size, IDirect3DTexture9** texture,
                          IDirect3DSurface9** surface)
{
    // Render targets have to live in the default pool, which is why a reset destroys them. At 16
    // bytes a texel the 512 target takes 4 MiB and a 128 target 256 KiB.
    if (FAILED(device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                     texture, nullptr)))
        return E_FAIL;
    if (FAILED((*texture)->GetSurfaceLevel(0, surface)))
        return E_FAIL;
    return S_OK;
}

}  // namespace

// What survives a reset: the model, the declaration, the effect, the weights, the glyphs.
HRESULT CGlowApp::createDeviceResources()
{
    HRESULT hr = mesh->loadFromFile(device, "ufo.x");
    if (FAILED(hr))
        return DXTraceA(traceSource, __LINE__, hr, "LoadCar", FALSE);

    hr = device->CreateVertexDeclaration(quadElements, &quadDeclaration);
    if (FAILED(hr))
        return DXTraceA(traceSource, __LINE__, hr, "CreateVertexDeclaration", FALSE);

    ID3DXBuffer* errors = nullptr;
    hr = D3DXCreateEffectFromFileA(device, "hlsl.fx", nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect, &errors);
    if (FAILED(hr)) {
        // A failure need not come with compiler text, so the buffer may be null. A success may
        // still leave warnings in it, hence the second release after this block.
        if (errors != nullptr) {
            MessageBoxA(nullptr, (const char*)errors->GetBufferPointer(), "ERROR", MB_OK);
            errors->Release();
        }
        return DXTraceA(traceSource, __LINE__, hr, "CreateEffectFromFile", FALSE);
    }
    releaseAndClear(errors);

    // The handles belong to this effect object and end with it. Fetching them once spares the
    // drawing passes a search by name in each frame.
    technique = effect->GetTechniqueByName("TShader");
    weightParam = effect->GetParameterByName(nullptr, "weight");
    srcMapParam = effect->GetParameterByName(nullptr, "SrcMap");
    srcMap2Param = effect->GetParameterByName(nullptr, "SrcMap2");
    wvpParam = effect->GetParameterByName(nullptr, "mWVP");
    lightDirParam = effect->GetParameterByName(nullptr, "vLightDir");
    eyePosParam = effect->GetParameterByName(nullptr, "vEyePos");
    colorParam = effect->GetParameterByName(nullptr, "vCol");

    // The filter's texel steps, set once by name.
    effect->SetFloat("MAP_WIDTH", (float)glowSize);
    effect->SetFloat("MAP_HEIGHT", (float)glowSize);
    D3DXVECTOR4 offsetX(1.0f / 16.0f, 0.0f, 0.0f, 0.0f);
    D3DXVECTOR4 offsetY(0.0f, 1.0f / 16.0f, 0.0f, 0.0f);
    effect->SetVector("offsetX", &offsetX);
    effect->SetVector("offsetY", &offsetY);

    computeGlowWeights();
    font->createGlyphTexture(device);
    return S_OK;
}

// What a reset destroys: the targets, the depth surface, the device mesh and the font's
// buffers; also the fixed states, the starting camera and the projection.
HRESULT CGlowApp::restoreDeviceResources()
{
    mesh->createDeviceMesh(device);

    device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // In a window 1024 pixels wide the scene copy's last column samples u = 1023/1024 + 1/1024 =
    // 1, where wrapping would blend in the opposite edge of the image.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 eye(0.0f, 0.0f, -5.0f);
    D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    // The back buffer's aspect, although the scene target is square: the final quad stretches
    // the square image back to the window's shape.
    float aspect = (float)backBufferDesc.Width / (float)backBufferDesc.Height;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4.0f, aspect, 1.0f, 100.0f);

    font->createDrawingResources();

    // A depth surface may not be smaller than the render target it is used with, and the window's
    // own may be smaller than 512, so the scene gets its own.
    if (FAILED(device->CreateDepthStencilSurface(sceneSize, sceneSize, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &sceneDepthSurface, nullptr)))
        return E_FAIL;
    if (FAILED(createFloatTarget(device, sceneSize, &sceneTexture, &sceneSurface)) ||
        FAILED(createFloatTarget(device, glowSize, &downsampleTexture, &downsampleSurface)) ||
        FAILED(createFloatTarget(device, glowSize, &blurTempTexture, &blurTempSurface)) ||
        FAILED(createFloatTarget(device, glowSize, &wideGlowTexture, &wideGlowSurface)) ||
        FAILED(createFloatTarget(device, glowSize, &narrowGlowTexture, &narrowGlowSurface)))
        return E_FAIL;

    effect->OnResetDevice();
    return S_OK;
}

// Has to run before a device reset, which fails while default-pool objects are still held. The
// effect is told as well, because it keeps references to video memory of its own.
HRESULT CGlowApp::releaseVolatileResources()
{
    releaseAndClear(wideGlowSurface);
    releaseAndClear(wideGlowTexture);
    releaseAndClear(narrowGlowSurface);
    releaseAndClear(narrowGlowTexture);
    releaseAndClear(blurTempSurface);
    releaseAndClear(blurTempTexture);
    releaseAndClear(downsampleSurface);
    releaseAndClear(downsampleTexture);
    releaseAndClear(sceneSurface);
    releaseAndClear(sceneTexture);
    releaseAndClear(sceneDepthSurface);
    mesh->releaseDeviceMesh();
    font->releaseDrawingResources();
    if (effect != nullptr)
        effect->OnLostDevice();
    return S_OK;
}

// The parameter handles stay as they are; the next creation fetches them again.
HRESULT CGlowApp::releaseDeviceResources()
{
    releaseAndClear(effect);
    releaseAndClear(quadDeclaration);
    mesh->releaseAll();
    font->releaseGlyphTexture();
    return S_OK;
}
