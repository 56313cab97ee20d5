// State Set/Get calls. While a state block records, Set* calls go into the block only.
#include "d3d9/device/buffers.h"
#include "d3d9/device/device.h"
#include "d3d9/device/shader_objects.h"
#include "d3d9/device/state_block.h"
#include "d3d9/device/surface.h"
#include "d3d9/device/texture.h"
#include "d3d9/runtime/log.h"

#include <cstring>

namespace glow::d3d9::device {
namespace {

// Moves a slot to another object by taking the new hold before giving up the old one. With that
// order, swapping a slot to the object it already holds cannot drop the count to zero in between.
// A null object empties the slot, and a null slot is simply filled.
template <class T>
void holdSwap(T*& slot, T* object)
{
    if (object) object->hold();
    T* old = slot;
    // The slot is rewritten before the old hold goes. If unhold destroys the old object, nothing
    // that runs during the destruction can find it through this slot.
    slot = object;
    if (old) old->unhold();
}

// Same order of steps as holdSwap. A separate function is needed because a BoundTexture reaches
// its count through counted() instead of having hold and unhold called on it directly.
void holdSwapTexture(BoundTexture*& slot, BoundTexture* texture)
{
    if (texture) texture->counted().hold();
    BoundTexture* old = slot;
    slot = texture;
    if (old) old->counted().unhold();
}

// Interface pointer of an object the device keeps, for the Get calls (which add a reference).
template <class Interface, class T>
HRESULT handOut(T* object, Interface** result)
{
    *result = object;
    // The reference added here belongs to the caller, who has to release it. An empty slot yields
    // a null pointer and still D3D_OK; a getter that wants D3DERR_NOTFOUND for an empty slot, such
    // as GetRenderTarget, must test for that before it calls this.
    if (object) object->AddRef();
    return D3D_OK;
}

}  // namespace

// The template body lives in this source file, so code in another file can use it only for types
// that are instantiated here.
template <class T>
void Device::rebind(T*& slot, T* object)
{
    holdSwap(slot, object);
}

// Gives code outside this file a way to the hold-then-release swap, since holdSwap itself sits in
// the unnamed namespace and cannot be reached from elsewhere.
void Device::rebindSurface(Surface*& slot, Surface* surface) { holdSwap(slot, surface); }

// Dereferences recording_ without a test, so a caller must first have checked that a block is
// recording. The Set calls do so in their recording branch or in the conditional expression that
// passes the mask.
StateMask& Device::recordMask() { return recording_->mask(); }

// Gives up the device's holds on bound textures, buffers, declaration, shaders and surfaces by
// swapping null into their slots. Plain values such as render states, stream offsets and the FVF
// code stay as they are, no state change is reported, and a block in recording_ is not touched.
void Device::unbindAll()
{
    for (BoundTexture*& t : state_.textures) holdSwapTexture(t, nullptr);
    // The cast is required: holdSwap deduces T from both arguments, and a bare nullptr has no
    // pointee type to deduce from. holdSwapTexture is not a template, so it takes nullptr
    // directly.
    for (StreamSource& s : state_.streams) holdSwap(s.buffer, static_cast<VertexBuffer*>(nullptr));
    holdSwap(state_.indices, static_cast<IndexBuffer*>(nullptr));
    holdSwap(state_.declaration, static_cast<VertexDeclaration*>(nullptr));
    holdSwap(state_.vertexShader, static_cast<VertexShader*>(nullptr));
    holdSwap(state_.pixelShader, static_cast<PixelShader*>(nullptr));
    for (Surface*& rt : renderTargets_) holdSwap(rt, static_cast<Surface*>(nullptr));
    holdSwap(depthStencil_, static_cast<Surface*>(nullptr));
}

// ---- Render, texture-stage and sampler states

STDMETHODIMP Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The cast to DWORD makes a negative enum value very large, so the one upper bound covers both
    // ends of the range. Zero is refused separately; setRecordedState relies on this and starts
    // its loop at 1.
    if (DWORD(state) >= kRenderStateCount || state == 0) return invalidCall(Reason::InvalidCall,
            "SetRenderState: state %d is unknown", int(state));
    // While recording, the value is stored without comparing it with the current one. A block must
    // capture a state that happens to equal the device's present value, because the device may
    // hold something else when the block is applied.
    if (recording_) {
        recordMask().renderStates.set(state);
        recording_->values().renderStates[state] = value;
        return D3D_OK;
    }
    // Setting the value already in effect ends here, so redundant calls report no state change.
    if (state_.renderStates[state] == value) return D3D_OK;
    state_.renderStates[state] = value;
    // Render states feed different parts of the pipeline, so the group to report is looked up from
    // the state number; the other setters here name a fixed group.
    stateChanged(renderStateGroup(state));
    return D3D_OK;
}

// Reads state_ and not the block, so during recording it returns the value in effect, not one that
// was just recorded. The other getters for recordable state work the same way. The result is left
// unwritten when the call fails.
STDMETHODIMP Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value) return invalidCall(Reason::InvalidCall, "GetRenderState: null value");
    if (DWORD(state) >= kRenderStateCount || state == 0) return invalidCall(Reason::InvalidCall,
            "GetRenderState: state %d is unknown", int(state));
    *value = state_.renderStates[state];
    return D3D_OK;
}

