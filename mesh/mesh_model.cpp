#include "mesh_model.h"

#include "media_search.h"

#include <new>

namespace {

const int kPathSize = 260;
const DWORD kOptimizeFlags = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE;

template <typename T>
void releaseInterface(T*& object)
{
    if (object) {
        object->Release();
        object = NULL;
    }
}

// The search result code is not looked at: a file that is not found shows up as the loader's
// failure. A search that fails before its last step (no media folder in the registry)
// leaves the path empty; the loader is then given the name itself, so that its message
// names the file that is missing.
void locateMediaOrKeepName(char* path, const char* fileName)
{
    path[0] = '\0';
    LocateMediaFile(path, kPathSize, fileName);
    if (path[0] == '\0')
        copyTextBounded(path, fileName, kPathSize);
}

}  // namespace

CMeshModel::CMeshModel(const char* modelName)
    : systemMesh(NULL), deviceMesh(NULL), materialCount(0), materials(NULL), textures(NULL)
{
    name[0] = '\0';
    copyTextBounded(name, modelName ? modelName : "", sizeof(name));
}

CMeshModel::~CMeshModel()
{
    releaseAll();
}

HRESULT CMeshModel::loadFromFile(IDirect3DDevice9* device, const char* fileName)
{
    char path[kPathSize];
    locateMediaOrKeepName(path, fileName);

    ID3DXBuffer* adjacency = NULL;
    ID3DXBuffer* loadedMaterials = NULL;
    HRESULT hr = D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, device, &adjacency, &loadedMaterials, NULL,
                                    &materialCount, &systemMesh);
    if (FAILED(hr))
        return hr;

    // The attribute sort builds the attribute table: subset i is exactly material i's faces.
    const DWORD* adjacencyWords = adjacency ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : NULL;
    hr = systemMesh->OptimizeInplace(kOptimizeFlags, adjacencyWords, NULL, NULL, NULL);
    if (SUCCEEDED(hr)) {
        if (loadedMaterials && materialCount > 0)
            hr = copyMaterials(device, static_cast<const D3DXMATERIAL*>(loadedMaterials->GetBufferPointer()));
        else
            hr = S_OK;
    }
    releaseInterface(adjacency);
    releaseInterface(loadedMaterials);
    return hr;
}

HRESULT CMeshModel::copyMaterials(IDirect3DDevice9* device, const D3DXMATERIAL* loaded)
{
    materials = new (std::nothrow) D3DMATERIAL9[materialCount];
    if (!materials)
        return E_OUTOFMEMORY;
    textures = new (std::nothrow) IDirect3DTexture9*[materialCount];
    if (!textures)
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < materialCount; ++i) {
        materials[i] = loaded[i].MatD3D;
        textures[i] = NULL;
        if (loaded[i].pTextureFilename == NULL)
            continue;
        char textureName[kPathSize];
        char texturePath[kPathSize];
        copyTextBounded(textureName, loaded[i].pTextureFilename, kPathSize);
        locateMediaOrKeepName(texturePath, textureName);
        // A missing or unreadable texture leaves this entry empty and never fails the load.
        if (FAILED(D3DXCreateTextureFromFileA(device, texturePath, &textures[i])))
            textures[i] = NULL;
    }
    return S_OK;
}

HRESULT CMeshModel::createDeviceMesh(IDirect3DDevice9* device)
{
    if (!systemMesh)
        return E_FAIL;
    // Options 0 put the clone's buffers in the default pool; it is released before every reset.
    if (FAILED(systemMesh->CloneMeshFVF(0, systemMesh->GetFVF(), device, &deviceMesh))) {
        deviceMesh = NULL;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMeshModel::releaseDeviceMesh()
{
    releaseInterface(deviceMesh);
    return S_OK;
}

HRESULT CMeshModel::releaseAll()
{
    releaseDeviceMesh();
    for (DWORD i = 0; i < materialCount; ++i)
        if (textures)
            releaseInterface(textures[i]);
    delete[] textures;
    textures = NULL;
    delete[] materials;
    materials = NULL;
    releaseInterface(systemMesh);
    materialCount = 0;
    return S_OK;
}
