/*
 * Translates the state and value names of effect source into the numbers Direct3D 9 uses. Two
 * constant tables hold the data: one describes each state, the other lists the symbolic values,
 * grouped into named sets. A caller first finds a state by name, then passes that state's set name
 * along with the written value to get its number. Both lookups bring names to one spelling first,
 * so case and underscores don't matter. The name index and the prefix list are built once, on
 * first use, and only read afterwards; the tables never change, so results stay valid for the life
 * of the program.
 */
#include "d3dx9/effect/effect_states.h"

#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace glow::effect {

namespace {

// Gives the spelling that state names, value names and prefixes are compared in: lower case with
// underscores removed. PointSize_Min, pointsizemin and POINT_SIZE_MIN all become pointsizemin.
// Both sides of a comparison must be in this form, so the state index is keyed by it and the value
// table is written in it. A name made only of underscores becomes empty, which matches no row.
std::string normalized(const std::string& s)
{
    std::string out;
    // The result is never longer than the input, so this one reservation is enough.
    out.reserve(s.size());
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, and a plain char above 127 can be negative.
    for (char c : s)
        if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

using K = StateKind;
using F = ValueForm;

// Each row gives the written name, the kind of device call it belongs to, a number within that
// kind, the form of its value and the set its symbolic values come from, null when it has none.
// For render, texture-stage and sampler rows the number is the D3DRS_, D3DTSS_ or D3DSAMP_ value:
// SrcBlend is 19, D3DRS_SRCBLEND. The Sampler row has -1, which is no D3DSAMP_ value. Light and
// material rows hold a field instead, and constant rows a register set. Numbers may repeat between
// kinds, so a number means something only together with its kind.
const StateInfo kStates[] = {
    {"ZEnable", K::Render, 7, F::Dword, "zb"}, {"FillMode", K::Render, 8, F::Dword, "fill"},
    {"ShadeMode", K::Render, 9, F::Dword, "shade"}, {"ZWriteEnable", K::Render, 14, F::Bool, "bool"},
    {"AlphaTestEnable", K::Render, 15, F::Bool, "bool"}, {"LastPixel", K::Render, 16, F::Bool, "bool"},
    {"SrcBlend", K::Render, 19, F::Dword, "blend"}, {"DestBlend", K::Render, 20, F::Dword, "blend"},
    {"CullMode", K::Render, 22, F::Dword, "cull"}, {"ZFunc", K::Render, 23, F::Dword, "cmp"},
    {"AlphaRef", K::Render, 24, F::Dword, nullptr}, {"AlphaFunc", K::Render, 25, F::Dword, "cmp"},
    {"DitherEnable", K::Render, 26, F::Bool, "bool"}, {"AlphaBlendEnable", K::Render, 27, F::Bool, "bool"},
    {"FogEnable", K::Render, 28, F::Bool, "bool"}, {"SpecularEnable", K::Render, 29, F::Bool, "bool"},
    {"FogColor", K::Render, 34, F::Color, nullptr}, {"FogTableMode", K::Render, 35, F::Dword, "fog"},
    {"FogStart", K::Render, 36, F::Float, nullptr}, {"FogEnd", K::Render, 37, F::Float, nullptr},
    {"FogDensity", K::Render, 38, F::Float, nullptr}, {"RangeFogEnable", K::Render, 48, F::Bool, "bool"},
    {"StencilEnable", K::Render, 52, F::Bool, "bool"}, {"StencilFail", K::Render, 53, F::Dword, "stencil"},
    {"StencilZFail", K::Render, 54, F::Dword, "stencil"}, {"StencilPass", K::Render, 55, F::Dword, "stencil"},
    {"StencilFunc", K::Render, 56, F::Dword, "cmp"}, {"StencilRef", K::Render, 57, F::Dword, nullptr},
    {"StencilMask", K::Render, 58, F::Dword, nullptr}, {"StencilWriteMask", K::Render, 59, F::Dword, nullptr},
    {"TextureFactor", K::Render, 60, F::Color, nullptr}, {"Wrap0", K::Render, 128, F::Dword, "wrap"},
    {"Wrap1", K::Render, 129, F::Dword, "wrap"}, {"Wrap2", K::Render, 130, F::Dword, "wrap"},
    {"Wrap3", K::Render, 131, F::Dword, "wrap"}, {"Wrap4", K::Render, 132, F::Dword, "wrap"},
    {"Wrap5", K::Render, 133, F::Dword, "wrap"}, {"Wrap6", K::Render, 134, F::Dword, "wrap"},
    {"Wrap7", K::Render, 135, F::Dword, "wrap"}, {"Clipping", K::Render, 136, F::Bool, "bool"},
    {"Lighting", K::Render, 137, F::Bool, "bool"}, {"Ambient", K::Render, 139, F::Color, nullptr},
    {"FogVertexMode", K::Render, 140, F::Dword, "fog"}, {"ColorVertex", K::Render, 141, F::Bool, "bool"},
    {"LocalViewer", K::Render, 142, F::Bool, "bool"}, {"NormalizeNormals", K::Render, 143, F::Bool, "bool"},
    {"DiffuseMaterialSource", K::Render, 145, F::Dword, "mcs"}, {"SpecularMaterialSource", K::Render, 146, F::Dword, "mcs"},
    {"AmbientMaterialSource", K::Render, 147, F::Dword, "mcs"}, {"EmissiveMaterialSource", K::Render, 148, F::Dword, "mcs"},
    {"VertexBlend", K::Render, 151, F::Dword, "vbf"}, {"ClipPlaneEnable", K::Render, 152, F::Dword, nullptr},
    {"PointSize", K::Render, 154, F::Float, nullptr}, {"PointSize_Min", K::Render, 155, F::Float, nullptr},
    {"PointSpriteEnable", K::Render, 156, F::Bool, "bool"}, {"PointScaleEnable", K::Render, 157, F::Bool, "bool"},
    {"PointScale_A", K::Render, 158, F::Float, nullptr}, {"PointScale_B", K::Render, 159, F::Float, nullptr},
    {"PointScale_C", K::Render, 160, F::Float, nullptr}, {"MultiSampleAntialias", K::Render, 161, F::Bool, "bool"},
    {"MultiSampleMask", K::Render, 162, F::Dword, nullptr}, {"PatchEdgeStyle", K::Render, 163, F::Dword, nullptr},
    {"PointSize_Max", K::Render, 166, F::Float, nullptr}, {"IndexedVertexBlendEnable", K::Render, 167, F::Bool, "bool"},
    {"ColorWriteEnable", K::Render, 168, F::Dword, "colorwrite"}, {"TweenFactor", K::Render, 170, F::Float, nullptr},
    {"BlendOp", K::Render, 171, F::Dword, "blendop"}, {"PositionDegree", K::Render, 172, F::Dword, nullptr},
    {"NormalDegree", K::Render, 173, F::Dword, nullptr}, {"ScissorTestEnable", K::Render, 174, F::Bool, "bool"},
    {"SlopeScaleDepthBias", K::Render, 175, F::Float, nullptr}, {"AntialiasedLineEnable", K::Render, 176, F::Bool, "bool"},
    {"MinTessellationLevel", K::Render, 178, F::Float, nullptr}, {"MaxTessellationLevel", K::Render, 179, F::Float, nullptr},
    {"AdaptiveTess_X", K::Render, 180, F::Float, nullptr}, {"AdaptiveTess_Y", K::Render, 181, F::Float, nullptr},
    {"AdaptiveTess_Z", K::Render, 182, F::Float, nullptr}, {"AdaptiveTess_W", K::Render, 183, F::Float, nullptr},
    {"EnableAdaptiveTessellation", K::Render, 184, F::Bool, "bool"}, {"TwoSidedStencilMode", K::Render, 185, F::Bool, "bool"},
    {"CCW_StencilFail", K::Render, 186, F::Dword, "stencil"}, {"CCW_StencilZFail", K::Render, 187, F::Dword, "stencil"},
    {"CCW_StencilPass", K::Render, 188, F::Dword, "stencil"}, {"CCW_StencilFunc", K::Render, 189, F::Dword, "cmp"},
    {"ColorWriteEnable1", K::Render, 190, F::Dword, "colorwrite"}, {"ColorWriteEnable2", K::Render, 191, F::Dword, "colorwrite"},
    {"ColorWriteEnable3", K::Render, 192, F::Dword, "colorwrite"}, {"BlendFactor", K::Render, 193, F::Color, nullptr},
    {"SRGBWriteEnable", K::Render, 194, F::Bool, "bool"}, {"DepthBias", K::Render, 195, F::Float, nullptr},
    {"Wrap8", K::Render, 198, F::Dword, "wrap"}, {"Wrap9", K::Render, 199, F::Dword, "wrap"},
    {"Wrap10", K::Render, 200, F::Dword, "wrap"}, {"Wrap11", K::Render, 201, F::Dword, "wrap"},
    {"Wrap12", K::Render, 202, F::Dword, "wrap"}, {"Wrap13", K::Render, 203, F::Dword, "wrap"},
    {"Wrap14", K::Render, 204, F::Dword, "wrap"}, {"Wrap15", K::Render, 205, F::Dword, "wrap"},
    {"SeparateAlphaBlendEnable", K::Render, 206, F::Bool, "bool"}, {"SrcBlendAlpha", K::Render, 207, F::Dword, "blend"},
    {"DestBlendAlpha", K::Render, 208, F::Dword, "blend"}, {"BlendOpAlpha", K::Render, 209, F::Dword, "blendop"},
    // Texture-stage states, written with [stage].
    {"ColorOp", K::TextureStage, 1, F::Dword, "top"}, {"ColorArg1", K::TextureStage, 2, F::Dword, "ta"},
    {"ColorArg2", K::TextureStage, 3, F::Dword, "ta"}, {"AlphaOp", K::TextureStage, 4, F::Dword, "top"},
    {"AlphaArg1", K::TextureStage, 5, F::Dword, "ta"}, {"AlphaArg2", K::TextureStage, 6, F::Dword, "ta"},
    {"BumpEnvMat00", K::TextureStage, 7, F::Float, nullptr}, {"BumpEnvMat01", K::TextureStage, 8, F::Float, nullptr},
    {"BumpEnvMat10", K::TextureStage, 9, F::Float, nullptr}, {"BumpEnvMat11", K::TextureStage, 10, F::Float, nullptr},
    {"TexCoordIndex", K::TextureStage, 11, F::Dword, "tci"}, {"BumpEnvLScale", K::TextureStage, 22, F::Float, nullptr},
    {"BumpEnvLOffset", K::TextureStage, 23, F::Float, nullptr}, {"TextureTransformFlags", K::TextureStage, 24, F::Dword, "ttff"},
    {"ColorArg0", K::TextureStage, 26, F::Dword, "ta"}, {"AlphaArg0", K::TextureStage, 27, F::Dword, "ta"},
    {"ResultArg", K::TextureStage, 28, F::Dword, "ta"}, {"Constant", K::TextureStage, 32, F::Color, nullptr},
    // Sampler states in passes, written with [sampler].
    {"AddressU", K::Sampler, 1, F::Dword, "address"}, {"AddressV", K::Sampler, 2, F::Dword, "address"},
    {"AddressW", K::Sampler, 3, F::Dword, "address"}, {"BorderColor", K::Sampler, 4, F::Color, nullptr},
    {"MagFilter", K::Sampler, 5, F::Dword, "filter"}, {"MinFilter", K::Sampler, 6, F::Dword, "filter"},
    {"MipFilter", K::Sampler, 7, F::Dword, "filter"}, {"MipMapLodBias", K::Sampler, 8, F::Float, nullptr},
    {"MaxMipLevel", K::Sampler, 9, F::Dword, nullptr}, {"MaxAnisotropy", K::Sampler, 10, F::Dword, nullptr},
    {"SRGBTexture", K::Sampler, 11, F::Bool, "bool"}, {"ElementIndex", K::Sampler, 12, F::Dword, nullptr},
    {"DMapOffset", K::Sampler, 13, F::Dword, nullptr},
    // Objects.
    {"Texture", K::Texture, 0, F::Dword, nullptr}, {"Sampler", K::Sampler, -1, F::Dword, nullptr},
    {"VertexShader", K::VertexShader, 0, F::Dword, nullptr}, {"PixelShader", K::PixelShader, 0, F::Dword, nullptr},
    // Fixed-function transforms, by D3DTS_ number; [n] adds to World and Texture.
    {"WorldTransform", K::Transform, 256, F::Matrix, nullptr, 256}, {"ViewTransform", K::Transform, 2, F::Matrix, nullptr},
    {"ProjectionTransform", K::Transform, 3, F::Matrix, nullptr}, {"TextureTransform", K::Transform, 16, F::Matrix, nullptr, 8},
    // Lights, written with [light], each changing one field.
    {"LightEnable", K::LightEnable, 0, F::Bool, "bool"},
    {"LightType", K::Light, int(LightField::Type), F::Dword, "lighttype"},
    {"LightDiffuse", K::Light, int(LightField::Diffuse), F::Vector4, nullptr},
    {"LightSpecular", K::Light, int(LightField::Specular), F::Vector4, nullptr},
    {"LightAmbient", K::Light, int(LightField::Ambient), F::Vector4, nullptr},
    {"LightPosition", K::Light, int(LightField::Position), F::Vector3, nullptr},
    {"LightDirection", K::Light, int(LightField::Direction), F::Vector3, nullptr},
    {"LightRange", K::Light, int(LightField::Range), F::Float, nullptr},
    {"LightFalloff", K::Light, int(LightField::Falloff), F::Float, nullptr},
    {"LightAttenuation0", K::Light, int(LightField::Attenuation0), F::Float, nullptr},
    {"LightAttenuation1", K::Light, int(LightField::Attenuation1), F::Float, nullptr},
    {"LightAttenuation2", K::Light, int(LightField::Attenuation2), F::Float, nullptr},
    {"LightTheta", K::Light, int(LightField::Theta), F::Float, nullptr},
    {"LightPhi", K::Light, int(LightField::Phi), F::Float, nullptr},
    // The material, each state one field.
    {"MaterialDiffuse", K::Material, int(MaterialField::Diffuse), F::Vector4, nullptr},
    {"MaterialAmbient", K::Material, int(MaterialField::Ambient), F::Vector4, nullptr},
    {"MaterialSpecular", K::Material, int(MaterialField::Specular), F::Vector4, nullptr},
    {"MaterialEmissive", K::Material, int(MaterialField::Emissive), F::Vector4, nullptr},
    {"MaterialPower", K::Material, int(MaterialField::Power), F::Float, nullptr},
    // Shader constants from [first register] on, by register set.
    // The digit forms fill a fixed number of float registers: float4, float4x2, float4x3, float4x4.
    {"VertexShaderConstant", K::VertexConstant, RegisterSetFloat4, F::Registers, nullptr},
    {"VertexShaderConstantF", K::VertexConstant, RegisterSetFloat4, F::Registers, nullptr},
    {"VertexShaderConstantB", K::VertexConstant, RegisterSetBool, F::Registers, nullptr},
    {"VertexShaderConstantI", K::VertexConstant, RegisterSetInt4, F::Registers, nullptr},
    {"VertexShaderConstant1", K::VertexConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 1},
    {"VertexShaderConstant2", K::VertexConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 2},
    {"VertexShaderConstant3", K::VertexConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 3},
    {"VertexShaderConstant4", K::VertexConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 4},
    {"PixelShaderConstant", K::PixelConstant, RegisterSetFloat4, F::Registers, nullptr},
    {"PixelShaderConstantF", K::PixelConstant, RegisterSetFloat4, F::Registers, nullptr},
    {"PixelShaderConstantB", K::PixelConstant, RegisterSetBool, F::Registers, nullptr},
    {"PixelShaderConstantI", K::PixelConstant, RegisterSetInt4, F::Registers, nullptr},
    {"PixelShaderConstant1", K::PixelConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 1},
    {"PixelShaderConstant2", K::PixelConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 2},
    {"PixelShaderConstant3", K::PixelConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 3},
    {"PixelShaderConstant4", K::PixelConstant, RegisterSetFloat4, F::Registers, nullptr, 0, 4},
};

// One symbolic value of one set. The set is part of the key because the same word has different
// numbers in different sets: none is 1 for cull but 0 for fog and filter, and add is 1 for blendop
// but 7 for top.
struct EnumValue {
    // Must be spelled exactly as in the state table's set column; it is compared case-sensitively
    // and without normalising.
    const char* set;
    // Must be stored already normalised, lower case without underscores and without a D3D prefix,
    // because only the caller's name is normalised before the comparison. A row written as
    // SrcAlpha would never match.
    const char* name;
    // The number of the matching Direct3D 9 constant, such as 5 for D3DBLEND_SRCALPHA.
    uint32_t value;
};

// Some sets hold bits rather than alternatives, and Direct3D accepts them combined: red, green and
// blue of colorwrite make 1 + 2 + 4 = 7, and count3 with projected in ttff makes 3 + 256 = 259. In
// ta, complement and alphareplicate are modifiers added to an argument, so texture with complement
// is 0x12. The tci values sit above the low 16 bits, which hold the coordinate set index. In wrap,
// u and coord0 are two names for the same bit, as are v and coord1, and w and coord2. A set named
// in the state table needs its rows here, or none of its names resolve.
const EnumValue kValues[] = {
    {"bool", "true", 1}, {"bool", "false", 0},
    {"zb", "true", 1}, {"zb", "false", 0}, {"zb", "usew", 2},
    {"fill", "point", 1}, {"fill", "wireframe", 2}, {"fill", "solid", 3},
    {"shade", "flat", 1}, {"shade", "gouraud", 2}, {"shade", "phong", 3},
    {"blend", "zero", 1}, {"blend", "one", 2}, {"blend", "srccolor", 3}, {"blend", "invsrccolor", 4},
    {"blend", "srcalpha", 5}, {"blend", "invsrcalpha", 6}, {"blend", "destalpha", 7}, {"blend", "invdestalpha", 8},
    {"blend", "destcolor", 9}, {"blend", "invdestcolor", 10}, {"blend", "srcalphasat", 11},
    {"blend", "bothsrcalpha", 12}, {"blend", "bothinvsrcalpha", 13}, {"blend", "blendfactor", 14},
    {"blend", "invblendfactor", 15},
    {"cull", "none", 1}, {"cull", "cw", 2}, {"cull", "ccw", 3},
    {"cmp", "never", 1}, {"cmp", "less", 2}, {"cmp", "equal", 3}, {"cmp", "lessequal", 4},
    {"cmp", "greater", 5}, {"cmp", "notequal", 6}, {"cmp", "greaterequal", 7}, {"cmp", "always", 8},
    {"stencil", "keep", 1}, {"stencil", "zero", 2}, {"stencil", "replace", 3}, {"stencil", "incrsat", 4},
    {"stencil", "decrsat", 5}, {"stencil", "invert", 6}, {"stencil", "incr", 7}, {"stencil", "decr", 8},
    {"blendop", "add", 1}, {"blendop", "subtract", 2}, {"blendop", "revsubtract", 3}, {"blendop", "min", 4},
    {"blendop", "max", 5},
    {"fog", "none", 0}, {"fog", "exp", 1}, {"fog", "exp2", 2}, {"fog", "linear", 3},
    {"wrap", "u", 1}, {"wrap", "v", 2}, {"wrap", "w", 4}, {"wrap", "coord0", 1}, {"wrap", "coord1", 2},
    {"wrap", "coord2", 4}, {"wrap", "coord3", 8},
    {"mcs", "material", 0}, {"mcs", "color1", 1}, {"mcs", "color2", 2},
    {"vbf", "disable", 0}, {"vbf", "1weights", 1}, {"vbf", "2weights", 2}, {"vbf", "3weights", 3},
    {"vbf", "tweening", 255}, {"vbf", "0weights", 256},
    {"colorwrite", "red", 1}, {"colorwrite", "green", 2}, {"colorwrite", "blue", 4}, {"colorwrite", "alpha", 8},
    {"top", "disable", 1}, {"top", "selectarg1", 2}, {"top", "selectarg2", 3}, {"top", "modulate", 4},
    {"top", "modulate2x", 5}, {"top", "modulate4x", 6}, {"top", "add", 7}, {"top", "addsigned", 8},
    {"top", "addsigned2x", 9}, {"top", "subtract", 10}, {"top", "addsmooth", 11}, {"top", "blenddiffusealpha", 12},
    {"top", "blendtexturealpha", 13}, {"top", "blendfactoralpha", 14}, {"top", "blendtexturealphapm", 15},
    {"top", "blendcurrentalpha", 16}, {"top", "premodulate", 17}, {"top", "modulatealphaaddcolor", 18},
    {"top", "modulatecoloraddalpha", 19}, {"top", "modulateinvalphaaddcolor", 20},
    {"top", "modulateinvcoloraddalpha", 21}, {"top", "bumpenvmap", 22}, {"top", "bumpenvmapluminance", 23},
    {"top", "dotproduct3", 24}, {"top", "multiplyadd", 25}, {"top", "lerp", 26},
    {"ta", "diffuse", 0}, {"ta", "current", 1}, {"ta", "texture", 2}, {"ta", "tfactor", 3}, {"ta", "specular", 4},
    {"ta", "temp", 5}, {"ta", "constant", 6}, {"ta", "complement", 0x10}, {"ta", "alphareplicate", 0x20},
    {"tci", "passthru", 0}, {"tci", "cameraspacenormal", 0x10000}, {"tci", "cameraspaceposition", 0x20000},
    {"tci", "cameraspacereflectionvector", 0x30000}, {"tci", "spheremap", 0x40000},
    {"ttff", "disable", 0}, {"ttff", "count1", 1}, {"ttff", "count2", 2}, {"ttff", "count3", 3},
    {"ttff", "count4", 4}, {"ttff", "projected", 256},
    {"filter", "none", 0}, {"filter", "point", 1}, {"filter", "linear", 2}, {"filter", "anisotropic", 3},
    {"filter", "pyramidalquad", 6}, {"filter", "gaussianquad", 7},
    {"address", "wrap", 1}, {"address", "mirror", 2}, {"address", "clamp", 3}, {"address", "border", 4},
    {"address", "mirroronce", 5},
    {"lighttype", "point", 1}, {"lighttype", "spot", 2}, {"lighttype", "directional", 3},
};

// The states by their normalised names, built on first use: the checker looks one up for
// every assignment of every pass and sampler_state block.
const std::unordered_map<std::string, const StateInfo*>& statesByName()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the map is const afterwards, so lookups need no lock.
    static const std::unordered_map<std::string, const StateInfo*> index = [] {
        std::unordered_map<std::string, const StateInfo*> m;
        // The map stores the address of each table row, not a copy. This holds because the table
        // is a static array that never moves; binding s by value here would leave dangling
        // pointers.
        for (const StateInfo& s : kStates) m.emplace(normalized(s.name), &s);  // the first of a name wins
        return m;
    }();
    return index;
}

// The enum prefixes a value may be written with, as D3DBLEND_SRCALPHA, normalised once;
// longer prefixes before the shorter ones they start with.
const std::vector<std::string>& valuePrefixes()
{
    // The order of this list is the matching rule, since the first prefix that fits is taken. With
    // d3dblend ahead of d3dblendop, D3DBLENDOP_ADD would be cut to opadd and match nothing;
    // d3dtaddress has to precede d3dta for the same reason. A new prefix must go before any
    // shorter one that begins it.
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> v;
        for (const char* prefix : {"d3dblendop", "d3dblend", "d3dcull", "d3dcmp", "d3dstencilop", "d3dfill", "d3dshade",
                                   "d3dtexf", "d3dtaddress", "d3dtop", "d3dta", "d3dzb", "d3dfog", "d3dcolorwriteenable",
                                   "d3dmcs", "d3dttff", "d3dtss_tci", "d3dlight"})
            v.push_back(normalized(prefix));
        return v;
    }();
    return prefixes;
}

}  // namespace

