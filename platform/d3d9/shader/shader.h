// Shader bytecode for the software device: validation and decoding of vertex and pixel
// programs, a listing printer and an assembler for the same text, and the programs that
// stand in for the fixed-function pipeline. The virtual machine that runs them is in vm/vm.h.
// bytecode/ holds the decoder, validator, printer and assembler behind these calls, vm/ the
// interpreter and the decoded code it runs, native/ the machine code for its straight runs,
// fixed/ the fixed-function programs; tokens.h is the token format they all share.
#pragma once

#include <windef.h>
#include <winerror.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glow::d3d9::shader {

enum class Stage { Vertex, Pixel };

struct ShaderVersion {
    Stage stage = Stage::Vertex;
    unsigned major = 0;
    unsigned minor = 0;
};

// Register files the VM keeps per lane. Inputs and outputs are addressed by slot; the
// slot tables below say which slot holds which declared register.
inline constexpr unsigned kMaxInputSlots = 16;
inline constexpr unsigned kMaxOutputSlots = 16;
inline constexpr unsigned kMaxSamplers = 16;

// Vertex inputs: slot = v#. Pixel inputs before 3.0: v0-v1 are slots 0-1, t0-t7 slots 2-9.
// Pixel 3.0: v0-v9 are slots 0-9, vPos is slot 10, vFace slot 11.
inline constexpr unsigned kPixelTextureSlot0 = 2;
inline constexpr unsigned kPixelPositionSlot = 10;
inline constexpr unsigned kPixelFaceSlot = 11;

// Vertex outputs before 3.0 live in fixed slots; 3.0 outputs o0-o11 use slots 0-11.
inline constexpr unsigned kOutPositionSlot = 0;   // oPos
inline constexpr unsigned kOutColorSlot0 = 1;     // oD0, oD1
inline constexpr unsigned kOutTexCoordSlot0 = 3;  // oT0..oT7
inline constexpr unsigned kOutFogSlot = 11;       // oFog (x)
inline constexpr unsigned kOutPointSizeSlot = 12; // oPts (x)
// Pixel outputs: oC0-oC3 are slots 0-3; oDepth goes to Batch::depth.

// Published declaration usages (D3DDECLUSAGE values).
enum Usage : BYTE {
    UsagePosition = 0, UsageBlendWeight = 1, UsageBlendIndices = 2, UsageNormal = 3,
    UsagePSize = 4, UsageTexCoord = 5, UsageTangent = 6, UsageBinormal = 7,
    UsageTessFactor = 8, UsagePositionT = 9, UsageColor = 10, UsageFog = 11,
    UsageDepth = 12, UsageSample = 13,
};

enum class InputKind : uint8_t { Attribute, Position /* vPos */, Face /* vFace */ };

// For vPos and vFace (kind Position / Face) usage and usageIndex carry no meaning.
struct InputDecl {
    BYTE usage = 0;
    BYTE usageIndex = 0;
    uint8_t slot = 0;
    uint8_t mask = 0xF;   // components declared, bit 0 = x
    uint8_t readMask = 0xF;   // components the program can read, bit 0 = x
    InputKind kind = InputKind::Attribute;
    bool centroid = false;
    bool partialPrecision = false;
};

struct OutputDecl {
    BYTE usage = 0;
    BYTE usageIndex = 0;
    uint8_t slot = 0;
    uint8_t mask = 0xF;
};

enum class SamplerType : uint8_t { None = 0, Texture2D = 2, Cube = 3, Volume = 4 };

struct FloatDef { unsigned reg; float value[4]; };
struct IntDef { unsigned reg; int value[4]; };
struct BoolDef { unsigned reg; bool value; };

// What the pipeline needs to know about a program without running it.
struct ProgramInfo {
    ShaderVersion version;
    std::vector<InputDecl> inputs;
    std::vector<OutputDecl> outputs;
    std::array<SamplerType, kMaxSamplers> samplers{};  // vertex programs use 0-3
    bool writesDepth = false;       // pixel: oDepth
    bool usesTexkill = false;       // pixel: texkill
    bool usesDerivatives = false;   // pixel: dsx/dsy or implicit-LOD texld
    bool pretransformed = false;    // fixed function: oPos is already in screen space
    uint8_t colorOutputs = 0;       // pixel: bit per oC# written
    std::vector<FloatDef> floatDefs;
    std::vector<IntDef> intDefs;
    std::vector<BoolDef> boolDefs;
    unsigned instructionCount = 0;
};

