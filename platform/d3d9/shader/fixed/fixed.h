// The programs that stand in for the fixed-function stages: the state keys built from the
// device state, the vertex and pixel programs generated from them, and the constants and
// layout the fixed-function vertex program reads.
#pragma once

#include "d3d9/shader/fixed/fixed_function_state.h"
#include "d3d9/shader/fixed/fixed_vertex_layout.h"
