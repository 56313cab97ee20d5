// A fixed-function scene on the demo's device, against a committed picture and HAL against
// REF: a lit torus whose cube map is read at the camera-space reflection vector, in table
// fog, with its wireframe drawn over it. GLOW_UPDATE_GOLDEN=1 rewrites the picture.
#include "glow_run.h"

#include <d3dx9.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Offers no HAL device, so a start with this profile has to end up on REF.
const char refOnlyProfile[] = "[adapter]\ndescription = Glow Reference-Only Machine\ndevices = REF\n";
constexpr UINT kSize = 256;

// Position and normal, 24 bytes without gaps, in the order the vertex format D3DFVF_XYZ |
// D3DFVF_NORMAL demands. Its size is passed as the stride. Texture coordinates are missing because
// the device generates them.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
};

// A torus around the y axis: ring radius 1, tube radius 0.4.
void torus(std::vector<MeshVertex>& vertices, std::vector<uint16_t>& indices)
{
    const int rings = 32, sides = 16;
    const float pi = 3.14159265f;
    // Both loops include their end value, so the seams get vertices of their own: 33 * 17 = 561 in
    // all, well within 16-bit indices.
    for (int i = 0; i <= rings; i++) {
        const float a = 2 * pi * float(i) / rings;
        for (int j = 0; j <= sides; j++) {
            const float b = 2 * pi * float(j) / sides;
            // The normal has length 1, so the position is the centre of the tube at angle a plus
            // 0.4 times the normal.
            const float nx = std::cos(b) * std::cos(a), ny = std::sin(b), nz = std::cos(b) * std::sin(a);
            vertices.push_back({std::cos(a) + 0.4f * nx, 0.4f * ny, std::sin(a) + 0.4f * nz, nx, ny, nz});
        }
    }
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < sides; j++) {
            // A ring holds sides + 1 = 17 vertices, so the first quad is made of 0, 1, 17 and 1,
            // 18, 17. Both triangles wind the same way, which culling depends on; the whole mesh
            // has 1024.
            const auto at = [&](int r, int s) { return uint16_t(r * (sides + 1) + s); };
            indices.insert(indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
        }
}

// Six faces in their own colours with a darker checker, so the reflection shows where it
// reads.
IDirect3DCubeTexture9* environmentMap(IDirect3DDevice9* device)
{
    IDirect3DCubeTexture9* cube = nullptr;
    if (FAILED(device->CreateCubeTexture(32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr)))
        return nullptr;
    const D3DCOLOR faces[6] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040, 0xFF40E0E0, 0xFFE040E0};
    for (UINT face = 0; face < 6; face++) {
        D3DLOCKED_RECT locked;
        if (FAILED(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0)))
            continue;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // Squares of 4 x 4 texels, dark where exactly one of the two square indices is
                // odd.
                const bool dark = ((x / 4) ^ (y / 4)) & 1;
                // Halves all channels at once. The mask drops the bit each channel shifts into its
                // neighbour: 0xFFE04040 becomes 0x702020, and the alpha is put back to give
                // 0xFF702020. Pitch counts bytes, so the row is found before the cast.
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                    dark ? (faces[face] >> 1 & 0x7F7F7F) | 0xFF000000 : faces[face];
            }
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    return cube;
}

// Render states are DWORDs, and the device expects the bit pattern of a float there: 1.0f goes in
// as 0x3F800000. A plain cast would turn 3.6f into 3.
DWORD floatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

void setSceneState(IDirect3DDevice9* d, IDirect3DCubeTexture9* cube)
{
    D3DXMATRIX world, spin, tilt, view, projection;
    D3DXMatrixRotationY(&spin, 0.6f);
    D3DXMatrixRotationX(&tilt, 0.9f);
    // Direct3D multiplies row vectors from the left, so the spin about y comes first and the tilt
    // about x second.
    D3DXMatrixMultiply(&world, &spin, &tilt);
    const D3DXVECTOR3 eye(0, 0.4f, -4.4f), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The eye is about 4.42 from the centre and the torus reaches 1.4 out, so its depths stay
    // between about 3.0 and 5.8, inside the planes at 1 and 10.
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, 1, 1, 10);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);

    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.5f, -0.7f, 0.5f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.9f, 0.85f, 0.7f, 1};
    material.Ambient = {1, 1, 1, 1};
    d->SetMaterial(&material);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF303030);

    d->SetTexture(0, cube);
    // The cube's colour is multiplied by the lit vertex colour, so shading and reflection both
    // show in the picture.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // The reflection vector is computed from the position and normal of each vertex. COUNT3 below
    // passes on all three components, which a cube lookup needs.
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // The range lies within the depths of the torus, so its near parts stay clear and the fog
    // thickens behind: halfway, at 4.6, it is half fog.
    d->SetRenderState(D3DRS_FOGSTART, floatBits(3.6f));
    d->SetRenderState(D3DRS_FOGEND, floatBits(5.6f));
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);

    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // With both shaders null the device uses the fixed-function pipeline, whatever was bound
    // before.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
}

// The wireframe over the solid torus: unlit, one colour, pulled toward the eye.
void setWireframeState(IDirect3DDevice9* d)
{
    // Must follow setSceneState: transforms, fog, depth test and culling are not set again and
    // carry over from the solid pass.
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFF060);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTexture(0, nullptr);
    // The lines lie on the very surface already in the depth buffer. The small negative bias
    // brings them in front, so that rounding does not break them up.
    d->SetRenderState(D3DRS_DEPTHBIAS, floatBits(-0.002f));
}