// Checks the stage and type, then either records the value or stores it and reports a
// fixed-function change if it differs from the old one.
STDMETHODIMP Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kTextureStageCount || DWORD(type) >= kStageStateCount || type == 0)
        return invalidCall(Reason::NotFound,
                           "SetTextureStageState: stage %u state %d does not exist", stage, int(type));
    if (recording_) {
        // The mask is one flat bitset with kStageStateCount bits per stage. Stage 1, type 2 is bit
        // kStageStateCount + 2. setRecordedState computes the same index when it reads the mask,
        // so the two formulas must change together.
        recordMask().stageStates.set(stage * kStageStateCount + type);
        recording_->values().stageStates[stage][type] = value;
        return D3D_OK;
    }
    if (state_.stageStates[stage][type] == value) return D3D_OK;
    state_.stageStates[stage][type] = value;
    stateChanged(StateGroup::FixedFunction);
    return D3D_OK;
}

STDMETHODIMP Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value) return invalidCall(Reason::InvalidCall, "GetTextureStageState: null value");
    if (stage >= kTextureStageCount || DWORD(type) >= kStageStateCount || type == 0)
        return invalidCall(Reason::NotFound,
                           "GetTextureStageState: stage %u state %d does not exist", stage, int(type));
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

STDMETHODIMP Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    // samplerSlot turns the API's sampler number into an array index and gives a negative value
    // for a number that has none. The sign test must come before the slot is used as an index or
    // in the mask formula.
    const int slot = samplerSlot(sampler);
    if (slot < 0 || DWORD(type) >= kSamplerStateCount || type == 0)
        return invalidCall(Reason::NotFound, "SetSamplerState: sampler %u state %d does not exist", sampler, int(type));
    if (recording_) {
        // Flat index by slot, not by the API's sampler number: slot 2, type 3 is bit 2 *
        // kSamplerStateCount + 3. setRecordedState walks the slots with the same formula.
        recordMask().samplerStates.set(slot * kSamplerStateCount + type);
        recording_->values().samplerStates[slot][type] = value;
        return D3D_OK;
    }
    if (state_.samplerStates[slot][type] == value) return D3D_OK;
    state_.samplerStates[slot][type] = value;
    stateChanged(StateGroup::Textures);
    return D3D_OK;
}

STDMETHODIMP Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value) return invalidCall(Reason::InvalidCall, "GetSamplerState: null value");
    const int slot = samplerSlot(sampler);
    if (slot < 0 || DWORD(type) >= kSamplerStateCount || type == 0)
        return invalidCall(Reason::NotFound, "GetSamplerState: sampler %u state %d does not exist", sampler, int(type));
    *value = state_.samplerStates[slot][type];
    return D3D_OK;
}

// ---- Bound objects

STDMETHODIMP Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    const int slot = samplerSlot(stage);
    if (slot < 0) return invalidCall(Reason::NotFound, "SetTexture: sampler %u does not exist", stage);
    BoundTexture* bound = nullptr;
    if (texture) {
        // The lookup goes by the common Counted base because the interface pointer does not tell
        // which kind of texture it is. The dynamic_cast then moves sideways to BoundTexture. It
        // gives null for a null input as well, so the single test below covers an unknown pointer
        // and an object that is not a texture.
        Counted* object = find<Counted>(texture);
        bound = dynamic_cast<BoundTexture*>(object);
        if (!bound) return invalidCall(Reason::InvalidCall, "SetTexture: the texture is not one of this device");
    }
    if (recording_) {
        recordMask().textures.set(slot);
        // The block takes its own hold, so the texture stays alive for the block even if the
        // application releases it before the block is applied.
        holdSwapTexture(recording_->values().textures[slot], bound);
        return D3D_OK;
    }
    if (state_.textures[slot] == bound) return D3D_OK;
    holdSwapTexture(state_.textures[slot], bound);
    stateChanged(StateGroup::Textures);
    return D3D_OK;
}

STDMETHODIMP Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (!texture) return invalidCall(Reason::InvalidCall, "GetTexture: null result pointer");
    const int slot = samplerSlot(stage);
    if (slot < 0) return invalidCall(Reason::NotFound, "GetTexture: sampler %u does not exist", stage);
    *texture = nullptr;
    // handOut does not fit here because BoundTexture is not itself the COM interface. The cast
    // crosses to IDirect3DBaseTexture9, and its result is used without a test, so every class that
    // can be bound as a BoundTexture must also implement that interface.
    if (BoundTexture* bound = state_.textures[slot]) {
        auto* resource = dynamic_cast<IDirect3DBaseTexture9*>(bound);
        resource->AddRef();
        *texture = resource;
    }
    return D3D_OK;
}

// Sets buffer, offset and stride of a stream together. The frequency of the same stream is left
// alone, since SetStreamSourceFreq owns it and records it under a mask bit of its own.
STDMETHODIMP Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= kStreamCount) return invalidCall(Reason::NotFound,
                                                   "SetStreamSource: stream %u does not exist", stream);
    VertexBuffer* vb = nullptr;
    // A null buffer skips the lookup and unbinds the stream. The call is refused only when a
    // non-null pointer is not found.
    if (buffer && !(vb = find<VertexBuffer>(buffer)))
        return invalidCall(Reason::InvalidCall, "SetStreamSource: the vertex buffer is not one of this device");
    // Offset 12 passes; offset 14 leaves a remainder of 2 and is refused.
    if (offset % 4) return invalidCall(Reason::InvalidCall,
                                       "SetStreamSource: offset %u is not a multiple of 4", offset);
    if (stride > caps_.MaxStreamStride) return invalidCall(Reason::LimitExceeded,
            "SetStreamSource: stride %u exceeds %u", stride, caps_.MaxStreamStride);
    // One reference selects the block or the live state, so the storing code below is shared. The
    // later tests of recording_ decide between marking the mask and reporting a change.
    StreamSource& target = recording_ ? recording_->values().streams[stream] : state_.streams[stream];
    // The early return needs all three values to match and applies to live state only. A recorded
    // call must still go on to set its mask bit.
    if (!recording_ && target.buffer == vb && target.offset == offset && target.stride == stride) return D3D_OK;
    if (recording_) recordMask().streams.set(stream);
    holdSwap(target.buffer, vb);
    target.offset = offset;
    target.stride = stride;
    if (!recording_) stateChanged(StateGroup::Vertices);
    return D3D_OK;
}

