// D3DX effects: an HLSL effect file compiled into parameters, techniques and passes that set
// device state and shaders.
#pragma once

#include "d3d9.h"
#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9shader.h"

// Begin flags.
#define D3DXFX_DONOTSAVESTATE (1 << 0)
// Each Begin flag is its own bit, so they combine with OR. DONOTSAVESTATE | DONOTSAVESAMPLERSTATE
// is 1 | 4 = 5. A state group that is not saved by Begin is not restored by End, so the caller
// must set it again afterwards.
#define D3DXFX_DONOTSAVESHADERSTATE (1 << 1)
#define D3DXFX_DONOTSAVESAMPLERSTATE (1 << 2)
// Creation flags.
#define D3DXFX_NOT_CLONEABLE (1 << 11)
// With this flag the effect takes only real handles. A plain name string passed as a D3DXHANDLE is
// no longer looked up, so fetch handles through the Get...ByName methods first.
#define D3DXFX_LARGEADDRESSAWARE (1 << 17)

// A parameter shared between effects of one pool.
#define D3DX_PARAMETER_SHARED (1 << 0)
// These bits come back in D3DXPARAMETER_DESC::Flags and share values with the Begin flags. 1 << 1
// means a literal here but D3DXFX_DONOTSAVESHADERSTATE in Begin, so the two sets must not be
// mixed.
#define D3DX_PARAMETER_LITERAL (1 << 1)
#define D3DX_PARAMETER_ANNOTATION (1 << 2)

// The counts bound the index methods: GetTechnique accepts 0 to Techniques - 1, and likewise for
// GetParameter at top level and GetFunction.
typedef struct _D3DXEFFECT_DESC {
    LPCSTR Creator;
    UINT Parameters;
    UINT Techniques;
    UINT Functions;
} D3DXEFFECT_DESC;

// Elements is 0 for a parameter that is not an array, so test it before using it as a loop count.
// Bytes covers the whole value: a float4x4 array of 10 elements has Rows 4, Columns 4 and Bytes 4
// * 4 * 4 * 10 = 640.
typedef struct _D3DXPARAMETER_DESC {
    LPCSTR Name;
    LPCSTR Semantic;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Annotations;
    UINT StructMembers;
    DWORD Flags;
    UINT Bytes;
} D3DXPARAMETER_DESC;

typedef struct _D3DXTECHNIQUE_DESC {
    LPCSTR Name;
    UINT Passes;
    UINT Annotations;
} D3DXTECHNIQUE_DESC;

// The two function pointers refer to shader token streams held by the effect. Read them while the
// effect is alive and do not free them.
typedef struct _D3DXPASS_DESC {
    LPCSTR Name;
    UINT Annotations;
    const DWORD* pVertexShaderFunction;
    const DWORD* pPixelShaderFunction;
} D3DXPASS_DESC;

typedef struct _D3DXFUNCTION_DESC {
    LPCSTR Name;
    UINT Annotations;
} D3DXFUNCTION_DESC;

// Forward declarations are enough here, because the methods below only pass pointers to the pool
// and the state manager.
struct ID3DXEffectPool;
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;
struct ID3DXEffectStateManager;
typedef ID3DXEffectStateManager* LPD3DXEFFECTSTATEMANAGER;

// QueryInterface compares all 16 bytes, so these values are part of the binary contract. The first
// field is 0x017c18ac with its leading zero dropped.
inline const IID IID_ID3DXBaseEffect = {0x17c18ac, 0x103f, 0x4417, {0x8c, 0x51, 0x6b, 0xf6, 0xef, 0x1e, 0x56, 0xbe}};
inline const IID IID_ID3DXEffect = {0xf6ceb4b3, 0x4e4c, 0x40dd, {0xb8, 0x83, 0x8d, 0x8d, 0xe5, 0xea, 0x0c, 0xd5}};

