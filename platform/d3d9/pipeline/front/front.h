// The pipeline's front: vertex fetch from the streams, the vertex program over batches,
// primitive assembly, clipping and the viewport transform. It turns a draw's vertices into
// the screen-space vertices and primitives the raster stage sets up.
#pragma once

#include "d3d9/pipeline/front/clipper.h"
#include "d3d9/pipeline/front/geometry.h"
#include "d3d9/pipeline/front/vertex_fetch.h"
#include "d3d9/pipeline/front/vertex_stage.h"
