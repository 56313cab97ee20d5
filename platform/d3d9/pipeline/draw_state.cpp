// The per-draw snapshot: programs (the fixed-function ones generated from the stage
// state), constants, samplers, the link between vertex outputs and pixel inputs, and the
// rasterizer and output-merger state. Everything the device cannot draw is refused here.
#include "d3d9/pipeline/draw_state.h"

#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/pipeline/log.h"

#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/fixed_function/fixed_function.h"
#include "d3d9/pipeline/fixed_function/matrix4.h"
#include "log/log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace glow::d3d9 {
namespace {

using shader::ProgramInfo;

// These states carry the bits of a float in a DWORD, so they are reinterpreted, not converted:
// 0x3F800000 gives 1.0, where a conversion would give 1065353216.
float floatState(DWORD v) { return std::bit_cast<float>(v); }

// A block of the program's own constants: the previous snapshot's when it was copied at the
// serial the device still reports for them, else a new copy.
template <unsigned N>
std::shared_ptr<const ConstantBlock<N>> programConstants(const std::shared_ptr<const ConstantBlock<N>>& previous,
                                                         uint64_t previousSerial, uint64_t serial,
                                                         const float (&f)[N][4], const int (&i)[16][4],
                                                         const BOOL (&b)[16]) {
    // Serial 0 never matches, not even another 0: it marks untracked state and blocks generated
    // for the fixed-function pipeline, neither of which may be reused for a bound program.
    if (previous && previousSerial != 0 && previousSerial == serial) return previous;
    // A changed block is never written in place, because earlier snapshots may still share it
    // through their pointers.
    auto block = std::make_shared<ConstantBlock<N>>();
    std::memcpy(block->f, f, sizeof block->f);
    std::memcpy(block->i, i, sizeof block->i);
    std::memcpy(block->b, b, sizeof block->b);
    return block;
}

// The inputs of each part of the snapshot, by group.
constexpr StateGroups kVertexProgramGroups = groupBit(StateGroup::Shaders) | groupBit(StateGroup::FixedFunction) |
                                             groupBit(StateGroup::Vertices) | groupBit(StateGroup::VertexConstants);
// A texture change runs choosePixelProgram again, but Textures is not among
// kFixedPixelConstantGroups, so when the key comes out equal the constants are kept.
constexpr StateGroups kPixelProgramGroups = groupBit(StateGroup::Shaders) | groupBit(StateGroup::FixedFunction) |
                                            groupBit(StateGroup::Textures) | groupBit(StateGroup::PixelConstants);
// Changes that call for new constants even when the key is the same. VertexConstants counts
// because the integer and boolean constants are copied from the device state into the generated
// block too.
constexpr StateGroups kFixedVertexConstantGroups = groupBit(StateGroup::FixedFunction) |
                                                   groupBit(StateGroup::VertexConstants);
constexpr StateGroups kFixedPixelConstantGroups = groupBit(StateGroup::FixedFunction) |
                                                  groupBit(StateGroup::PixelConstants);
// Besides the programs, which the link and the rasterizer's state also follow.
constexpr StateGroups kRasterGroups = groupBit(StateGroup::Shaders) | groupBit(StateGroup::FixedFunction) |
                                      groupBit(StateGroup::Targets) | groupBit(StateGroup::Raster);
// Targets belongs here because OutputState holds the target and depth image pointers.
constexpr StateGroups kOutputGroups = groupBit(StateGroup::Blend) | groupBit(StateGroup::DepthStencil) |
                                      groupBit(StateGroup::Targets);

// `out` holds the previous snapshot's vertex side (or nothing), which is kept where its
// inputs did not change.
HRESULT chooseVertexProgram(const DeviceState& state, StateGroups changed, DrawState& out) {
    if (state.vertexShader) {
        // Untracked state (serial 0) is copied afresh every time.
        const uint64_t serial = state.serial ? state.groupSerials[unsigned(StateGroup::VertexConstants)] : 0;
        // Besides letting go of the generated program, this makes sameProgram false at the next
        // fixed-function draw, so the bound program's constants are not kept for it.
        out.vertexOwned.reset();
        out.vertexProgram = state.vertexShader;
        out.vsConstants = programConstants(out.vsConstants, out.vsConstantsSerial, serial, state.vsConstF,
                                           state.vsConstI, state.vsConstB);
        out.vsConstantsSerial = serial;
        return S_OK;
    }
    // No vertex program is bound, so one is generated. The key sums up what the program depends
    // on: equal keys can share a program, while values that differ between draws travel in the
    // constants.
    shader::FixedVertexKey key;
    std::string reason;
    if (FAILED(fixedVertexKeyFromState(state, key, reason))) return refuse(Reason::Unsupported, reason);
    const bool sameProgram = out.vertexOwned && key == out.vertexKey;
    if (!sameProgram) {
        out.vertexOwned = shader::fixedFunctionVertexProgram(key);
        if (!out.vertexOwned)
            return refuse(Reason::Internal, "the fixed-function vertex program cannot be built for this state");
        out.vertexKey = key;
    }
    out.vertexProgram = out.vertexOwned.get();
    // The old block may stay only if the program is the same, the block was generated here (serial
    // 0) and none of its inputs moved. A change in the Vertices group alone that leaves the key
    // equal ends here.
    if (sameProgram && out.vsConstantsSerial == 0 && !(changed & kFixedVertexConstantGroups)) return S_OK;
    auto block = std::make_shared<VertexConstants>();
    // Only the float constants are computed from the state; the integer and boolean ones are the
    // device's own.
    fixedVertexConstants(state, key, block->f);
    std::memcpy(block->i, state.vsConstI, sizeof block->i);
    std::memcpy(block->b, state.vsConstB, sizeof block->b);
    out.vsConstants = std::move(block);
    // Marks the block as generated, so programConstants makes a new copy when a vertex program is
    // bound later.
    out.vsConstantsSerial = 0;
    return S_OK;
}

// Works as chooseVertexProgram does, with the pixel stage's key, constants and serial. A change to
// the reuse rules of one usually belongs in the other.
HRESULT choosePixelProgram(const DeviceState& state, StateGroups changed, DrawState& out) {
    if (state.pixelShader) {
        const uint64_t serial = state.serial ? state.groupSerials[unsigned(StateGroup::PixelConstants)] : 0;
        out.pixelOwned.reset();
        out.pixelProgram = state.pixelShader;
        out.psConstants = programConstants(out.psConstants, out.psConstantsSerial, serial, state.psConstF,
                                           state.psConstI, state.psConstB);
        out.psConstantsSerial = serial;
        return S_OK;
    }
    shader::FixedPixelKey key;
    std::string reason;
    if (FAILED(fixedPixelKeyFromState(state, key, reason))) return refuse(Reason::Unsupported, reason);
    // pixelOwned is empty after a draw with a bound pixel program, so a leftover equal key cannot
    // pass for a reusable program.
    const bool sameProgram = out.pixelOwned && key == out.pixelKey;
    if (!sameProgram) {
        out.pixelOwned = shader::fixedFunctionPixelProgram(key);
        if (!out.pixelOwned)
            return refuse(Reason::Internal, "the fixed-function pixel program cannot be built for this stage state");
        out.pixelKey = key;
    }
    out.pixelProgram = out.pixelOwned.get();
    if (sameProgram && out.psConstantsSerial == 0 && !(changed & kFixedPixelConstantGroups)) return S_OK;
    auto block = std::make_shared<PixelConstants>();
    float constants[shader::kFixedPixelConstantCount][4];
    fixedPixelConstants(state, constants);
    // The size is that of the local array, so just the first kFixedPixelConstantCount registers of
    // the block are written here.
    std::memcpy(block->f, constants, sizeof constants);
    std::memcpy(block->i, state.psConstI, sizeof block->i);
    std::memcpy(block->b, state.psConstB, sizeof block->b);
    out.psConstants = std::move(block);
    out.psConstantsSerial = 0;
    return S_OK;
}

HRESULT checkTexture(const TextureImage& t, unsigned index) {
    std::string where = "texture on sampler " + std::to_string(index);
    // A cube texture with 4 levels needs 6 * 4 = 24 images. More are tolerated, fewer are refused,
    // as indexing by face and level would run past the end.
    if (t.levelCount == 0 || t.faceCount == 0 || t.levels.size() < size_t(t.levelCount) * t.faceCount)
        return refuse(Reason::InvalidCall, where + " has no levels");
    for (const Image& image : t.levels) {
        // Each level is checked, so the sampling code can count on known, non-depth formats with
        // pixels behind them.
        const FormatInfo* info = formatInfo(image.format);
        if (!image.bits || !info || info->isDepth || image.width == 0 || image.height == 0)
            return refuse(Reason::UnsupportedFormat,
                          where + ": format " + std::to_string(image.format) + " cannot be sampled");
    }
    return S_OK;
}

// Samplers the programs declare; textures bound elsewhere are not read and not checked.
bool samplerUsed(const DrawState& draw, unsigned index) {
    // Reads both programs' info, so the two programs must be chosen first. Indices from 16 up
    // belong to the vertex program: 18 asks for its sampler 2.
    if (index < kPixelSamplerCount) return draw.pixelProgram->info().samplers[index] != shader::SamplerType::None;
    return draw.vertexProgram->info().samplers[index - kPixelSamplerCount] != shader::SamplerType::None;
}

HRESULT copySamplers(const DeviceState& state, DrawState& out) {
    // Starts from blank setups; otherwise a sampler whose texture was unbound would keep the
    // previous snapshot's setting.
    std::fill(std::begin(out.samplers), std::end(out.samplers), SamplerSetup{});
    for (unsigned i = 0; i < kDrawSamplers; ++i) {
        const DWORD* s = state.samplerStates[i];
        SamplerSetup& setup = out.samplers[i];
        setup.texture = samplerUsed(out, i) ? state.textures[i] : nullptr;
        // A program may declare a sampler with no texture bound. That is no error here: the setup
        // stays blank.
        if (!setup.texture) continue;
        if (HRESULT hr = checkTexture(*setup.texture, i); FAILED(hr)) return hr;
        if (s[D3DSAMP_SRGBTEXTURE]) {
            // Level 0 speaks for the whole chain, as TextureStorage gives all levels one format.
            if (!hasSrgbForm(setup.texture->levels[0].format))
                return refuse(Reason::UnsupportedFormat,
                              "D3DSAMP_SRGBTEXTURE on sampler " + std::to_string(i) + ": format " +
                              std::to_string(setup.texture->levels[0].format) + " has no sRGB reads");
            setup.srgb = true;
        }
        setup.address[0] = s[D3DSAMP_ADDRESSU];
        setup.address[1] = s[D3DSAMP_ADDRESSV];
        setup.address[2] = s[D3DSAMP_ADDRESSW];
        float border[4];
        // The border colour is packed in a DWORD and is unpacked once here instead of at each
        // sample.
        unpackColor(s[D3DSAMP_BORDERCOLOR], border);
        std::copy(border, border + 4, setup.border);
        setup.magFilter = s[D3DSAMP_MAGFILTER];
        setup.minFilter = s[D3DSAMP_MINFILTER];
        setup.mipFilter = s[D3DSAMP_MIPFILTER];
        setup.lodBias = floatState(s[D3DSAMP_MIPMAPLODBIAS]);
        setup.maxMipLevel = s[D3DSAMP_MAXMIPLEVEL];
    }
    return S_OK;
}

// Vertex output slot of (usage, index), or -1.
int vertexOutput(const ProgramInfo& info, BYTE usage, BYTE index) {
    // Usage and index must both match, so TEXCOORD0 and TEXCOORD1 are different outputs. Callers
    // test for a negative result before using it as a slot.
    for (const shader::OutputDecl& o : info.outputs)
        if (o.usage == usage && o.usageIndex == index) return o.slot;
    return -1;
}

// Matches each pixel input to the vertex output with the same usage and index. Varyings are
// appended from varyingCount on, so clearLinkAndRaster must have run first or the previous
// snapshot's entries would stay in front.
HRESULT linkPrograms(DrawState& out) {
    const ProgramInfo& vs = out.vertexProgram->info();
    const ProgramInfo& ps = out.pixelProgram->info();
    int position = vertexOutput(vs, D3DDECLUSAGE_POSITION, 0);
    // Programs for vertices that are already transformed may name their position POSITIONT instead
    // of POSITION.
    if (position < 0) position = vertexOutput(vs, D3DDECLUSAGE_POSITIONT, 0);
    if (position < 0) return refuse(Reason::InvalidCall, "the vertex program writes no position");
    out.positionSlot = unsigned(position);
    out.pretransformed = vs.pretransformed;
    out.pointSizeSlot = vertexOutput(vs, D3DDECLUSAGE_PSIZE, 0);
    bool before3 = ps.version.major < 3;
    for (const shader::InputDecl& input : ps.inputs) {
        // Position and face do not come from a vertex output, so they only raise a flag and use up
        // no varying.
        if (input.kind == shader::InputKind::Position) {
            out.needsPosition = true;
            continue;
        }
        if (input.kind == shader::InputKind::Face) {
            out.needsFace = true;
            continue;
        }
        // Tested before the append, so the array is never written past its end.
        if (out.varyingCount == kMaxVaryings) return refuse(Reason::LimitExceeded,
                                                            "the pixel program reads too many inputs");
        Varying& v = out.varyings[out.varyingCount++];
        int slot = vertexOutput(vs, input.usage, input.usageIndex);
        // An input that no vertex output feeds keeps its varying but is marked absent. Its slot
        // becomes 0 rather than -1, which would turn into 255 in the unsigned byte.
        v.present = slot >= 0;
        v.vertexSlot = uint8_t(std::max(slot, 0));
        v.pixelSlot = input.slot;
        v.color = input.usage == D3DDECLUSAGE_COLOR;
        // Colours are clamped for pixel programs below version 3: a COLOR0 input is clamped for
        // 2.0 and passed on as it is for 3.0.
        v.clamp = before3 && v.color;
        v.spriteCoordinate = input.usage == D3DDECLUSAGE_TEXCOORD;
        v.readMask = input.readMask;
    }
    listReadComponents(out);
    return S_OK;
}

// A plane (a, b, c, d) keeps the points p with a p.x + b p.y + c p.z + d >= 0. The fixed-
// function pipeline takes planes in world space: a clip-space position is the world one
// times M = view x projection, so the clip-space plane is M^-1 times the plane. The
// adjugate stands in for the inverse, with the sign of the determinant so inside stays in.
bool worldPlaneToClip(const D3DMATRIX& view, const D3DMATRIX& projection, const float (&plane)[4], float (&out)[4]) {
    // Worked in double, since the cofactors multiply three entries of a matrix that is itself a
    // product, and float would lose too much to cancellation.
    double m[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m[i][j] = 0;
            for (int k = 0; k < 4; ++k) m[i][j] += double(view.m[i][k]) * double(projection.m[k][j]);
        }
    // The determinant of the 3x3 matrix left when one row and one column are struck out. `ri` and
    // `rj` count the kept rows and columns.
    auto minor = [&](int row, int column) {
        double r[3][3];
        for (int i = 0, ri = 0; i < 4; ++i) {
            if (i == row) continue;
            for (int j = 0, rj = 0; j < 4; ++j)
                if (j != column) r[ri][rj++] = m[i][j];
            ++ri;
        }
        return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    };
    double adjugate[4][4], det = 0;
    // The indices are swapped in minor(j, i) because the adjugate is the transpose of the cofactor
    // matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) adjugate[i][j] = ((i + j) % 2 ? -1.0 : 1.0) * minor(j, i);
    // Expands along row 0, reusing the cofactors already found in column 0 of the adjugate.
    for (int j = 0; j < 4; ++j) det += m[0][j] * adjugate[j][0];
    if (det == 0 || !std::isfinite(det)) return false;
    // Leaving out the division by |det| scales the plane by a positive factor, which keeps its
    // inside. With M = diag(2,1,1,1), det is 2 and the adjugate diag(1,2,2,2), so the plane
    // (1,0,0,-1), x >= 1, becomes (1,0,0,-2), x >= 2 in clip space. The result is not normalized.
    const double sign = det > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 4; ++i) {
        double sum = 0;
        for (int j = 0; j < 4; ++j) sum += adjugate[i][j] * double(plane[j]);
        out[i] = float(sign * sum);
    }
    return true;
}