// Looks up a state of any kind, ignoring case and underscores, and returns null for an unknown
// name. The result points into the static table, so the caller must not free it and may keep it.
// An index such as [1] is not parsed here: the name must come without it, although digits that
// belong to a name, as in Wrap1, are part of the key.
const StateInfo* findState(const std::string& name)
{
    const auto& index = statesByName();
    auto it = index.find(normalized(name));
    return it == index.end() ? nullptr : it->second;
}

// Narrows the general lookup to what belongs to a sampler: the sampler states and Texture. A state
// that exists but is of another kind, such as ZEnable, gives null just as an unknown name does, so
// a caller that must tell the two apart has to ask findState as well. The Sampler row also passes,
// with its number of -1.
const StateInfo* findSamplerState(const std::string& name)
{
    const StateInfo* s = findState(name);
    if (s && (s->kind == StateKind::Sampler || s->kind == StateKind::Texture)) return s;
    return nullptr;
}

// Resolves one symbolic value within the given set, with or without its D3D prefix. For the set
// blend, D3DBLEND_SRCALPHA is normalised to d3dblendsrcalpha, loses d3dblend and matches srcalpha,
// giving 5; plain SrcAlpha gives the same. On failure it returns false and leaves value untouched.
// It handles a single name only: an expression such as Red | Green has to be split by the caller
// and the numbers combined there.
bool findStateValue(const char* enumSet, const std::string& name, uint32_t& value)
{
    // States without symbolic values, such as AlphaRef, carry a null set. Returning here also
    // keeps the null out of strcmp below.
    if (!enumSet) return false;
    std::string n = normalized(name);
    for (const std::string& p : valuePrefixes()) {
        // The strict size test means a bare prefix such as D3DCULL is left whole, so the name
        // never becomes empty.
        if (n.size() > p.size() && n.compare(0, p.size(), p) == 0) {
            // The prefix only gets removed; it is not checked against enumSet. The set alone
            // decides which rows are searched.
            n = n.substr(p.size());
            // One prefix at most is removed. Continuing would run shorter prefixes against the
            // remainder, which is already the value's own name.
            break;
        }
    }
    // A linear scan in table order, so if a set listed a name twice, the first row would count.
    for (const EnumValue& v : kValues)
        if (std::strcmp(v.set, enumSet) == 0 && n == v.name) {
            value = v.value;
            return true;
        }
    // Reached for a name that isn't in this set, even if another set has it: gouraud resolves for
    // shade but not for fill. Numeric text ends here too, since no row is a bare number.
    return false;
}

}  // namespace glow::effect
