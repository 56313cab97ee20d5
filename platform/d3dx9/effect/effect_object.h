// ID3DXEffect over a compiled effect description: parameter storage and handles, techniques
// and passes applied to the device, and the state saved at Begin and restored at End.
#pragma once

#include "d3dx9/effect/effect_compiler.h"
#include "log/log.h"
#include "win32/kernel/kernel.h"

#include <d3dx9effect.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace glow::effect {

class Effect final : public ID3DXEffect {
public:
    // The description is taken by value, so a caller that no longer needs it can move it in.
    // Shader creation is a separate call because it can fail with an HRESULT, which a constructor
    // has no way to return.
    Effect(IDirect3DDevice9* device, EffectDescription description);
    // Creates the passes' shaders on the device; a failure code when the device refuses one.
    HRESULT createShaders();

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // ID3DXBaseEffect
    STDMETHOD(GetDesc)(D3DXEFFECT_DESC* desc) override;
    STDMETHOD(GetParameterDesc)(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) override;
    STDMETHOD(GetTechniqueDesc)(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) override;
    STDMETHOD(GetPassDesc)(D3DXHANDLE pass, D3DXPASS_DESC* desc) override;
    STDMETHOD(GetFunctionDesc)(D3DXHANDLE function, D3DXFUNCTION_DESC* desc) override;
    STDMETHOD_(D3DXHANDLE, GetParameter)(D3DXHANDLE parameter, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetParameterByName)(D3DXHANDLE parameter, LPCSTR name) override;
    STDMETHOD_(D3DXHANDLE, GetParameterBySemantic)(D3DXHANDLE parameter, LPCSTR semantic) override;
    STDMETHOD_(D3DXHANDLE, GetParameterElement)(D3DXHANDLE parameter, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetTechnique)(UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetTechniqueByName)(LPCSTR name) override;
    STDMETHOD_(D3DXHANDLE, GetPass)(D3DXHANDLE technique, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetPassByName)(D3DXHANDLE technique, LPCSTR name) override;
    STDMETHOD_(D3DXHANDLE, GetFunction)(UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetFunctionByName)(LPCSTR name) override;
    STDMETHOD_(D3DXHANDLE, GetAnnotation)(D3DXHANDLE object, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetAnnotationByName)(D3DXHANDLE object, LPCSTR name) override;
    STDMETHOD(SetValue)(D3DXHANDLE parameter, LPCVOID data, UINT bytes) override;
    STDMETHOD(GetValue)(D3DXHANDLE parameter, LPVOID data, UINT bytes) override;
    STDMETHOD(SetBool)(D3DXHANDLE parameter, BOOL value) override;
    STDMETHOD(GetBool)(D3DXHANDLE parameter, BOOL* value) override;
    STDMETHOD(SetBoolArray)(D3DXHANDLE parameter, const BOOL* values, UINT count) override;
    STDMETHOD(GetBoolArray)(D3DXHANDLE parameter, BOOL* values, UINT count) override;
    STDMETHOD(SetInt)(D3DXHANDLE parameter, INT value) override;
    STDMETHOD(GetInt)(D3DXHANDLE parameter, INT* value) override;
    STDMETHOD(SetIntArray)(D3DXHANDLE parameter, const INT* values, UINT count) override;
    STDMETHOD(GetIntArray)(D3DXHANDLE parameter, INT* values, UINT count) override;
    STDMETHOD(SetFloat)(D3DXHANDLE parameter, FLOAT value) override;
    STDMETHOD(GetFloat)(D3DXHANDLE parameter, FLOAT* value) override;
    STDMETHOD(SetFloatArray)(D3DXHANDLE parameter, const FLOAT* values, UINT count) override;
    STDMETHOD(GetFloatArray)(D3DXHANDLE parameter, FLOAT* values, UINT count) override;
    STDMETHOD(SetVector)(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override;
    STDMETHOD(GetVector)(D3DXHANDLE parameter, D3DXVECTOR4* vector) override;
    STDMETHOD(SetVectorArray)(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) override;
    STDMETHOD(GetVectorArray)(D3DXHANDLE parameter, D3DXVECTOR4* vectors, UINT count) override;
    STDMETHOD(SetMatrix)(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
    STDMETHOD(GetMatrix)(D3DXHANDLE parameter, D3DXMATRIX* matrix) override;
    STDMETHOD(SetMatrixArray)(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) override;
    STDMETHOD(GetMatrixArray)(D3DXHANDLE parameter, D3DXMATRIX* matrices, UINT count) override;
    STDMETHOD(SetMatrixPointerArray)(D3DXHANDLE parameter, const D3DXMATRIX** matrices, UINT count) override;
    STDMETHOD(GetMatrixPointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrices, UINT count) override;
    STDMETHOD(SetMatrixTranspose)(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
    STDMETHOD(GetMatrixTranspose)(D3DXHANDLE parameter, D3DXMATRIX* matrix) override;
    STDMETHOD(SetMatrixTransposeArray)(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) override;
    STDMETHOD(GetMatrixTransposeArray)(D3DXHANDLE parameter, D3DXMATRIX* matrices, UINT count) override;
    STDMETHOD(SetMatrixTransposePointerArray)(D3DXHANDLE parameter, const D3DXMATRIX** matrices, UINT count) override;
    STDMETHOD(GetMatrixTransposePointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrices, UINT count) override;
    STDMETHOD(SetString)(D3DXHANDLE parameter, LPCSTR string) override;
    STDMETHOD(GetString)(D3DXHANDLE parameter, LPCSTR* string) override;
    STDMETHOD(SetTexture)(D3DXHANDLE parameter, LPDIRECT3DBASETEXTURE9 texture) override;
    STDMETHOD(GetTexture)(D3DXHANDLE parameter, LPDIRECT3DBASETEXTURE9* texture) override;
    STDMETHOD(GetPixelShader)(D3DXHANDLE parameter, LPDIRECT3DPIXELSHADER9* shader) override;
    STDMETHOD(GetVertexShader)(D3DXHANDLE parameter, LPDIRECT3DVERTEXSHADER9* shader) override;
    STDMETHOD(SetArrayRange)(D3DXHANDLE parameter, UINT start, UINT end) override;

    // ID3DXEffect
    STDMETHOD(GetPool)(LPD3DXEFFECTPOOL* pool) override;
    STDMETHOD(SetTechnique)(D3DXHANDLE technique) override;
    STDMETHOD_(D3DXHANDLE, GetCurrentTechnique)() override;
    STDMETHOD(ValidateTechnique)(D3DXHANDLE technique) override;
    STDMETHOD(FindNextValidTechnique)(D3DXHANDLE technique, D3DXHANDLE* next) override;
    STDMETHOD_(BOOL, IsParameterUsed)(D3DXHANDLE parameter, D3DXHANDLE technique) override;
    STDMETHOD(Begin)(UINT* passes, DWORD flags) override;
    STDMETHOD(Pass)(UINT pass) override;
    STDMETHOD(BeginPass)(UINT pass) override;
    STDMETHOD(CommitChanges)() override;
    STDMETHOD(EndPass)() override;
    STDMETHOD(End)() override;
    STDMETHOD(GetDevice)(LPDIRECT3DDEVICE9* device) override;
    STDMETHOD(OnLostDevice)() override;
    STDMETHOD(OnResetDevice)() override;
    STDMETHOD(SetStateManager)(LPD3DXEFFECTSTATEMANAGER manager) override;
    STDMETHOD(GetStateManager)(LPD3DXEFFECTSTATEMANAGER* manager) override;
    STDMETHOD(BeginParameterBlock)() override;
    STDMETHOD_(D3DXHANDLE, EndParameterBlock)() override;
    STDMETHOD(ApplyParameterBlock)(D3DXHANDLE block) override;
    STDMETHOD(DeleteParameterBlock)(D3DXHANDLE block) override;
    STDMETHOD(CloneEffect)(LPDIRECT3DDEVICE9 device, ID3DXEffect** effect) override;
    STDMETHOD(SetRawValue)(D3DXHANDLE parameter, LPCVOID data, UINT byteOffset, UINT bytes) override;

private:
    // Private, so neither a delete from outside nor an Effect on the stack compiles; the object's
    // life is governed by its reference count.
    ~Effect();

    // Writes why a call was refused, the first time that reason comes up for this effect.
    void logFailure(Reason kind, const char* method, const std::string& reason) const;

    // A parameter, a member or an element: a window onto a top-level parameter's values.
    struct ParamRef {
        // Index of the top-level parameter whose values the window looks at. The default of -1 is
        // no valid index, so a fresh ParamRef refers to nothing until it is filled in.
        int top = -1;
        // Type of the window itself, which for a member or an element differs from the type of the
        // top-level parameter. The pointer owns nothing, and because refs are kept inside handle
        // slots, the type must stay in place for as long as those handles are used.
        const Type* type = nullptr;
        // For a struct of a float4 followed by a float, the second member has offset 4; element 2
        // of a float4 array has offset 8.
        int offset = 0;  // scalars from the start of the top-level values
        std::string name;
        std::string semantic;
        const std::vector<EffectAnnotation>* annotations = nullptr;
    };
    enum class HandleKind { Parameter, Technique, Pass, Annotation };
    struct HandleSlot {
        // Decides how the numbers below are to be read: the same a and b mean technique and pass
        // for one kind, and owner kind and owner for an annotation.
        HandleKind kind;
        int a = 0, b = 0, c = 0;  // technique, pass; annotation: owner kind, owner, index
        ParamRef param;
    };
    struct ParameterData {
        // A 4x4 matrix takes 16 entries, with row r, column c at r * 4 + c from its start, so row
        // 2, column 1 is entry 9.
        std::vector<float> values;  // every scalar in declaration order, matrices row by row
        IDirect3DBaseTexture9* texture = nullptr;
        std::string text;
    };

    D3DXHANDLE handleFor(HandleSlot slot);
    // Gives a pointer into the slot storage rather than a copy, so a caller must not keep changing
    // or freeing it; the const return type enforces the first.
    const HandleSlot* slotOf(D3DXHANDLE h) const;
    bool resolveParameter(D3DXHANDLE h, ParamRef& out, const char* method);
    bool findParameterPath(const std::string& path, ParamRef& out) const;
    bool member(const ParamRef& parent, const std::string& name, ParamRef& out) const;
    // Narrows the parent's window without copying values: top stays the same and offset moves by
    // index times the scalars in one element. Index 2 in a float3 array adds 6.
    bool element(const ParamRef& parent, int index, ParamRef& out) const;
    // The widest window on a parameter: offset 0 and the full type, from which member and element
    // narrow further.
    ParamRef topParameter(int index) const;
    int resolveTechnique(D3DXHANDLE h) const;
    bool resolvePass(D3DXHANDLE h, int& technique, int& pass) const;
    const std::vector<EffectAnnotation>* annotationsOf(D3DXHANDLE object, int& ownerKind, int& owner, int& pass);
    const EffectAnnotation* annotationOf(D3DXHANDLE h) const;

    HRESULT setFloats(D3DXHANDLE h, const float* values, UINT count, const char* method, bool exact = false);
    HRESULT getFloats(D3DXHANDLE h, float* values, UINT count, const char* method);
    HRESULT setMatrices(D3DXHANDLE h, const D3DXMATRIX* const* matrices, UINT count, bool transpose, const char* method);
    HRESULT getMatrices(D3DXHANDLE h, D3DXMATRIX* const* matrices, UINT count, bool transpose, const char* method);
    // A parameter's value changed (by the method named): the active pass's device values
    // that come from it follow.
    void parameterChanged(int top, const char* method);

    // The device side of a pass. Whatever a pass's shaders read from parameters goes first
    // and the pass's own states after it, at BeginPass and whenever either is set again, so
    // a state that writes a register, sampler or texture a shader also takes from a
    // parameter always wins.
    void applyPass(int technique, int pass);
    void applyState(const StateAssignmentValue& s);
    // Sets the states a shader's parameters may also have written: shader constants,
    // samplers and textures.
    void applyStatesOverBindings(const EffectPass& pass);
    DWORD stateValue(const StateAssignmentValue& s) const;
    // Whether a state's value is, or is computed from, the parameter.
    bool follows(const StateAssignmentValue& s, int parameter) const;
    std::vector<float> sourceValues(const StateAssignmentValue& s) const;
    // Works out the state values a pass computes from parameters into computed_; false, with
    // why, leaving computed_ as it was, when one cannot be worked out.
    bool computePass(const EffectPass& pass, std::string& why);
    bool compute(const StateAssignmentValue& s, std::vector<float>& out, std::string& why) const;
    // Whether any register, sampler or texture was set.
    bool uploadBindings(const CompiledShader& shader, bool vertex, int onlyParameter);
    bool uploadPassBindings(int onlyParameter);  // the active pass's shaders
    // The shader a VertexShader or PixelShader assignment picks with the parameters' current
    // values; false, with why, when its index is outside the shader array.
    bool chooseShader(const StateAssignmentValue& s, int& shader, std::string& why) const;
    // A pass's vertex and pixel shaders as it would pick them now (-1: none).
    bool passShaders(const EffectPass& pass, int& vertex, int& pixel, std::string& why) const;
    // Every shader the pass may pick, once each.
    std::vector<int> possibleShaders(const EffectPass& pass) const;
    bool objectShader(D3DXHANDLE parameter, bool pixel, int& shader, const char* method);
    int loopCount(int parameter, float value) const;
    void applySampler(int parameter, DWORD samplerIndex);
    // Transforms, lights, the material and shader constants set by a pass.
    void applyFixedFunction(const StateAssignmentValue& s);
    HRESULT applyShaderConstants(const StateAssignmentValue& s);
    std::array<float, 16> fixedNumbers(const StateAssignmentValue& s) const;
    std::vector<float> constantImage(const StateAssignmentValue& s, std::vector<float> values) const;
    template <class Once>
    void saveConstants(const StateAssignmentValue& s, Once& once);
    void saveState(int technique);
    void restoreState();

    std::atomic<ULONG> refs_{1};
    glow::kernel::LiveComObject live_;
    IDirect3DDevice9* device_;
    EffectDescription desc_;
    std::vector<ParameterData> data_;
    std::vector<IDirect3DVertexShader9*> vertexShaders_;  // per desc_.shaders entry (null for pixel)
    std::vector<IDirect3DPixelShader9*> pixelShaders_;
    std::deque<HandleSlot> slots_;
    std::set<const void*> handles_;
    std::map<std::tuple<int, int, int, int, const void*>, D3DXHANDLE> handleCache_;
    int technique_ = 0;
    bool begun_ = false;
    DWORD beginFlags_ = 0;
    int activePass_ = -1;
    int passVertexShader_ = -1;  // the shaders the active pass picked as it began
    int passPixelShader_ = -1;
    mutable std::set<std::string> reported_;  // refusals already written to the log
    // The active pass's values computed from parameters, per EffectDescription::expressions.
    std::vector<std::vector<float>> computed_;

    struct SavedState;
    std::unique_ptr<SavedState> saved_;
};

}  // namespace glow::effect