HRESULT clipPlanes(const DeviceState& state, DrawState& out) {
    // Six planes exist, so higher bits are ignored.
    const DWORD mask = state.renderStates[D3DRS_CLIPPLANEENABLE] & 0x3F;
    const unsigned limit = state.deviceCaps ? std::min<unsigned>(state.deviceCaps->MaxUserClipPlanes, kClipPlaneCount) : kClipPlaneCount;
    // The message names the highest enabled plane. With a limit of 4 and mask 0x14 (planes 2 and
    // 4), 0x14 >> 4 is 1, so the draw is refused, and bit_width(0x14) - 1 gives plane 4.
    if (mask >> limit)
        return refuse(Reason::Unsupported,
                      "D3DRS_CLIPPLANEENABLE enables plane " + std::to_string(std::bit_width(mask) - 1) +
                      ", the device has " + std::to_string(limit) + " user clip planes");
    out.clipPlaneMask = mask;
    // Pre-transformed vertices are not clipped by user planes.
    const bool worldSpace = !state.vertexShader;
    for (unsigned i = 0; i < kClipPlaneCount; ++i) {
        if (!(mask >> i & 1)) continue;
        // With a vertex program bound the plane is already in clip space and this copy is final;
        // otherwise worldPlaneToClip overwrites it.
        std::copy(state.clipPlanes[i], state.clipPlanes[i] + 4, out.clipPlanes[i]);
        if (worldSpace && !worldPlaneToClip(state.view, state.projection, state.clipPlanes[i], out.clipPlanes[i]))
            return refuse(Reason::InvalidCall, "user clip plane " + std::to_string(i) +
                          " cannot be taken to clip space: the view x projection matrix has no inverse");
    }
    return S_OK;
}

