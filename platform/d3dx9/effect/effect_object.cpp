/*
 * Runs a compiled effect on a Direct3D 9 device: it keeps the parameter values, hands out handles
 * to them, and turns a chosen pass into device calls. Setters store a value as floats in data_ and
 * call parameterChanged, which pushes it to the device while a pass is active. Begin saves the
 * device state the technique may touch, Pass picks shaders, computes expressions and applies
 * bindings and then states, and End puts the saved state back. Shaders must have been created by
 * createShaders before a pass can bind them.
 */
#include "d3dx9/effect/effect_object.h"

#include "d3dx9/effect/constant_table.h"
#include "d3dx9/effect/fixed_function_device.h"
#include "d3dx9/effect/parameter_expression.h"
#include "log/log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace glow::effect {

namespace {

// Register images of a value: one float4 per vector, matrix line or element.
void appendRegisters(const Type* t, const float* v, bool columnMajor, std::vector<float>& out)
{
    // Values arrive in declaration order, tightly packed and row by row for matrices; columnMajor
    // changes only how they are spread over registers. The output is a multiple of four floats,
    // which callers rely on when they divide its size by 4 to count registers.
    switch (t->kind) {
    case Type::Kind::Scalar:
    case Type::Kind::Vector: {
        // Short vectors are padded with zeros to a full register: a float3 (1, 2, 3) becomes 1, 2,
        // 3, 0.
        for (int i = 0; i < 4; ++i) out.push_back(i < t->columns ? v[i] : 0.0f);
        break;
    }
    case Type::Kind::Matrix: {
        // A column-major matrix takes one register per column. A float2x3 stored as v0..v5 gives
        // three registers, v0 v3 0 0, then v1 v4 0 0, then v2 v5 0 0; row-major it gives two, v0
        // v1 v2 0 and v3 v4 v5 0.
        int lines = columnMajor ? t->columns : t->rows;
        for (int l = 0; l < lines; ++l)
            for (int i = 0; i < 4; ++i) {
                bool inside = columnMajor ? i < t->rows : i < t->columns;
                out.push_back(!inside ? 0.0f : columnMajor ? v[i * t->columns + l] : v[l * t->columns + i]);
            }
        break;
    }
    case Type::Kind::Array: {
        // Each element starts on a new register, so a float[3] takes three registers (12 floats)
        // although its stored value is three floats. The source pointer therefore steps by scalars
        // while the output grows by whole registers.
        int per = scalarCount(t->element);
        for (int e = 0; e < t->elements; ++e) appendRegisters(t->element, v + e * per, columnMajor, out);
        break;
    }
    case Type::Kind::Struct: {
        // Members lie one after another in the stored value without padding, so the offset grows
        // by each member's scalar count, not by the registers it fills.
        int offset = 0;
        for (const StructMember& m : t->members) {
            appendRegisters(m.type, v + offset, columnMajor, out);
            offset += scalarCount(m.type);
        }
        break;
    }
    // Object types add nothing, since they have no register image.
    default: break;
    }
}

// Decides whether a parameter may go through setFloats and getFloats. Arrays are judged by their
// innermost element, and a struct counts as numeric because its members are stored as one run of
// floats.
bool isNumericParameter(const Type* t)
{
    while (t->kind == Type::Kind::Array) t = t->element;
    return t->isNumeric() || t->kind == Type::Kind::Struct;
}

// Strips all array levels, so that a float4x4[3] is described and checked as a float4x4; the
// element count has to be taken from the outer type.
const Type* baseType(const Type* t)
{
    while (t->kind == Type::Kind::Array) t = t->element;
    return t;
}

// How far apart a parameter's elements lie: objects hold no scalars, so elements of an
// object array are told apart by counting objects instead.
int elementStride(const Type* element)
{
    if (baseType(element)->kind != Type::Kind::Object) return scalarCount(element);
    // For an element that is itself an array, the stride is the product of its dimensions. In a
    // shader array [2][3] the element type is an array of 3, so the stride is 3 and [1][2] ends up
    // at offset 1 * 3 + 2 = 5.
    int objects = 1;
    for (; element->kind == Type::Kind::Array; element = element->element) objects *= element->elements;
    return objects;
}

}  // namespace

// What Begin found on the device, put back by End; it holds a reference on each texture
// and shader it keeps.
struct Effect::SavedState {
    SavedState() = default;
    // Copying is ruled out because the destructor releases the raw interface pointers; a copy
    // would release the same references twice.
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
    ~SavedState()
    {
        // A stage that had no texture is saved as null, and restoring it clears the stage, so null
        // entries are expected here.
        for (auto& [stage, texture] : textures)
            if (texture) texture->Release();
        if (vertexShader) vertexShader->Release();
        if (pixelShader) pixelShader->Release();
    }

    std::vector<std::pair<DWORD, DWORD>> renderStates;
    // The tuples hold sampler or stage first, then state number, then value; restoreState unpacks
    // them in that order.
    std::vector<std::tuple<DWORD, DWORD, DWORD>> samplerStates;
    std::vector<std::tuple<DWORD, DWORD, DWORD>> stageStates;
    std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> textures;
    // Tells "shaders were saved, and there was none" apart from "shaders were not saved". With
    // null pointers alone, restoreState could not know whether to clear the device's shaders or
    // leave them as they are.
    bool shaders = false;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Each entry is the first register and the floats from there on, so the register count is the
    // vector's size divided by 4. Integer and bool constants are kept one register per entry
    // instead.
    std::vector<std::pair<UINT, std::vector<float>>> vertexConstants, pixelConstants;
    std::vector<std::pair<UINT, std::array<int, 4>>> vertexIntConstants, pixelIntConstants;
    std::vector<std::pair<UINT, BOOL>> vertexBoolConstants, pixelBoolConstants;
    SavedFixedFunction fixedFunction;
};

Effect::Effect(IDirect3DDevice9* device, EffectDescription description) : device_(device), desc_(std::move(description))
{
    // The device is used until the last line of the destructor, so the effect holds its own
    // reference on it.
    device_->AddRef();
    data_.resize(desc_.parameters.size());
    for (size_t i = 0; i < desc_.parameters.size(); ++i) {
        const EffectParameter& p = desc_.parameters[i];
        // One float per scalar whatever the declared type is, so ints and bools are converted on
        // the way in and out. Object parameters hold no scalars and get an empty vector.
        data_[i].values.assign(static_cast<size_t>(scalarCount(p.type)), 0.0f);
        // An initialiser is taken only when it covers the whole parameter. Otherwise, as with an
        // empty one, the zeros from the line above stay.
        if (p.initial.size() == data_[i].values.size()) data_[i].values = p.initial;
        data_[i].text = p.initialString;
    }
    // Both lists are as long as desc_.shaders so that one shader index serves for either; for a
    // given index only the list matching the shader's profile is filled and the other entry stays
    // null.
    vertexShaders_.assign(desc_.shaders.size(), nullptr);
    pixelShaders_.assign(desc_.shaders.size(), nullptr);
    computed_.resize(desc_.expressions.size());
}

Effect::~Effect()
{
    // An effect destroyed between Begin and End still puts the device state back. This has to come
    // before the device is released, because restoring calls into it and drops the saved
    // references.
    if (begun_) End();
    for (auto* s : vertexShaders_)
        if (s) s->Release();
    for (auto* s : pixelShaders_)
        if (s) s->Release();
    for (ParameterData& d : data_)
        if (d.texture) d.texture->Release();
    device_->Release();
}

void Effect::logFailure(Reason kind, const char* method, const std::string& reason) const
{
    // A caller that repeats a refused call every frame would bury the log in copies.
    if (!reported_.insert(std::string(method) + ": " + reason).second) return;
    glow::logFailure(Area::D3dxEffect, kind, std::string("ID3DXEffect::") + method, reason + " (reported once per effect)");
}

HRESULT Effect::createShaders()
{
    // Stops at the first shader the device refuses. Those created before it stay in their lists
    // and are released by the destructor, so the caller needs no cleanup beyond releasing the
    // effect.
    for (size_t i = 0; i < desc_.shaders.size(); ++i) {
        const CompiledShader& s = desc_.shaders[i];
        HRESULT hr = s.profile->pixel ? device_->CreatePixelShader(s.tokens.data(), &pixelShaders_[i])
                                      : device_->CreateVertexShader(s.tokens.data(), &vertexShaders_[i]);
        if (FAILED(hr)) {
            logFailure(Reason::InvalidCall,
                       "Create", std::string("the device refused a ") + s.profile->name + " shader");
            return hr;
        }
    }
    return S_OK;
}

// --- IUnknown ---

STDMETHODIMP Effect::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXBaseEffect || riid == IID_ID3DXEffect) {
        *object = static_cast<ID3DXEffect*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Effect::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) Effect::Release()
{
    // The count is copied first because the object, and refs_ with it, is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// --- handles ---

D3DXHANDLE Effect::handleFor(HandleSlot slot)
{
    // Parameters are told apart by where their values live and by their type (a struct and
    // its first member share an offset); techniques, passes and annotations by a, b and c.
    auto key = std::make_tuple(static_cast<int>(slot.kind), slot.a * 1024 + slot.b, slot.c,
                               slot.param.top * 65536 + slot.param.offset, static_cast<const void*>(slot.param.type));
    // The key packs numbers: pass 3 of technique 2 becomes 2 * 1024 + 3 = 2051, and a parameter at
    // scalar 5 of global 1 becomes 65541. Distinct objects get distinct keys while a technique has
    // fewer than 1024 passes and a parameter fewer than 65536 scalars. Asking twice for the same
    // object returns the same handle, so slots_ does not grow with repeated lookups.
    auto it = handleCache_.find(key);
    if (it != handleCache_.end()) return it->second;
    // A handle is the address of its slot, so slots_ must be a container whose push_back leaves
    // existing elements where they are. Slots are not removed, which keeps the handles and the
    // names inside them usable as long as the effect lives.
    slots_.push_back(std::move(slot));
    D3DXHANDLE h = reinterpret_cast<D3DXHANDLE>(&slots_.back());
    handles_.insert(h);
    handleCache_[key] = h;
    return h;
}

const Effect::HandleSlot* Effect::slotOf(D3DXHANDLE h) const
{
    // A D3DXHANDLE is a character pointer, and callers may pass a plain name in its place. Looking
    // the pointer up among the handles given out tells the two apart without reading what it
    // points to; null here means the caller may still try it as a name.
    if (!h || !handles_.count(h)) return nullptr;
    return reinterpret_cast<const HandleSlot*>(h);
}

Effect::ParamRef Effect::topParameter(int index) const
{
    const EffectParameter& p = desc_.parameters[static_cast<size_t>(index)];
    ParamRef r;
    r.top = index;
    r.type = p.type;
    r.name = p.name;
    r.semantic = p.semantic;
    // Annotations belong to whole globals. member and element set this pointer back to null, so a
    // reference to a part of a parameter reports none.
    r.annotations = &p.annotations;
    return r;
}

bool Effect::member(const ParamRef& parentRef, const std::string& name, ParamRef& out) const
{
    const ParamRef parent = parentRef;  // out may be the parent itself
    if (parent.type->kind != Type::Kind::Struct) return false;
    // Walks the members, adding up scalars. In struct { float3 a; float b; float4x4 c; } at offset
    // 10, the members lie at 10, 13 and 14. The offset counts from the start of the top-level
    // parameter, so nested lookups add up.
    int offset = parent.offset;
    for (const StructMember& m : parent.type->members) {
        if (m.name == name) {
            out = parent;
            out.type = m.type;
            out.offset = offset;
            out.name = m.name;
            out.semantic = m.semantic;
            out.annotations = nullptr;
            return true;
        }
        offset += scalarCount(m.type);
    }
    return false;
}

bool Effect::element(const ParamRef& parentRef, int index, ParamRef& out) const
{
    const ParamRef parent = parentRef;  // out may be the parent itself
    if (parent.type->kind != Type::Kind::Array || index < 0 || index >= parent.type->elements) return false;
    out = parent;
    out.type = parent.type->element;
    // Element 2 of a float4 array at offset 0 starts at scalar 2 * 4 = 8. For arrays of objects
    // the offset is an object number instead, which objectShader uses to index the shader list.
    out.offset = parent.offset + index * elementStride(parent.type->element);
    out.name = parent.name + "[" + std::to_string(index) + "]";
    out.annotations = nullptr;
    return true;
}

// "name", "name.member", "name[2]" and combinations of them.
bool Effect::findParameterPath(const std::string& path, ParamRef& out) const
{
    // For "lights[1].color" the head is "lights" and the loop then takes "[1]" and ".color" in
    // turn, narrowing r at each step. Without a dot or bracket, end is npos, the whole string is
    // the name and the loop does not run.
    size_t end = path.find_first_of(".[");
    std::string head = path.substr(0, end);
    int top = -1;
    // Static globals are passed over, so a name that matches only a static counts as not found.
    // The search runs to the end, so the last global with the name is the one used.
    for (size_t i = 0; i < desc_.parameters.size(); ++i)
        if (desc_.parameters[i].name == head && !desc_.parameters[i].isStatic) top = static_cast<int>(i);
    if (top < 0) return false;
    ParamRef r = topParameter(top);
    size_t pos = end;
    while (pos != std::string::npos && pos < path.size()) {
        if (path[pos] == '.') {
            size_t next = path.find_first_of(".[", pos + 1);
            // r is both parent and result; member and element copy the parent first so that this
            // works. On failure out is left untouched, because it is written only after the whole
            // path has been followed.
            if (!member(r, path.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1), r)) return false;
            pos = next;
        } else {
            size_t close = path.find(']', pos);
            if (close == std::string::npos) return false;
            int index = std::atoi(path.c_str() + pos + 1);
            if (!element(r, index, r)) return false;
            pos = close + 1;
        }
    }
    out = r;
    return true;
}

