/*
 * Builds a draw's list of clip planes, then tests vertices and cuts triangles against it.
 * Everything works on homogeneous positions before the division by w. A plane's place in the list
 * is also its outcode bit, so outcodes compare only when made from the same list. Callers can use
 * them to drop or accept a triangle outright and clip only the rest.
 */
#include "d3d9/pipeline/front/clipper.h"

#include <algorithm>
#include <utility>

namespace glow::d3d9 {
namespace {

float distance(const float plane[4], const float p[4]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] * p[3];
}

// Runs from a at t = 0 to b at t = 1. Varyings from varyingCount up keep whatever out held before.
void lerpVertex(const ClipVertex& a, const ClipVertex& b, float t, unsigned varyingCount,
                ClipVertex& out) {
    for (int c = 0; c < 4; ++c) out.position[c] = a.position[c] + (b.position[c] - a.position[c]) * t;
    for (unsigned k = 0; k < varyingCount; ++k)
        for (int c = 0; c < 4; ++c)
            out.varyings[k][c] = a.varyings[k][c] + (b.varyings[k][c] - a.varyings[k][c]) * t;
    out.pointSize = a.pointSize + (b.pointSize - a.pointSize) * t;
}

void addPlane(ClipPlanes& planes, float a, float b, float c, float d) {
    float* p = planes.planes[planes.count++];
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
}

}  // namespace

ClipPlanes clipPlanesFor(const DrawState& draw, const float (*userPlanes)[4], DWORD userMask) {
    ClipPlanes planes;
    // The guard band keeps screen positions within about 8192 pixels of the viewport.
    float extent = float(std::max<DWORD>({draw.viewport.Width, draw.viewport.Height, 1}));
    // With a 1024-pixel viewport the guard is 16, and x = 16w projects 16 * 512 = 8192 pixels from
    // the centre. The minimum extent of 1 prevents a division by zero.
    float guard = 16384.0f / extent;
    addPlane(planes, 1, 0, 0, guard);    // x >= -guard * w
    addPlane(planes, -1, 0, 0, guard);
    addPlane(planes, 0, 1, 0, guard);
    addPlane(planes, 0, -1, 0, guard);
    if (draw.clipping) {
        addPlane(planes, 0, 0, 1, 0);    // z >= 0
        addPlane(planes, 0, 0, -1, 1);   // z <= w
        // Enabled user planes are packed together: with only bit 3 set, user plane 3 becomes list
        // entry 6.
        for (unsigned i = 0; i < 6; ++i)
            if (userMask & (1u << i))
                addPlane(planes, userPlanes[i][0], userPlanes[i][1], userPlanes[i][2], userPlanes[i][3]);
    }
    return planes;
}

uint32_t outcode(const ClipPlanes& planes, const float position[4]) {
    uint32_t code = position[3] > 0 ? 0 : 1u << 31;   // w <= 0 is always outside
    for (unsigned i = 0; i < planes.count; ++i)
        if (distance(planes.planes[i], position) < 0) code |= 1u << i;
    return code;
}

unsigned clipTriangle(const ClipPlanes& planes, const ClipVertex& a, const ClipVertex& b,
                      const ClipVertex& c, unsigned varyingCount,
                      ClipVertex (&out)[kMaxClipVertices]) {
    ClipVertex scratch[kMaxClipVertices];
    ClipVertex* from = out;
    ClipVertex* to = scratch;
    from[0] = a;
    from[1] = b;
    from[2] = c;
    unsigned count = 3;
    // The guard-band planes already imply w > 0 when x or y are bounded by w; add w > eps
    // explicitly so a vertex at w = 0 never reaches the division.
    static constexpr float kWPlane[4] = {0, 0, 0, 1};
    // Runs one step past the list for the w plane, and stops early once fewer than three vertices
    // remain.
    for (unsigned i = 0; i <= planes.count && count >= 3; ++i) {
        const float* plane = i < planes.count ? planes.planes[i] : kWPlane;
        float bias = i < planes.count ? 0.0f : -1e-6f;
        unsigned produced = 0;
        for (unsigned k = 0; k < count; ++k) {
            const ClipVertex& p = from[k];
            const ClipVertex& q = from[(k + 1) % count];
            float dp = distance(plane, p.position) + bias;
            float dq = distance(plane, q.position) + bias;
            // Each inside vertex is kept, and each edge that changes sides adds its crossing
            // point. With distances 3 and -1 the crossing lies at t = 3 / 4 from the inside
            // vertex. A vertex exactly on the plane counts as inside, as in outcode.
            if (dp >= 0) to[produced++] = p;
            if ((dp >= 0) != (dq >= 0) && produced < kMaxClipVertices) {
                // Interpolate from the inside vertex so both sides of a shared edge agree.
                if (dp >= 0)
                    lerpVertex(p, q, dp / (dp - dq), varyingCount, to[produced++]);
                else
                    lerpVertex(q, p, dq / (dq - dp), varyingCount, to[produced++]);
            }
        }
        count = produced;
        std::swap(from, to);
    }
    if (count < 3) return 0;
    // After an odd number of swaps the result is in scratch, which ends with this call.
    if (from != out) std::copy(from, from + count, out);
    return count;
}

}  // namespace glow::d3d9