STDMETHODIMP Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    if (!buffer || !offset || !stride) return invalidCall(Reason::InvalidCall, "GetStreamSource: null result pointer");
    if (stream >= kStreamCount) return invalidCall(Reason::NotFound,
                                                   "GetStreamSource: stream %u does not exist", stream);
    const StreamSource& s = state_.streams[stream];
    *offset = s.offset;
    *stride = s.stride;
    return handOut<IDirect3DVertexBuffer9>(s.buffer, buffer);
}

STDMETHODIMP Device::SetStreamSourceFreq(UINT stream, UINT setting)
{
    if (stream >= kStreamCount) return invalidCall(Reason::NotFound,
                                                   "SetStreamSourceFreq: stream %u does not exist", stream);
    // Keeps just the two flag bits, which the API places above a 30-bit count. Setting both flags
    // is refused, and so is a count of zero: 0x40000064 means indexed data with count 100 and
    // passes, while 0x40000000 has the flag but no count and fails.
    const UINT kind = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    if (kind == UINT(D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) || (setting & 0x3FFFFFFF) == 0)
        return invalidCall(Reason::InvalidCall, "SetStreamSourceFreq: setting 0x%x is not valid", setting);
    // The frequency has its own mask separate from streams, so a block that recorded only a
    // frequency does not replace the buffer, offset or stride when it is applied.
    if (recording_) {
        recordMask().streamFrequencies.set(stream);
        recording_->values().streams[stream].frequency = setting;
        return D3D_OK;
    }
    state_.streams[stream].frequency = setting;
    stateChanged(StateGroup::Vertices);
    return D3D_OK;
}

STDMETHODIMP Device::GetStreamSourceFreq(UINT stream, UINT* setting)
{
    if (!setting) return invalidCall(Reason::InvalidCall, "GetStreamSourceFreq: null result pointer");
    if (stream >= kStreamCount) return invalidCall(Reason::NotFound,
                                                   "GetStreamSourceFreq: stream %u does not exist", stream);
    *setting = state_.streams[stream].frequency;
    return D3D_OK;
}

// Null unbinds the index buffer. A non-null pointer must be found among this device's index
// buffers before any slot is changed.
STDMETHODIMP Device::SetIndices(IDirect3DIndexBuffer9* indices)
{
    IndexBuffer* ib = nullptr;
    if (indices && !(ib = find<IndexBuffer>(indices)))
        return invalidCall(Reason::InvalidCall, "SetIndices: the index buffer is not one of this device");
    if (recording_) {
        recordMask().indices = true;
        holdSwap(recording_->values().indices, ib);
        return D3D_OK;
    }
    if (state_.indices == ib) return D3D_OK;
    holdSwap(state_.indices, ib);   // read at each draw: no new serial
    return D3D_OK;
}

STDMETHODIMP Device::GetIndices(IDirect3DIndexBuffer9** indices)
{
    if (!indices) return invalidCall(Reason::InvalidCall, "GetIndices: null result pointer");
    return handOut<IDirect3DIndexBuffer9>(state_.indices, indices);
}

// Sets the declaration and clears the FVF code. The two are alternative descriptions of the vertex
// layout, and SetFVF does the reverse, so at most one of them is in force after either call.
STDMETHODIMP Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    VertexDeclaration* d = nullptr;
    if (declaration && !(d = find<VertexDeclaration>(declaration)))
        return invalidCall(Reason::InvalidCall, "SetVertexDeclaration: the declaration is not one of this device");
    RecordedState& target = recording_ ? recording_->values() : state_;
    // The one declaration bit stands for both the declaration and the FVF code. setRecordedState
    // copies the pair under it, which keeps them consistent when a block is applied.
    if (recording_) recordMask().declaration = true;
    holdSwap(target.declaration, d);
    target.fvf = 0;
    if (!recording_) stateChanged(StateGroup::Vertices);
    return D3D_OK;
}

STDMETHODIMP Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration) return invalidCall(Reason::InvalidCall, "GetVertexDeclaration: null result pointer");
    return handOut<IDirect3DVertexDeclaration9>(state_.declaration, declaration);
}

// Replaces any declaration with an FVF code. Code 0 needs no decoding and leaves neither a
// declaration nor a code set.
STDMETHODIMP Device::SetFVF(DWORD fvf)
{
    // The elements serve to check that the code can be turned into a declaration and are then
    // dropped. What is stored is the code itself.
    std::vector<D3DVERTEXELEMENT9> elements;
    if (fvf != 0 && !declarationFromFvf(fvf, elements)) return invalidCall(Reason::InvalidCall,
            "SetFVF: code 0x%x is not valid", unsigned(fvf));
    RecordedState& target = recording_ ? recording_->values() : state_;
    // The declaration has to be tested too. After SetVertexDeclaration the stored code is 0, so
    // SetFVF(0) would match on the code alone and return with the declaration still bound.
    if (!recording_ && !target.declaration && target.fvf == fvf) return D3D_OK;
    if (recording_) recordMask().declaration = true;
    holdSwap(target.declaration, static_cast<VertexDeclaration*>(nullptr));
    target.fvf = fvf;
    if (!recording_) stateChanged(StateGroup::Vertices);
    return D3D_OK;
}

STDMETHODIMP Device::GetFVF(DWORD* fvf)
{
    if (!fvf) return invalidCall(Reason::InvalidCall, "GetFVF: null result pointer");
    *fvf = state_.fvf;
    return D3D_OK;
}

