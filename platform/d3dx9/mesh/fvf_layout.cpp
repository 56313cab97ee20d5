/*
 * Decodes a flexible vertex format into byte offsets and puts that layout to use. layoutOf is the
 * one place that reads the element bits in order; the vertex size, the declaration and the vertex
 * conversion all start from its result. A format it rejects gives size 0 from D3DXGetFVFVertexSize
 * and an error from D3DXDeclaratorFromFVF.
 */
#include "d3dx9/mesh/fvf_layout.h"

#include <d3dx9mesh.h>

#include <algorithm>
#include <cstring>

namespace glow::d3dx9 {

std::optional<FvfLayout> layoutOf(DWORD fvf)
{
    constexpr DWORD kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                                 D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                                 D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    if (fvf & ~kKnownBits)
        return std::nullopt;
    FvfLayout layout;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case 0: break;
    case D3DFVF_XYZ: layout.positionFloats = 3; offset = 12; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: layout.positionFloats = 4; offset = 16; break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
        layout.positionFloats = 3;
        offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2);
        break;
    default: return std::nullopt;
    }
    // Hands out the next free bytes, so the order of the calls below is the order in memory that
    // Direct3D fixes for these elements. XYZ with a normal and one 2-float texcoord gives normal
    // 12, texcoord 24, stride 32.
    auto place = [&offset](int& field, UINT size) {
        field = static_cast<int>(offset);
        offset += size;
    };
    if (fvf & D3DFVF_NORMAL)
        place(layout.normal, 12);
    if (fvf & D3DFVF_PSIZE)
        place(layout.pointSize, 4);
    if (fvf & D3DFVF_DIFFUSE)
        place(layout.diffuse, 4);
    if (fvf & D3DFVF_SPECULAR)
        place(layout.specular, 4);
    layout.texcoordSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15, but the layout arrays have 8 entries.
    if (layout.texcoordSets > 8)
        return std::nullopt;
    for (UINT set = 0; set < layout.texcoordSets; ++set) {
        // Each set has a two-bit size code from bit 16 up; code 0 means two floats, so plain
        // D3DFVF_TEX1 is a 2D coordinate.
        static constexpr UINT kFloatsByCode[4] = {2, 3, 4, 1};
        const UINT floats = kFloatsByCode[(fvf >> (16 + set * 2)) & 3];
        layout.texcoordFloats[set] = floats;
        place(layout.texcoord[set], floats * 4);
    }
    layout.stride = offset;
    return layout;
}

// Both buffers must hold a full stride of their own layout and must not overlap.
void convertVertex(const FvfLayout& from, const std::byte* source, const FvfLayout& to, std::byte* destination)
{
    std::memset(destination, 0, to.stride);
    std::memcpy(destination, source, std::min(from.positionFloats, to.positionFloats) * 4);
    auto copy = [&](int fromOffset, int toOffset, UINT bytes) {
        if (fromOffset >= 0 && toOffset >= 0)
            std::memcpy(destination + toOffset, source + fromOffset, bytes);
    };
    copy(from.normal, to.normal, 12);
    copy(from.pointSize, to.pointSize, 4);
    copy(from.diffuse, to.diffuse, 4);
    copy(from.specular, to.specular, 4);
    // Entries past texcoordSets are 0, not -1, so the count has to bound the loop. When sizes
    // differ the shorter wins: a 2-float set copied into a 3-float one leaves the third float
    // zero.
    for (UINT set = 0; set < std::min(from.texcoordSets, to.texcoordSets); ++set)
        copy(from.texcoord[set], to.texcoord[set], 4 * std::min(from.texcoordFloats[set], to.texcoordFloats[set]));
}

}  // namespace glow::d3dx9

UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf)
{
    const auto layout = glow::d3dx9::layoutOf(fvf);
    return layout ? layout->stride : 0;
}

// Writes nothing on failure. Otherwise it adds at most 13 elements and the end marker, well inside
// MAX_FVF_DECL_SIZE.
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    const auto layout = glow::d3dx9::layoutOf(fvf);
    if (!declaration || !layout)
        return D3DERR_INVALIDCALL;
    int count = 0;
    auto add = [&](int offset, BYTE type, BYTE usage, BYTE index) {
        declaration[count++] = {0, static_cast<WORD>(offset), type, D3DDECLMETHOD_DEFAULT, usage, index};
    };
    if (layout->positionFloats)
        add(0, layout->positionFloats == 4 ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT3,
            (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION, 0);
    if (layout->normal >= 0)
        add(layout->normal, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (layout->pointSize >= 0)
        add(layout->pointSize, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (layout->diffuse >= 0)
        add(layout->diffuse, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (layout->specular >= 0)
        add(layout->specular, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // The FLOAT1 to FLOAT4 type codes are consecutive, so a 2-float set gives FLOAT1 + 1, which is
    // FLOAT2.
    for (UINT set = 0; set < layout->texcoordSets; ++set)
        add(layout->texcoord[set], static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + layout->texcoordFloats[set] - 1),
            D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set));
    declaration[count] = D3DDECL_END();
    return S_OK;
}