// Reads out.pretransformed and the chosen vertex program, so it has to follow linkPrograms.
HRESULT pointState(const DeviceState& state, DrawState& out) {
    const DWORD* rs = state.renderStates;
    PointState& p = out.points;
    const float deviceMax = state.deviceCaps ? state.deviceCaps->MaxPointSize : 256.0f;
    p.size = floatState(rs[D3DRS_POINTSIZE]);
    p.minSize = floatState(rs[D3DRS_POINTSIZE_MIN]);
    // The device limit wins over a larger state: a maximum of 8192 on a device with MaxPointSize
    // 64 gives 64.
    p.maxSize = std::min(floatState(rs[D3DRS_POINTSIZE_MAX]), deviceMax);
    p.sprite = rs[D3DRS_POINTSPRITEENABLE] != 0;
    if (deviceMax <= 1.0f) {
        // A device without point sizes draws every point one pixel wide and has no sprites.
        if (p.sprite) return refuse(Reason::Unsupported,
                                    "D3DRS_POINTSPRITEENABLE is set, the device has no point sprites (MaxPointSize 1)");
        if (rs[D3DRS_POINTSCALEENABLE])
            return refuse(Reason::Unsupported,
                          "D3DRS_POINTSCALEENABLE is set, the device has no point sizes (MaxPointSize 1)");
    }
    // Distance scaling applies to fixed-function vertices that still have to be transformed. In
    // the other cases the state is ignored, not refused, and the remaining fields stay blank.
    p.scale = rs[D3DRS_POINTSCALEENABLE] && !state.vertexShader && !out.pretransformed;
    if (!p.scale) return S_OK;
    p.scaleA = floatState(rs[D3DRS_POINTSCALE_A]);
    p.scaleB = floatState(rs[D3DRS_POINTSCALE_B]);
    p.scaleC = floatState(rs[D3DRS_POINTSCALE_C]);
    p.viewportHeight = float(state.viewport.Height);
    // Row vectors are multiplied from the left, so world comes before view. Only the first world
    // matrix counts, even if vertices are blended.
    const Matrix worldView = of(state.worlds[0]) * of(state.view);
    std::memcpy(p.worldView, worldView.m, sizeof p.worldView);
    // Looks up the input register holding the untransformed position.
    for (const shader::InputDecl& input : out.vertexProgram->info().inputs)
        if (input.usage == D3DDECLUSAGE_POSITION && input.usageIndex == 0) p.positionInput = input.slot;
    if (p.positionInput < 0) return refuse(Reason::InvalidCall,
                                           "point scaling needs the vertex position, which the program does not read");
    return S_OK;
}

