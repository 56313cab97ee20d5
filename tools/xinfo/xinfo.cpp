// xinfo FILE.x: loads the file with D3DXLoadMeshFromXA on a reference device and prints
// vertices, faces, materials (diffuse colour, texture), the vertex format and the attribute
// table after OptimizeInplace; or the error code and its name, with exit status 1.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <dxerr.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Prints the failing call with its HRESULT in hex and by name on standard output, the same stream
// as the summary. The result is always 1, so a caller can report and set the exit status in one
// step with return fail(...).
int fail(const char* what, HRESULT hr)
{
    std::printf("error %s: 0x%08x %s\n", what, static_cast<unsigned>(hr), DXGetErrorStringA(hr));
    return 1;
}

// Each name brings its own leading space, so the result can follow the hex value directly, and a
// format with none of these parts adds nothing. For example, 0x112 gives " XYZ NORMAL TEX1".
std::string fvfText(DWORD fvf)
{
    std::string text;
    // The position type is a multi-bit field, not a flag, so it is masked and compared whole.
    // D3DFVF_XYZB1 (0x006) also contains the XYZ bit (0x002) and would pass a plain bit test.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ)
        text += " XYZ";
    if (fvf & D3DFVF_NORMAL)
        text += " NORMAL";
    if (fvf & D3DFVF_DIFFUSE)
        text += " DIFFUSE";
    // The texture coordinate count is a number stored from bit 8 up: 0x200 shifted right by 8
    // gives TEX2.
    if (fvf & D3DFVF_TEXCOUNT_MASK)
        text += " TEX" + std::to_string((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    return text;
}

// Borrows the device, which the caller still releases, but owns the mesh and both buffers that the
// load returns. The result is the exit status for main.
int describe(IDirect3DDevice9* device, const char* file)
{
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = D3DXLoadMeshFromXA(file, D3DXMESH_SYSTEMMEM, device, &adjacency, &materials, nullptr, &materialCount,
                                    &mesh);
    if (FAILED(hr))
        return fail("D3DXLoadMeshFromXA", hr);
    std::printf("vertices %lu\nfaces %lu\nmaterials %lu\n", static_cast<unsigned long>(mesh->GetNumVertices()),
                static_cast<unsigned long>(mesh->GetNumFaces()), static_cast<unsigned long>(materialCount));
    std::printf("fvf 0x%03x%s\nbytes per vertex %lu\n", static_cast<unsigned>(mesh->GetFVF()),
                fvfText(mesh->GetFVF()).c_str(), static_cast<unsigned long>(mesh->GetNumBytesPerVertex()));
    // The buffer holds materialCount records in a row. Texture names are pointers that stay valid
    // only while the buffer lives, so it is released after the printing. Without a buffer the loop
    // does not run.
    const auto* records = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; records && i < materialCount; ++i) {
        const D3DCOLORVALUE& d = records[i].MatD3D.Diffuse;
        std::printf("material %lu diffuse %.3f %.3f %.3f %.3f texture %s\n", static_cast<unsigned long>(i), d.r, d.g,
                    d.b, d.a, records[i].pTextureFilename ? records[i].pTextureFilename : "(none)");
    }
    // The attribute sort groups faces by material index, which gives one range per subset for the
    // table below. Compacting can drop unused vertices, so the vertex count is printed again
    // afterwards.
    hr = mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                               static_cast<const DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr);
    int status = 0;
    if (SUCCEEDED(hr)) {
        DWORD ranges = 0;
        // With a null table the call only reports the number of ranges, which sizes the vector for
        // the second call.
        mesh->GetAttributeTable(nullptr, &ranges);
        std::vector<D3DXATTRIBUTERANGE> table(ranges);
        mesh->GetAttributeTable(table.data(), &ranges);
        std::printf("optimized vertices %lu\nattribute table %lu\n", static_cast<unsigned long>(mesh->GetNumVertices()),
                    static_cast<unsigned long>(ranges));
        for (const D3DXATTRIBUTERANGE& r : table)
            std::printf("subset %lu faces %lu+%lu vertices %lu+%lu\n", static_cast<unsigned long>(r.AttribId),
                        static_cast<unsigned long>(r.FaceStart), static_cast<unsigned long>(r.FaceCount),
                        static_cast<unsigned long>(r.VertexStart), static_cast<unsigned long>(r.VertexCount));
    } else {
        // Keeps the status instead of returning, so the releases below still run.
        status = fail("OptimizeInplace", hr);
    }
    mesh->Release();
    adjacency->Release();
    if (materials)
        materials->Release();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Status 2 marks wrong usage, distinct from the 1 that fail returns.
    if (argc != 2) {
        std::fprintf(stderr, "usage: xinfo FILE.x\n");
        return 2;
    }
    setenv("GLOW_BACKEND", "headless", 1);  // a summary never needs a display
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "xinfo";
    RegisterClassA(&windowClass);
    // Created without WS_VISIBLE and never shown; it only gives the device a window to belong to.
    HWND window = CreateWindowExA(0, "xinfo", "xinfo", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                  nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return fail("Direct3DCreate9", E_FAIL);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &pp, &device);
    if (FAILED(hr)) {
        d3d->Release();
        return fail("CreateDevice", hr);
    }
    // The status is held so that the device, then the Direct3D object and the window, can be
    // released before returning.
    const int status = describe(device, argv[1]);
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    return status;
}