// Common entry of the getters and setters: turns a handle or a name path into the global, type and
// scalar offset it stands for. Failures are logged under the calling method's name, so callers can
// just return an error.
bool Effect::resolveParameter(D3DXHANDLE h, ParamRef& out, const char* method)
{
    if (!h) {
        logFailure(Reason::InvalidCall, method, "null parameter handle");
        return false;
    }
    if (const HandleSlot* s = slotOf(h)) {
        // A known handle of another kind is refused here and does not fall through to the name
        // search, which would read the slot's bytes as text.
        if (s->kind != HandleKind::Parameter) {
            logFailure(Reason::InvalidCall, method, "the handle is not a parameter");
            return false;
        }
        out = s->param;
        return true;
    }
    if (!findParameterPath(h, out)) {
        logFailure(Reason::NotFound, method, std::string("no parameter named '") + h + "'");
        return false;
    }
    return true;
}

int Effect::resolveTechnique(D3DXHANDLE h) const
{
    // Gives -1 for null, for a handle of another kind and for an unknown name, and logs nothing;
    // callers decide whether that is worth a message.
    if (!h) return -1;
    if (const HandleSlot* s = slotOf(h)) return s->kind == HandleKind::Technique ? s->a : -1;
    for (size_t i = 0; i < desc_.techniques.size(); ++i)
        if (desc_.techniques[i].name == h) return static_cast<int>(i);
    return -1;
}

bool Effect::resolvePass(D3DXHANDLE h, int& technique, int& pass) const
{
    // Passes are accepted as handles only. A pass name is refused, since it would say nothing
    // about which technique is meant; GetPassByName turns a name into a handle.
    const HandleSlot* s = slotOf(h);
    if (!s || s->kind != HandleKind::Pass) return false;
    technique = s->a;
    pass = s->b;
    return true;
}

// --- descriptions ---

STDMETHODIMP Effect::GetDesc(D3DXEFFECT_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "glow effect compiler";
    desc->Parameters = 0;
    // Counts the same globals that GetParameter numbers, so an index below this count finds a
    // parameter there.
    for (const EffectParameter& p : desc_.parameters) desc->Parameters += p.isStatic ? 0 : 1;
    desc->Techniques = static_cast<UINT>(desc_.techniques.size());
    desc->Functions = 0;
    return S_OK;
}

STDMETHODIMP Effect::GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc)
{
    ParamRef r;
    if (!desc || !resolveParameter(parameter, r, "GetParameterDesc")) return D3DERR_INVALIDCALL;
    // Class, type, rows and columns describe the innermost element, while Elements and Bytes
    // describe the whole. A float4x4[3] reports 4 rows, 4 columns, 3 elements and 3 * 16 * 4 = 192
    // bytes.
    const Type* base = baseType(r.type);
    const EffectParameter& top = desc_.parameters[static_cast<size_t>(r.top)];
    // Names live in the handle slot so the pointer stays valid.
    D3DXHANDLE h = handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, r});
    const HandleSlot* slot = slotOf(h);
    desc->Name = slot->param.name.c_str();
    desc->Semantic = slot->param.semantic.empty() ? nullptr : slot->param.semantic.c_str();
    desc->Class = static_cast<D3DXPARAMETER_CLASS>(parameterClass(base, top.columnMajor));
    desc->Type = static_cast<D3DXPARAMETER_TYPE>(parameterType(base));
    desc->Rows = base->isNumeric() ? static_cast<UINT>(base->rows) : 0;
    desc->Columns = base->isNumeric() ? static_cast<UINT>(base->columns) : 0;
    desc->Elements = r.type->kind == Type::Kind::Array ? static_cast<UINT>(r.type->elements) : 0;
    desc->Annotations = r.annotations ? static_cast<UINT>(r.annotations->size()) : 0;
    desc->StructMembers = base->kind == Type::Kind::Struct ? static_cast<UINT>(base->members.size()) : 0;
    desc->Flags = top.isShared ? D3DX_PARAMETER_SHARED : 0;
    desc->Bytes = static_cast<UINT>(scalarCount(r.type) * 4);
    // Objects hold no scalars, so the count above gives 0; the size given instead is that of a
    // pointer, the smallest size SetValue and GetValue accept for a texture.
    if (base->kind == Type::Kind::Object) desc->Bytes = static_cast<UINT>(sizeof(void*));
    return S_OK;
}

STDMETHODIMP Effect::GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc)
{
    int t = resolveTechnique(technique);
    if (!desc || t < 0) {
        logFailure(Reason::NotFound, "GetTechniqueDesc", "unknown technique");
        return D3DERR_INVALIDCALL;
    }
    const EffectTechnique& et = desc_.techniques[static_cast<size_t>(t)];
    desc->Name = et.name.empty() ? nullptr : et.name.c_str();
    desc->Passes = static_cast<UINT>(et.passes.size());
    desc->Annotations = static_cast<UINT>(et.annotations.size());
    return S_OK;
}

STDMETHODIMP Effect::GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc)
{
    int t, p;
    if (!desc || !resolvePass(pass, t, p)) {
        logFailure(Reason::NotFound, "GetPassDesc", "unknown pass");
        return D3DERR_INVALIDCALL;
    }
    const EffectPass& ep = desc_.techniques[static_cast<size_t>(t)].passes[static_cast<size_t>(p)];
    // A pass that picks its shaders as it begins describes the ones it would pick now.
    int vertex, pixel;
    std::string why;
    if (!passShaders(ep, vertex, pixel, why)) {
        logFailure(Reason::InvalidCall, "GetPassDesc", why);
        return D3DERR_INVALIDCALL;
    }
    desc->Name = ep.name.empty() ? nullptr : ep.name.c_str();
    desc->Annotations = static_cast<UINT>(ep.annotations.size());
    // The token pointers lead into the effect's own description, so the caller must not free them
    // or use them after the effect is gone.
    desc->pVertexShaderFunction = vertex >= 0 ? desc_.shaders[static_cast<size_t>(vertex)].tokens.data() : nullptr;
    desc->pPixelShaderFunction = pixel >= 0 ? desc_.shaders[static_cast<size_t>(pixel)].tokens.data() : nullptr;
    return S_OK;
}

