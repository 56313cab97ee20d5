// A pixel program that ends by moving a temporary into a colour output computes straight
// into the output instead: the temporary becomes the output throughout, and the move (a
// whole-register copy per batch) goes away. A saturating move is folded when one write makes
// the temporary: that write saturates instead.
#pragma once

#include "d3d9/shader/vm/code.h"

namespace glow::d3d9::shader {

// Runs after planSteps; leaves programs it cannot prove unchanged.
void foldFinalMove(Code& code);

}  // namespace glow::d3d9::shader
