// Shader bytecode as tokens: the validator and decoder into the VM's code (with the passes
// that tidy decoded programs), the program length, the opcode table, the listing syntax,
// the printer and the assembler. The calls other folders make are declared in shader.h.
#pragma once

#include "d3d9/shader/shader.h"
#include "d3d9/shader/bytecode/decoder.h"
#include "d3d9/shader/bytecode/opcode_table.h"
#include "d3d9/shader/bytecode/syntax.h"