// Without caps each capability counts as present.
bool rasterCap(const DeviceState& state, DWORD bit) { return !state.deviceCaps || (state.deviceCaps->RasterCaps & bit); }

// Fog is the pixel stage's after fixed-function pixel processing and pixel programs before
// 3.0 (a 3.0 program fogs by itself). Table fog takes the distance from the eye (w) when the
// projection makes w that distance (_34 = 1) and the device does w fog, else the depth.
HRESULT fogState(const DeviceState& state, DrawState& out) {
    const DWORD* rs = state.renderStates;
    FogState& fog = out.fog;
    // The early returns that succeed without setting a source leave fog.source as
    // clearLinkAndRaster reset it, which means no fog.
    if (!rs[D3DRS_FOGENABLE]) return S_OK;
    if (state.pixelShader && out.pixelProgram->info().version.major >= 3) return S_OK;
    float color[4];
    unpackColor(rs[D3DRS_FOGCOLOR], color);
    std::copy(color, color + 3, fog.color);
    fog.tableMode = rs[D3DRS_FOGTABLEMODE];
    fog.start = floatState(rs[D3DRS_FOGSTART]);
    fog.end = floatState(rs[D3DRS_FOGEND]);
    fog.density = floatState(rs[D3DRS_FOGDENSITY]);
    // One extra varying brings the fog input to the pixel stage. It is filled in by the branches
    // below and appended at the end, after those the pixel program reads.
    Varying v;
    v.pixelSlot = uint8_t(kFogInputSlot);
    v.readMask = 1;
    // A table mode takes precedence: vertex fog is considered only when the table mode is
    // D3DFOG_NONE.
    if (fog.tableMode == D3DFOG_NONE) {
        const int slot = vertexOutput(out.vertexProgram->info(), D3DDECLUSAGE_FOG, 0);
        if (slot < 0) return S_OK;   // no fog factor from the vertices: nothing is fogged
        if (!rasterCap(state, D3DPRASTERCAPS_FOGVERTEX))
            return refuse(Reason::Unsupported,
                          "D3DRS_FOGENABLE with vertex fog: RasterCaps has no D3DPRASTERCAPS_FOGVERTEX");
        fog.source = FogSource::Vertex;
        v.vertexSlot = uint8_t(slot);
    } else {
        if (fog.tableMode != D3DFOG_LINEAR && fog.tableMode != D3DFOG_EXP && fog.tableMode != D3DFOG_EXP2)
            return refuse(Reason::InvalidCall,
                          "D3DRS_FOGTABLEMODE " + std::to_string(fog.tableMode) + " is not a fog mode");
        if (!rasterCap(state, D3DPRASTERCAPS_FOGTABLE))
            return refuse(Reason::Unsupported,
                          "D3DRS_FOGTABLEMODE: RasterCaps has no D3DPRASTERCAPS_FOGTABLE (table fog)");
        // m[2][3] is _34: a usual left-handed perspective matrix has 1 there, an orthographic one
        // 0. If any of the four conditions fails, the fog falls back to the depth.
        const bool eye = !state.vertexShader && !out.pretransformed && state.projection.m[2][3] == 1.0f &&
                         rasterCap(state, D3DPRASTERCAPS_WFOG);
        if (!eye && !rasterCap(state, D3DPRASTERCAPS_ZFOG))
            return refuse(Reason::Unsupported,
                    "D3DRS_FOGTABLEMODE: table fog would take the depth, and RasterCaps has no D3DPRASTERCAPS_ZFOG");
        fog.source = eye ? FogSource::EyeDepth : FogSource::Depth;
        // Depth fog needs no varying; buildDrawState sets needsDepth for it instead.
        if (!eye) return S_OK;
        v.vertexSlot = uint8_t(out.positionSlot);
        // Taken before the append, so it names the entry about to be added: with 3 varyings it is
        // 3, and the count then becomes 4.
        fog.eyeDepthVarying = int(out.varyingCount);
    }
    if (out.varyingCount == kMaxVaryings) return refuse(Reason::LimitExceeded,
                                                        "fog needs an input past the most the pixel stage carries");
    out.varyings[out.varyingCount++] = v;
    // linkPrograms made its list without the fog varying, so it has to be built again.
    listReadComponents(out);
    return S_OK;
}