// Null unbinds the vertex shader. A live change reports the Shaders group, which SetPixelShader
// shares, while binding the shader that is already set reports nothing.
STDMETHODIMP Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    VertexShader* s = nullptr;
    if (shader && !(s = find<VertexShader>(shader)))
        return invalidCall(Reason::InvalidCall, "SetVertexShader: the shader is not one of this device");
    if (recording_) {
        recordMask().vertexShader = true;
        holdSwap(recording_->values().vertexShader, s);
        return D3D_OK;
    }
    if (state_.vertexShader == s) return D3D_OK;
    holdSwap(state_.vertexShader, s);
    stateChanged(StateGroup::Shaders);
    return D3D_OK;
}

STDMETHODIMP Device::GetVertexShader(IDirect3DVertexShader9** shader)
{
    if (!shader) return invalidCall(Reason::InvalidCall, "GetVertexShader: null result pointer");
    return handOut<IDirect3DVertexShader9>(state_.vertexShader, shader);
}

STDMETHODIMP Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    PixelShader* s = nullptr;
    if (shader && !(s = find<PixelShader>(shader)))
        return invalidCall(Reason::InvalidCall, "SetPixelShader: the shader is not one of this device");
    // The shader slot and its mask bit are written together; the bit is what tells
    // setRecordedState to apply even a recorded null, which unbinds the shader.
    if (recording_) {
        recordMask().pixelShader = true;
        holdSwap(recording_->values().pixelShader, s);
        return D3D_OK;
    }
    if (state_.pixelShader == s) return D3D_OK;
    holdSwap(state_.pixelShader, s);
    stateChanged(StateGroup::Shaders);
    return D3D_OK;
}

STDMETHODIMP Device::GetPixelShader(IDirect3DPixelShader9** shader)
{
    if (!shader) return invalidCall(Reason::InvalidCall, "GetPixelShader: null result pointer");
    return handOut<IDirect3DPixelShader9>(state_.pixelShader, shader);
}

// ---- Shader constants: one template for the six register files.

namespace {

// Copies count registers into a register file whose size and register width are deduced from the
// array type. The mask is null when the live state is the target; when recording, one bit per
// written register is set so that applying the block leaves the others alone.
template <class T, size_t Registers, size_t Width, size_t MaskBits>
HRESULT setConstants(const char* call, T (&file)[Registers][Width], std::bitset<MaskBits>* mask, UINT start,
                     const T* data, UINT count)
{
    if (!data && count) return invalidCall(Reason::InvalidCall, "%s: null data", call);
    // Written without adding start and count, because the sum can wrap. With 16 registers, start
    // 15 and count 0xFFFFFFFF would add up to 14 and look valid, whereas 16 - 15 = 1 is smaller
    // than the count and refuses it. The first test keeps the subtraction from wrapping.
    if (start > Registers || count > Registers - start)
        return invalidCall(Reason::LimitExceeded,
                           "%s: registers %u..%u exceed %zu", call, start, start + count, Registers);
    // Rows are contiguous, so one copy fills several registers: start 4, count 2 and width 4 write
    // 8 values, into rows 4 and 5.
    std::memcpy(file[start], data, sizeof(T) * Width * count);
    if (mask)
        for (UINT i = 0; i < count; ++i) mask->set(start + i);
    return D3D_OK;
}

// Reads count whole registers with the same range test as setConstants. The caller's array must
// have room for Width * count values.
template <class T, size_t Registers, size_t Width>
HRESULT getConstants(const char* call, const T (&file)[Registers][Width], UINT start, T* data, UINT count)
{
    if (!data && count) return invalidCall(Reason::InvalidCall, "%s: null data", call);
    if (start > Registers || count > Registers - start)
        return invalidCall(Reason::LimitExceeded,
                           "%s: registers %u..%u exceed %zu", call, start, start + count, Registers);
    std::memcpy(data, file[start], sizeof(T) * Width * count);
    return D3D_OK;
}

// BOOL registers are one value each; view them as rows of one.
template <size_t N>
BOOL (&asRows(BOOL (&file)[N]))[N][1] { return reinterpret_cast<BOOL(&)[N][1]>(file); }
// The views are references to the original array, so what setConstants writes through one lands in
// the register file itself. With a width of 1, a count of 3 means three BOOL values. This overload
// keeps a const file const.
template <size_t N>
const BOOL (&asRows(const BOOL (&file)[N]))[N][1] { return reinterpret_cast<const BOOL(&)[N][1]>(file); }

}  // namespace

