// Where the fixed-function vertex program finds its constants and inputs, shared by the
// generator and the code that fills the constants from the device state, and what the
// generator builds (the caps the device reports for it).
#pragma once

#include <d3d9caps.h>

namespace glow::d3d9::shader::fixed_vertex {

// Constant registers. Matrices are stored as their columns, so dp4 with row j of the block
// gives component j of the product.
inline constexpr unsigned kTransform = 0;        // c0-c3: world x view x projection, or
                                                 // projection alone in the camera-space path
inline constexpr unsigned kDefinedFirst = 4;     // c4-c7: the program's own def values
inline constexpr unsigned kGlobalAmbient = 8;    // D3DRS_AMBIENT
inline constexpr unsigned kMaterialDiffuse = 9;
inline constexpr unsigned kMaterialAmbient = 10;
inline constexpr unsigned kMaterialSpecular = 11;
inline constexpr unsigned kMaterialEmissive = 12;
inline constexpr unsigned kMaterialPower = 13;   // x
inline constexpr unsigned kFog = 14;             // end / (end - start), 1 / (end - start), density, log2(e)

// Lights in camera space, kLightRows registers each.
inline constexpr unsigned kLights = 16;
inline constexpr unsigned kLightRows = 7;
enum LightRow : unsigned {
    LightPosition,      // xyz
    LightToward,        // xyz: unit vector opposite the light's direction
    LightDiffuse,
    LightSpecular,
    LightAmbient,
    LightAttenuation,   // attenuation 0, 1, 2, range
    LightCone,          // spot: cos(phi / 2), 1 / (cos(theta / 2) - cos(phi / 2)), falloff
    LightHalfway = LightCone,   // directional, distant viewer: the unit half vector
};
inline constexpr unsigned kMaxLights = 8;

inline constexpr unsigned kTextureMatrices = kLights + kLightRows * kMaxLights;   // 4 per stage

// World x view matrices (4 registers), each followed by its normal matrix: the inverse
// transpose of its upper 3x3 (3 registers).
inline constexpr unsigned kPalette = kTextureMatrices + 4 * 8;
inline constexpr unsigned kPaletteRows = 7;
inline constexpr unsigned kPaletteEntries = (256 - kPalette) / kPaletteRows;

// Input registers.
inline constexpr unsigned kInPosition = 0, kInDiffuse = 1, kInSpecular = 2, kInTexCoord = 3, kInNormal = 11,
                          kInBlendWeight = 12, kInBlendIndices = 13;

// What the generated programs cover, as the default caps report it.
inline constexpr DWORD kVertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                                               D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                               D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TEXGEN_SPHEREMAP;
inline constexpr DWORD kMaxActiveLights = kMaxLights;
inline constexpr DWORD kMaxVertexBlendMatrices = 4;
inline constexpr DWORD kMaxVertexBlendMatrixIndex = kPaletteEntries - 1;

}  // namespace glow::d3d9::shader::fixed_vertex