// Must follow linkPrograms: points and fog look at the linked position and the vertex outputs, and
// fog may add a varying to the link.
HRESULT rasterState(const DeviceState& state, DrawState& out) {
    const DWORD* rs = state.renderStates;
    const DWORD fill = rs[D3DRS_FILLMODE];
    if (fill != D3DFILL_SOLID && fill != D3DFILL_WIREFRAME && fill != D3DFILL_POINT)
        return refuse(Reason::InvalidCall, "D3DRS_FILLMODE " + std::to_string(fill) + " is not a fill mode");
    out.fillMode = fill;
    // The three helpers can each refuse the draw, and the snapshot is then left partly filled.
    if (HRESULT hr = clipPlanes(state, out); FAILED(hr)) return hr;
    if (HRESULT hr = pointState(state, out); FAILED(hr)) return hr;
    if (HRESULT hr = fogState(state, out); FAILED(hr)) return hr;
    out.cullMode = rs[D3DRS_CULLMODE];
    out.flatShading = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    out.clipping = rs[D3DRS_CLIPPING] != 0;
    out.viewport = state.viewport;
    out.lastPixel = rs[D3DRS_LASTPIXEL] != 0;
    // Both bias states are float bits as well; reading them as integers would give huge offsets.
    out.depthBias = floatState(rs[D3DRS_DEPTHBIAS]);
    out.slopeScaleDepthBias = floatState(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    return S_OK;
}

// The pixels a draw may write: viewport, scissor and the targets' sizes intersected, and
// never past a depth surface smaller than the target.
void drawBounds(const DeviceState& state, DrawState& out) {
    const DWORD* rs = state.renderStates;
    const Image* target = state.renderTargets[0];
    // Right and bottom are exclusive, so a viewport at X 10 with width 100 covers the columns 10
    // to 109.
    RECT b{LONG(state.viewport.X), LONG(state.viewport.Y), LONG(state.viewport.X + state.viewport.Width),
           LONG(state.viewport.Y + state.viewport.Height)};
    // Each call can only shrink the rectangle. A viewport of 0 to 800, a target 640 wide and a
    // scissor of 100 to 700 leave 100 to 640. Areas that do not meet leave left >= right, which
    // stands for no pixels.
    auto intersect = [&](LONG l, LONG t, LONG r, LONG bottom) {
        b.left = std::max(b.left, l);
        b.top = std::max(b.top, t);
        b.right = std::min(b.right, r);
        b.bottom = std::min(b.bottom, bottom);
    };
    // Target 0 is used without a null test; buildDrawState refuses the draw before this point if
    // it is missing.
    intersect(0, 0, LONG(target->width), LONG(target->height));
    for (unsigned i = 1; i < kTargetCount; ++i)
        if (state.renderTargets[i])
            intersect(0, 0, LONG(state.renderTargets[i]->width), LONG(state.renderTargets[i]->height));
    if (rs[D3DRS_SCISSORTESTENABLE])
        intersect(state.scissorRect.left, state.scissorRect.top, state.scissorRect.right, state.scissorRect.bottom);
    // Uses the depth image outputState chose, not the bound one, so a small depth surface does not
    // cut a draw that neither tests depth nor uses stencil.
    if (const Image* depth = out.output.depth) intersect(0, 0, LONG(depth->width), LONG(depth->height));
    out.bounds = b;
}

HRESULT outputState(const DeviceState& state, DrawState& out) {
    const DWORD* rs = state.renderStates;
    OutputState& o = out.output;
    // The four states are not numbered in a row, so they are looked up in a table rather than
    // computed from the target's index.
    static constexpr D3DRENDERSTATETYPE kWriteMasks[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                          D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
    for (unsigned i = 0; i < kTargetCount; ++i) {
        o.targets[i] = state.renderTargets[i];
        o.colorWrite[i] = rs[kWriteMasks[i]];
        const Image* t = o.targets[i];
        // Targets may have gaps: a null one is skipped and later ones are still checked.
        if (!t) continue;
        const FormatInfo* info = formatInfo(t->format);
        if (!t->bits || !info || info->isDepth || info->isCompressed)
            return refuse(Reason::UnsupportedFormat,
                          "render target " + std::to_string(i) + " has format " + std::to_string(t->format) +
                          ", which cannot be drawn to");
    }
    o.srgbWrite = rs[D3DRS_SRGBWRITEENABLE] != 0;
    // The condition on srgbWrite skips the loop when sRGB writes are off, so formats without an
    // sRGB form pass then.
    for (unsigned i = 0; i < kTargetCount && o.srgbWrite; ++i)
        if (o.targets[i] && !hasSrgbForm(o.targets[i]->format))
            return refuse(Reason::UnsupportedFormat,
                          "D3DRS_SRGBWRITEENABLE: render target " + std::to_string(i) + " has format " +
                          std::to_string(o.targets[i]->format) + ", which has no sRGB writes");
    o.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    o.alphaFunc = rs[D3DRS_ALPHAFUNC];
    o.alphaRef = rs[D3DRS_ALPHAREF];

    if (rs[D3DRS_ZENABLE] == D3DZB_USEW) return refuse(Reason::Unsupported,
                                                       "w-buffering (D3DZB_USEW) is not supported");
    // Any value other than D3DZB_FALSE turns the test on; D3DZB_USEW has already been refused.
    o.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    o.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    o.depthFunc = rs[D3DRS_ZFUNC];
    o.stencil = rs[D3DRS_STENCILENABLE] != 0;
    o.twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    o.stencilFront = {rs[D3DRS_STENCILFAIL], rs[D3DRS_STENCILZFAIL], rs[D3DRS_STENCILPASS], rs[D3DRS_STENCILFUNC]};
    o.stencilBack = {rs[D3DRS_CCW_STENCILFAIL], rs[D3DRS_CCW_STENCILZFAIL], rs[D3DRS_CCW_STENCILPASS],
                     rs[D3DRS_CCW_STENCILFUNC]};
    o.stencilRef = rs[D3DRS_STENCILREF];
    o.stencilMask = rs[D3DRS_STENCILMASK];
    o.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK];
    // With both tests off the bound surface is left out altogether, even if depth writes are
    // enabled. Its format is then not checked, and drawBounds and needsDepth do not see it.
    o.depth = (o.depthTest || o.stencil) ? state.depthStencil : nullptr;
    if (o.depth) {
        const FormatInfo* info = formatInfo(o.depth->format);
        if (!o.depth->bits || !info || !info->isDepth)
            return refuse(Reason::InvalidCall,
                          "the depth-stencil surface has format " + std::to_string(o.depth->format) +
                          ", which is not a depth format");
    }

    o.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    o.separateAlpha = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    o.srcBlend = rs[D3DRS_SRCBLEND];
    o.destBlend = rs[D3DRS_DESTBLEND];
    o.blendOp = rs[D3DRS_BLENDOP];
    o.srcBlendAlpha = rs[D3DRS_SRCBLENDALPHA];
    o.destBlendAlpha = rs[D3DRS_DESTBLENDALPHA];
    o.blendOpAlpha = rs[D3DRS_BLENDOPALPHA];
    unpackColor(rs[D3DRS_BLENDFACTOR], o.blendFactor);
    // Checked only while blending is on, so a leftover dual-source factor does not stop an opaque
    // draw.
    if (o.blend)
        for (DWORD f : {o.srcBlend, o.destBlend, o.srcBlendAlpha, o.destBlendAlpha})
            if (f == D3DBLEND_SRCCOLOR2 || f == D3DBLEND_INVSRCCOLOR2)
                return refuse(Reason::Unsupported, "dual-source blend factors are not supported");
    return S_OK;
}

// The groups whose serials moved since `previous` was built; all without a previous
// snapshot or for untracked state.
StateGroups changedGroups(const DeviceState& state, const DrawState* previous) {
    // An id of 0 marks a snapshot that buildDrawState never filled, so nothing in it can be kept.
    if (!previous || state.serial == 0 || previous->id == 0) return kAllStateGroups;
    StateGroups changed = 0;
    // Serials are compared for inequality, not order. If only the Blend serial moved, the result
    // is 1 << 2 = 4. With no move at all it is 0, and the snapshot is carried over almost whole.
    for (unsigned g = 0; g < kStateGroupCount; ++g)
        if (state.groupSerials[g] != previous->groupSerials[g]) changed |= StateGroups(1) << g;
    return changed;
}

// Back to a new snapshot's values: what the link and the rasterizer's state fill.
void clearLinkAndRaster(DrawState& d) {
    // Made once and read from then on, so the defaults stay in DrawState's own initializers.
    static const DrawState blank;
    d.positionSlot = blank.positionSlot;
    d.pretransformed = blank.pretransformed;
    d.pointSizeSlot = blank.pointSizeSlot;
    d.varyingCount = 0;
    std::copy(std::begin(blank.varyings), std::end(blank.varyings), d.varyings);
    d.readComponentCount = d.absentComponents = d.clampedComponents = 0;
    d.needsPosition = d.needsFace = false;
    d.cullMode = blank.cullMode;
    d.flatShading = blank.flatShading;
    d.clipping = blank.clipping;
    d.viewport = blank.viewport;
    d.fillMode = blank.fillMode;
    d.points = blank.points;
    // This also drops the old eyeDepthVarying, which would point into a varying list that is about
    // to be rebuilt.
    d.fog = blank.fog;
    std::memcpy(d.clipPlanes, blank.clipPlanes, sizeof d.clipPlanes);
    d.clipPlaneMask = 0;
    d.lastPixel = blank.lastPixel;
    d.depthBias = d.slopeScaleDepthBias = 0;
}

}  // namespace