// Generates a Set and Get pair for one register file. The field argument names both the array in
// RecordedState and the bitset in StateMask, so the two members must share a name. A change is
// reported only after a successful live write; a refused call or a recorded one reports nothing.
#define GLOW_CONSTANTS(Name, field, T, group)                                                                  \
    STDMETHODIMP Device::Set##Name(UINT start, const T* data, UINT count)                                    \
    {                                                                                                          \
        RecordedState& target = recording_ ? recording_->values() : state_;                                   \
        HRESULT hr = setConstants("Set" #Name, target.field, recording_ ? &recordMask().field : nullptr, start, \
                                  data, count);                                                                \
        if (SUCCEEDED(hr) && !recording_) stateChanged(group);                                                 \
        return hr;                                                                                             \
    }                                                                                                          \
    STDMETHODIMP Device::Get##Name(UINT start, T* data, UINT count)                                          \
    {                                                                                                          \
        return getConstants("Get" #Name, state_.field, start, data, count);                                   \
    }

// The float, integer and BOOL files of one shader stage report the same group, so a write to one
// of them counts as a change to that stage's constants as a whole.
GLOW_CONSTANTS(VertexShaderConstantF, vsConstF, float, StateGroup::VertexConstants)
GLOW_CONSTANTS(VertexShaderConstantI, vsConstI, int, StateGroup::VertexConstants)
GLOW_CONSTANTS(PixelShaderConstantF, psConstF, float, StateGroup::PixelConstants)
GLOW_CONSTANTS(PixelShaderConstantI, psConstI, int, StateGroup::PixelConstants)

#define GLOW_BOOL_CONSTANTS(Name, field, group)                                                                \
    STDMETHODIMP Device::Set##Name(UINT start, const BOOL* data, UINT count)                                 \
    {                                                                                                          \
        RecordedState& target = recording_ ? recording_->values() : state_;                                   \
        HRESULT hr = setConstants("Set" #Name, asRows(target.field), recording_ ? &recordMask().field : nullptr, \
                                  start, data, count);                                                         \
        if (SUCCEEDED(hr) && !recording_) stateChanged(group);                                                 \
        return hr;                                                                                             \
    }                                                                                                          \
    STDMETHODIMP Device::Get##Name(UINT start, BOOL* data, UINT count)                                       \
    {                                                                                                          \
        return getConstants("Get" #Name, asRows(state_.field), start, data, count);                           \
    }

GLOW_BOOL_CONSTANTS(VertexShaderConstantB, vsConstB, StateGroup::VertexConstants)
GLOW_BOOL_CONSTANTS(PixelShaderConstantB, psConstB, StateGroup::PixelConstants)

// ---- Transforms, viewport, material, lights, clip planes, scissor

STDMETHODIMP Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix) return invalidCall(Reason::InvalidCall, "SetTransform: null matrix");
    // The transform state number is used directly as the index into the transforms array and the
    // mask. A negative value becomes a large DWORD and fails this test as well.
    if (DWORD(state) >= kTransformCount) return invalidCall(Reason::NotFound,
                                                            "SetTransform: state %d does not exist", int(state));
    if (recording_) {
        recordMask().transforms.set(state);
        recording_->values().transforms[state] = *matrix;
        return D3D_OK;
    }
    // The matrix is stored without comparing it with the old one, so each successful live call
    // reports a change, even for an identical matrix.
    state_.transforms[state] = *matrix;
    stateChanged(StateGroup::FixedFunction);
    return D3D_OK;
}

STDMETHODIMP Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix) return invalidCall(Reason::InvalidCall, "GetTransform: null matrix");
    if (DWORD(state) >= kTransformCount) return invalidCall(Reason::NotFound,
                                                            "GetTransform: state %d does not exist", int(state));
    *matrix = state_.transforms[state];
    return D3D_OK;
}

// Multiplies the current matrix by the given one, with the current matrix on the left, and passes
// the result to SetTransform, which stores or records it and reports the change.
STDMETHODIMP Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix) return invalidCall(Reason::InvalidCall, "MultiplyTransform: null matrix");
    if (DWORD(state) >= kTransformCount) return invalidCall(Reason::NotFound,
                                                            "MultiplyTransform: state %d does not exist", int(state));
    const D3DMATRIX& a = state_.transforms[state];
    // The product is built in a local because the current matrix is still being read while it
    // forms. Order matters: with a current scale of 2 and a given translation of 5 in m[3][0], the
    // product holds 1 * 5 = 5 there, while the opposite order would give 5 * 2 = 10.
    D3DMATRIX product = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) product.m[r][c] += a.m[r][k] * matrix->m[k][c];
    return SetTransform(state, &product);
}

STDMETHODIMP Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport) return invalidCall(Reason::InvalidCall, "SetViewport: null viewport");
    // The size is compared with render target 0 as bound at this moment, even while a block
    // records. With no target bound, the size tests are skipped and just the depth range is
    // checked.
    Surface* target = renderTargets_[0];
    if (target && (viewport->X + viewport->Width > target->image().width ||
                   viewport->Y + viewport->Height > target->image().height || viewport->Width == 0 ||
                   viewport->Height == 0))
        return invalidCall(Reason::InvalidCall,
                           "SetViewport: %ux%u at (%u,%u) does not fit the %ux%u render target", viewport->Width,
                           viewport->Height, viewport->X, viewport->Y, target->image().width, target->image().height);
    // Stated as a negated condition so that NaN is refused too, since any comparison with NaN is
    // false. MinZ may be greater than MaxZ; just the 0..1 range of each is required.
    if (!(viewport->MinZ >= 0.f && viewport->MinZ <= 1.f && viewport->MaxZ >= 0.f && viewport->MaxZ <= 1.f))
        return invalidCall(Reason::InvalidCall,
                           "SetViewport: depth range %g..%g is outside 0..1", viewport->MinZ, viewport->MaxZ);
    if (recording_) {
        recordMask().viewport = true;
        recording_->values().viewport = *viewport;
        return D3D_OK;
    }
    // SetRenderTarget for index 0 overwrites this viewport, so one smaller than the target has to
    // be set after the target.
    state_.viewport = *viewport;
    stateChanged(StateGroup::Targets);
    return D3D_OK;
}

STDMETHODIMP Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport) return invalidCall(Reason::InvalidCall, "GetViewport: null viewport");
    *viewport = state_.viewport;
    return D3D_OK;
}

STDMETHODIMP Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material) return invalidCall(Reason::InvalidCall, "SetMaterial: null material");
    if (recording_) {
        recordMask().material = true;
        recording_->values().material = *material;
        return D3D_OK;
    }
    state_.material = *material;
    stateChanged(StateGroup::FixedFunction);
    return D3D_OK;
}

STDMETHODIMP Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material) return invalidCall(Reason::InvalidCall, "GetMaterial: null material");
    *material = state_.material;
    return D3D_OK;
}