STDMETHODIMP Effect::GetFunctionDesc(D3DXHANDLE, D3DXFUNCTION_DESC*)
{
    logFailure(Reason::Unsupported, "GetFunctionDesc", "functions are not exposed as objects");
    return E_NOTIMPL;
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetParameter(D3DXHANDLE parameter, UINT index)
{
    if (!parameter) {
        // Statics do not use up an index. With globals A, static B and C, index 1 is lowered to 0
        // at A, B is skipped, and C is returned.
        for (size_t i = 0; i < desc_.parameters.size(); ++i) {
            if (desc_.parameters[i].isStatic) continue;
            if (index-- == 0) return handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, topParameter(static_cast<int>(i))});
        }
        return nullptr;
    }
    ParamRef parent, r;
    if (!resolveParameter(parameter, parent, "GetParameter")) return nullptr;
    // Below a parent, the index counts struct members. Array elements are reached through
    // GetParameterElement instead, so an array parent yields null here.
    if (parent.type->kind != Type::Kind::Struct || index >= parent.type->members.size()) return nullptr;
    if (!member(parent, parent.type->members[index].name, r)) return nullptr;
    return handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, r});
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetParameterByName(D3DXHANDLE parameter, LPCSTR name)
{
    if (!name) return nullptr;
    ParamRef r;
    if (!parameter) {
        // Without a parent the name may be a whole path such as "lights[1].color"; with one it
        // must be a single member name. A name that is not found returns null without a log entry,
        // so callers can probe for optional parameters.
        if (!findParameterPath(name, r)) return nullptr;
    } else {
        ParamRef parent;
        if (!resolveParameter(parameter, parent, "GetParameterByName") || !member(parent, name, r)) return nullptr;
    }
    return handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, r});
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetParameterBySemantic(D3DXHANDLE parameter, LPCSTR semantic)
{
    if (!semantic) return nullptr;
    // Semantics are compared without regard to case, unlike names, which must match exactly.
    auto same = [&](const std::string& s) { return strcasecmp(s.c_str(), semantic) == 0; };
    if (!parameter) {
        for (size_t i = 0; i < desc_.parameters.size(); ++i)
            if (!desc_.parameters[i].isStatic && same(desc_.parameters[i].semantic))
                return handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, topParameter(static_cast<int>(i))});
        return nullptr;
    }
    ParamRef parent, r;
    if (!resolveParameter(parameter, parent, "GetParameterBySemantic") || parent.type->kind != Type::Kind::Struct) return nullptr;
    for (const StructMember& m : parent.type->members)
        if (same(m.semantic) && member(parent, m.name, r)) return handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, r});
    return nullptr;
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetParameterElement(D3DXHANDLE parameter, UINT index)
{
    ParamRef parent, r;
    // An index too large for int turns negative in the cast and is refused by element's range
    // check, like any index past the end.
    if (!resolveParameter(parameter, parent, "GetParameterElement") || !element(parent, static_cast<int>(index), r)) return nullptr;
    return handleFor(HandleSlot{HandleKind::Parameter, 0, 0, 0, r});
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetTechnique(UINT index)
{
    if (index >= desc_.techniques.size()) return nullptr;
    return handleFor(HandleSlot{HandleKind::Technique, static_cast<int>(index), 0, 0, {}});
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetTechniqueByName(LPCSTR name)
{
    if (!name) return nullptr;
    for (size_t i = 0; i < desc_.techniques.size(); ++i)
        if (desc_.techniques[i].name == name) return GetTechnique(static_cast<UINT>(i));
    return nullptr;
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetPass(D3DXHANDLE technique, UINT index)
{
    int t = resolveTechnique(technique);
    if (t < 0 || index >= desc_.techniques[static_cast<size_t>(t)].passes.size()) return nullptr;
    return handleFor(HandleSlot{HandleKind::Pass, t, static_cast<int>(index), 0, {}});
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetPassByName(D3DXHANDLE technique, LPCSTR name)
{
    int t = resolveTechnique(technique);
    if (t < 0 || !name) return nullptr;
    const auto& passes = desc_.techniques[static_cast<size_t>(t)].passes;
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i].name == name) return GetPass(technique, static_cast<UINT>(i));
    return nullptr;
}

// Matches GetDesc, which reports zero functions.
STDMETHODIMP_(D3DXHANDLE) Effect::GetFunction(UINT) { return nullptr; }
STDMETHODIMP_(D3DXHANDLE) Effect::GetFunctionByName(LPCSTR) { return nullptr; }

// Annotation owners: 0 parameter (top level), 1 technique, 2 pass.
const std::vector<EffectAnnotation>* Effect::annotationsOf(D3DXHANDLE object, int& ownerKind, int& owner, int& pass)
{
    pass = 0;
    if (const HandleSlot* s = slotOf(object)) {
        // A handle settles the question by itself: its slot names the owner, and a handle to a
        // struct member, an array element or an annotation gives null.
        if (s->kind == HandleKind::Technique) {
            ownerKind = 1, owner = s->a;
            return &desc_.techniques[static_cast<size_t>(s->a)].annotations;
        }
        if (s->kind == HandleKind::Pass) {
            ownerKind = 2, owner = s->a, pass = s->b;
            return &desc_.techniques[static_cast<size_t>(s->a)].passes[static_cast<size_t>(s->b)].annotations;
        }
        if (s->kind == HandleKind::Parameter && s->param.annotations) {
            ownerKind = 0, owner = s->param.top;
            return s->param.annotations;
        }
        return nullptr;
    }
    // Plain text is tried as a parameter first and as a technique second, so a parameter hides a
    // technique of the same name.
    ParamRef r;
    if (object && findParameterPath(object, r) && r.annotations) {
        ownerKind = 0, owner = r.top;
        return r.annotations;
    }
    int t = resolveTechnique(object);
    if (t >= 0) {
        ownerKind = 1, owner = t;
        return &desc_.techniques[static_cast<size_t>(t)].annotations;
    }
    return nullptr;
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetAnnotation(D3DXHANDLE object, UINT index)
{
    int kind, owner, pass;
    const auto* list = annotationsOf(object, kind, owner, pass);
    if (!list || index >= list->size()) return nullptr;
    // Owner kind and index share one number: for pass 1 of technique 2, a is 2 * 4096 + 2 = 8194
    // and b is 1. annotationOf takes it apart with / and %, so the factor must be the same in both
    // places and an owner index must stay below 4096.
    HandleSlot s{HandleKind::Annotation, kind * 4096 + owner, pass, static_cast<int>(index), {}};
    return handleFor(s);
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetAnnotationByName(D3DXHANDLE object, LPCSTR name)
{
    int kind, owner, pass;
    const auto* list = annotationsOf(object, kind, owner, pass);
    if (!list || !name) return nullptr;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].name == name) return GetAnnotation(object, static_cast<UINT>(i));
    return nullptr;
}

const EffectAnnotation* Effect::annotationOf(D3DXHANDLE h) const
{
    // Returns null for anything but an annotation handle, names included. Getters and setters call
    // this before resolveParameter, which would report an annotation handle as not being a
    // parameter.
    const HandleSlot* s = slotOf(h);
    if (!s || s->kind != HandleKind::Annotation) return nullptr;
    int kind = s->a / 4096, owner = s->a % 4096;
    const std::vector<EffectAnnotation>* list =
        kind == 0 ? &desc_.parameters[static_cast<size_t>(owner)].annotations
        : kind == 1 ? &desc_.techniques[static_cast<size_t>(owner)].annotations
                    : &desc_.techniques[static_cast<size_t>(owner)].passes[static_cast<size_t>(s->b)].annotations;
    return &(*list)[static_cast<size_t>(s->c)];
}

// --- values ---

void Effect::parameterChanged(int top, const char* method)
{
    // A value set while a pass is active reaches that pass's next draw.
    if (!begun_ || activePass_ < 0) return;
    const EffectPass& pass = desc_.techniques[static_cast<size_t>(technique_)].passes[static_cast<size_t>(activePass_)];
    // Bindings go first and the states that follow the parameter after them, the same order
    // applyPass uses. The shader chosen when the pass began is kept, even if the changed parameter
    // is part of the index that chose it.
    const bool uploaded = uploadPassBindings(top);
    for (const StateAssignmentValue& s : pass.states) {
        if (!follows(s, top)) continue;
        if (s.expression >= 0) {
            std::string why;
            std::vector<float> values;
            // An expression that cannot be computed with the new value leaves computed_ and the
            // device state as they were, and the loop goes on with the other states. The parameter
            // itself keeps its new value.
            if (!compute(s, values, why)) {
                logFailure(Reason::InvalidCall, method, why + "; the state keeps its value");
                continue;
            }
            computed_[static_cast<size_t>(s.expression)] = std::move(values);
        }
        applyState(s);
    }
    // The upload above may have overwritten registers or samplers that the pass sets explicitly,
    // so those assignments are made again. If no binding was touched, there is nothing to repair.
    if (uploaded) applyStatesOverBindings(pass);
}

HRESULT Effect::setFloats(D3DXHANDLE h, const float* values, UINT count, const char* method, bool exact)
{
    if (const EffectAnnotation* a = annotationOf(h)) {
        (void)a;
        logFailure(Reason::InvalidCall, method, "annotations are read-only");
        return D3DERR_INVALIDCALL;
    }
    ParamRef r;
    if (!resolveParameter(h, r, method)) return D3DERR_INVALIDCALL;
    if (!isNumericParameter(r.type)) {
        logFailure(Reason::InvalidCall, method, "'" + r.name + "' is not a numeric parameter");
        return D3DERR_INVALIDCALL;
    }
    // Capacity is that of the part the handle names, not of the whole global. With exact set, more
    // values than fit are an error; without it the surplus is dropped, which lets SetVector pass
    // four floats to a float3.
    UINT capacity = static_cast<UINT>(scalarCount(r.type));
    if (!values || (exact && count > capacity)) {
        logFailure(Reason::InvalidCall,
                   method, "'" + r.name + "' holds " + std::to_string(capacity) + " values, " + std::to_string(count) + " given");
        return D3DERR_INVALIDCALL;
    }
    std::vector<float>& dst = data_[static_cast<size_t>(r.top)].values;
    // Fewer values than the parameter holds leave the remaining scalars unchanged.
    for (UINT i = 0; i < count && i < capacity; ++i) dst[static_cast<size_t>(r.offset) + i] = values[i];
    parameterChanged(r.top, method);
    return S_OK;
}

HRESULT Effect::getFloats(D3DXHANDLE h, float* values, UINT count, const char* method)
{
    if (!values) return D3DERR_INVALIDCALL;
    if (const EffectAnnotation* a = annotationOf(h)) {
        if (a->value.isString) return D3DERR_INVALIDCALL;
        // Numbers the annotation does not have read as 0, so the caller's buffer is filled
        // completely.
        for (UINT i = 0; i < count; ++i) values[i] = i < a->value.numbers.size() ? a->value.numbers[i] : 0.0f;
        return S_OK;
    }
    ParamRef r;
    if (!resolveParameter(h, r, method)) return D3DERR_INVALIDCALL;
    if (!isNumericParameter(r.type)) {
        logFailure(Reason::InvalidCall, method, "'" + r.name + "' is not a numeric parameter");
        return D3DERR_INVALIDCALL;
    }
    UINT capacity = static_cast<UINT>(scalarCount(r.type));
    const std::vector<float>& src = data_[static_cast<size_t>(r.top)].values;
    // Reading past the part the handle names gives 0 rather than the neighbouring scalars:
    // GetVector on a float3 returns w = 0.
    for (UINT i = 0; i < count; ++i) values[i] = i < capacity ? src[static_cast<size_t>(r.offset) + i] : 0.0f;
    return S_OK;
}

STDMETHODIMP Effect::SetValue(D3DXHANDLE parameter, LPCVOID data, UINT bytes)
{
    ParamRef r;
    if (!data || !resolveParameter(parameter, r, "SetValue")) return D3DERR_INVALIDCALL;
    const Type* base = baseType(r.type);
    if (base->isTexture()) {
        // For a texture the data is the address of an interface pointer, as with D3DX's own
        // SetValue; memcpy reads it without requiring the caller's buffer to be aligned.
        if (bytes < sizeof(void*)) return D3DERR_INVALIDCALL;
        IDirect3DBaseTexture9* t;
        std::memcpy(&t, data, sizeof t);
        return SetTexture(parameter, t);
    }
    if (base->kind == Type::Kind::Object) {
        logFailure(Reason::InvalidCall,
                   "SetValue", "'" + r.name + "' is an object parameter that cannot be set by value");
        return D3DERR_INVALIDCALL;
    }
    UINT count = bytes / 4;
    // Checked here because the setFloats call below does not ask for an exact fit and would
    // silently drop the surplus. Fewer bytes are allowed and set the leading scalars; a remainder
    // of less than four bytes is ignored.
    if (count > static_cast<UINT>(scalarCount(r.type))) {
        logFailure(Reason::LimitExceeded, "SetValue", "too many bytes for '" + r.name + "'");
        return D3DERR_INVALIDCALL;
    }
    std::vector<float> values(count);
    for (UINT i = 0; i < count; ++i) {
        // The caller's bytes are read in the parameter's declared type and stored as floats: int
        // bytes holding 7 become 7.0f, and any non-zero bool becomes 1.0f. Float bytes are copied
        // as they are.
        if (base->scalar == ScalarKind::Float) std::memcpy(&values[i], static_cast<const char*>(data) + 4 * i, 4);
        else {
            int32_t v;
            std::memcpy(&v, static_cast<const char*>(data) + 4 * i, 4);
            values[i] = base->scalar == ScalarKind::Bool ? (v != 0 ? 1.0f : 0.0f) : static_cast<float>(v);
        }
    }
    return setFloats(parameter, values.data(), count, "SetValue");
}

STDMETHODIMP Effect::GetValue(D3DXHANDLE parameter, LPVOID data, UINT bytes)
{
    ParamRef r;
    if (!data || !resolveParameter(parameter, r, "GetValue")) return D3DERR_INVALIDCALL;
    const Type* base = baseType(r.type);
    if (base->isTexture()) {
        if (bytes < sizeof(void*)) return D3DERR_INVALIDCALL;
        IDirect3DBaseTexture9* t = data_[static_cast<size_t>(r.top)].texture;
        // The caller receives a reference of its own and has to release it.
        if (t) t->AddRef();
        std::memcpy(data, &t, sizeof t);
        return S_OK;
    }
    if (base->kind == Type::Kind::Object) return D3DERR_INVALIDCALL;
    // The count is cut to what the parameter holds, so bytes of a larger buffer beyond that are
    // left untouched.
    UINT count = std::min(bytes / 4, static_cast<UINT>(scalarCount(r.type)));
    std::vector<float> values(count);
    HRESULT hr = getFloats(parameter, values.data(), count, "GetValue");
    for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
        if (base->scalar == ScalarKind::Float) std::memcpy(static_cast<char*>(data) + 4 * i, &values[i], 4);
        else {
            // Stored floats go back to ints by cutting the fraction, so a value of 2.7 set through
            // SetFloat reads as 2.
            int32_t v = static_cast<int32_t>(values[i]);
            std::memcpy(static_cast<char*>(data) + 4 * i, &v, 4);
        }
    }
    return hr;
}

STDMETHODIMP Effect::SetBool(D3DXHANDLE p, BOOL v)
{
    // The scalar, vector and matrix setters all convert to floats and end in setFloats, which
    // checks, stores and passes the change on. A scalar written to a larger parameter sets its
    // first component only.
    float f = v ? 1.0f : 0.0f;
    return setFloats(p, &f, 1, "SetBool");
}
STDMETHODIMP Effect::GetBool(D3DXHANDLE p, BOOL* v)
{
    float f;
    HRESULT hr = v ? getFloats(p, &f, 1, "GetBool") : D3DERR_INVALIDCALL;
    // The output is written only on success; with a null pointer hr is already a failure and
    // getFloats was not called.
    if (SUCCEEDED(hr)) *v = f != 0.0f;
    return hr;
}
STDMETHODIMP Effect::SetBoolArray(D3DXHANDLE p, const BOOL* v, UINT n)
{
    if (!v) return D3DERR_INVALIDCALL;
    std::vector<float> f(n);
    for (UINT i = 0; i < n; ++i) f[i] = v[i] ? 1.0f : 0.0f;
    // The array setters for bools, ints and floats ask for an exact fit: four values for a
    // three-scalar parameter are refused as a whole, where the vector setter would drop the
    // fourth.
    return setFloats(p, f.data(), n, "SetBoolArray", true);
}
STDMETHODIMP Effect::GetBoolArray(D3DXHANDLE p, BOOL* v, UINT n)
{
    std::vector<float> f(n);
    HRESULT hr = v ? getFloats(p, f.data(), n, "GetBoolArray") : D3DERR_INVALIDCALL;
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) v[i] = f[i] != 0.0f;
    return hr;
}
STDMETHODIMP Effect::SetInt(D3DXHANDLE p, INT v)
{
    // Ints are kept as floats and so come back exactly up to 16777216 in magnitude; beyond that
    // they are rounded to the nearest float.
    float f = static_cast<float>(v);
    return setFloats(p, &f, 1, "SetInt");
}
STDMETHODIMP Effect::GetInt(D3DXHANDLE p, INT* v)
{
    float f;
    HRESULT hr = v ? getFloats(p, &f, 1, "GetInt") : D3DERR_INVALIDCALL;
    if (SUCCEEDED(hr)) *v = static_cast<INT>(f);
    return hr;
}
STDMETHODIMP Effect::SetIntArray(D3DXHANDLE p, const INT* v, UINT n)
{
    if (!v) return D3DERR_INVALIDCALL;
    std::vector<float> f(n);
    for (UINT i = 0; i < n; ++i) f[i] = static_cast<float>(v[i]);
    return setFloats(p, f.data(), n, "SetIntArray", true);
}
STDMETHODIMP Effect::GetIntArray(D3DXHANDLE p, INT* v, UINT n)
{
    std::vector<float> f(n);
    HRESULT hr = v ? getFloats(p, f.data(), n, "GetIntArray") : D3DERR_INVALIDCALL;
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) v[i] = static_cast<INT>(f[i]);
    return hr;
}
STDMETHODIMP Effect::SetFloat(D3DXHANDLE p, FLOAT v) { return setFloats(p, &v, 1, "SetFloat"); }
STDMETHODIMP Effect::GetFloat(D3DXHANDLE p, FLOAT* v) { return v ? getFloats(p, v, 1, "GetFloat") : D3DERR_INVALIDCALL; }
STDMETHODIMP Effect::SetFloatArray(D3DXHANDLE p, const FLOAT* v, UINT n) { return setFloats(p, v, n, "SetFloatArray", true); }
STDMETHODIMP Effect::GetFloatArray(D3DXHANDLE p, FLOAT* v, UINT n) { return getFloats(p, v, n, "GetFloatArray"); }

