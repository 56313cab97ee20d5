/*
 * Draws one frame: renderFrame sends the model into a floating-point target, shrinks it, blurs the
 * small copy once per weight set, then returns to the back buffer for the sharp image, the added
 * glow, the text and the thumbnails. The passes hand images on through the textures of CGlowApp,
 * so their order is fixed. They also share the device's state: what one pass sets stays in force
 * for the next ones until renderFrame puts depth testing, lighting and blending back at the end.
 */
#include "glow_app.h"

#include "glow_quads.h"

#include <cstring>

namespace {

const UINT sceneSize = 512;
const UINT glowSize = 128;
const D3DCOLOR backgroundColor = 0x00404080;  // dark blue
const D3DCOLOR textColor = 0xFFFFFF00;        // opaque yellow

// Call it after the render target is set: a viewport that reaches beyond the current target is
// refused.
void setViewport(IDirect3DDevice9* device, UINT size)
{
    D3DVIEWPORT9 viewport = {0, 0, size, size, 0.0f, 1.0f};
    device->SetViewport(&viewport);
}

// Stage 0 shows the texture's colour; stage 1 is off.
void selectTextureColor(IDirect3DDevice9* device)
{
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

}  // namespace

// The model into the 512 x 512 float target: moved 0.5 along x, spun by the application time
// and turned by the keys.
void CGlowApp::drawScenePass(IDirect3DDevice9* device)
{
    device->SetRenderTarget(0, sceneSurface);
    device->SetDepthStencilSurface(sceneDepthSurface);
    setViewport(device, sceneSize);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    effect->SetTechnique(technique);
    // With flags 0 the effect saves the device state its passes change, and End puts that state
    // back.
    effect->Begin(nullptr, 0);
    effect->Pass(0);

    D3DXMATRIX offset, spin, model, inverse;
    // Vectors are rows here, so the left matrix acts first: the model moves out by 0.5 and then
    // turns, which makes it circle the Y axis at that radius while it spins. One turn takes about
    // 6.28 units of appTime. The turn by the keys comes last.
    D3DXMatrixTranslation(&offset, 0.5f, 0.0f, 0.0f);
    D3DXMatrixRotationY(&spin, appTime);
    D3DXMatrixMultiply(&model, &offset, &spin);
    D3DXMatrixMultiply(&model, &model, &world);
    D3DXMatrixInverse(&inverse, nullptr, &model);

    // The light and the eye in the model's own coordinates.
    D3DXVECTOR4 worldLight(1.0f, 1.0f, -1.0f, 0.0f);
    // The inverse matrix carries world vectors into model space. With w = 0 the light is a
    // direction and ignores the 0.5 shift; the eye is a point and includes it. For an identity
    // matrix the light becomes (0.577, 0.577, -0.577). The eye has to be the one advanceFrame
    // builds the view from.
    D3DXVECTOR4 lightDirection;
    D3DXVec4Transform(&lightDirection, &worldLight, &inverse);
    lightDirection.w = 0.0f;
    D3DXVec4Normalize(&lightDirection, &lightDirection);
    effect->SetVector(lightDirParam, &lightDirection);
    D3DXVECTOR3 worldEye(0.0f, 0.0f, -distance);
    D3DXVECTOR4 eyePosition;
    D3DXVec3Transform(&eyePosition, &worldEye, &inverse);
    effect->SetVector(eyePosParam, &eyePosition);

    D3DXMATRIX worldViewProjection;
    D3DXMatrixMultiply(&worldViewProjection, &model, &view);
    D3DXMatrixMultiply(&worldViewProjection, &worldViewProjection, &projection);
    effect->SetMatrix(wvpParam, &worldViewProjection);

    for (DWORD i = 0; i < mesh->materialCount; i++) {
        const D3DCOLORVALUE& diffuse = mesh->materials[i].Diffuse;
        D3DXVECTOR4 color(diffuse.r, diffuse.g, diffuse.b, diffuse.a);
        effect->SetVector(colorParam, &color);
        mesh->deviceMesh->DrawSubset(i);
    }
    effect->End();
}

// The scene reduced to 128 x 128.
void CGlowApp::drawDownsamplePass(IDirect3DDevice9* device)
{
    device->SetRenderTarget(0, downsampleSurface);
    setViewport(device, glowSize);
    // Depth testing stays off through the blur, the scene copy and the composite. The scene's 512
    // depth surface stays bound meanwhile, which is allowed because it is larger than the 128
    // targets.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    selectTextureColor(device);
    device->SetFVF(FilterQuadVertex::format);
    device->SetTexture(0, sceneTexture);

    effect->SetTechnique(technique);
    effect->Begin(nullptr, 0);
    effect->Pass(1);
    effect->SetTexture(srcMapParam, sceneTexture);
    FilterQuad downsample;
    buildDownsampleQuad(downsample);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, downsample.vertices, sizeof(FilterQuadVertex));
    effect->End();
}

