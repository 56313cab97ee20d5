/*
 * Turns vertex layouts into checked element lists and lets programs read back their declarations
 * and shader tokens. A declaration comes from an element array, which create validates into a
 * local list before it allocates the object, so a refused array leaves nothing to undo.
 * declarationFromFvf builds the same kind of list from an FVF code, packing the elements one after
 * another in stream 0. Element lists are kept without the end marker, and GetDeclaration adds it
 * again for the caller.
 */
#include "d3d9/device/shader_objects.h"

#include "d3d9/device/device.h"
#include "d3d9/runtime/log.h"

#include <cstring>
#include <new>

namespace glow::d3d9::device {
namespace {

// Bytes of one element of each declaration type.
UINT typeSize(BYTE type)
{
    // The D3DDECLTYPE value is the index, so the order must follow that enumeration. A value past
    // the table gives 0.
    static constexpr UINT sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < std::size(sizes) ? sizes[type] : 0;
}

bool isEnd(const D3DVERTEXELEMENT9& e) { return e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED; }

}  // namespace

HRESULT VertexDeclaration::create(Device* device, const D3DVERTEXELEMENT9* elements, VertexDeclaration** result)
{
    std::vector<D3DVERTEXELEMENT9> list;
    for (unsigned i = 0;; ++i) {
        // The array carries no length, so this bound stops the read when the end marker is
        // missing.
        if (i >= MAXD3DDECLLENGTH) return invalidCall(Reason::MalformedInput,
                                                      "CreateVertexDeclaration: no end marker within 64 elements");
        const D3DVERTEXELEMENT9& e = elements[i];
        // The marker has to be recognised before the checks below, because its type
        // D3DDECLTYPE_UNUSED would be refused there as an invalid element.
        if (isEnd(e)) break;
        if (e.Stream >= kStreamCount) return invalidCall(Reason::InvalidCall,
                "CreateVertexDeclaration: element %u uses stream %u", i, e.Stream);
        if (e.Type >= D3DDECLTYPE_UNUSED) return invalidCall(Reason::InvalidCall,
                "CreateVertexDeclaration: element %u has type %u", i, e.Type);
        if (e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.Usage > D3DDECLUSAGE_SAMPLE ||
            e.UsageIndex > MAXD3DDECLUSAGEINDEX)
            return invalidCall(Reason::InvalidCall,
                               "CreateVertexDeclaration: element %u has method %u usage %u index %u", i, e.Method,
                               e.Usage, e.UsageIndex);
        if (e.Offset % 4) return invalidCall(Reason::InvalidCall,
                "CreateVertexDeclaration: element %u offset %u is not 4-aligned", i, e.Offset);
        // A shader input is matched by usage and usage index, so two elements with the same pair
        // would be ambiguous, even in different streams.
        for (const D3DVERTEXELEMENT9& other : list)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex)
                return invalidCall(Reason::InvalidCall,
                                   "CreateVertexDeclaration: usage %u index %u appears twice", e.Usage, e.UsageIndex);
        list.push_back(e);
    }
    // A failure reported here ends the call before an object exists, and *result stays untouched.
    if (HRESULT hr = device->injected("CreateVertexDeclaration"); FAILED(hr)) return hr;
    VertexDeclaration* declaration = nullptr;
    try {
        declaration = new VertexDeclaration(device);
        declaration->elements_ = std::move(list);
    } catch (const std::bad_alloc&) {
        if (declaration) declaration->discardNew();
        return E_OUTOFMEMORY;
    }
    *result = declaration;
    return D3D_OK;
}

STDMETHODIMP VertexDeclaration::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DVertexDeclaration9) {
        *object = static_cast<IDirect3DVertexDeclaration9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (!count) return invalidCall(Reason::InvalidCall, "GetDeclaration: null count");
    const UINT needed = UINT(elements_.size() + 1);
    // The count is only written, not read, so the caller must supply room for the elements plus
    // the marker. Calling first with null elements returns that number: 3 elements give 4.
    if (elements) {
        std::memcpy(elements, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
        elements[elements_.size()] = D3DDECL_END();
    }
    *count = needed;
    return D3D_OK;
}

// Elements are added in the fixed order of FVF vertex data, and each add advances the offset by
// the size of its type. D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 gives a position at 0, a normal
// at 12 and a two-float coordinate at 24. After a false return the vector may hold part of a list,
// so it should not be used.
bool declarationFromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& elements)
{
    elements.clear();
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        elements.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = WORD(offset + typeSize(type));
    };
    // The upper 16 bits pass because they hold the texture coordinate sizes read at the end. Other
    // bits outside the known flags refuse the code.
    if (fvf & ~DWORD(0xFFFF0000u | D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                     D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR))
        return false;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
    case 0: break;
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    default: {
        if (position < D3DFVF_XYZB1 || position > D3DFVF_XYZB5) return false;
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The XYZBn codes are 2 apart, so D3DFVF_XYZB3 gives 4 / 2 + 1 = 3 blend values after the
        // position.
        int weights = int(position - D3DFVF_XYZB1) / 2 + 1;
        const bool lastIsIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        // The last blend value then holds packed matrix indices instead of a weight. XYZB1 with
        // such a flag leaves 0 weights, so only the indices are added.
        if (lastIsIndices) --weights;
        if (weights > 0) add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastIsIndices)
            add(fvf & D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0);
    }
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8) return false;
    for (DWORD i = 0; i < texCount; ++i) {
        static constexpr BYTE types[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                         D3DDECLTYPE_FLOAT1};
        // Each coordinate set has two bits from bit 16 up, and their codes do not follow the float
        // count: 0 means two floats and 3 means one. For set 1, bits 18 and 19 holding 1 select
        // FLOAT3.
        add(types[(fvf >> (16 + i * 2)) & 3], D3DDECLUSAGE_TEXCOORD, BYTE(i));
    }
    return true;
}

template <class Interface>
STDMETHODIMP ShaderObject<Interface>::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    // Both shader kinds share this template, so the interface type picks the one shader IID that
    // the object answers to.
    const IID& own = std::is_same_v<Interface, IDirect3DVertexShader9> ? IID_IDirect3DVertexShader9
                                                                       : IID_IDirect3DPixelShader9;
    if (riid == IID_IUnknown || riid == own) {
        *object = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

template <class Interface>
STDMETHODIMP ShaderObject<Interface>::GetFunction(void* data, UINT* size)
{
    if (!size) return invalidCall(Reason::InvalidCall, "GetFunction: null size");
    const UINT bytes = UINT(tokens_.size() * sizeof(DWORD));
    if (data) {
        // Sizes are in bytes, not tokens. A short buffer is refused before the copy, and *size
        // keeps the caller's value; a null data pointer is the way to ask for the size.
        if (*size < bytes) return D3DERR_MOREDATA;
        std::memcpy(data, tokens_.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

// The member bodies are defined in this source file, so other sources can link to them only
// through these two instantiations.
template class ShaderObject<IDirect3DVertexShader9>;
template class ShaderObject<IDirect3DPixelShader9>;

}  // namespace glow::d3d9::device