STDMETHODIMP Effect::SetVector(D3DXHANDLE p, const D3DXVECTOR4* v)
{
    // A vector fills as many components as the parameter has.
    if (!v) return D3DERR_INVALIDCALL;
    const float f[4] = {v->x, v->y, v->z, v->w};
    return setFloats(p, f, 4, "SetVector");
}
STDMETHODIMP Effect::GetVector(D3DXHANDLE p, D3DXVECTOR4* v)
{
    float f[4];
    HRESULT hr = v ? getFloats(p, f, 4, "GetVector") : D3DERR_INVALIDCALL;
    if (SUCCEEDED(hr)) *v = D3DXVECTOR4(f[0], f[1], f[2], f[3]);
    return hr;
}

STDMETHODIMP Effect::SetVectorArray(D3DXHANDLE p, const D3DXVECTOR4* v, UINT n)
{
    ParamRef r;
    if (!v || !resolveParameter(p, r, "SetVectorArray")) return D3DERR_INVALIDCALL;
    // A single vector is treated as an array of one, so both kinds of parameter share the code
    // below.
    const Type* e = r.type->kind == Type::Kind::Array ? r.type->element : r.type;
    UINT elements = r.type->kind == Type::Kind::Array ? static_cast<UINT>(r.type->elements) : 1;
    if (!e->isNumeric() || e->kind == Type::Kind::Matrix || n > elements) {
        logFailure(Reason::InvalidCall,
                   "SetVectorArray", "'" + r.name + "' is not an array of " + std::to_string(n) + " or more vectors");
        return D3DERR_INVALIDCALL;
    }
    // Elements are stored without padding, so only the components the parameter has are kept. For
    // float3 a[2], the vectors (1,2,3,4) and (5,6,7,8) are stored as 1, 2, 3, 5, 6, 7.
    int width = e->columns;
    std::vector<float> f;
    for (UINT i = 0; i < n; ++i) {
        const float c[4] = {v[i].x, v[i].y, v[i].z, v[i].w};
        f.insert(f.end(), c, c + width);
    }
    return setFloats(p, f.data(), static_cast<UINT>(f.size()), "SetVectorArray");
}

STDMETHODIMP Effect::GetVectorArray(D3DXHANDLE p, D3DXVECTOR4* v, UINT n)
{
    ParamRef r;
    if (!v || !resolveParameter(p, r, "GetVectorArray")) return D3DERR_INVALIDCALL;
    const Type* e = r.type->kind == Type::Kind::Array ? r.type->element : r.type;
    if (!e->isNumeric() || e->kind == Type::Kind::Matrix) return D3DERR_INVALIDCALL;
    int width = e->columns;
    // The reverse of SetVectorArray: packed elements are widened to four components with zeros.
    // Entries past the end of the array come out as zero vectors, since getFloats fills what the
    // parameter does not hold with 0.
    std::vector<float> f(static_cast<size_t>(width) * n);
    HRESULT hr = getFloats(p, f.data(), static_cast<UINT>(f.size()), "GetVectorArray");
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) {
        float c[4] = {0, 0, 0, 0};
        for (int k = 0; k < width; ++k) c[k] = f[i * static_cast<size_t>(width) + static_cast<size_t>(k)];
        v[i] = D3DXVECTOR4(c[0], c[1], c[2], c[3]);
    }
    return hr;
}

// Matrices arrive as D3DXMATRIX (row-major 4×4); a smaller parameter takes its top-left part.
HRESULT Effect::setMatrices(D3DXHANDLE p, const D3DXMATRIX* const* m, UINT n, bool transpose, const char* method)
{
    ParamRef r;
    if (!m || !resolveParameter(p, r, method)) return D3DERR_INVALIDCALL;
    const Type* e = r.type->kind == Type::Kind::Array ? r.type->element : r.type;
    UINT elements = r.type->kind == Type::Kind::Array ? static_cast<UINT>(r.type->elements) : 1;
    // Asking for more matrices than the parameter has elements is refused as a whole; fewer set
    // the first n elements.
    if (!e->isNumeric() || n > elements) {
        logFailure(Reason::InvalidCall,
                   method, "'" + r.name + "' is not a matrix parameter with room for " + std::to_string(n));
        return D3DERR_INVALIDCALL;
    }
    std::vector<float> f;
    for (UINT i = 0; i < n; ++i) {
        // The values are gathered before anything is stored, so a null entry in the list leaves
        // the parameter as it was.
        if (!m[i]) return D3DERR_INVALIDCALL;
        // Stored row by row with the parameter's own dimensions, so a float4x3 takes 12 floats.
        // Whether the shader wants columns or rows in its registers does not matter here;
        // appendRegisters arranges that at upload.
        for (int row = 0; row < e->rows; ++row)
            for (int col = 0; col < e->columns; ++col) f.push_back(transpose ? m[i]->m[col][row] : m[i]->m[row][col]);
    }
    return setFloats(p, f.data(), static_cast<UINT>(f.size()), method);
}

HRESULT Effect::getMatrices(D3DXHANDLE p, D3DXMATRIX* const* m, UINT n, bool transpose, const char* method)
{
    ParamRef r;
    if (!m || !resolveParameter(p, r, method)) return D3DERR_INVALIDCALL;
    const Type* e = r.type->kind == Type::Kind::Array ? r.type->element : r.type;
    if (!e->isNumeric()) return D3DERR_INVALIDCALL;
    size_t per = static_cast<size_t>(e->rows * e->columns);
    std::vector<float> f(per * n);
    HRESULT hr = getFloats(p, f.data(), static_cast<UINT>(f.size()), method);
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) {
        if (!m[i]) return D3DERR_INVALIDCALL;
        // Cells outside the parameter's dimensions read as 0, so a float3x3 comes back with its
        // fourth row and column all zero, the corner included.
        std::memset(m[i]->m, 0, sizeof m[i]->m);
        for (int row = 0; row < e->rows; ++row)
            for (int col = 0; col < e->columns; ++col) {
                // Index in the packed, row-by-row layout setMatrices writes: in a float4x3 array,
                // matrix 1, row 2, column 1 is 12 + 2 * 3 + 1 = 19.
                float v = f[i * per + static_cast<size_t>(row * e->columns + col)];
                (transpose ? m[i]->m[col][row] : m[i]->m[row][col]) = v;
            }
    }
    return hr;
}

STDMETHODIMP Effect::SetMatrix(D3DXHANDLE p, const D3DXMATRIX* m) { return setMatrices(p, &m, 1, false, "SetMatrix"); }
STDMETHODIMP Effect::GetMatrix(D3DXHANDLE p, D3DXMATRIX* m) { return getMatrices(p, &m, 1, false, "GetMatrix"); }
STDMETHODIMP Effect::SetMatrixTranspose(D3DXHANDLE p, const D3DXMATRIX* m) { return setMatrices(p, &m, 1, true, "SetMatrixTranspose"); }
STDMETHODIMP Effect::GetMatrixTranspose(D3DXHANDLE p, D3DXMATRIX* m) { return getMatrices(p, &m, 1, true, "GetMatrixTranspose"); }