// Lists the components the pixel stage reads in three runs: absent, clamped, then the rest. The
// first two counts mark where the runs end: with 2 absent, 4 clamped and 9 in all, entries 0-1 are
// absent, 2-5 clamped and 6-8 plain.
void listReadComponents(DrawState& draw) {
    // Starting over lets fogState call this a second time after adding its varying.
    draw.readComponentCount = 0;
    auto list = [&](auto belongs) {
        const unsigned start = draw.readComponentCount;
        for (unsigned k = 0; k < draw.varyingCount; ++k) {
            const Varying& v = draw.varyings[k];
            if (!belongs(v)) continue;
            // The last member counts components across the varyings, four to each: y of varying 2
            // is 4 * 2 + 1 = 9. A read mask of 3 lists x and y only.
            for (unsigned c = 0; c < 4; ++c)
                if (v.readMask >> c & 1)
                    draw.readComponents[draw.readComponentCount++] = {v.pixelSlot, uint8_t(c), uint8_t(4 * k + c)};
        }
        return draw.readComponentCount - start;
    };
    draw.absentComponents = list([](const Varying& v) { return !v.present; });
    draw.clampedComponents = list([](const Varying& v) { return v.present && v.clamp; });
    // The count is not kept, as it is the total less the other two. The order of the three calls
    // is what gives the counts their meaning.
    list([](const Varying& v) { return v.present && !v.clamp; });
}

