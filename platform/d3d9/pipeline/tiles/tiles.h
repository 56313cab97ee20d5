// HAL's fast tier: the tiled scene that bins triangles and clears into tiles, the store that
// keeps a scene's triangles, and the worker pool that drains the tiles.
#pragma once

#include "d3d9/pipeline/tiles/tiled_scene.h"
#include "d3d9/pipeline/tiles/worker_pool.h"
