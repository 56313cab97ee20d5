// Passes over the lowered instruction list, on virtual temporaries, that the code generator
// runs before it places literals and allocates registers.
#pragma once

#include "d3dx9/effect/ir.h"
#include "d3dx9/effect/ir_builder.h"

#include <vector>

namespace glow::effect {

// Straight-line code only: a temporary filled by moves alone (a constructor or a matrix row
// gathered from other registers) that repeats the lanes of an earlier such temporary is
// replaced by it, and its moves go.
void shareGathers(std::vector<Instruction>& code, const std::vector<LiteralOperand>& literals);

// Straight-line code only: an arithmetic instruction at which two or more temporaries are
// read for the last time moves up to just after the last write of what it reads, so those
// registers come free sooner.
void shortenLiveRanges(std::vector<Instruction>& code);

}  // namespace glow::effect
