#include "d3d9/pipeline/front/geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace glow::d3d9 {
namespace {

ScreenVertex project(const DrawState& draw, const ClipVertex& v) {
    ScreenVertex s;
    s.varyings = v.varyings;
    if (draw.pretransformed) {
        s.x = v.position[0];
        s.y = v.position[1];
        s.z = v.position[2];
        s.oneOverW = v.position[3];
        return s;
    }
    const D3DVIEWPORT9& vp = draw.viewport;
    float oneOverW = 1.0f / v.position[3];
    s.x = float(vp.X) + (1.0f + v.position[0] * oneOverW) * float(vp.Width) * 0.5f;
    s.y = float(vp.Y) + (1.0f - v.position[1] * oneOverW) * float(vp.Height) * 0.5f;
    s.z = vp.MinZ + v.position[2] * oneOverW * (vp.MaxZ - vp.MinZ);
    s.oneOverW = oneOverW;
    return s;
}

class Assembler {
public:
    Assembler(const DrawState& draw, std::span<const ClipVertex> vertices, const ClipPlanes& planes,
              TriangleSink& sink, VertexCache& cache)
        : draw_(draw), vertices_(vertices), planes_(planes), sink_(sink), outcodes_(cache.outcodes),
          projected_(cache.projected) {
        const size_t n = draw.pretransformed ? 0 : vertices.size();
        outcodes_.assign(n, kNotComputed);
        if (projected_.size() < n) projected_.resize(n);
    }

    void triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t provoking) {
        const ClipVertex& a = vertices_[i0];
        const ClipVertex& b = vertices_[i1];
        const ClipVertex& c = vertices_[i2];
        const ClipVertex& p = vertices_[provoking];
        if (draw_.fillMode != D3DFILL_SOLID) {
            outlinedTriangle(i0, i1, i2, p);
            return;
        }
        if (draw_.pretransformed) {
            pretransformedTriangle(a, b, c, p);
            return;
        }
        uint32_t ca = outcodeOf(i0), cb = outcodeOf(i1), cc = outcodeOf(i2);
        if (ca & cb & cc) return;
        if ((ca | cb | cc) == 0) {
            setup(projected(i0), projected(i1), projected(i2), p.varyings, true);
            return;
        }
        ClipVertex polygon[kMaxClipVertices];
        unsigned n = clipTriangle(planes_, a, b, c, draw_.varyingCount, polygon);
        if (n < 3) return;
        ScreenVertex first = project(draw_, polygon[0]);
        ScreenVertex previous = project(draw_, polygon[1]);
        for (unsigned k = 2; k < n; ++k) {
            ScreenVertex next = project(draw_, polygon[k]);
            setup(first, previous, next, p.varyings, true);
            previous = next;
        }
    }

    // Wireframe and point fill: the triangle is culled by its winding as a solid one would
    // be; then its edges are drawn as lines, each without its end pixel so the closed loop
    // lights every corner once, or its corners inside the clip volume as points.
    void outlinedTriangle(uint32_t i0, uint32_t i1, uint32_t i2, const ClipVertex& provoking) {
        const uint32_t corners[3] = {i0, i1, i2};
        ScreenVertex s[kMaxClipVertices];
        ClipVertex polygon[kMaxClipVertices];
        unsigned n = 3;
        uint32_t codes[3] = {0, 0, 0};
        if (!draw_.pretransformed)
            for (unsigned k = 0; k < 3; ++k) codes[k] = outcodeOf(corners[k]);
        if (codes[0] & codes[1] & codes[2]) return;
        if ((codes[0] | codes[1] | codes[2]) == 0) {
            for (unsigned k = 0; k < 3; ++k) s[k] = project(draw_, vertices_[corners[k]]);
        } else {
            n = clipTriangle(planes_, vertices_[i0], vertices_[i1], vertices_[i2], draw_.varyingCount, polygon);
            for (unsigned k = 0; k < n; ++k) s[k] = project(draw_, polygon[k]);
        }
        if (n < 3) return;
        const int64_t area = snappedArea(s, n);
        if (area == 0 || culled(draw_.cullMode, area > 0)) return;
        if (draw_.fillMode == D3DFILL_POINT) {
            for (unsigned k = 0; k < 3; ++k)
                if (codes[k] == 0) point(corners[k]);
            return;
        }
        for (unsigned k = 0; k < n; ++k)
            screenLine(s[k], s[(k + 1) % n], false, provoking.varyings, area > 0);
    }

    void line(uint32_t i0, uint32_t i1, bool last) {
        ClipVertex a = vertices_[i0], b = vertices_[i1];
        if (!draw_.pretransformed && !clipLine(a, b)) return;
        screenLine(project(draw_, a), project(draw_, b), last && draw_.lastPixel, vertices_[i0].varyings, true);
    }

