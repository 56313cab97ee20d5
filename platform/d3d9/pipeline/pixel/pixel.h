// The pixel stage: gathers covered quads into batches, interpolates the pixel program's
// inputs, runs the pixel program, applies fog and hands the pixels to the output merger.
#pragma once

#include "d3d9/pipeline/pixel/fog.h"
#include "d3d9/pipeline/pixel/pixel_stage.h"
#include "d3d9/pipeline/pixel/quad_interpolation.h"