STDMETHODIMP Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (!light) return invalidCall(Reason::InvalidCall, "SetLight: null light");
    // A zero-filled D3DLIGHT9 is refused here, because the valid types start at D3DLIGHT_POINT,
    // which is 1.
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return invalidCall(Reason::InvalidCall, "SetLight: light type %d is unknown", int(light->Type));
    if (recording_) {
        recordMask().lights[index] = true;
        recording_->values().lights[index].light = *light;
        return D3D_OK;
    }
    // Lights live in a map, so an index needs no upper bound and its entry is created on first
    // use. Just the light member is assigned, which keeps an existing entry's enabled flag.
    state_.lights[index].light = *light;
    stateChanged(StateGroup::FixedFunction);
    return D3D_OK;
}

STDMETHODIMP Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (!light) return invalidCall(Reason::InvalidCall, "GetLight: null light");
    // Looks up with find instead of operator[], which would create an entry and make a light that
    // was never set appear to exist.
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) return invalidCall(Reason::NotFound, "GetLight: light %u was never set", index);
    *light = it->second.light;
    return D3D_OK;
}

// Turns a light on or off, creating its entry if there is none. A light that was only enabled is
// therefore found by GetLight afterwards.
STDMETHODIMP Device::LightEnable(DWORD index, BOOL enable)
{
    RecordedState& target = recording_ ? recording_->values() : state_;
    // try_emplace leaves an existing entry untouched, so the defaults below are filled in just for
    // a new one and do not overwrite a light that SetLight stored.
    auto [it, added] = target.lights.try_emplace(index);
    if (added) {
        // A light enabled before it was set is the default white directional light.
        it->second.light.Type = D3DLIGHT_DIRECTIONAL;
        it->second.light.Diffuse = {1, 1, 1, 0};
        it->second.light.Direction = {0, 0, 1};
    }
    it->second.enabled = enable != FALSE;
    // For lights the mask is keyed by index like the values, and one entry covers both the
    // description and the enabled flag.
    if (recording_) recordMask().lights[index] = true;
    else stateChanged(StateGroup::FixedFunction);
    return D3D_OK;
}

STDMETHODIMP Device::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable) return invalidCall(Reason::InvalidCall, "GetLightEnable: null result pointer");
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) return invalidCall(Reason::NotFound,
                                                      "GetLightEnable: light %u was never set", index);
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

STDMETHODIMP Device::SetClipPlane(DWORD index, const float* plane)
{
    if (!plane) return invalidCall(Reason::InvalidCall, "SetClipPlane: null plane");
    if (index >= kClipPlaneCount) return invalidCall(Reason::InvalidCall,
                                                     "SetClipPlane: plane %u of %u", index, kClipPlaneCount);
    RecordedState& target = recording_ ? recording_->values() : state_;
    // sizeof takes the whole plane because clipPlanes[index] is an array. If it became a pointer,
    // this would copy just the size of a pointer.
    std::memcpy(target.clipPlanes[index], plane, sizeof target.clipPlanes[index]);
    if (recording_) recordMask().clipPlanes.set(index);
    else stateChanged(StateGroup::Raster);
    return D3D_OK;
}

STDMETHODIMP Device::GetClipPlane(DWORD index, float* plane)
{
    if (!plane) return invalidCall(Reason::InvalidCall, "GetClipPlane: null plane");
    if (index >= kClipPlaneCount) return invalidCall(Reason::InvalidCall,
                                                     "GetClipPlane: plane %u of %u", index, kClipPlaneCount);
    // Copies a full plane, so the caller's buffer must have room for all of its coefficients.
    std::memcpy(plane, state_.clipPlanes[index], sizeof state_.clipPlanes[index]);
    return D3D_OK;
}

STDMETHODIMP Device::SetScissorRect(const RECT* rect)
{
    if (!rect) return invalidCall(Reason::InvalidCall, "SetScissorRect: null rectangle");
    if (recording_) {
        recordMask().scissorRect = true;
        recording_->values().scissorRect = *rect;
        return D3D_OK;
    }
    // As with the viewport, binding render target 0 resets this rectangle, so a smaller one must
    // be set afterwards.
    state_.scissorRect = *rect;
    stateChanged(StateGroup::Targets);
    return D3D_OK;
}

STDMETHODIMP Device::GetScissorRect(RECT* rect)
{
    if (!rect) return invalidCall(Reason::InvalidCall, "GetScissorRect: null rectangle");
    *rect = state_.scissorRect;
    return D3D_OK;
}

STDMETHODIMP Device::SetClipStatus(const D3DCLIPSTATUS9* status)
{
    if (!status) return invalidCall(Reason::InvalidCall, "SetClipStatus: null status");
    // The clip status is kept outside RecordedState. It is therefore stored at once even while a
    // block records, and no state change is reported.
    clipStatus_ = *status;
    return D3D_OK;
}

STDMETHODIMP Device::GetClipStatus(D3DCLIPSTATUS9* status)
{
    if (!status) return invalidCall(Reason::InvalidCall, "GetClipStatus: null status");
    *status = clipStatus_;
    return D3D_OK;
}

STDMETHODIMP Device::SetSoftwareVertexProcessing(BOOL software)
{
    // The choice can be switched only on a device created with mixed vertex processing. On other
    // devices even a call that would change nothing is refused.
    if (!(behaviorFlags_ & D3DCREATE_MIXED_VERTEXPROCESSING))
        return invalidCall(Reason::InvalidCall,
                           "SetSoftwareVertexProcessing: the device was not made with mixed vertex processing");
    softwareVertexProcessing_ = software != FALSE;
    return D3D_OK;
}

