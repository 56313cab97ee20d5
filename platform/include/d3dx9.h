// The D3DX utility library: math, buffers, meshes and X files, image textures, effects.
#pragma once

#include <limits.h>

#include "d3d9.h"
#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9mesh.h"
#include "d3dx9tex.h"
#if __has_include("d3dx9shader.h")
#include "d3dx9shader.h"
#endif
#if __has_include("d3dx9effect.h")
#include "d3dx9effect.h"
#endif