struct Code;  // the decoded instruction stream (decoded_program.h)
class CompiledRuns;  // its straight runs as machine code (vm/compiled_runs.h)

// A validated, decoded program. Immutable and shared between the device object and any
// draws still in flight.
class Program {
public:
    Program(ProgramInfo info, std::unique_ptr<const Code> code);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const ProgramInfo& info() const { return info_; }
    const Code& code() const { return *code_; }
    // The program's native code, compiled on first use (native/native.h); null when the
    // interpreter runs all of it.
    const CompiledRuns* nativeCode() const;

private:
    ProgramInfo info_;
    std::unique_ptr<const Code> code_;
    mutable std::once_flag nativeOnce_;
    mutable std::unique_ptr<const CompiledRuns> native_;
};

// Validates and decodes a token stream for the given stage. On failure returns
// D3DERR_INVALIDCALL, leaves `out` empty, puts the reason in `reason` and logs it.
HRESULT createProgram(std::span<const DWORD> tokens, Stage stage,
                      std::shared_ptr<const Program>& out, std::string& reason);

// The longest program a bare pointer may hold, in tokens (4 MiB): far more than the largest
// shader-model-3 program (32768 instruction slots of at most 16 tokens, and its comments).
// Walks for an end token stop here.
inline constexpr size_t kMaxProgramTokens = size_t{1} << 20;

// The number of tokens of the program at `function`, end token included, found by stepping
// over each instruction and comment by its length (so operand values that look like an end
// or comment token are skipped). Reads nothing past the end token nor past `limit` tokens.
// 0 with the reason in `reason` when the stream is malformed or has no end token within
// `limit`. For callers that get a bare pointer, as CreateVertexShader does.
size_t programLength(const DWORD* function, size_t limit, std::string& reason);

// A readable listing, one instruction per line, with the constant table when present.
// Malformed input is listed up to the fault, followed by an "// error: ..." line.
std::string disassemble(std::span<const DWORD> tokens);

// Reads the listing syntax back into tokens. On failure returns E_FAIL and one
// "line N: message" per error in `errors`. The syntax, one instruction per line:
//   vs_2_0 / vs_2_x / ps_3_0 ...            the version, first
//   dcl_texcoord1 v3.xy, dcl_2d s0, dcl t0  declarations (_centroid, _pp after the usage)
//   def c4, 1, 0.5, 0, 1 / defi i0, 3, 0, 1, 0 / defb b0, true
//   mad_sat r0.xy, -v0_abs, c1.x, r1.wzyx   result modifiers on the name; source
//                                           modifiers -x, x_abs, x_bias, x_bx2, x_x2, 1-x, !p0
//   mov r0, c[a0.x + 3] / c3[a0.x] / v[aL]  relative addressing
//   (!p0.x) add r0, r1, r2                  predication
//   if_gt r0.x, c0.x / break_ne / setp_ge / texldp / texldb / loop aL, i0 / call l1
// Comments run from "//" or ";" to the end of the line.
HRESULT assemble(std::string_view source, std::vector<DWORD>& tokens, std::string& errors);

// ---- Fixed function ----------------------------------------------------------------------

// The vertex side, generated from FixedVertexKey: positions transformed by world x view x
// projection, or blended from several world matrices in camera space; lighting in camera
// space; texture coordinates routed to the stages by D3DTSS_TEXCOORDINDEX or generated from
// the camera-space normal or position, then transformed by the stage's texture matrix; and
// the vertex fog factor. Constants are laid out as fixed_vertex_layout.h says and filled by
// fixedVertexConstants (d3d9/pipeline/fixed_function/fixed_function.h).
// Inputs are read as the program's InputDecls say (POSITION or POSITIONT 0, COLOR 0-1,
// TEXCOORD 0-7, NORMAL 0, BLENDWEIGHT 0, BLENDINDICES 0); outputs carry the usages POSITION,
// COLOR 0-1, TEXCOORD 0-7 and, when the key has fog, FOG 0 (the factor in x, 1 = no fog,
// for the pixel stage to interpolate). A stage whose coordinates are projected gets the
// divisor in w, for a projected read (texldp).
enum class TexGen : uint8_t { PassThrough, CameraNormal, CameraPosition, CameraReflection, SphereMap };
enum class FogSource : uint8_t { None, Linear, Exp, Exp2, SpecularAlpha };
enum class ColorSource : uint8_t { Material, Diffuse, Specular };   // D3DMCS_* resolved for the vertex