STDMETHODIMP_(BOOL) Device::GetSoftwareVertexProcessing() { return softwareVertexProcessing_; }

// ---- Render targets

STDMETHODIMP Device::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget)
{
    // This is the only bound before renderTargets_ is indexed, so NumSimultaneousRTs must not
    // exceed the size of that array.
    if (index >= caps_.NumSimultaneousRTs)
        return invalidCall(Reason::InvalidCall,
                           "SetRenderTarget: index %u, the device has %u", index, caps_.NumSimultaneousRTs);
    Surface* surface = nullptr;
    if (renderTarget) {
        surface = find<Surface>(renderTarget);
        if (!surface) return invalidCall(Reason::InvalidCall, "SetRenderTarget: the surface is not one of this device");
        if (!(surface->description().usage & D3DUSAGE_RENDERTARGET))
            return invalidCall(Reason::InvalidCall,
                               "SetRenderTarget: the surface was not made with D3DUSAGE_RENDERTARGET");
    } else if (index == 0) {
        // Null is allowed for the other indices and unbinds them. Refusing it for index 0 is also
        // what lets the reset below use the surface without a null test.
        return invalidCall(Reason::InvalidCall, "SetRenderTarget: render target 0 cannot be null");
    }
    // There is no early return for a target that is already bound: setting the same surface at
    // index 0 again still resets the viewport and the scissor rectangle.
    holdSwap(renderTargets_[index], surface);
    if (index == 0) {
        // Setting render target 0 resets the viewport and the scissor rectangle to the whole target.
        const Image& image = surface->image();
        // A 1280x720 target gives a viewport at (0,0) of 1280 by 720 with depth 0 to 1, and a
        // scissor rectangle from (0,0) to (1280,720).
        state_.viewport = {0, 0, image.width, image.height, 0.f, 1.f};
        state_.scissorRect = {0, 0, LONG(image.width), LONG(image.height)};
    }
    stateChanged(StateGroup::Targets);
    return D3D_OK;
}

STDMETHODIMP Device::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget)
{
    if (!renderTarget) return invalidCall(Reason::InvalidCall, "GetRenderTarget: null result pointer");
    *renderTarget = nullptr;
    if (index >= kRenderTargetCount) return invalidCall(Reason::NotFound,
                                                        "GetRenderTarget: index %u does not exist", index);
    // An empty slot is an ordinary answer, so the code is returned without going through
    // invalidCall. The result pointer has already been set to null.
    if (!renderTargets_[index]) return D3DERR_NOTFOUND;
    return handOut<IDirect3DSurface9>(renderTargets_[index], renderTarget);
}

// Null is accepted and removes the depth buffer. Otherwise the surface must belong to this device
// and have depth/stencil usage. Like SetRenderTarget it acts at once during recording, but it
// leaves the viewport and the scissor rectangle alone.
STDMETHODIMP Device::SetDepthStencilSurface(IDirect3DSurface9* newZStencil)
{
    Surface* surface = nullptr;
    if (newZStencil) {
        surface = find<Surface>(newZStencil);
        if (!surface) return invalidCall(Reason::InvalidCall,
                                         "SetDepthStencilSurface: the surface is not one of this device");
        if (!(surface->description().usage & D3DUSAGE_DEPTHSTENCIL))
            return invalidCall(Reason::InvalidCall,
                               "SetDepthStencilSurface: the surface is not a depth/stencil surface");
    }
    holdSwap(depthStencil_, surface);
    stateChanged(StateGroup::Targets);
    return D3D_OK;
}

STDMETHODIMP Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (!surface) return invalidCall(Reason::InvalidCall, "GetDepthStencilSurface: null result pointer");
    *surface = nullptr;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    return handOut<IDirect3DSurface9>(depthStencil_, surface);
}

// ---- State blocks