extern "C++" {
// Descriptions, handles and parameter values, shared by every kind of effect.
struct ID3DXBaseEffect : public IUnknown {
    // Descriptions
    STDMETHOD(GetDesc)(D3DXEFFECT_DESC* desc) PURE;
    // Each STDMETHOD takes one vtable slot in declaration order. Inserting, removing or reordering
    // methods makes already compiled callers reach the wrong function.
    STDMETHOD(GetParameterDesc)(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) PURE;
    STDMETHOD(GetTechniqueDesc)(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) PURE;
    STDMETHOD(GetPassDesc)(D3DXHANDLE pass, D3DXPASS_DESC* desc) PURE;
    STDMETHOD(GetFunctionDesc)(D3DXHANDLE function, D3DXFUNCTION_DESC* desc) PURE;

    // Handles
    STDMETHOD_(D3DXHANDLE, GetParameter)(D3DXHANDLE parameter, UINT index) PURE;
    // A null parent searches the top-level parameters, while a struct parameter as parent searches
    // its members. The result is null when nothing matches, so check it before use.
    STDMETHOD_(D3DXHANDLE, GetParameterByName)(D3DXHANDLE parameter, LPCSTR name) PURE;
    STDMETHOD_(D3DXHANDLE, GetParameterBySemantic)(D3DXHANDLE parameter, LPCSTR semantic) PURE;
    STDMETHOD_(D3DXHANDLE, GetParameterElement)(D3DXHANDLE parameter, UINT index) PURE;
    STDMETHOD_(D3DXHANDLE, GetTechnique)(UINT index) PURE;
    STDMETHOD_(D3DXHANDLE, GetTechniqueByName)(LPCSTR name) PURE;
    STDMETHOD_(D3DXHANDLE, GetPass)(D3DXHANDLE technique, UINT index) PURE;
    STDMETHOD_(D3DXHANDLE, GetPassByName)(D3DXHANDLE technique, LPCSTR name) PURE;
    STDMETHOD_(D3DXHANDLE, GetFunction)(UINT index) PURE;
    STDMETHOD_(D3DXHANDLE, GetFunctionByName)(LPCSTR name) PURE;
    // The object may be a parameter, technique, pass or function. Its own Annotations count gives
    // the index limit.
    STDMETHOD_(D3DXHANDLE, GetAnnotation)(D3DXHANDLE object, UINT index) PURE;
    STDMETHOD_(D3DXHANDLE, GetAnnotationByName)(D3DXHANDLE object, LPCSTR name) PURE;

    // Parameter values
    STDMETHOD(SetValue)(D3DXHANDLE parameter, LPCVOID data, UINT bytes) PURE;
    // The byte count is the size of the caller's buffer and should cover the Bytes reported by
    // GetParameterDesc.
    STDMETHOD(GetValue)(D3DXHANDLE parameter, LPVOID data, UINT bytes) PURE;
    STDMETHOD(SetBool)(D3DXHANDLE parameter, BOOL value) PURE;
    STDMETHOD(GetBool)(D3DXHANDLE parameter, BOOL* value) PURE;
    STDMETHOD(SetBoolArray)(D3DXHANDLE parameter, const BOOL* values, UINT count) PURE;
    STDMETHOD(GetBoolArray)(D3DXHANDLE parameter, BOOL* values, UINT count) PURE;
    STDMETHOD(SetInt)(D3DXHANDLE parameter, INT value) PURE;
    STDMETHOD(GetInt)(D3DXHANDLE parameter, INT* value) PURE;
    STDMETHOD(SetIntArray)(D3DXHANDLE parameter, const INT* values, UINT count) PURE;
    STDMETHOD(GetIntArray)(D3DXHANDLE parameter, INT* values, UINT count) PURE;
    STDMETHOD(SetFloat)(D3DXHANDLE parameter, FLOAT value) PURE;
    STDMETHOD(GetFloat)(D3DXHANDLE parameter, FLOAT* value) PURE;
    STDMETHOD(SetFloatArray)(D3DXHANDLE parameter, const FLOAT* values, UINT count) PURE;
    STDMETHOD(GetFloatArray)(D3DXHANDLE parameter, FLOAT* values, UINT count) PURE;
    STDMETHOD(SetVector)(D3DXHANDLE parameter, const D3DXVECTOR4* vector) PURE;
    STDMETHOD(GetVector)(D3DXHANDLE parameter, D3DXVECTOR4* vector) PURE;
    STDMETHOD(SetVectorArray)(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) PURE;
    STDMETHOD(GetVectorArray)(D3DXHANDLE parameter, D3DXVECTOR4* vectors, UINT count) PURE;
    // The matrix is given in the row-vector layout of D3DXMATRIX, and the effect rearranges it for
    // a row-major or column-major parameter. The Transpose variants are for data that is already
    // transposed, and using the wrong one swaps rows with columns.
    STDMETHOD(SetMatrix)(D3DXHANDLE parameter, const D3DXMATRIX* matrix) PURE;
    STDMETHOD(GetMatrix)(D3DXHANDLE parameter, D3DXMATRIX* matrix) PURE;
    STDMETHOD(SetMatrixArray)(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) PURE;
    STDMETHOD(GetMatrixArray)(D3DXHANDLE parameter, D3DXMATRIX* matrices, UINT count) PURE;
    // The pointer variants take an array of addresses, so the matrices need not lie next to each
    // other in memory.
    STDMETHOD(SetMatrixPointerArray)(D3DXHANDLE parameter, const D3DXMATRIX** matrices, UINT count) PURE;
    STDMETHOD(GetMatrixPointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrices, UINT count) PURE;
    STDMETHOD(SetMatrixTranspose)(D3DXHANDLE parameter, const D3DXMATRIX* matrix) PURE;
    STDMETHOD(GetMatrixTranspose)(D3DXHANDLE parameter, D3DXMATRIX* matrix) PURE;
    STDMETHOD(SetMatrixTransposeArray)(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) PURE;
    STDMETHOD(GetMatrixTransposeArray)(D3DXHANDLE parameter, D3DXMATRIX* matrices, UINT count) PURE;
    STDMETHOD(SetMatrixTransposePointerArray)(D3DXHANDLE parameter, const D3DXMATRIX** matrices, UINT count) PURE;
    STDMETHOD(GetMatrixTransposePointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrices, UINT count) PURE;
    STDMETHOD(SetString)(D3DXHANDLE parameter, LPCSTR string) PURE;
    // The returned text belongs to the effect, so the caller must not free it.
    STDMETHOD(GetString)(D3DXHANDLE parameter, LPCSTR* string) PURE;
    // The effect holds its own reference to the texture it is given. GetTexture adds one for the
    // caller, who has to release it.
    STDMETHOD(SetTexture)(D3DXHANDLE parameter, LPDIRECT3DBASETEXTURE9 texture) PURE;
    STDMETHOD(GetTexture)(D3DXHANDLE parameter, LPDIRECT3DBASETEXTURE9* texture) PURE;
    STDMETHOD(GetPixelShader)(D3DXHANDLE parameter, LPDIRECT3DPIXELSHADER9* shader) PURE;
    STDMETHOD(GetVertexShader)(D3DXHANDLE parameter, LPDIRECT3DVERTEXSHADER9* shader) PURE;

    // Sets the range of an array parameter that reaches the device.
    STDMETHOD(SetArrayRange)(D3DXHANDLE parameter, UINT start, UINT end) PURE;

protected:
    // The destructor is protected so that nobody can delete through an interface pointer, and
    // Release ends the lifetime instead. It stays non-virtual because a virtual one would add
    // vtable slots.
    ~ID3DXBaseEffect() = default;
};
typedef ID3DXBaseEffect* LPD3DXBASEEFFECT;

// An effect bound to a device: techniques run as Begin, passes, End.
struct ID3DXEffect : public ID3DXBaseEffect {
    STDMETHOD(GetPool)(LPD3DXEFFECTPOOL* pool) PURE;

    // Techniques
    STDMETHOD(SetTechnique)(D3DXHANDLE technique) PURE;
    STDMETHOD_(D3DXHANDLE, GetCurrentTechnique)() PURE;
    STDMETHOD(ValidateTechnique)(D3DXHANDLE technique) PURE;
    // Passing null starts the search at the first technique. Passing the last result continues
    // after it.
    STDMETHOD(FindNextValidTechnique)(D3DXHANDLE technique, D3DXHANDLE* next) PURE;
    STDMETHOD_(BOOL, IsParameterUsed)(D3DXHANDLE parameter, D3DXHANDLE technique) PURE;

    // Running a technique. Pass(n) applies pass n until the next Pass or End; BeginPass,
    // CommitChanges and EndPass are the bracketed form.
    STDMETHOD(Begin)(UINT* passes, DWORD flags) PURE;
    STDMETHOD(Pass)(UINT pass) PURE;
    // The bracketed order is Begin, then BeginPass(i), draw and EndPass for each i below the
    // returned pass count, then End.
    STDMETHOD(BeginPass)(UINT pass) PURE;
    // Parameters changed after BeginPass reach the device only through this call, so make it
    // before the next draw.
    STDMETHOD(CommitChanges)() PURE;
    STDMETHOD(EndPass)() PURE;
    STDMETHOD(End)() PURE;

    // The device
    STDMETHOD(GetDevice)(LPDIRECT3DDEVICE9* device) PURE;
    // Call this before resetting the device, since default-pool resources still held would make
    // the reset fail. Call OnResetDevice once the reset has succeeded.
    STDMETHOD(OnLostDevice)() PURE;
    STDMETHOD(OnResetDevice)() PURE;

    // With a manager set, the effect sends its state changes to the manager instead of straight to
    // the device.
    STDMETHOD(SetStateManager)(LPD3DXEFFECTSTATEMANAGER manager) PURE;
    STDMETHOD(GetStateManager)(LPD3DXEFFECTSTATEMANAGER* manager) PURE;

    // Parameter blocks
    STDMETHOD(BeginParameterBlock)() PURE;
    // Parameter Set calls made since BeginParameterBlock are recorded in the block. The returned
    // handle replays them through ApplyParameterBlock until DeleteParameterBlock frees it.
    STDMETHOD_(D3DXHANDLE, EndParameterBlock)() PURE;
    STDMETHOD(ApplyParameterBlock)(D3DXHANDLE block) PURE;
    STDMETHOD(DeleteParameterBlock)(D3DXHANDLE block) PURE;

    // This fails for an effect created with D3DXFX_NOT_CLONEABLE.
    STDMETHOD(CloneEffect)(LPDIRECT3DDEVICE9 device, ID3DXEffect** effect) PURE;
    // The bytes are written as they are, without type conversion or transposing, so the data must
    // already have the layout the shader constants use.
    STDMETHOD(SetRawValue)(D3DXHANDLE parameter, LPCVOID data, UINT byteOffset, UINT bytes) PURE;

protected:
    ~ID3DXEffect() = default;
};
typedef ID3DXEffect* LPD3DXEFFECT;
}

// The defines array ends with an entry whose Name and Definition are null. When compilation fails,
// compilationErrors may receive a buffer of messages that the caller releases.
HRESULT WINAPI D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, const D3DXMACRO* defines,
                                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool,
                                         LPD3DXEFFECT* effect, LPD3DXBUFFER* compilationErrors);
HRESULT WINAPI D3DXCreateEffect(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataLen, const D3DXMACRO* defines,
                                LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                LPD3DXBUFFER* compilationErrors);
#define D3DXCreateEffectFromFile D3DXCreateEffectFromFileA