STDMETHODIMP Effect::SetMatrixArray(D3DXHANDLE p, const D3DXMATRIX* m, UINT n)
{
    if (!m) return D3DERR_INVALIDCALL;
    // A list of addresses lets contiguous arrays and the pointer-array methods share setMatrices
    // and getMatrices.
    std::vector<const D3DXMATRIX*> list;
    for (UINT i = 0; i < n; ++i) list.push_back(m + i);
    return setMatrices(p, list.data(), n, false, "SetMatrixArray");
}
STDMETHODIMP Effect::GetMatrixArray(D3DXHANDLE p, D3DXMATRIX* m, UINT n)
{
    if (!m) return D3DERR_INVALIDCALL;
    std::vector<D3DXMATRIX*> list;
    for (UINT i = 0; i < n; ++i) list.push_back(m + i);
    return getMatrices(p, list.data(), n, false, "GetMatrixArray");
}
STDMETHODIMP Effect::SetMatrixTransposeArray(D3DXHANDLE p, const D3DXMATRIX* m, UINT n)
{
    if (!m) return D3DERR_INVALIDCALL;
    std::vector<const D3DXMATRIX*> list;
    for (UINT i = 0; i < n; ++i) list.push_back(m + i);
    return setMatrices(p, list.data(), n, true, "SetMatrixTransposeArray");
}
STDMETHODIMP Effect::GetMatrixTransposeArray(D3DXHANDLE p, D3DXMATRIX* m, UINT n)
{
    if (!m) return D3DERR_INVALIDCALL;
    std::vector<D3DXMATRIX*> list;
    for (UINT i = 0; i < n; ++i) list.push_back(m + i);
    return getMatrices(p, list.data(), n, true, "GetMatrixTransposeArray");
}
STDMETHODIMP Effect::SetMatrixPointerArray(D3DXHANDLE p, const D3DXMATRIX** m, UINT n)
{
    return setMatrices(p, m, n, false, "SetMatrixPointerArray");
}
STDMETHODIMP Effect::GetMatrixPointerArray(D3DXHANDLE p, D3DXMATRIX** m, UINT n)
{
    return getMatrices(p, m, n, false, "GetMatrixPointerArray");
}
STDMETHODIMP Effect::SetMatrixTransposePointerArray(D3DXHANDLE p, const D3DXMATRIX** m, UINT n)
{
    return setMatrices(p, m, n, true, "SetMatrixTransposePointerArray");
}
STDMETHODIMP Effect::GetMatrixTransposePointerArray(D3DXHANDLE p, D3DXMATRIX** m, UINT n)
{
    return getMatrices(p, m, n, true, "GetMatrixTransposePointerArray");
}