    // A one-pixel-wide quad along the major axis: the fill rule then lights one pixel per
    // column (or row) from the first vertex up to, not including, the last; `extend` moves
    // the end half a pixel on so the last pixel is lit too (D3DRS_LASTPIXEL). Both ends
    // move back one sub-pixel step, so the start owns its pixel and the end does not
    // whichever way the line runs (the fill rule alone would favour the top-left end).
    void screenLine(ScreenVertex sa, ScreenVertex sb, bool extend, const float (*provoking)[4], bool front) {
        float dx = sb.x - sa.x, dy = sb.y - sa.y;
        float ox = 0, oy = 0;
        bool xMajor = std::fabs(dx) >= std::fabs(dy);
        if (xMajor) oy = 0.5f;
        else ox = 0.5f;
        const float major = xMajor ? std::fabs(dx) : std::fabs(dy);
        if (major > 0) {
            const float ux = dx / major, uy = dy / major, step = 1.0f / float(kSubpixelOne);
            const float end = extend ? 0.5f - step : -step;
            sa.x -= ux * step, sa.y -= uy * step;
            sb.x += ux * end, sb.y += uy * end;
        }
        ScreenVertex q[4] = {sa, sb, sb, sa};
        q[0].x -= ox, q[0].y -= oy;
        q[1].x -= ox, q[1].y -= oy;
        q[2].x += ox, q[2].y += oy;
        q[3].x += ox, q[3].y += oy;
        setup(q[0], q[1], q[2], provoking, false, front);
        setup(q[0], q[2], q[3], provoking, false, front);
    }

    void point(uint32_t i) {
        const ClipVertex& v = vertices_[i];
        if (!draw_.pretransformed && outcodeOf(i)) return;
        ScreenVertex s = project(draw_, v);
        const float half = v.pointSize * 0.5f;
        ScreenVertex q[4] = {s, s, s, s};
        q[0].x -= half, q[0].y -= half;
        q[1].x += half, q[1].y -= half;
        q[2].x += half, q[2].y += half;
        q[3].x -= half, q[3].y += half;
        if (!draw_.points.sprite) {
            setup(q[0], q[1], q[2], v.varyings, false, true);
            setup(q[0], q[2], q[3], v.varyings, false, true);
            return;
        }
        // A sprite spans its texture from (0, 0) at the top-left corner to (1, 1) at the
        // bottom-right one: each corner carries its own coordinates.
        static constexpr float kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        float corners[4][kMaxVaryings][4];
        for (unsigned k = 0; k < 4; ++k) {
            std::copy(&v.varyings[0][0], &v.varyings[0][0] + kMaxVaryings * 4, &corners[k][0][0]);
            for (unsigned n = 0; n < draw_.varyingCount; ++n)
                if (draw_.varyings[n].spriteCoordinate) {
                    corners[k][n][0] = kCorner[k][0];
                    corners[k][n][1] = kCorner[k][1];
                }
            q[k].varyings = corners[k];
        }
        setup(q[0], q[1], q[2], v.varyings, false, true);
        setup(q[0], q[2], q[3], v.varyings, false, true);
    }

private:
    // Indexed meshes share each vertex among several triangles: its outcode and, inside the
    // clip volume, its screen position are worked out on first use and kept. Bits 30 and 31
    // are never a plane's bits: they mark "outcode not yet" and "projected".
    static constexpr uint32_t kNotComputed = 1u << 30, kProjected = 1u << 31;
    uint32_t outcodeOf(uint32_t index) {
        uint32_t& code = outcodes_[index];
        if (code == kNotComputed) code = outcode(planes_, vertices_[index].position);
        return code & ~kProjected;
    }
    const ScreenVertex& projected(uint32_t index) {
        uint32_t& code = outcodes_[index];
        if (!(code & kProjected)) {
            projected_[index] = project(draw_, vertices_[index]);
            code |= kProjected;
        }
        return projected_[index];
    }

