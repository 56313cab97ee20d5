// A pass's fixed-function states on the device: transforms, one field of a light or of the
// material at a time, and what Begin saves of them for End to put back.
#pragma once

#include "d3dx9/effect/effect_compiler.h"

#include <d3d9.h>

#include <map>
#include <optional>

namespace glow::effect {

// The light a device lights with when it was enabled but never set: white diffuse,
// directional along +z, every other field zero.
D3DLIGHT9 defaultLight();

// Sets a Transform, Light, LightEnable or Material state from its numbers (a transform's 16
// row by row, a colour's 4, a vector's 3, otherwise 1). A light or the material changes only
// the field the state names: the rest is read from the device first, a light never set
// starting from the default light. Returns the device's answer.
HRESULT applyFixedFunctionState(IDirect3DDevice9* device, const StateAssignmentValue& s, const float* numbers);

// What Begin found of the transforms, lights and material a technique's passes set.
class SavedFixedFunction {
public:
    // Records the device's value of what s changes, the first time it comes up.
    void save(IDirect3DDevice9* device, const StateAssignmentValue& s);
    void restore(IDirect3DDevice9* device) const;

private:
    std::map<int, D3DMATRIX> transforms_;
    // A light never set has no value to go back to: it is put back as the default light,
    // switched off, which lights nothing as before.
    std::map<DWORD, std::optional<D3DLIGHT9>> lights_;
    std::map<DWORD, BOOL> enables_;
    std::optional<D3DMATERIAL9> material_;
};

}  // namespace glow::effect
