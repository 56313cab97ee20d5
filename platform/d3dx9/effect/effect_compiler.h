// The HLSL compiler as the rest of the platform sees it: an effect file compiled into
// parameters, techniques and passes with their shaders' bytecode, or one entry function
// compiled for one target. Diagnostics come back as text, one line per fault.
#pragma once

#include "d3dx9/effect/parameter_expression.h"
#include "d3dx9/effect/preprocessor.h"
#include "d3dx9/effect/shader_compiler.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glow::effect {

struct CompileOptions {
    std::string fileName = "memory";
    std::vector<MacroDefinition> defines;
    IncludeLoader* includes = nullptr;  // null: files beside the source
    unsigned flags = 0;                 // D3DXSHADER_* bits
};

// One value known at compile time (annotations, state values, initialisers): floats in
// declaration order, or a string.
struct ConstantValue {
    std::vector<float> numbers;
    std::string text;
    bool isString = false;
};

struct EffectAnnotation {
    std::string name;
    const Type* type;
    ConstantValue value;
};

struct EffectParameter {
    std::string name;
    std::string semantic;
    const Type* type;
    bool columnMajor = true;
    bool isShared = false;
    bool isStatic = false;  // static globals belong to the shaders, not to the effect's parameters
    std::vector<EffectAnnotation> annotations;
    std::vector<float> initial;  // numeric initialiser in declaration layout; empty = zeros
    std::string initialString;
    // Samplers: the sampler_state assignments (state number, value) and the texture parameter.
    std::vector<std::pair<int, uint32_t>> samplerStates;
    int samplerTexture = -1;
    // Vertex and pixel shader objects: per element, the index into EffectDescription::shaders
    // (-1 for NULL).
    std::vector<int> shaders;
};

// What a pass sets on the device, in the order written; the last assignment of a state wins.
// The fixed-function kinds after PixelShader carry their value in `numbers` (or read it from
// `parameter`) rather than in one DWORD.
enum class StateKind {
    Render, Sampler, TextureStage, Texture, VertexShader, PixelShader,
    Transform, Light, LightEnable, Material, VertexConstant, PixelConstant
};

inline bool isFixedFunction(StateKind k) { return k >= StateKind::Transform; }

// The field of D3DLIGHT9 or D3DMATERIAL9 a Light or Material state changes.
enum class LightField { Type, Diffuse, Specular, Ambient, Position, Direction, Range, Falloff,
                        Attenuation0, Attenuation1, Attenuation2, Theta, Phi };
enum class MaterialField { Diffuse, Ambient, Specular, Emissive, Power };

struct StateAssignmentValue {
    StateKind kind;
    int index = 0;     // sampler, stage, light or first register number
    int state = 0;     // D3DRS_/D3DSAMP_/D3DTSS_/D3DTS_ number, LightField, MaterialField, or
                       // for shader constants the RegisterSet
    uint32_t value = 0;
    int parameter = -1;  // Texture/sampler states naming a parameter; numeric states read from one
    int form = 0;        // numeric states read from a parameter: 0 dword, 1 bool, 2 float, 3 colour
    int shader = -1;     // index into EffectDescription::shaders; -1 = NULL
    // Fixed-function kinds written as a value: its numbers, already of the state's shape
    // (16 for a transform, 4 for a colour, 3 for a vector, 1 for the rest); shader constants
    // keep the value's own layout, described by `type`.
    std::vector<float> numbers;
    const Type* type = nullptr;  // shader constants: the value's type (the parameter's when read from one)
    bool columnMajor = true;     // shader constants: matrices fill one register per column
    int expression = -1;         // index into EffectDescription::expressions: computed from parameters
    // "VertexShader = (array[index]);" with an index of settable parameters: the shader is
    // parameters[parameter].shaders[index], chosen each time the pass begins.
    ParameterExpression shaderIndex;
    bool chosenAtBegin() const { return !shaderIndex.empty(); }
};

struct EffectPass {
    std::string name;
    std::vector<EffectAnnotation> annotations;
    std::vector<StateAssignmentValue> states;
    // The shaders the pass sets: an index into shaders, or -1 for none or when the pass
    // chooses its shader as it begins (then the assignment at vertexChoice or pixelChoice in
    // states says how).
    int vertexShader = -1;
    int pixelShader = -1;
    int vertexChoice = -1;
    int pixelChoice = -1;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectAnnotation> annotations;
    std::vector<EffectPass> passes;
};

struct EffectDescription {
    std::vector<EffectParameter> parameters;  // one per global of the file, in order
    std::vector<EffectTechnique> techniques;
    std::vector<CompiledShader> shaders;
    std::vector<ParameterExpression> expressions;  // state values computed from parameters
    std::unique_ptr<TypeTable> types;  // owns every Type the description points to

    // A static global's values, fixed to its initialiser (every scalar in declaration
    // order); empty for a parameter the application sets or a static left uninitialised.
    std::span<const float> fixedValues(int global) const;
};

// Compiles a whole effect. Returns false when any error was found; diagnostics is the text.
bool compileEffect(const std::string& source, const CompileOptions& options, EffectDescription& out,
                   std::string& diagnostics);

// Compiles one entry function for one profile (effect syntax in the file is accepted and
// ignored). Returns false on failure; diagnostics is the text.
bool compileSingleShader(const std::string& source, const CompileOptions& options, const std::string& entry,
                         const std::string& profile, CompiledShader& out, std::string& diagnostics);

}  // namespace glow::effect