    // Pre-transformed vertices are only clipped when they reach far enough out to strain
    // the rasterizer: in homogeneous form (x w, y w, z w, w) against a screen-space band,
    // so the clipped attributes stay perspective-correct.
    void pretransformedTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const ClipVertex& p) {
        constexpr float kBand = float(1 << 20);
        auto outsideBand = [&](const ClipVertex& v) {
            return !(std::fabs(v.position[0]) <= kBand && std::fabs(v.position[1]) <= kBand);
        };
        if (!outsideBand(a) && !outsideBand(b) && !outsideBand(c)) {
            setup(project(draw_, a), project(draw_, b), project(draw_, c), p.varyings, true);
            return;
        }
        ClipPlanes band;
        const float planes[4][4] = {{1, 0, 0, kBand}, {-1, 0, 0, kBand}, {0, 1, 0, kBand}, {0, -1, 0, kBand}};
        for (const auto& plane : planes) std::copy(plane, plane + 4, band.planes[band.count++]);
        ClipVertex h[3] = {a, b, c};
        for (ClipVertex& v : h) {
            float w = v.position[3] > 0 ? 1.0f / v.position[3] : 1.0f;
            for (int k = 0; k < 3; ++k) v.position[k] *= w;
            v.position[3] = w;
        }
        ClipVertex polygon[kMaxClipVertices];
        unsigned n = clipTriangle(band, h[0], h[1], h[2], draw_.varyingCount, polygon);
        ScreenVertex s[kMaxClipVertices];
        for (unsigned k = 0; k < n; ++k) {
            ClipVertex& v = polygon[k];
            float oneOverW = 1.0f / v.position[3];
            s[k] = {v.position[0] * oneOverW, v.position[1] * oneOverW, v.position[2] * oneOverW, oneOverW, v.varyings};
        }
        for (unsigned k = 2; k < n; ++k) setup(s[0], s[k - 1], s[k], p.varyings, true);
    }

    // Triangles take their face from their winding; lines and points are front-facing, and
    // a wireframe edge faces as its triangle does.
    void setup(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
               const float (*provoking)[4], bool cull, std::optional<bool> front = std::nullopt) {
        ScreenVertex p = a;
        p.varyings = provoking;
        Triangle& t = sink_.slot();
        if (!setupTriangle(draw_, a, b, c, p, cull, t)) return;
        if (front) t.frontFacing = *front;
        sink_.emit(t);
    }

    // Parametric clip of a segment against every plane.
    bool clipLine(ClipVertex& a, ClipVertex& b) {
        float t0 = 0, t1 = 1;
        auto dist = [](const float* plane, const float* p) {
            return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] * p[3];
        };
        static constexpr float kW[4] = {0, 0, 0, 1};
        for (unsigned i = 0; i <= planes_.count; ++i) {
            const float* plane = i < planes_.count ? planes_.planes[i] : kW;
            float bias = i < planes_.count ? 0.0f : -1e-6f;
            float da = dist(plane, a.position) + bias, db = dist(plane, b.position) + bias;
            if (da < 0 && db < 0) return false;
            if (da < 0) t0 = std::max(t0, da / (da - db));
            else if (db < 0) t1 = std::min(t1, da / (da - db));
        }
        if (t0 > t1) return false;
        ClipVertex na = a, nb = b;
        auto lerp = [&](float t, ClipVertex& out) {
            for (int c = 0; c < 4; ++c) out.position[c] = a.position[c] + (b.position[c] - a.position[c]) * t;
            for (unsigned k = 0; k < draw_.varyingCount; ++k)
                for (int c = 0; c < 4; ++c)
                    out.varyings[k][c] = a.varyings[k][c] + (b.varyings[k][c] - a.varyings[k][c]) * t;
        };
        if (t0 > 0) lerp(t0, na);
        if (t1 < 1) lerp(t1, nb);
        a = na;
        b = nb;
        return true;
    }

    const DrawState& draw_;
    std::span<const ClipVertex> vertices_;
    const ClipPlanes& planes_;
    TriangleSink& sink_;
    std::vector<uint32_t>& outcodes_;
    std::vector<ScreenVertex>& projected_;
};

}  // namespace

uint32_t verticesForPrimitives(D3DPRIMITIVETYPE type, uint32_t count) {
    if (count == 0) return 0;
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return 2 * count;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return 3 * count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

void assemblePrimitives(const DrawState& draw, D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                        std::span<const uint32_t> v, std::span<const ClipVertex> vertices,
                        const ClipPlanes& planes, TriangleSink& sink, VertexCache& cache) {
    Assembler a(draw, vertices, planes, sink, cache);
    for (uint32_t i = 0; i < primitiveCount; ++i) {
        switch (type) {
        case D3DPT_POINTLIST: a.point(v[i]); break;
        case D3DPT_LINELIST: a.line(v[2 * i], v[2 * i + 1], true); break;
        // Inside a strip the next segment lights the shared pixel.
        case D3DPT_LINESTRIP: a.line(v[i], v[i + 1], i + 1 == primitiveCount); break;
        case D3DPT_TRIANGLELIST: a.triangle(v[3 * i], v[3 * i + 1], v[3 * i + 2], v[3 * i]); break;
        case D3DPT_TRIANGLESTRIP:
            // Odd triangles swap their first two vertices to keep the winding.
            if (i & 1) a.triangle(v[i + 1], v[i], v[i + 2], v[i]);
            else a.triangle(v[i], v[i + 1], v[i + 2], v[i]);
            break;
        case D3DPT_TRIANGLEFAN:
            // Flat shading of a fan takes the colour of each triangle's second vertex.
            a.triangle(v[0], v[i + 1], v[i + 2], v[i + 1]);
            break;
        default: return;
        }
    }
}

}  // namespace glow::d3d9