STDMETHODIMP Effect::SetString(D3DXHANDLE p, LPCSTR s)
{
    ParamRef r;
    if (!s || !resolveParameter(p, r, "SetString")) return D3DERR_INVALIDCALL;
    if (baseType(r.type)->kind != Type::Kind::Object || baseType(r.type)->object != ObjectKind::String) {
        logFailure(Reason::InvalidCall, "SetString", "'" + r.name + "' is not a string");
        return D3DERR_INVALIDCALL;
    }
    // The text is copied, so the caller's string may go away afterwards. Running out of memory is
    // turned into a result code, because an exception must not leave a COM method.
    try {
        data_[static_cast<size_t>(r.top)].text = s;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP Effect::GetString(D3DXHANDLE p, LPCSTR* s)
{
    // The pointer handed back leads into the effect's own storage. For a parameter it holds until
    // the next SetString on it or the end of the effect, and the caller must not free it.
    if (!s) return D3DERR_INVALIDCALL;
    if (const EffectAnnotation* a = annotationOf(p)) {
        if (!a->value.isString) return D3DERR_INVALIDCALL;
        *s = a->value.text.c_str();
        return S_OK;
    }
    ParamRef r;
    if (!resolveParameter(p, r, "GetString")) return D3DERR_INVALIDCALL;
    if (baseType(r.type)->kind != Type::Kind::Object || baseType(r.type)->object != ObjectKind::String) return D3DERR_INVALIDCALL;
    *s = data_[static_cast<size_t>(r.top)].text.c_str();
    return S_OK;
}

STDMETHODIMP Effect::SetTexture(D3DXHANDLE p, LPDIRECT3DBASETEXTURE9 texture)
{
    ParamRef r;
    if (!resolveParameter(p, r, "SetTexture")) return D3DERR_INVALIDCALL;
    if (!baseType(r.type)->isTexture()) {
        logFailure(Reason::InvalidCall, "SetTexture", "'" + r.name + "' is not a texture parameter");
        return D3DERR_INVALIDCALL;
    }
    ParameterData& d = data_[static_cast<size_t>(r.top)];
    // The new reference is taken before the old one is dropped. If the same texture is set again
    // and this effect held its last reference, the other order would destroy it in between.
    if (texture) texture->AddRef();
    if (d.texture) d.texture->Release();
    d.texture = texture;
    // Samplers that read this texture pick it up too.
    parameterChanged(r.top, "SetTexture");
    // A pass state may name the sampler instead of the texture, and such a state does not follow
    // the texture parameter by itself. Reporting each sampler that reads this texture as changed
    // makes those states apply again.
    for (size_t i = 0; i < desc_.parameters.size(); ++i)
        if (desc_.parameters[i].samplerTexture == r.top) parameterChanged(static_cast<int>(i), "SetTexture");
    return S_OK;
}

STDMETHODIMP Effect::GetTexture(D3DXHANDLE p, LPDIRECT3DBASETEXTURE9* texture)
{
    ParamRef r;
    if (!texture || !resolveParameter(p, r, "GetTexture")) return D3DERR_INVALIDCALL;
    if (!baseType(r.type)->isTexture()) return D3DERR_INVALIDCALL;
    *texture = data_[static_cast<size_t>(r.top)].texture;
    // The caller gets its own reference, or null when no texture is set; both count as success.
    if (*texture) (*texture)->AddRef();
    return S_OK;
}

bool Effect::objectShader(D3DXHANDLE h, bool pixel, int& shader, const char* method)
{
    ParamRef r;
    if (!resolveParameter(h, r, method)) return false;
    // The handle must name one shader object: an array of shaders is refused, and its elements are
    // reached through GetParameterElement or a path with an index.
    if (r.type->kind != Type::Kind::Object || r.type->object != (pixel ? ObjectKind::PixelShader : ObjectKind::VertexShader)) {
        logFailure(Reason::InvalidCall, method, "'" + r.name + "' is not a " + (pixel ? "pixel" : "vertex") + " shader");
        return false;
    }
    const std::vector<int>& shaders = desc_.parameters[static_cast<size_t>(r.top)].shaders;
    // The offset counts objects here, so it is the element's place in the shader list. An element
    // without an entry gives -1, like one written as NULL, and the callers return a null shader
    // with success.
    shader = static_cast<size_t>(r.offset) < shaders.size() ? shaders[static_cast<size_t>(r.offset)] : -1;
    return true;
}

STDMETHODIMP Effect::GetPixelShader(D3DXHANDLE parameter, LPDIRECT3DPIXELSHADER9* shader)
{
    int index;
    if (!shader || !objectShader(parameter, true, index, "GetPixelShader")) return D3DERR_INVALIDCALL;
    *shader = index >= 0 ? pixelShaders_[static_cast<size_t>(index)] : nullptr;
    if (*shader) (*shader)->AddRef();
    return S_OK;
}

STDMETHODIMP Effect::GetVertexShader(D3DXHANDLE parameter, LPDIRECT3DVERTEXSHADER9* shader)
{
    int index;
    if (!shader || !objectShader(parameter, false, index, "GetVertexShader")) return D3DERR_INVALIDCALL;
    *shader = index >= 0 ? vertexShaders_[static_cast<size_t>(index)] : nullptr;
    if (*shader) (*shader)->AddRef();
    return S_OK;
}
STDMETHODIMP Effect::SetArrayRange(D3DXHANDLE, UINT, UINT)
{
    logFailure(Reason::Unsupported, "SetArrayRange", "array ranges are not supported; whole arrays are uploaded");
    return E_NOTIMPL;
}

// --- techniques and passes ---

STDMETHODIMP Effect::GetPool(LPD3DXEFFECTPOOL* pool)
{
    if (!pool) return D3DERR_INVALIDCALL;
    *pool = nullptr;  // effects are created without a pool
    return S_OK;
}

STDMETHODIMP Effect::SetTechnique(D3DXHANDLE technique)
{
    int t = resolveTechnique(technique);
    if (t < 0) {
        logFailure(Reason::NotFound, "SetTechnique", "unknown technique");
        return D3DERR_INVALIDCALL;
    }
    // Setting the technique that is already current is allowed between Begin and End. A different
    // one is not, because Begin saved only the device state that the current technique's passes
    // touch.
    if (begun_ && t != technique_) {
        logFailure(Reason::WrongState, "SetTechnique", "cannot change the technique between Begin and End");
        return D3DERR_INVALIDCALL;
    }
    technique_ = t;
    return S_OK;
}

STDMETHODIMP_(D3DXHANDLE) Effect::GetCurrentTechnique()
{
    return desc_.techniques.empty() ? nullptr : GetTechnique(static_cast<UINT>(technique_));
}

STDMETHODIMP Effect::ValidateTechnique(D3DXHANDLE technique)
{
    return resolveTechnique(technique) >= 0 ? S_OK : D3DERR_INVALIDCALL;
}

STDMETHODIMP Effect::FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next)
{
    if (!next) return D3DERR_INVALIDCALL;
    // ValidateTechnique accepts each technique that exists, so the next valid one is simply the
    // next in order. A null handle starts at the first, and after the last the result is null with
    // S_OK.
    int t = technique ? resolveTechnique(technique) + 1 : 0;
    *next = t >= 0 && t < static_cast<int>(desc_.techniques.size()) ? GetTechnique(static_cast<UINT>(t)) : nullptr;
    return S_OK;
}

STDMETHODIMP_(BOOL) Effect::IsParameterUsed(D3DXHANDLE parameter, D3DXHANDLE technique)
{
    ParamRef r;
    int t = resolveTechnique(technique);
    if (t < 0 || !resolveParameter(parameter, r, "IsParameterUsed")) return FALSE;
    for (const EffectPass& pass : desc_.techniques[static_cast<size_t>(t)].passes) {
        // For a pass that picks its shader from an array, a parameter read by any of the
        // candidates counts as used, whatever the index is at present.
        for (int s : possibleShaders(pass)) {
            for (const ConstantBinding& b : desc_.shaders[static_cast<size_t>(s)].constants) {
                if (b.global == r.top) return TRUE;
                // A texture has no binding of its own; the shader binds the sampler, and the
                // sampler names the texture.
                if (desc_.parameters[static_cast<size_t>(b.global)].samplerTexture == r.top) return TRUE;
            }
        }
        // Pass states count too: those that name the parameter, compute from it, or use it in the
        // index that picks a shader.
        for (const StateAssignmentValue& v : pass.states)
            if (follows(v, r.top) || v.shaderIndex.reads(r.top)) return TRUE;
    }
    return FALSE;
}

bool Effect::uploadPassBindings(int onlyParameter)
{
    // Uploads what the active pass's shaders read, for one parameter or, with -1, for all. The
    // result says whether anything was sent, which parameterChanged uses to decide whether
    // explicit pass states must be repeated.
    bool uploaded = false;
    if (passVertexShader_ >= 0)
        uploaded = uploadBindings(desc_.shaders[static_cast<size_t>(passVertexShader_)], true, onlyParameter);
    // The call stands before the || so that the pixel shader's constants are uploaded even when
    // the vertex shader already had some.
    if (passPixelShader_ >= 0)
        uploaded = uploadBindings(desc_.shaders[static_cast<size_t>(passPixelShader_)], false, onlyParameter) || uploaded;
    return uploaded;
}

bool Effect::uploadBindings(const CompiledShader& shader, bool vertex, int onlyParameter)
{
    bool uploaded = false;
    for (const ConstantBinding& b : shader.constants) {
        // A binding matters if it is the changed parameter itself or a sampler reading it as its
        // texture; a texture change would otherwise not reach the device's sampler stage.
        if (onlyParameter >= 0 && b.global != onlyParameter &&
            desc_.parameters[static_cast<size_t>(b.global)].samplerTexture != onlyParameter)
            continue;
        uploaded = true;
        if (b.set == RegisterSetSampler) {
            // Direct3D 9 numbers vertex samplers from D3DVERTEXTEXTURESAMPLER0 on, apart from the
            // pixel samplers, so vertex sampler s1 becomes D3DVERTEXTEXTURESAMPLER0 + 1.
            applySampler(b.global, static_cast<DWORD>(vertex ? D3DVERTEXTEXTURESAMPLER0 + b.registerIndex : b.registerIndex));
            continue;
        }
        if (b.set == RegisterSetInt4) {
            // An int that counts a loop: the count, then a loop counter's start 0 and step 1.
            const std::vector<float>& v = data_[static_cast<size_t>(b.global)].values;
            // A parameter value of 5 gives the register 5, 0, 1, 0. A parameter without values
            // counts as 0, and the loop then does not run.
            const int reg[4] = {loopCount(b.global, v.empty() ? 0.0f : v[0]), 0, 1, 0};
            if (vertex) device_->SetVertexShaderConstantI(static_cast<UINT>(b.registerIndex), reg, 1);
            else device_->SetPixelShaderConstantI(static_cast<UINT>(b.registerIndex), reg, 1);
            continue;
        }
        std::vector<float> regs;
        appendRegisters(b.type, data_[static_cast<size_t>(b.global)].values.data(), b.columnMajor, regs);
        // A shader may read fewer registers than the value fills: with a binding of 3 registers,
        // only the first 3 of a float4[10] are sent. In the other direction, the limit keeps the
        // device from reading past the end of regs.
        UINT count = std::min(static_cast<UINT>(b.registerCount), static_cast<UINT>(regs.size() / 4));
        if (vertex) device_->SetVertexShaderConstantF(static_cast<UINT>(b.registerIndex), regs.data(), count);
        else device_->SetPixelShaderConstantF(static_cast<UINT>(b.registerIndex), regs.data(), count);
    }
    return uploaded;
}

// An integer register counts a loop at most 255 times; a larger count is said, not cut
// short unseen. A count below one runs the loop no times, as the loop's test would.
int Effect::loopCount(int parameter, float value) const
{
    constexpr float kMost = 255.0f;
    // Written as a negated comparison so that NaN also ends here; it would pass a plain value <= 0
    // test as false and reach the conversion to int.
    if (!(value > 0.0f)) return 0;
    // The fraction is cut, so 3.9 runs the loop 3 times and 0.5 not at all.
    if (value <= kMost) return static_cast<int>(value);
    // The count in the message is limited to 1e18 because converting a larger float, or infinity,
    // to long long is undefined.
    logFailure(Reason::LimitExceeded,
               "BeginPass", "parameter '" + desc_.parameters[static_cast<size_t>(parameter)].name + "' counts a loop " +
                                std::to_string(static_cast<long long>(std::min(value, 1e18f))) +
                                " times, more than the 255 a loop count holds; the loop runs 255 times");
    return static_cast<int>(kMost);
}

// A sampler's states are applied whether or not a texture is bound.
void Effect::applySampler(int parameter, DWORD samplerIndex)
{
    const EffectParameter& p = desc_.parameters[static_cast<size_t>(parameter)];
    for (const auto& [state, value] : p.samplerStates)
        device_->SetSamplerState(samplerIndex, static_cast<D3DSAMPLERSTATETYPE>(state), value);
    // A sampler that names a texture parameter binds whatever that parameter holds, and null
    // clears the stage. A sampler without one leaves the device's texture alone.
    if (p.samplerTexture >= 0) device_->SetTexture(samplerIndex, data_[static_cast<size_t>(p.samplerTexture)].texture);
}

bool Effect::follows(const StateAssignmentValue& s, int parameter) const
{
    // Covers the direct source and the expression's inputs. The index that picks a shader is left
    // out, since the shader is chosen when the pass begins and not on each change; IsParameterUsed
    // asks about it separately.
    if (s.parameter == parameter) return true;
    return s.expression >= 0 && desc_.expressions[static_cast<size_t>(s.expression)].reads(parameter);
}

// The numbers a state's value comes from: the parameter it names, what it computes from
// parameters as the pass began or they changed, or what the pass wrote.
std::vector<float> Effect::sourceValues(const StateAssignmentValue& s) const
{
    if (s.parameter >= 0) return data_[static_cast<size_t>(s.parameter)].values;
    // Filled by computePass before the pass's states are applied, and refreshed by
    // parameterChanged, so this reads a value that matches the last successful computation.
    if (s.expression >= 0) return computed_[static_cast<size_t>(s.expression)];
    return s.numbers;
}

bool Effect::compute(const StateAssignmentValue& s, std::vector<float>& out, std::string& why) const
{
    const ParameterExpression& x = desc_.expressions[static_cast<size_t>(s.expression)];
    // The expression reads the values in place through spans; no parameter is changed while it is
    // evaluated.
    auto values = [this](int p) { return std::span<const float>(data_[static_cast<size_t>(p)].values); };
    if (evaluateParameterExpression(x, values, out, why)) return true;
    // The state and its source text are put in front of the reason, so the log shows which
    // assignment failed.
    why = x.state + " = " + x.text + ": " + why;
    return false;
}

bool Effect::computePass(const EffectPass& pass, std::string& why)
{
    // Results are collected first and stored only once all expressions of the pass have succeeded.
    // A failure halfway leaves computed_ as it was for the pass that may still be active.
    std::vector<std::pair<int, std::vector<float>>> values;
    for (const StateAssignmentValue& s : pass.states) {
        if (s.expression < 0) continue;
        values.emplace_back(s.expression, std::vector<float>{});
        if (!compute(s, values.back().second, why)) return false;
    }
    for (auto& [expression, v] : values) computed_[static_cast<size_t>(expression)] = std::move(v);
    return true;
}

// A state's value: written in the pass, or taken from the parameters it names.
DWORD Effect::stateValue(const StateAssignmentValue& s) const
{
    // Texture states keep their parameter for applyState, which binds the texture itself, so no
    // number is derived from it here.
    if ((s.parameter < 0 && s.expression < 0) || s.kind == StateKind::Texture) return s.value;
    const std::vector<float> v = sourceValues(s);
    float first = v.empty() ? 0.0f : v[0];
    switch (s.form) {
    case 1: return first != 0.0f;
    case 2: {
        DWORD bits;
        // Float states are passed to Direct3D as the bit pattern in a DWORD: 1.0f becomes
        // 0x3F800000, not 1.
        std::memcpy(&bits, &first, 4);
        return bits;
    }
    case 3: {
        auto channel = [&](size_t i, float fallback) {
            // Channels the value lacks use the fallback, so a float3 colour is opaque. (1, 0.5, 0)
            // becomes 0xFFFF8000: red 255, green 127.5 rounded to 128, blue 0 and alpha 255. fmax
            // and fmin clamp to 0..1 and turn NaN into 0.
            float f = i < v.size() ? v[i] : fallback;
            return static_cast<DWORD>(std::lround(std::fmin(1.0f, std::fmax(0.0f, f)) * 255.0f));
        };
        return (channel(3, 1.0f) << 24) | (channel(0, 0) << 16) | (channel(1, 0) << 8) | channel(2, 0);
    }
    // Goes through a signed 64-bit integer because converting a negative float straight to an
    // unsigned type is undefined; this way -1 becomes 0xFFFFFFFF.
    default: return static_cast<DWORD>(static_cast<int64_t>(first));
    }
}

// A fixed-function state's numbers: what the pass wrote, or the value of the parameters it
// follows (a scalar spread over all of them, a longer vector cut to the state's size).
std::array<float, 16> Effect::fixedNumbers(const StateAssignmentValue& s) const
{
    // The result is 16 floats whatever the state's shape, and numbers the source does not supply
    // stay 0. That way the reader of a transform does not run past a shorter value.
    std::array<float, 16> n{};
    const std::vector<float> v = sourceValues(s);
    if (v.size() == 1) n.fill(v[0]);
    else std::copy_n(v.begin(), std::min(v.size(), n.size()), n.begin());
    return n;
}

// The registers a shader-constant state fills, in the layout a shader compiled from this
// effect reads its parameters: a vector or scalar per register, a matrix one register per
// column (per row when packed row_major), arrays element by element. Bool constants take
// one register per scalar. Four floats per register otherwise.
std::vector<float> Effect::constantImage(const StateAssignmentValue& s, std::vector<float> v) const
{
    // The value may be shorter than its type, and appendRegisters reads as many scalars as the
    // type has, so the missing ones are filled with zeros first.
    v.resize(std::max(v.size(), static_cast<size_t>(scalarCount(s.type))), 0.0f);
    if (s.state == RegisterSetBool) return v;
    std::vector<float> regs;
    appendRegisters(s.type, v.data(), s.columnMajor, regs);
    return regs;
}

HRESULT Effect::applyShaderConstants(const StateAssignmentValue& s)
{
    const bool vertex = s.kind == StateKind::VertexConstant;
    const UINT first = static_cast<UINT>(s.index);
    const std::vector<float> image = constantImage(s, sourceValues(s));
    if (s.state == RegisterSetFloat4) {
        const UINT count = static_cast<UINT>(image.size() / 4);
        return vertex ? device_->SetVertexShaderConstantF(first, image.data(), count)
                      : device_->SetPixelShaderConstantF(first, image.data(), count);
    }
    if (s.state == RegisterSetInt4) {
        // The image is four numbers per register, as for floats; converting each to int cuts its
        // fraction.
        const std::vector<int> ints(image.begin(), image.end());
        const UINT count = static_cast<UINT>(ints.size() / 4);
        return vertex ? device_->SetVertexShaderConstantI(first, ints.data(), count)
                      : device_->SetPixelShaderConstantI(first, ints.data(), count);
    }
    // BOOL is an integer type, so unlike a vector of bool this one has a plain array behind data()
    // that the device can read.
    std::vector<BOOL> bools(image.size());
    for (size_t i = 0; i < image.size(); ++i) bools[i] = image[i] != 0.0f;
    const UINT count = static_cast<UINT>(bools.size());
    return vertex ? device_->SetVertexShaderConstantB(first, bools.data(), count)
                  : device_->SetPixelShaderConstantB(first, bools.data(), count);
}

void Effect::applyFixedFunction(const StateAssignmentValue& s)
{
    const bool constants = s.kind == StateKind::VertexConstant || s.kind == StateKind::PixelConstant;
    // Shader constants need register images built from their type, so they take their own path;
    // the other kinds get the 16 plain numbers. A refusal is logged and the rest of the pass still
    // goes ahead.
    if (SUCCEEDED(constants ? applyShaderConstants(s) : applyFixedFunctionState(device_, s, fixedNumbers(s).data())))
        return;
    // Indexed by the distance from StateKind::Transform, so VertexConstant, the fifth kind from
    // there, reads entry 4. The names must stay in the order of the enum.
    static const char* const kWhat[] = {"transform", "light", "light enable", "material", "vertex shader constant",
                                        "pixel shader constant"};
    const int what = static_cast<int>(s.kind) - static_cast<int>(StateKind::Transform);
    logFailure(Reason::InvalidCall, "BeginPass",
               std::string("the device refused the pass's ") + kWhat[what] + " state (index " +
                   std::to_string(s.index) + ", state " + std::to_string(s.state) + ")");
}

void Effect::applyState(const StateAssignmentValue& s)
{
    switch (s.kind) {
    case StateKind::Render: device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), stateValue(s)); break;
    case StateKind::Sampler:
        // A negative state number marks the assignment of a whole sampler parameter: its states
        // and texture go to the sampler at index. Otherwise a single sampler state is set.
        if (s.state < 0) {
            if (s.parameter >= 0) applySampler(s.parameter, static_cast<DWORD>(s.index));
        } else {
            device_->SetSamplerState(static_cast<DWORD>(s.index), static_cast<D3DSAMPLERSTATETYPE>(s.state), stateValue(s));
        }
        break;
    case StateKind::TextureStage:
        device_->SetTextureStageState(static_cast<DWORD>(s.index), static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), stateValue(s));
        break;
    case StateKind::Texture:
        device_->SetTexture(static_cast<DWORD>(s.index), s.parameter >= 0 ? data_[static_cast<size_t>(s.parameter)].texture : nullptr);
        break;
    case StateKind::VertexShader:
        // Uses the shader Pass has settled on, not s.shader, because the assignment may pick from
        // an array by an index. A pass shader of -1 sets null, which unbinds the stage's shader.
        device_->SetVertexShader(passVertexShader_ >= 0 ? vertexShaders_[static_cast<size_t>(passVertexShader_)] : nullptr);
        break;
    case StateKind::PixelShader:
        device_->SetPixelShader(passPixelShader_ >= 0 ? pixelShaders_[static_cast<size_t>(passPixelShader_)] : nullptr);
        break;
    case StateKind::Transform:
    case StateKind::Light:
    case StateKind::LightEnable:
    case StateKind::Material:
    case StateKind::VertexConstant:
    case StateKind::PixelConstant: applyFixedFunction(s); break;
    }
}

