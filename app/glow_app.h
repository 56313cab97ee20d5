// The glow demo: a model that circles and spins, drawn into a floating-point target, reduced,
// blurred twice per colour channel and composited with its wide and narrow glow.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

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
    HRESULT advanceFrame() override;
    HRESULT shutdownScene() override;
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The two weight sets of the glow filter: entries 0-7 are the wide set, 8-15 the narrow.
    void computeGlowWeights();
    KeyState& sampleKeys(KeyState& state);

    D3DXVECTOR4 glowWeights[16];
    D3DXMATRIX world;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    int loading;
    KeyState keys;
    float pitch;
    float yaw;
    float distance;
};
