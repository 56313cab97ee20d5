/*
 * Writes single fixed-function states to a Direct3D 9 device and can put back what was there. A
 * light or the material is read whole, changed in one field and written back, because the device
 * takes each only as a whole structure. SavedFixedFunction keys what it finds by state or light
 * index; save has to run before the matching apply, or it would record the new value as the old
 * one. Applying and restoring both fall back on defaultLight for a light the device does not
 * return.
 */
#include "d3dx9/effect/fixed_function_device.h"

#include <cmath>
#include <cstring>

namespace glow::effect {

namespace {

D3DCOLORVALUE color(const float* n) { return {n[0], n[1], n[2], n[3]}; }
D3DVECTOR vector(const float* n) { return {n[0], n[1], n[2]}; }

void setLightField(D3DLIGHT9& l, LightField field, const float* n)
{
    switch (field) {
    // The value arrives as a float, so it is rounded to the nearest integer before it becomes the
    // enum: 3.0 gives type 3.
    case LightField::Type: l.Type = static_cast<D3DLIGHTTYPE>(std::lround(n[0])); break;
    case LightField::Diffuse: l.Diffuse = color(n); break;
    case LightField::Specular: l.Specular = color(n); break;
    case LightField::Ambient: l.Ambient = color(n); break;
    case LightField::Position: l.Position = vector(n); break;
    case LightField::Direction: l.Direction = vector(n); break;
    case LightField::Range: l.Range = n[0]; break;
    case LightField::Falloff: l.Falloff = n[0]; break;
    case LightField::Attenuation0: l.Attenuation0 = n[0]; break;
    case LightField::Attenuation1: l.Attenuation1 = n[0]; break;
    case LightField::Attenuation2: l.Attenuation2 = n[0]; break;
    case LightField::Theta: l.Theta = n[0]; break;
    case LightField::Phi: l.Phi = n[0]; break;
    }
}

void setMaterialField(D3DMATERIAL9& m, MaterialField field, const float* n)
{
    switch (field) {
    case MaterialField::Diffuse: m.Diffuse = color(n); break;
    case MaterialField::Ambient: m.Ambient = color(n); break;
    case MaterialField::Specular: m.Specular = color(n); break;
    case MaterialField::Emissive: m.Emissive = color(n); break;
    case MaterialField::Power: m.Power = n[0]; break;
    }
}

}  // namespace

D3DLIGHT9 defaultLight()
{
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
    return l;
}

HRESULT applyFixedFunctionState(IDirect3DDevice9* device, const StateAssignmentValue& s, const float* numbers)
{
    const DWORD index = static_cast<DWORD>(s.index);
    switch (s.kind) {
    case StateKind::Transform: {
        D3DMATRIX m;
        // The 16 floats are copied row by row, so numbers[12] to numbers[14] land in the first
        // three places of the fourth row.
        std::memcpy(m.m, numbers, sizeof m.m);
        return device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.state), &m);
    }
    case StateKind::Light: {
        D3DLIGHT9 l;
        // Starting from a complete light matters because SetLight replaces all fields; without the
        // fallback the unnamed ones would be uninitialised.
        if (FAILED(device->GetLight(index, &l))) l = defaultLight();
        setLightField(l, static_cast<LightField>(s.state), numbers);
        return device->SetLight(index, &l);
    }
    case StateKind::LightEnable: return device->LightEnable(index, numbers[0] != 0.0f);
    case StateKind::Material: {
        D3DMATERIAL9 m;
        // A failed read returns at once, so the material is never written back with undefined
        // fields.
        if (HRESULT hr = device->GetMaterial(&m); FAILED(hr)) return hr;
        setMaterialField(m, static_cast<MaterialField>(s.state), numbers);
        return device->SetMaterial(&m);
    }
    default: return D3DERR_INVALIDCALL;
    }
}

void SavedFixedFunction::save(IDirect3DDevice9* device, const StateAssignmentValue& s)
{
    const DWORD index = static_cast<DWORD>(s.index);
    switch (s.kind) {
    case StateKind::Transform:
        // Only the first call for a state reads the device. If two passes set the same transform,
        // the second call would otherwise replace the original with the first pass's matrix.
        if (!transforms_.count(s.state))
            device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.state), &transforms_[s.state]);
        break;
    case StateKind::Light:
        if (!lights_.count(index)) {
            D3DLIGHT9 l;
            // An empty optional records that the index held no light, which restore treats
            // differently from a saved one.
            lights_[index] = SUCCEEDED(device->GetLight(index, &l)) ? std::optional(l) : std::nullopt;
        }
        break;
    case StateKind::LightEnable:
        if (!enables_.count(index)) {
            BOOL on = FALSE;
            device->GetLightEnable(index, &on);  // a light never set is off
            enables_[index] = on;
        }
        break;
    case StateKind::Material:
        if (!material_) {
            D3DMATERIAL9 m{};
            device->GetMaterial(&m);
            material_ = m;
        }
        break;
    default: break;
    }
}

void SavedFixedFunction::restore(IDirect3DDevice9* device) const
{
    // Nothing is cleared here, so a second restore writes the same values again.
    for (const auto& [state, m] : transforms_) device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &m);
    for (const auto& [index, l] : lights_) {
        const D3DLIGHT9 light = l ? *l : defaultLight();
        device->SetLight(index, &light);
        // This switches the light off only when no enable flag was saved for the index; a saved
        // flag is written by the next loop, after the lights are in place.
        if (!l && !enables_.count(index)) device->LightEnable(index, FALSE);
    }
    for (const auto& [index, on] : enables_) device->LightEnable(index, on);
    if (material_) device->SetMaterial(&*material_);
}

}  // namespace glow::effect