void Effect::applyPass(int technique, int pass)
{
    const EffectPass& ep = desc_.techniques[static_cast<size_t>(technique)].passes[static_cast<size_t>(pass)];
    // Bindings come before states so that a constant, sampler state or texture written in the pass
    // wins over the value a shader's parameter would put there. Pass must have set the pass
    // shaders and computed_ before this runs.
    uploadPassBindings(-1);
    for (const StateAssignmentValue& s : ep.states) applyState(s);
}

void Effect::applyStatesOverBindings(const EffectPass& pass)
{
    // Repeats the kinds that share registers or samplers with the shaders' bindings. Render
    // states, transforms and the like cannot be overwritten by an upload and are not sent again.
    for (const StateAssignmentValue& s : pass.states)
        if (s.kind == StateKind::VertexConstant || s.kind == StateKind::PixelConstant || s.kind == StateKind::Sampler ||
            s.kind == StateKind::Texture)
            applyState(s);
}

bool Effect::chooseShader(const StateAssignmentValue& s, int& shader, std::string& why) const
{
    shader = s.shader;
    // An assignment without an index is settled by s.shader, where -1 means no shader.
    if (!s.chosenAtBegin()) return true;
    const EffectParameter& array = desc_.parameters[static_cast<size_t>(s.parameter)];
    const std::string assignment = std::string(s.kind == StateKind::PixelShader ? "PixelShader" : "VertexShader") + " = " +
                                   array.name + "[" + s.shaderIndex.text + "]: ";
    auto values = [this](int p) { return std::span<const float>(data_[static_cast<size_t>(p)].values); };
    int k;
    if (!evaluateIndex(s.shaderIndex, values, k, why)) {
        why = assignment + why;
        return false;
    }
    // With three shaders the valid indices are 0 to 2; 3 or -1 fails the pass with a message and
    // is not clamped. The failure shows up in Pass and in GetPassDesc, which both come through
    // passShaders.
    if (k < 0 || static_cast<size_t>(k) >= array.shaders.size()) {
        why = assignment + "index " + std::to_string(k) + " is outside the " + std::to_string(array.shaders.size()) + " shaders";
        return false;
    }
    shader = array.shaders[static_cast<size_t>(k)];
    return true;
}

bool Effect::passShaders(const EffectPass& ep, int& vertex, int& pixel, std::string& why) const
{
    vertex = ep.vertexShader;
    pixel = ep.pixelShader;
    // The choice fields are positions in the pass's own state list, and negative when the shader
    // is fixed. vertex and pixel may be partly filled on failure, so callers use them only after a
    // true result.
    if (ep.vertexChoice >= 0 && !chooseShader(ep.states[static_cast<size_t>(ep.vertexChoice)], vertex, why)) return false;
    return ep.pixelChoice < 0 || chooseShader(ep.states[static_cast<size_t>(ep.pixelChoice)], pixel, why);
}

std::vector<int> Effect::possibleShaders(const EffectPass& ep) const
{
    std::vector<int> out{ep.vertexShader, ep.pixelShader};
    for (int choice : {ep.vertexChoice, ep.pixelChoice}) {
        if (choice < 0) continue;
        // The index is not known until the pass begins, and may differ each time, so all shaders
        // of the array are taken.
        const std::vector<int>& array = desc_.parameters[static_cast<size_t>(ep.states[static_cast<size_t>(choice)].parameter)].shaders;
        out.insert(out.end(), array.begin(), array.end());
    }
    // Sorting brings equal entries together for unique, and the -1 entries are removed last: -1,
    // 4, 2, -1, 2 becomes 2, 4. Callers can then index desc_.shaders without a check.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.erase(std::remove(out.begin(), out.end(), -1), out.end());
    return out;
}

// The registers a shader-constant state will fill, as Begin finds them.
template <class Once>
void Effect::saveConstants(const StateAssignmentValue& s, Once& once)
{
    const bool vertex = s.kind == StateKind::VertexConstant;
    const UINT first = static_cast<UINT>(s.index);
    // Only the value's type decides how many registers it fills: zeros stand in for it.
    const size_t size = constantImage(s, std::vector<float>(static_cast<size_t>(scalarCount(s.type)), 0.0f)).size();
    if (s.state == RegisterSetFloat4) {
        const UINT count = static_cast<UINT>(size / 4);
        // Float ranges are remembered by start and length: registers 10 to 13 give 10 * 4096 + 4 =
        // 40964. A range that merely overlaps is saved again, which does no harm, since nothing on
        // the device changes while Begin reads it and both copies hold the same values.
        if (!once(vertex ? 4 : 5, static_cast<int>(first * 4096 + count))) return;
        std::vector<float> values(size_t{count} * 4);
        if (vertex) device_->GetVertexShaderConstantF(first, values.data(), count);
        else device_->GetPixelShaderConstantF(first, values.data(), count);
        (vertex ? saved_->vertexConstants : saved_->pixelConstants).emplace_back(first, std::move(values));
    } else if (s.state == RegisterSetInt4) {
        // Integer registers are checked one at a time, so overlapping ranges save each register
        // once. saveState uses the same kinds 6 and 7 for loop counts bound by shaders, so the two
        // share their bookkeeping.
        for (UINT reg = first; reg < first + size / 4; ++reg) {
            if (!once(vertex ? 6 : 7, static_cast<int>(reg))) continue;
            std::array<int, 4> values{};
            if (vertex) device_->GetVertexShaderConstantI(reg, values.data(), 1);
            else device_->GetPixelShaderConstantI(reg, values.data(), 1);
            (vertex ? saved_->vertexIntConstants : saved_->pixelIntConstants).emplace_back(reg, values);
        }
    } else {
        // For bool constants the image has one entry per scalar, and each takes a register of its
        // own, so size is not divided by 4.
        for (UINT reg = first; reg < first + size; ++reg) {
            if (!once(vertex ? 8 : 9, static_cast<int>(reg))) continue;
            BOOL value = FALSE;
            if (vertex) device_->GetVertexShaderConstantB(reg, &value, 1);
            else device_->GetPixelShaderConstantB(reg, &value, 1);
            (vertex ? saved_->vertexBoolConstants : saved_->pixelBoolConstants).emplace_back(reg, value);
        }
    }
}

void Effect::saveState(int technique)
{
    saved_ = std::make_unique<SavedState>();
    bool shaders = !(beginFlags_ & D3DXFX_DONOTSAVESHADERSTATE);
    bool samplers = !(beginFlags_ & D3DXFX_DONOTSAVESAMPLERSTATE);
    // Holds what has been saved so far as (kind, key): 0 render state, 1 sampler state, 2 texture
    // stage state, 3 texture, 4 and 5 float constants, 6 and 7 integer constants, 8 and 9 bool
    // constants, each pair vertex then pixel. A new kind needs a number of its own.
    std::set<std::pair<int, int>> seen;
    auto once = [&](int kind, int key) { return seen.insert({kind, key}).second; };
    auto saveSampler = [&](DWORD sampler, DWORD state) {
        // Sampler 2 with state 5 has the key 2 * 64 + 5 = 133. The factor must stay larger than
        // the highest state number for keys not to collide.
        if (!samplers || !once(1, static_cast<int>(sampler * 64 + state))) return;
        DWORD v = 0;
        device_->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(state), &v);
        saved_->samplerStates.emplace_back(sampler, state, v);
    };
    auto saveTexture = [&](DWORD stage) {
        if (!once(3, static_cast<int>(stage))) return;
        IDirect3DBaseTexture9* t = nullptr;
        // GetTexture hands over a reference, which SavedState keeps and releases, so the texture
        // found at Begin lives at least until End.
        device_->GetTexture(stage, &t);
        saved_->textures.emplace_back(stage, t);
    };
    auto saveSamplerParameter = [&](int parameter, DWORD sampler) {
        // Saves the same states applySampler will set for this parameter, plus the texture it may
        // bind.
        for (const auto& [state, value] : desc_.parameters[static_cast<size_t>(parameter)].samplerStates) {
            (void)value;
            saveSampler(sampler, static_cast<DWORD>(state));
        }
        saveTexture(sampler);
    };
    // All passes of the technique are covered, not just the first, because the state is saved once
    // at Begin and put back once at End, whichever passes run in between.
    for (const EffectPass& pass : desc_.techniques[static_cast<size_t>(technique)].passes) {
        for (const StateAssignmentValue& s : pass.states) {
            if (s.kind == StateKind::Render && once(0, s.state)) {
                DWORD v = 0;
                device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), &v);
                saved_->renderStates.emplace_back(static_cast<DWORD>(s.state), v);
            } else if (s.kind == StateKind::Sampler && s.state >= 0) {
                saveSampler(static_cast<DWORD>(s.index), static_cast<DWORD>(s.state));
            } else if (s.kind == StateKind::Sampler && s.parameter >= 0) {
                saveSamplerParameter(s.parameter, static_cast<DWORD>(s.index));
            } else if (s.kind == StateKind::TextureStage && once(2, s.index * 64 + s.state)) {
                DWORD v = 0;
                device_->GetTextureStageState(static_cast<DWORD>(s.index), static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), &v);
                saved_->stageStates.emplace_back(static_cast<DWORD>(s.index), static_cast<DWORD>(s.state), v);
            } else if (s.kind == StateKind::Texture) {
                saveTexture(static_cast<DWORD>(s.index));
            } else if (s.kind == StateKind::VertexConstant || s.kind == StateKind::PixelConstant) {
                // Constants written by a pass count as shader state, so the flag that leaves out
                // shader state leaves them out too.
                if (shaders) saveConstants(s, once);
            } else if (isFixedFunction(s.kind)) {
                saved_->fixedFunction.save(device_, s);
            }
        }
        // A shader's bindings also change registers and samplers, beyond what the pass lists. With
        // a shader picked by index, each candidate's bindings are saved, as the choice can change
        // before the pass begins.
        for (int shaderIndex : possibleShaders(pass)) {
            const CompiledShader& shader = desc_.shaders[static_cast<size_t>(shaderIndex)];
            bool vertex = !shader.profile->pixel;
            for (const ConstantBinding& b : shader.constants) {
                if (b.set == RegisterSetSampler) {
                    saveSamplerParameter(b.global, static_cast<DWORD>(vertex ? D3DVERTEXTEXTURESAMPLER0 + b.registerIndex : b.registerIndex));
                    continue;
                }
                if (b.set == RegisterSetInt4) {
                    if (!shaders || !once(vertex ? 6 : 7, b.registerIndex)) continue;
                    std::array<int, 4> reg{};
                    if (vertex) device_->GetVertexShaderConstantI(static_cast<UINT>(b.registerIndex), reg.data(), 1);
                    else device_->GetPixelShaderConstantI(static_cast<UINT>(b.registerIndex), reg.data(), 1);
                    (vertex ? saved_->vertexIntConstants : saved_->pixelIntConstants).emplace_back(static_cast<UINT>(b.registerIndex), reg);
                    continue;
                }
                if (!shaders || !once(vertex ? 4 : 5, b.registerIndex * 4096 + b.registerCount)) continue;
                std::vector<float> values(static_cast<size_t>(b.registerCount) * 4);
                if (vertex) device_->GetVertexShaderConstantF(static_cast<UINT>(b.registerIndex), values.data(), static_cast<UINT>(b.registerCount));
                else device_->GetPixelShaderConstantF(static_cast<UINT>(b.registerIndex), values.data(), static_cast<UINT>(b.registerCount));
                (vertex ? saved_->vertexConstants : saved_->pixelConstants).emplace_back(static_cast<UINT>(b.registerIndex), std::move(values));
            }
        }
    }
    if (shaders) {
        saved_->shaders = true;
        // The Get calls add a reference to each shader, which SavedState releases after the
        // restore.
        device_->GetVertexShader(&saved_->vertexShader);
        device_->GetPixelShader(&saved_->pixelShader);
    }
}

