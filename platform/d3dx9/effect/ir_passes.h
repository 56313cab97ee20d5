// Passes over the lowered instruction list, on virtual temporaries, that the code generator
// runs before it places literals and allocates registers.
#pragma once

#include "d3dx9/effect/ir.h"
#include "d3dx9/effect/ir_builder.h"
#include "d3dx9/effect/shader_compiler.h"

#include <vector>

namespace glow::effect {

// Drops the instructions marked in `removed` (one flag per instruction), keeping the order.
inline void eraseMarked(std::vector<Instruction>& code, const std::vector<bool>& removed)
{
    std::vector<Instruction> kept;
    for (size_t i = 0; i < code.size(); ++i)
        if (!removed[i]) kept.push_back(std::move(code[i]));
    code = std::move(kept);
}

// Straight-line code only: a temporary filled by moves alone (a constructor or a matrix row
// gathered from other registers) that repeats the lanes of an earlier such temporary is
// replaced by it, and its moves go.
void shareGathers(std::vector<Instruction>& code, const std::vector<LiteralOperand>& literals);

// Straight-line code only: an arithmetic instruction at which two or more temporaries are
// read for the last time moves up to just after the last write of what it reads, so those
// registers come free sooner.
void shortenLiveRanges(std::vector<Instruction>& code);

// Before literal pooling: float constants no instruction reads leave the table; those the
// lowering placed (fixed[k] false: no register(c#) binding) close up in their order around
// the fixed ones, and the instructions read them at their new registers.
void dropUnreadConstants(std::vector<Instruction>& code, std::vector<ConstantBinding>& constants, const std::vector<bool>& fixed);

// Vertex targets, after literal pooling: a whole copy of c[a0.x + n] that one instruction
// reads before a0 changes, an instruction reading no other constant, is read in place.
void readRelativeConstantsInPlace(std::vector<Instruction>& code);

// A saturating move whose source nothing else reads folds into the instruction that computed
// the source, which then saturates and writes the move's destination. For targets whose
// instructions take the saturate modifier (pixel shaders, vs_3_0).
void foldSaturates(std::vector<Instruction>& code);

// What one instruction may read on the target: distinct constant registers, distinct input
// registers (0: no limit) and whether any source swizzle is allowed.
struct ReadLimits {
    int constants;
    int inputs;
    bool arbitrarySwizzle;
};

// After literal pooling: a mul whose product only a later add or sub in the same block reads
// becomes part of it, one mad, where the target's read limits cost no more moves than before.
void fuseMultiplyAdds(std::vector<Instruction>& code, const ReadLimits& limits);

}  // namespace glow::effect
