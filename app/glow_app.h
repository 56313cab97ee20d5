// The glow demo: a model that circles and spins, drawn into a floating-point target, reduced,
// blurred twice per colour channel and composited with its wide and narrow glow.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include "glyph_font.h"
#include "mesh_model.h"
#include "render_app.h"

// The keys sampled each frame; 1 while held.
struct KeyState {
    int up;
    int down;
    int left;
    int right;
    int keyZ;
    int keyX;
};

class CGlowApp : public CRenderApp {
public:
    CGlowApp();
    ~CGlowApp() override;

    HRESULT checkDeviceCaps(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT backBufferFormat) override;
    HRESULT initScene() override;
    HRESULT createDeviceResources() override;
    HRESULT restoreDeviceResources() override;
    HRESULT advanceFrame() override;
    HRESULT renderFrame() override;
    HRESULT releaseVolatileResources() override;
    HRESULT releaseDeviceResources() override;
    HRESULT shutdownScene() override;
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The two weight sets of the glow filter: entries 0-7 are the wide set, 8-15 the narrow.
    void computeGlowWeights();
    KeyState& sampleKeys(KeyState& state);
    HRESULT drawOverlayText();

    D3DXVECTOR4 glowWeights[16];
    CMeshModel* mesh;
    ID3DXEffect* effect;
    D3DXHANDLE technique;
    D3DXHANDLE weightParam;
    D3DXHANDLE srcMapParam;
    D3DXHANDLE srcMap2Param;
    D3DXHANDLE wvpParam;
    D3DXHANDLE lightDirParam;
    D3DXHANDLE eyePosParam;
    D3DXHANDLE colorParam;
    IDirect3DVertexDeclaration9* quadDeclaration;
    IDirect3DSurface9* sceneDepthSurface;
    IDirect3DTexture9* sceneTexture;
    IDirect3DSurface9* sceneSurface;
    IDirect3DTexture9* downsampleTexture;
    IDirect3DSurface9* downsampleSurface;
    IDirect3DTexture9* blurTempTexture;
    IDirect3DSurface9* blurTempSurface;
    IDirect3DTexture9* wideGlowTexture;
    IDirect3DSurface9* wideGlowSurface;
    IDirect3DTexture9* narrowGlowTexture;
    IDirect3DSurface9* narrowGlowSurface;
    D3DXMATRIX world;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    int loading;
    CGlyphFont* font;
    KeyState keys;
    float pitch;
    float yaw;
    float distance;

private:
    void drawScenePass(IDirect3DDevice9* device);
    void drawDownsamplePass(IDirect3DDevice9* device);
    void drawBlurPasses(IDirect3DDevice9* device);
    void drawGlowComposite(IDirect3DDevice9* device, float width, float height);
    void drawThumbnails(IDirect3DDevice9* device);
};
