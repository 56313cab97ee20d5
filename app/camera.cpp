#include "glow_app.h"

namespace {

bool keyIsDown(int virtualKey)
{
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// +dt when only the first key of a pair is held, -dt when only the second is.
float pairStep(int increase, int decrease, float dt)
{
    if (increase && !decrease)
        return dt;
    if (decrease && !increase)
        return -dt;
    return 0.0f;
}

}  // namespace

// Reads the keyboard directly; while paused the keys count as released.
KeyState& CGlowApp::sampleKeys(KeyState& state)
{
    const int virtualKeys[6] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, 'Z', 'X'};
    int* fields[6] = {&state.up, &state.down, &state.left, &state.right, &state.keyZ, &state.keyX};
    for (int i = 0; i < 6; i++)
        *fields[i] = renderingActive && keyIsDown(virtualKeys[i]) ? 1 : 0;
    return state;
}

// Turns the model with the arrows and moves the camera with Z and X, per second of frame time.
HRESULT CGlowApp::advanceFrame()
{
    float dt = frameElapsed;
    sampleKeys(keys);
    yaw += pairStep(keys.left, keys.right, dt);
    pitch += pairStep(keys.up, keys.down, dt);

    D3DXMATRIX turnY, turnX;
    D3DXMatrixRotationY(&turnY, yaw);
    D3DXMatrixRotationX(&turnX, pitch);
    D3DXMatrixMultiply(&world, &turnY, &turnX);

    distance += pairStep(keys.keyZ, keys.keyX, dt);
    D3DXVECTOR3 eye(0.0f, 0.0f, -distance);
    D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    return S_OK;
}