// Builds the snapshot in dependency order: programs, samplers, link and raster, output, bounds.
// Each step is skipped when its input groups did not move, and its part is then the one copied
// from `previous`.
HRESULT buildDrawState(const DeviceState& state, DrawState& out, const DrawState* previous) {
    // Atomic, so snapshots built on different threads get different ids. The first is 1, which
    // leaves 0 to mean never built.
    static std::atomic<uint64_t> lastId{0};
    const StateGroups changed = changedGroups(state, previous);
    // The copy shares the constant blocks and generated programs by pointer; a later step replaces
    // a block rather than writing into it.
    if (changed == kAllStateGroups) out = DrawState{};
    else out = *previous;
    out.id = ++lastId;
    // The new serials are stored before the steps that may refuse the draw. A snapshot left by a
    // failed call thus looks up to date without being so, and must not be passed as `previous`.
    std::copy(state.groupSerials, state.groupSerials + kStateGroupCount, out.groupSerials);
    if (!state.renderTargets[0] || !state.renderTargets[0]->bits)
        return refuse(Reason::WrongState, "no render target 0 is set");
    // Remembered so that a program replaced by the steps below can be noticed, including a
    // generated one.
    const shader::Program* vertexBefore = out.vertexProgram;
    const shader::Program* pixelBefore = out.pixelProgram;
    if (changed & kVertexProgramGroups)
        if (HRESULT hr = chooseVertexProgram(state, changed, out); FAILED(hr)) return hr;
    if (changed & kPixelProgramGroups)
        if (HRESULT hr = choosePixelProgram(state, changed, out); FAILED(hr)) return hr;
    // The Shaders bit counts even when the pointers are equal, since a new program can sit at the
    // address of a freed one.
    const bool programs = out.vertexProgram != vertexBefore || out.pixelProgram != pixelBefore ||
                          (changed & groupBit(StateGroup::Shaders));
    // The samplers follow the programs too, because which of them are used comes from the
    // programs' declarations. A new texture stage setup can change that without any texture being
    // set.
    if (programs || (changed & groupBit(StateGroup::Textures)))
        if (HRESULT hr = copySamplers(state, out); FAILED(hr)) return hr;
    // Link and raster state are rebuilt together: fog appends its varying to the link, so redoing
    // the raster part alone would append it twice.
    if (programs || (changed & kRasterGroups)) {
        clearLinkAndRaster(out);
        if (HRESULT hr = linkPrograms(out); FAILED(hr)) return hr;
        if (HRESULT hr = rasterState(state, out); FAILED(hr)) return hr;
    }
    if (changed & kOutputGroups) {
        out.output = OutputState{};
        if (HRESULT hr = outputState(state, out); FAILED(hr)) return hr;
    }
    // Computed for each snapshot, and after the output state, because it reads out.output.depth.
    drawBounds(state, out);
    out.needsDepth = out.output.depth || out.fog.source == FogSource::Depth;
    // Tells that work remains on the colour after the pixel program: fog or the sRGB conversion.
    out.afterProgram = out.fog.source != FogSource::None || out.output.srgbWrite;
    return S_OK;
}

}  // namespace glow::d3d9
