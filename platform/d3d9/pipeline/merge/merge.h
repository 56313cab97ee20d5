// The output merger and what writes the targets: alpha, stencil and depth tests, blending,
// the write mask and the conversion to the target formats, its fast paths, the depth and
// stencil memory, and clears.
#pragma once

#include "d3d9/pipeline/merge/clear.h"
#include "d3d9/pipeline/merge/depth_stencil.h"
#include "d3d9/pipeline/merge/output_merger.h"