// Draws the scene into its own target on the device and reads it back.
HRESULT drawScene(IDirect3DDevice9* d, Picture& picture)
{
    // All start as null so that the cleanup at the end can run whichever step failed.
    IDirect3DSurface9 *target = nullptr, *depth = nullptr, *copy = nullptr, *oldTarget = nullptr, *oldDepth = nullptr;
    IDirect3DCubeTexture9* cube = environmentMap(d);
    IDirect3DStateBlock9* saved = nullptr;
    HRESULT hr = cube ? S_OK : E_FAIL;
    // Records the state before anything is changed. Each later step runs only while hr is a
    // success, so the first error is the one returned.
    if (SUCCEEDED(hr)) hr = d->CreateStateBlock(D3DSBT_ALL, &saved);
    if (SUCCEEDED(hr)) hr = d->CreateRenderTarget(kSize, kSize, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr);
    if (SUCCEEDED(hr)) hr = d->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr);
    if (SUCCEEDED(hr)) hr = d->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (SUCCEEDED(hr)) {
        // Both getters add a reference, which the release loop gives back.
        d->GetRenderTarget(0, &oldTarget);
        d->GetDepthStencilSurface(&oldDepth);
        d->SetRenderTarget(0, target);
        d->SetDepthStencilSurface(depth);
        const D3DVIEWPORT9 viewport = {0, 0, kSize, kSize, 0, 1};
        d->SetViewport(&viewport);
        std::vector<MeshVertex> vertices;
        std::vector<uint16_t> indices;
        torus(vertices, indices);
        const UINT triangles = UINT(indices.size() / 3);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1, 0);
        setSceneState(d, cube);
        d->BeginScene();
        hr = d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), triangles, indices.data(),
                                       D3DFMT_INDEX16, vertices.data(), sizeof(MeshVertex));
        setWireframeState(d);
        if (SUCCEEDED(hr))
            hr = d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), triangles, indices.data(),
                                           D3DFMT_INDEX16, vertices.data(), sizeof(MeshVertex));
        d->EndScene();
    }
    // The target was created as not lockable, so its pixels go through a system-memory surface of
    // the same size and format.
    if (SUCCEEDED(hr)) hr = d->GetRenderTargetData(target, copy);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(hr)) hr = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
        picture.width = picture.height = int(kSize);
        picture.pixels.resize(size_t(kSize) * kSize);
        // Copied row by row, since the surface's pitch may be larger than the 1024 bytes of a
        // packed row.
        for (UINT y = 0; y < kSize; y++)
            std::memcpy(&picture.pixels[size_t(y) * kSize], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, kSize * 4);
        copy->UnlockRect();
    }
    // The old target goes back before the state block is applied, because SetRenderTarget resets
    // the viewport to the whole target and Apply then restores the saved one.
    if (oldTarget) {
        d->SetRenderTarget(0, oldTarget);
        d->SetDepthStencilSurface(oldDepth);
    }
    if (saved) saved->Apply();
    d->SetTexture(0, nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{saved, cube, target, depth, copy, oldTarget, oldDepth})
        if (object) object->Release();
    return hr;
}

class FixedFunctionScene : public GlowRun {};

TEST_F(FixedFunctionScene, HalMatchesTheCommittedPicture)
{
    ASSERT_EQ(start(), S_OK);
    Picture picture;
    ASSERT_EQ(drawScene(device(), picture), S_OK);
    const std::string path = std::string(GLOW_SOURCE_DIR) + "/tests/e2e_frames/golden/fixed_function_scene.png";
    const char* update = std::getenv("GLOW_UPDATE_GOLDEN");
    // Only a value that begins with 1 rewrites the picture, and the test then returns without
    // comparing anything.
    if (update && *update == '1') {
        ASSERT_TRUE(writePicture(path, picture)) << path;
        return;
    }
    std::optional<Picture> golden = readPicture(path);
    ASSERT_TRUE(golden) << "missing " << path;
    PictureDifference difference = comparePictures(picture, *golden, 2);
    // A pixel counts as different when a channel is off by more than 2, and 65536 / 1000 allows 65
    // such pixels.
    EXPECT_LE(difference.pixelsOver, picture.pixels.size() / 1000) << "largest channel difference " << difference.largest;
    // Leaves the drawn picture in the build directory to be viewed beside the committed one.
    if (HasFailure())
        writePicture(std::string(GLOW_BINARY_DIR) + "/fixed_function_scene_actual.png", picture);
}

TEST_F(FixedFunctionScene, ReferenceDeviceDrawsTheSameBytes)
{
    Picture hal, ref;
    ASSERT_EQ(start(), S_OK);
    ASSERT_EQ(drawScene(device(), hal), S_OK);
    restart();
    ASSERT_EQ(start(refOnlyProfile), S_OK);
    // Makes sure the profile took effect; otherwise the test could compare HAL with itself and
    // pass.
    ASSERT_EQ(app().deviceCaps.DeviceType, D3DDEVTYPE_REF);
    ASSERT_EQ(drawScene(device(), ref), S_OK);
    ASSERT_EQ(hal.pixels.size(), ref.pixels.size());
    size_t differing = 0;
    // The top byte is unused in X8R8G8B8, so only the colour bits are compared, here without any
    // tolerance.
    for (size_t i = 0; i < hal.pixels.size(); i++)
        differing += (hal.pixels[i] & 0xFFFFFF) != (ref.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
