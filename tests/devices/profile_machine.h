// A Direct3D object over a machine described by profile text, for the duration of a test.
#pragma once

#include <d3d9.h>

#include "d3d9/runtime/profile.h"

#include <string>

class ProfileMachine {
public:
    explicit ProfileMachine(const std::string& profileText)
    {
        glow::d3d9::runtime::overrideProfileText(profileText);
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    }
    ~ProfileMachine()
    {
        if (direct3d != nullptr)
            direct3d->Release();
        glow::d3d9::runtime::overrideProfileText(std::nullopt);
    }
    ProfileMachine(const ProfileMachine&) = delete;
    ProfileMachine& operator=(const ProfileMachine&) = delete;

    IDirect3D9* direct3d = nullptr;
};