void Effect::restoreState()
{
    // Nothing was saved when Begin was told to skip it, and the device then keeps what the passes
    // set.
    if (!saved_) return;
    for (const auto& [state, value] : saved_->renderStates) device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    for (const auto& [sampler, state, value] : saved_->samplerStates)
        device_->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(state), value);
    for (const auto& [stage, state, value] : saved_->stageStates)
        device_->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value);
    for (const auto& [stage, texture] : saved_->textures) device_->SetTexture(stage, texture);
    // Written back even when the saved pointers are null, which returns the device to having no
    // shader.
    if (saved_->shaders) {
        device_->SetVertexShader(saved_->vertexShader);
        device_->SetPixelShader(saved_->pixelShader);
    }
    for (const auto& [reg, values] : saved_->vertexConstants)
        device_->SetVertexShaderConstantF(reg, values.data(), static_cast<UINT>(values.size() / 4));
    for (const auto& [reg, values] : saved_->pixelConstants)
        device_->SetPixelShaderConstantF(reg, values.data(), static_cast<UINT>(values.size() / 4));
    for (const auto& [reg, values] : saved_->vertexIntConstants) device_->SetVertexShaderConstantI(reg, values.data(), 1);
    for (const auto& [reg, values] : saved_->pixelIntConstants) device_->SetPixelShaderConstantI(reg, values.data(), 1);
    for (const auto& [reg, value] : saved_->vertexBoolConstants) device_->SetVertexShaderConstantB(reg, &value, 1);
    for (const auto& [reg, value] : saved_->pixelBoolConstants) device_->SetPixelShaderConstantB(reg, &value, 1);
    saved_->fixedFunction.restore(device_);
    // Done last: by now the device has been handed the textures and shaders again, so the
    // references kept since Begin can go.
    saved_.reset();
}

STDMETHODIMP Effect::Begin(UINT* passes, DWORD flags)
{
    if (begun_) {
        logFailure(Reason::WrongState, "Begin", "Begin called twice without End");
        return D3DERR_INVALIDCALL;
    }
    if (desc_.techniques.empty()) {
        logFailure(Reason::NotFound, "Begin", "the effect has no technique");
        return D3DERR_INVALIDCALL;
    }
    beginFlags_ = flags;
    try {
        // Saving happens before begun_ is set. If memory runs out, the partial copy is dropped,
        // the effect counts as not begun, and the device is unchanged because only reads have
        // taken place.
        if (!(flags & D3DXFX_DONOTSAVESTATE)) saveState(technique_);
    } catch (const std::bad_alloc&) {
        saved_.reset();
        return E_OUTOFMEMORY;
    }
    begun_ = true;
    activePass_ = -1;
    // The pass count is optional for the caller; the loop over passes runs from 0 to this number
    // minus one.
    if (passes) *passes = static_cast<UINT>(desc_.techniques[static_cast<size_t>(technique_)].passes.size());
    return S_OK;
}

STDMETHODIMP Effect::Pass(UINT pass)
{
    // The older single-call form: the pass stays active until the next Pass or End.
    if (!begun_) {
        logFailure(Reason::WrongState, "Pass", "Pass called outside Begin and End");
        return D3DERR_INVALIDCALL;
    }
    if (pass >= desc_.techniques[static_cast<size_t>(technique_)].passes.size()) {
        logFailure(Reason::NotFound, "Pass", "pass " + std::to_string(pass) + " does not exist");
        return D3DERR_INVALIDCALL;
    }
    int vertex, pixel;
    std::string why;
    const EffectPass& ep = desc_.techniques[static_cast<size_t>(technique_)].passes[pass];
    // Everything that can fail is settled before any device call or member change. A refused pass
    // therefore leaves the previous one active, with its shaders and computed values.
    if (!passShaders(ep, vertex, pixel, why) || !computePass(ep, why)) {
        logFailure(Reason::InvalidCall, "Pass", "pass " + std::to_string(pass) + ": " + why);
        return D3DERR_INVALIDCALL;
    }
    // These three must be set before applyPass, since uploading bindings and applying shader
    // states read the pass shaders from the members.
    activePass_ = static_cast<int>(pass);
    passVertexShader_ = vertex;
    passPixelShader_ = pixel;
    applyPass(technique_, activePass_);
    return S_OK;
}

STDMETHODIMP Effect::BeginPass(UINT pass)
{
    // Adds one check to Pass: a pass must be closed before another opens. Whether Begin was called
    // and whether the pass exists is checked by Pass, which also logs under its own name.
    if (begun_ && activePass_ >= 0) {
        logFailure(Reason::WrongState, "BeginPass", "a pass is already active; call EndPass first");
        return D3DERR_INVALIDCALL;
    }
    return Pass(pass);
}

STDMETHODIMP Effect::CommitChanges()
{
    if (!begun_ || activePass_ < 0) {
        logFailure(Reason::WrongState, "CommitChanges", "no active pass");
        return D3DERR_INVALIDCALL;
    }
    // Setters already send changes while a pass is active, so this repeats the upload from the
    // stored values. Expressions are not computed again and the shaders are not chosen anew.
    uploadPassBindings(-1);
    applyStatesOverBindings(desc_.techniques[static_cast<size_t>(technique_)].passes[static_cast<size_t>(activePass_)]);
    return S_OK;
}

STDMETHODIMP Effect::EndPass()
{
    if (!begun_ || activePass_ < 0) {
        logFailure(Reason::WrongState, "EndPass", "no active pass");
        return D3DERR_INVALIDCALL;
    }
    // The device keeps the pass's state until End restores it; from here on, setters only store
    // values.
    activePass_ = -1;
    return S_OK;
}

STDMETHODIMP Effect::End()
{
    if (!begun_) {
        logFailure(Reason::WrongState, "End", "End called without Begin");
        return D3DERR_INVALIDCALL;
    }
    // A pass still active is closed as well, which the older Pass form needs because it has no
    // EndPass of its own.
    restoreState();
    begun_ = false;
    activePass_ = -1;
    return S_OK;
}

STDMETHODIMP Effect::GetDevice(LPDIRECT3DDEVICE9* device)
{
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    // The caller receives its own reference on the device and must release it.
    device_->AddRef();
    return S_OK;
}

namespace {

// Whether a texture lives in video memory, which a device reset takes away.
bool isDefaultPool(IDirect3DBaseTexture9* texture)
{
    D3DSURFACE_DESC desc{};
    // The pool is read from the first level's description, so the cast must match the type the
    // texture reports. A failed query counts as not being in video memory.
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
        return SUCCEEDED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc)) && desc.Pool == D3DPOOL_DEFAULT;
    case D3DRTYPE_CUBETEXTURE:
        return SUCCEEDED(static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc)) &&
               desc.Pool == D3DPOOL_DEFAULT;
    default:
        return false;
    }
}

}  // namespace

// Shaders live in the managed tier and survive; the references the effect holds on
// video-memory textures are dropped, since they would keep the device from resetting.
STDMETHODIMP Effect::OnLostDevice()
{
    for (ParameterData& d : data_) {
        if (d.texture && isDefaultPool(d.texture)) {
            d.texture->Release();
            // Cleared so that the released pointer is not used or released again. The application
            // has to set these textures anew after the reset.
            d.texture = nullptr;
        }
    }
    return S_OK;
}
// Nothing to rebuild: shaders survive the reset, and the dropped textures come back through
// SetTexture.
STDMETHODIMP Effect::OnResetDevice() { return S_OK; }

STDMETHODIMP Effect::SetStateManager(LPD3DXEFFECTSTATEMANAGER)
{
    logFailure(Reason::Unsupported, "SetStateManager", "state managers are not supported");
    return E_NOTIMPL;
}
STDMETHODIMP Effect::GetStateManager(LPD3DXEFFECTSTATEMANAGER* manager)
{
    if (!manager) return D3DERR_INVALIDCALL;
    *manager = nullptr;
    return S_OK;
}
STDMETHODIMP Effect::BeginParameterBlock()
{
    logFailure(Reason::Unsupported, "BeginParameterBlock", "parameter blocks are not supported");
    return E_NOTIMPL;
}
STDMETHODIMP_(D3DXHANDLE) Effect::EndParameterBlock() { return nullptr; }
STDMETHODIMP Effect::ApplyParameterBlock(D3DXHANDLE)
{
    logFailure(Reason::Unsupported, "ApplyParameterBlock", "parameter blocks are not supported");
    return E_NOTIMPL;
}
STDMETHODIMP Effect::DeleteParameterBlock(D3DXHANDLE)
{
    logFailure(Reason::Unsupported, "DeleteParameterBlock", "parameter blocks are not supported");
    return E_NOTIMPL;
}
STDMETHODIMP Effect::CloneEffect(LPDIRECT3DDEVICE9, ID3DXEffect**)
{
    logFailure(Reason::Unsupported, "CloneEffect", "cloning is not supported; create the effect again");
    return E_NOTIMPL;
}
STDMETHODIMP Effect::SetRawValue(D3DXHANDLE parameter, LPCVOID data, UINT byteOffset, UINT bytes)
{
    ParamRef r;
    // Offset and size are in bytes but the storage is whole floats, so both must be multiples of
    // 4.
    if (!data || !resolveParameter(parameter, r, "SetRawValue") || byteOffset % 4 || bytes % 4) return D3DERR_INVALIDCALL;
    // The bytes are copied without conversion, which is right only when the declared type is float
    // like the storage itself.
    if (!isNumericParameter(r.type) || baseType(r.type)->scalar != ScalarKind::Float) {
        logFailure(Reason::Unsupported, "SetRawValue", "only float parameters take raw values");
        return D3DERR_INVALIDCALL;
    }
    UINT first = byteOffset / 4, count = bytes / 4;
    std::vector<float>& dst = data_[static_cast<size_t>(r.top)].values;
    // The limit is the end of the whole global, not of the part the handle names: in a float4[3],
    // element 1 starts at 4, so byte offset 16 with 16 bytes reaches 4 + 4 + 4 = 12 and just fits,
    // writing element 2.
    if (static_cast<size_t>(r.offset) + first + count > dst.size()) return D3DERR_INVALIDCALL;
    std::memcpy(&dst[static_cast<size_t>(r.offset) + first], data, bytes);
    parameterChanged(r.top, "SetRawValue");
    return S_OK;
}

}  // namespace glow::effect