// Both directions of the separable blur, once per weight set.
void CGlowApp::drawBlurPasses(IDirect3DDevice9* device)
{
    BlurQuad blur;
    buildBlurQuad(blur);
    struct BlurRun {
        int weightSet;
        IDirect3DSurface9* result;
    };
    const BlurRun runs[2] = {{0, wideGlowSurface}, {1, narrowGlowSurface}};

    effect->SetTechnique(technique);
    effect->Begin(nullptr, 0);
    for (const BlurRun& run : runs) {
        // Both runs share this intermediate target, so the second overwrites the first and the
        // thumbnail shows the narrow run. No viewport call is needed, since setting a render
        // target also resets the viewport to its full size.
        device->SetRenderTarget(0, blurTempSurface);
        effect->Pass(2);
        // Set 1 starts at glowWeights[8], the first narrow entry.
        effect->SetVectorArray(weightParam, &glowWeights[8 * run.weightSet], 8);
        device->SetVertexDeclaration(quadDeclaration);
        effect->SetTexture(srcMapParam, downsampleTexture);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, blur.vertices, sizeof(BlurQuadVertex));

        device->SetRenderTarget(0, run.result);
        effect->Pass(3);
        effect->SetTexture(srcMapParam, blurTempTexture);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, blur.vertices, sizeof(BlurQuadVertex));
    }
    effect->End();
}

// Both glows added onto the back buffer.
void CGlowApp::drawGlowComposite(IDirect3DDevice9* device, float width, float height)
{
    effect->SetTechnique(technique);
    effect->Begin(nullptr, 0);
    effect->Pass(4);
    // One plus one adds the glow to what is already there, so the sharp image has to be on the
    // back buffer first.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetFVF(CompositeQuadVertex::format);
    effect->SetTexture(srcMapParam, wideGlowTexture);
    effect->SetTexture(srcMap2Param, narrowGlowTexture);
    CompositeQuad composite;
    buildCompositeQuad(composite, width, height);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, composite.vertices, sizeof(CompositeQuadVertex));
    effect->End();
}

// The five intermediate images side by side along the top edge.
void CGlowApp::drawThumbnails(IDirect3DDevice9* device)
{
    selectTextureColor(device);
    device->SetVertexShader(nullptr);
    device->SetFVF(FilterQuadVertex::format);
    device->SetPixelShader(nullptr);
    IDirect3DTexture9* shown[5] = {sceneTexture, downsampleTexture, blurTempTexture, wideGlowTexture,
                                   narrowGlowTexture};
    for (int i = 0; i < 5; i++) {
        device->SetTexture(0, shown[i]);
        FilterQuad thumbnail;
        buildThumbnailQuad(thumbnail, i);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, thumbnail.vertices, sizeof(FilterQuadVertex));
    }
}

HRESULT CGlowApp::renderFrame()
{
    // A frame that cannot begin is skipped without being reported as an error; nothing has been
    // fetched yet that would need a release.
    if (FAILED(device->BeginScene()))
        return S_OK;

    // The two surface getters each add a reference, released below once the surfaces are bound
    // again; a back buffer still referenced would make a later device reset fail.
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    D3DVIEWPORT9 savedViewport;
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    device->GetViewport(&savedViewport);

    if (effect != nullptr) {
        drawScenePass(device);
        drawDownsamplePass(device);
        drawBlurPasses(device);
    }

    // The target goes first and the viewport last, because setting the target would overwrite the
    // restored viewport.
    device->SetRenderTarget(0, savedTarget);
    device->SetDepthStencilSurface(savedDepth);
    device->SetViewport(&savedViewport);
    if (savedTarget != nullptr)
        savedTarget->Release();
    if (savedDepth != nullptr)
        savedDepth->Release();

    // The sharp image stretched over the whole viewport.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, backgroundColor, 1.0f, 0);
    float width = (float)savedViewport.Width;
    float height = (float)savedViewport.Height;
    device->SetFVF(FilterQuadVertex::format);
    device->SetTexture(0, sceneTexture);
    FilterQuad sceneCopy;
    buildSceneCopyQuad(sceneCopy, width, height);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, sceneCopy.vertices, sizeof(FilterQuadVertex));

    if (effect != nullptr)
        drawGlowComposite(device, width, height);

    // The scene pass sets none of these itself, so without them the next frame's model would be
    // drawn with no depth test and added onto the cleared target.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    drawOverlayText();
    drawThumbnails(device);

    device->EndScene();
    return S_OK;
}

// The key hint lowest, then the device, then the frame rate, at the bottom-left corner.
HRESULT CGlowApp::drawOverlayText()
{
    const char* lines[3] = {"Press 'F2' to configure display", deviceDescription, frameStatistics};
    float x = 2.0f;
    // For a height of 512 the three lines land at y = 492, 472 and 452.
    float y = (float)backBufferDesc.Height;
    for (const char* line : lines) {
        char text[260];
        copyTextBounded(text, line, sizeof(text));
        y -= 20.0f;
        font->renderText(x, y, textColor, text, 0);
    }
    return S_OK;
}
