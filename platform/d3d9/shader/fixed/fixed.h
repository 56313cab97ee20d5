// The programs that stand in for the fixed-function stages: the vertex and pixel programs
// generated from their state keys (declared in shader.h), and the layout of the constants and
// inputs the fixed-function vertex program reads. The pipeline builds the keys and fills the
// constants from the device state (d3d9/pipeline/fixed_function/).
#pragma once

#include "d3d9/shader/fixed/fixed_vertex_layout.h"
#include "d3d9/shader/shader.h"
