// The constants of the fixed-function vertex program, from the device state: matrices into
// camera space, the lights moved there by the view matrix, the material and the fog range.
#include "d3d9/pipeline/fixed_function/fixed_function.h"

#include "d3d9/pipeline/device_state.h"
#include "d3d9/pipeline/fixed_function/matrix4.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"

#include <d3d9.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace glow::d3d9 {

// The keys and constants are the shader folder's types.
using namespace shader;

namespace {

namespace fv = fixed_vertex;
using Rows = float (*)[4];

// Column j of the matrix goes to register j, so dp4 of a row vector with register j gives
// component j of the product.
void storeColumns(const Matrix& m, unsigned columns, Rows out) {
    for (unsigned j = 0; j < columns; ++j)
        for (unsigned i = 0; i < 4; ++i) out[j][i] = m.m[i][j];
}

// The normal matrix: the inverse transpose of the upper 3x3, which is its cofactor matrix C
// over the determinant, stored so that dp3 of the normal with register j gives component j
// (n'_j = sum_i n_i C[i][j] / det). A singular matrix keeps its cofactors.
void storeNormalMatrix(const Matrix& a, Rows out) {
    const auto& m = a.m;
    float cof[3][3];
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) {
            const unsigned i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    const float det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    const float scale = det != 0.0f ? 1.0f / det : 1.0f;
    for (unsigned j = 0; j < 3; ++j) {
        for (unsigned i = 0; i < 3; ++i) out[j][i] = cof[i][j] * scale;
        out[j][3] = 0.0f;
    }
}

void storeColor(const D3DCOLORVALUE& c, float (&out)[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void storeVector(float x, float y, float z, float w, float (&out)[4]) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void palette(const DeviceState& state, const FixedVertexKey& key, const Matrix& view, Rows out) {
    const unsigned entries = key.indexedBlend ? kWorldMatrixCount
                                              : key.blendMatrices;
    const bool normals = fixedVertexNeedsNormal(key);
    for (unsigned k = 0; k < entries; ++k) {
        const Matrix worldView = of(state.worlds[k]) * view;
        Rows entry = out + fv::kPalette + fv::kPaletteRows * k;
        storeColumns(worldView, 4, entry);
        if (normals) storeNormalMatrix(worldView, entry + 4);
    }
}

void lights(const DeviceState& state, const FixedVertexKey& key, const Matrix& view, Rows out) {
    const auto& v = view.m;
    for (unsigned i = 0; i < key.lightCount; ++i) {
        const D3DLIGHT9& l = state.lights[i];
        Rows r = out + fv::kLights + fv::kLightRows * i;
        const D3DVECTOR& p = l.Position;
        storeVector(p.x * v[0][0] + p.y * v[1][0] + p.z * v[2][0] + v[3][0],
                    p.x * v[0][1] + p.y * v[1][1] + p.z * v[2][1] + v[3][1],
                    p.x * v[0][2] + p.y * v[1][2] + p.z * v[2][2] + v[3][2], 1.0f, r[fv::LightPosition]);
        const D3DVECTOR& d = l.Direction;
        float dx = d.x * v[0][0] + d.y * v[1][0] + d.z * v[2][0];
        float dy = d.x * v[0][1] + d.y * v[1][1] + d.z * v[2][1];
        float dz = d.x * v[0][2] + d.y * v[1][2] + d.z * v[2][2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float inverse = length > 0.0f ? -1.0f / length : 0.0f;
        storeVector(dx * inverse, dy * inverse, dz * inverse, 0.0f, r[fv::LightToward]);
        storeColor(l.Diffuse, r[fv::LightDiffuse]);
        storeColor(l.Specular, r[fv::LightSpecular]);
        storeColor(l.Ambient, r[fv::LightAmbient]);
        storeVector(l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range, r[fv::LightAttenuation]);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Halfway between the light and the distant viewer's (0, 0, -1).
            const float hx = r[fv::LightToward][0], hy = r[fv::LightToward][1], hz = r[fv::LightToward][2] - 1.0f;
            const float h = std::sqrt(hx * hx + hy * hy + hz * hz);
            const float scale = h > 0.0f ? 1.0f / h : 0.0f;
            storeVector(hx * scale, hy * scale, hz * scale, 0.0f, r[fv::LightHalfway]);
            continue;
        }
        // Inside theta full light, outside phi none, between a falloff-shaped fade.
        const float cosTheta = std::cos(l.Theta * 0.5f), cosPhi = std::cos(l.Phi * 0.5f);
        const float band = cosTheta - cosPhi;
        storeVector(cosPhi, band > 0.0f ? 1.0f / band : 1e30f, l.Falloff, 0.0f, r[fv::LightCone]);
    }
}

// The global ambient holds the directional lights' ambient too: it reaches every vertex alike.
void material(const DeviceState& state, const FixedVertexKey& key, Rows out) {
    const D3DMATERIAL9& m = state.material;
    const DWORD ambient = state.renderStates[D3DRS_AMBIENT];
    float sum[3] = {float((ambient >> 16) & 0xFF) / 255.0f, float((ambient >> 8) & 0xFF) / 255.0f,
                    float(ambient & 0xFF) / 255.0f};
    for (unsigned i = 0; i < key.lightCount; ++i)
        if (state.lights[i].Type == D3DLIGHT_DIRECTIONAL) {
            sum[0] += state.lights[i].Ambient.r;
            sum[1] += state.lights[i].Ambient.g;
            sum[2] += state.lights[i].Ambient.b;
        }
    storeVector(sum[0], sum[1], sum[2], 0.0f, out[fv::kGlobalAmbient]);
    storeColor(m.Diffuse, out[fv::kMaterialDiffuse]);
    storeColor(m.Ambient, out[fv::kMaterialAmbient]);
    storeColor(m.Specular, out[fv::kMaterialSpecular]);
    storeColor(m.Emissive, out[fv::kMaterialEmissive]);
    storeVector(m.Power, 0.0f, 0.0f, 0.0f, out[fv::kMaterialPower]);
}

void fog(const DeviceState& state, Rows out) {
    const float start = std::bit_cast<float>(state.renderStates[D3DRS_FOGSTART]);
    const float end = std::bit_cast<float>(state.renderStates[D3DRS_FOGEND]);
    const float density = std::bit_cast<float>(state.renderStates[D3DRS_FOGDENSITY]);
    // (end - d) / (end - start) as d * -k + end * k; an empty range fogs everything past it.
    const float k = end != start ? 1.0f / (end - start) : 1e30f;
    storeVector(end * k, k, density, std::numbers::log2e_v<float>, out[fv::kFog]);
}

}  // namespace

void fixedVertexConstants(const DeviceState& state, const FixedVertexKey& key, float (&out)[256][4]) {
    const Matrix view = of(state.view), projection = of(state.projection);
    if (!fixedVertexUsesCameraSpace(key)) {
        storeColumns(of(state.worlds[0]) * view * projection, 4, out + fv::kTransform);
    } else {
        storeColumns(projection, 4, out + fv::kTransform);
        palette(state, key, view, out);
    }
    if (key.lighting) {
        material(state, key, out);
        lights(state, key, view, out);
    }
    if (key.fog != FogSource::None) fog(state, out);
    for (unsigned stage = 0; stage < key.stageCount; ++stage)
        if (key.texTransform[stage])
            storeColumns(of(state.textureTransforms[stage]), 4, out + fv::kTextureMatrices + 4 * stage);
}

}  // namespace glow::d3d9