STDMETHODIMP Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock)
{
    if (!stateBlock) return invalidCall(Reason::InvalidCall, "CreateStateBlock: null result pointer");
    *stateBlock = nullptr;
    if (type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return invalidCall(Reason::InvalidCall, "CreateStateBlock: type %d is unknown", int(type));
    if (recording_) return invalidCall(Reason::WrongState, "CreateStateBlock: a state block is being recorded");
    // A failure from injected ends the call before anything is allocated, with the result pointer
    // already null.
    if (HRESULT hr = injected("CreateStateBlock"); FAILED(hr)) return hr;
    // Declared outside the try so that the handler can tell two cases apart. If creating the block
    // threw, this is still null and there is nothing to discard; if copyFrom threw, the finished
    // block must be discarded.
    StateBlock* block = nullptr;
    try {
        block = new StateBlock(this, maskForType(type, state_));
        block->copyFrom(state_);
    } catch (const std::bad_alloc&) {
        if (block) block->discardNew();
        return E_OUTOFMEMORY;
    }
    *stateBlock = block;
    return D3D_OK;
}

// Starts recording. A non-null recording_ is itself the switch that sends the Set calls into the
// block, so recordings cannot be nested.
STDMETHODIMP Device::BeginStateBlock()
{
    if (recording_) return invalidCall(Reason::WrongState, "BeginStateBlock: a state block is already being recorded");
    if (HRESULT hr = injected("BeginStateBlock"); FAILED(hr)) return hr;
    try {
        // Held, not referenced, until EndStateBlock hands it out.
        recording_ = new StateBlock(this, StateMask{}, 0);
        // The device's hold keeps the block alive while it has no outside reference. EndStateBlock
        // must give it up on each path that takes the block out of recording_.
        recording_->hold();
    } catch (const std::bad_alloc&) {
        recording_ = nullptr;
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// Ends recording and passes the block to the caller. A null result pointer is refused before
// recording_ is touched, so in that case recording goes on and the call can be repeated.
STDMETHODIMP Device::EndStateBlock(IDirect3DStateBlock9** stateBlock)
{
    if (!stateBlock) return invalidCall(Reason::InvalidCall, "EndStateBlock: null result pointer");
    *stateBlock = nullptr;
    if (!recording_) return invalidCall(Reason::WrongState, "EndStateBlock: no state block is being recorded");
    StateBlock* block = recording_;
    // Cleared before the injected check, so recording is over even if that check fails. The
    // recorded block is then let go and the caller gets null.
    recording_ = nullptr;
    if (HRESULT hr = injected("EndStateBlock"); FAILED(hr)) {
        block->unhold();
        return hr;
    }
    // The caller's reference is added before the device's hold is dropped. In the other order the
    // block would have neither for a moment and could be destroyed.
    block->AddRef();
    block->unhold();
    *stateBlock = block;
    return D3D_OK;
}

// Applies the values marked in the mask to the live state and leaves unmarked ones alone.
// recording_ must be null here, because the render states go through SetRenderState, which would
// otherwise put them into the block being recorded while the rest went to state_.
void Device::setRecordedState(const RecordedState& v, const StateMask& m)
{
    // Starts at 1 because SetRenderState refuses state 0. Going through that call skips equal
    // values and reports the right group for each state that differs.
    for (unsigned i = 1; i < kRenderStateCount; ++i)
        if (m.renderStates[i]) SetRenderState(D3DRENDERSTATETYPE(i), v.renderStates[i]);
    // From here on values are written straight to state_ without reporting a group each time; the
    // changed() call at the end covers them. The bit index must match the one SetSamplerState
    // uses.
    for (unsigned s = 0; s < kSamplerCount; ++s)
        for (unsigned t = 1; t < kSamplerStateCount; ++t)
            if (m.samplerStates[s * kSamplerStateCount + t]) state_.samplerStates[s][t] = v.samplerStates[s][t];
    for (unsigned s = 0; s < kTextureStageCount; ++s)
        for (unsigned t = 1; t < kStageStateCount; ++t)
            if (m.stageStates[s * kStageStateCount + t]) state_.stageStates[s][t] = v.stageStates[s][t];
    // The device takes holds of its own and the source keeps its holds, so the block stays usable
    // and can be applied again.
    for (unsigned i = 0; i < kSamplerCount; ++i)
        if (m.textures[i]) holdSwapTexture(state_.textures[i], v.textures[i]);
    for (unsigned i = 0; i < kStreamCount; ++i) {
        if (m.streams[i]) {
            holdSwap(state_.streams[i].buffer, v.streams[i].buffer);
            state_.streams[i].offset = v.streams[i].offset;
            state_.streams[i].stride = v.streams[i].stride;
        }
        // Tested outside the streams branch because the frequency is recorded separately: a block
        // may carry either part of a stream without the other.
        if (m.streamFrequencies[i]) state_.streams[i].frequency = v.streams[i].frequency;
    }
    if (m.indices) holdSwap(state_.indices, v.indices);
    // Declaration and FVF code are copied under one bit, so a recorded FVF code also removes a
    // declaration that is bound now, and a recorded declaration clears the code.
    if (m.declaration) {
        holdSwap(state_.declaration, v.declaration);
        state_.fvf = v.fvf;
    }
    if (m.vertexShader) holdSwap(state_.vertexShader, v.vertexShader);
    if (m.pixelShader) holdSwap(state_.pixelShader, v.pixelShader);
    // Constants are tested register by register, so a block that recorded registers 4 and 5 leaves
    // registers 3 and 6 as the application last set them.
    for (unsigned i = 0; i < kVertexConstFCount; ++i)
        if (m.vsConstF[i]) std::memcpy(state_.vsConstF[i], v.vsConstF[i], sizeof v.vsConstF[i]);
    for (unsigned i = 0; i < kPixelConstFCount; ++i)
        if (m.psConstF[i]) std::memcpy(state_.psConstF[i], v.psConstF[i], sizeof v.psConstF[i]);
    for (unsigned i = 0; i < kConstICount; ++i) {
        if (m.vsConstI[i]) std::memcpy(state_.vsConstI[i], v.vsConstI[i], sizeof v.vsConstI[i]);
        if (m.psConstI[i]) std::memcpy(state_.psConstI[i], v.psConstI[i], sizeof v.psConstI[i]);
    }
    for (unsigned i = 0; i < kConstBCount; ++i) {
        if (m.vsConstB[i]) state_.vsConstB[i] = v.vsConstB[i];
        if (m.psConstB[i]) state_.psConstB[i] = v.psConstB[i];
    }
    for (unsigned i = 0; i < kTransformCount; ++i)
        if (m.transforms[i]) state_.transforms[i] = v.transforms[i];
    // The viewport is copied without the checks in SetViewport, so it is not compared again with
    // the render target bound at this point.
    if (m.viewport) state_.viewport = v.viewport;
    if (m.scissorRect) state_.scissorRect = v.scissorRect;
    for (unsigned i = 0; i < kClipPlaneCount; ++i)
        if (m.clipPlanes[i]) std::memcpy(state_.clipPlanes[i], v.clipPlanes[i], sizeof v.clipPlanes[i]);
    if (m.material) state_.material = v.material;
    // Goes through the marked light indices. The whole entry is copied, so the description and the
    // enabled flag are replaced together, and an index with no entry in the values is passed over.
    for (const auto& [index, recorded] : m.lights) {
        auto it = v.lights.find(index);
        if (it != v.lights.end()) state_.lights[index] = it->second;
    }
    // One call after all the copies, so the change is announced when the live state is complete
    // and not halfway through.
    changed();
}

}  // namespace glow::d3d9::device
