// Clipping in clip space: 0 <= z <= w, a guard band for x and y (far outside the viewport,
// so the rasterizer's bounds do the visible clipping), w > 0, and the user clip planes.
// Two bounded vertex lists are swapped plane by plane.
#pragma once

#include "d3d9/pipeline/primitive.h"

#include <cstdint>

namespace glow::d3d9 {

inline constexpr unsigned kMaxClipPlanes = 7 + 6;
inline constexpr unsigned kMaxClipVertices = 3 + kMaxClipPlanes;

struct ClipPlanes {
    float planes[kMaxClipPlanes][4];   // inside: dot(plane, position) >= 0
    unsigned count = 0;
};

// The planes a draw clips against. With clipping off only the guard band and w > 0 stay,
// which keep the rasterizer's fixed-point arithmetic in range.
ClipPlanes clipPlanesFor(const DrawState& draw, const float (*userPlanes)[4], DWORD userMask);

// Bit i set when the vertex is outside plane i.
uint32_t outcode(const ClipPlanes& planes, const float position[4]);

// Clips the triangle; returns the number of polygon vertices written to `out` (0 when
// nothing is left). Varyings beyond `varyingCount` are not interpolated.
unsigned clipTriangle(const ClipPlanes& planes, const ClipVertex& a, const ClipVertex& b,
                      const ClipVertex& c, unsigned varyingCount,
                      ClipVertex (&out)[kMaxClipVertices]);

}  // namespace glow::d3d9
