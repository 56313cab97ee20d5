// The mesh model: one mesh read from an X file with its materials and the textures they
// name, prepared once per device, plus a copy in the device's default pool that is drawn
// and is rebuilt around every device reset.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

class CMeshModel {
public:
    explicit CMeshModel(const char* modelName);
    virtual ~CMeshModel();

    // Finds the file through the media search, loads and optimises it, copies the materials
    // and loads their textures (a texture that fails leaves its entry null).
    HRESULT loadFromFile(IDirect3DDevice9* device, const char* fileName);
    // Clones the loaded mesh into the default pool: S_OK or E_FAIL.
    HRESULT createDeviceMesh(IDirect3DDevice9* device);
    HRESULT releaseDeviceMesh();
    HRESULT releaseAll();

    char name[512];
    ID3DXMesh* systemMesh;
    ID3DXMesh* deviceMesh;
    DWORD materialCount;
    D3DMATERIAL9* materials;
    IDirect3DTexture9** textures;

private:
    HRESULT copyMaterials(IDirect3DDevice9* device, const D3DXMATERIAL* loaded);

    CMeshModel(const CMeshModel&);
    CMeshModel& operator=(const CMeshModel&);
};
