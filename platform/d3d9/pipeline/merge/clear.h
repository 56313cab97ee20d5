// Clear: fills rectangles of the render targets and the depth-stencil surface.
#pragma once

#include "d3d9/pipeline/image.h"

#include <d3d9types.h>

#include <cstdint>

namespace glow::d3d9 {

struct ClearOp {
    RECT rect;                   // already inside every surface it touches
    DWORD flags;                 // D3DCLEAR_TARGET / ZBUFFER / STENCIL
    Image* targets[4];
    Image* depth;
    std::byte pixel[4][16];      // the colour encoded per target
    float z;
    DWORD stencil;
};

// Encodes the colour for each target.
void prepareClear(ClearOp& op, D3DCOLOR color);

// Clears the part of the operation's rectangle inside [x0, x1) x [y0, y1).
void runClear(const ClearOp& op, int x0, int y0, int x1, int y1);

}  // namespace glow::d3d9