struct FixedVertexKey {
    bool pretransformed = false;       // XYZRHW: the position passes through unchanged
    bool hasDiffuse = false;           // absent diffuse is opaque white
    bool hasSpecular = false;          // absent specular is transparent black
    bool hasNormal = false;
    uint8_t texCoordSets = 0;          // coordinate sets present in the vertex
    uint8_t texCoordSize[8] = {};      // components per set (1-4)
    uint8_t stageCount = 0;            // stages that need coordinates
    uint8_t texCoordIndex[8] = {};     // set each stage reads
    TexGen texGen[8] = {};
    uint8_t texTransform[8] = {};      // D3DTTFF_COUNTn: n, 0 without a transform
    bool texProjected[8] = {};

    uint8_t blendMatrices = 1;         // world matrices blended (1: no blending)
    uint8_t vertexWeights = 0;         // blend weights the vertex carries
    bool indexedBlend = false;         // matrices chosen by the vertex's BLENDINDICES
    bool indicesAsColor = false;       // BLENDINDICES typed D3DCOLOR: bytes swizzled and scaled

    bool lighting = false;
    uint8_t lightCount = 0;
    uint8_t lightTypes[8] = {};        // D3DLIGHTTYPE of each active light
    bool specular = false;             // D3DRS_SPECULARENABLE
    bool highPower = false;            // material power past what lit takes (|p| > 127.9961)
    bool localViewer = false;
    bool normalizeNormals = false;
    ColorSource diffuseSource = ColorSource::Material, ambientSource = ColorSource::Material,
                specularSource = ColorSource::Material, emissiveSource = ColorSource::Material;

    FogSource fog = FogSource::None;
    bool rangeFog = false;

    bool operator==(const FixedVertexKey&) const = default;
};

// One texture stage as the pixel side sees it. Values are the published D3DTOP_ / D3DTA_
// numbers; a stage whose colorOp is DISABLE ends the chain.
struct FixedStage {
    DWORD colorOp = 1, colorArg0 = 1, colorArg1 = 2, colorArg2 = 0;
    DWORD alphaOp = 1, alphaArg0 = 1, alphaArg1 = 2, alphaArg2 = 0;
    DWORD resultArg = 1;                      // D3DTA_CURRENT or D3DTA_TEMP
    SamplerType texture = SamplerType::None;  // None: no texture bound (samples read as 0,0,0,1)
    bool projected = false;                   // D3DTTFF_PROJECTED: the coordinates' w divides them

    bool operator==(const FixedStage&) const = default;
};

// The pixel side: c0 holds D3DRS_TEXTUREFACTOR as floats, c8 + n stage n's D3DTSS_CONSTANT,
// c16 + n its bump matrix (00, 01, 10, 11), c24 + n its bump luminance scale and offset
// (see fixedPixelConstants in d3d9/pipeline/fixed_function/fixed_function.h);
// inputs are COLOR0 (diffuse), COLOR1 (specular), TEXCOORD0-7 (one per stage).
struct FixedPixelKey {
    FixedStage stages[8];
    bool specularAdd = false;   // D3DRS_SPECULARENABLE

    bool operator==(const FixedPixelKey&) const = default;
};

// Built once per key and cached. Null when the key asks for something the generator does
// not support (the reason is logged on stderr).
std::shared_ptr<const Program> fixedFunctionVertexProgram(const FixedVertexKey& key);
// Whether the vertex program works in camera space (c0-c3 then hold the projection alone),
// and whether it reads the normal matrices.
bool fixedVertexUsesCameraSpace(const FixedVertexKey& key);
bool fixedVertexNeedsNormal(const FixedVertexKey& key);
std::shared_ptr<const Program> fixedFunctionPixelProgram(const FixedPixelKey& key);

// Constants the fixed-function pixel program reads.
void fixedPixelConstants(DWORD textureFactor, float (&out)[1][4]);
inline constexpr unsigned kFixedStageConstant0 = 8;
inline constexpr unsigned kFixedBumpMatrix0 = 16;
inline constexpr unsigned kFixedBumpLuminance0 = 24;
inline constexpr unsigned kFixedPixelConstantCount = 32;

}  // namespace glow::d3d9::shader
