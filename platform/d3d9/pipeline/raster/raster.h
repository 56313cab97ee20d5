// The raster stage: triangle setup (snapping, culling, the fill rule, attribute planes,
// declared with the triangle in primitive.h) and coverage, which hands covered 2x2 quads to
// the pixel stage.
#pragma once

#include "d3d9/pipeline/primitive.h"
#include "d3d9/pipeline/raster/rasterizer.h"
