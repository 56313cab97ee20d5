// Texture reads of 2D samplers whose coordinates two moves have just gathered into the
// register the read then overwrites take the coordinates straight from where the moves
// copied them: the moves' results are never seen, so the program gives the same bits with
// two instructions fewer per batch.
#pragma once

#include "d3d9/shader/vm/code.h"

namespace glow::d3d9::shader {

void foldCoordinateMoves(Code& code, const ProgramInfo& info);

}  // namespace glow::d3d9::shader
