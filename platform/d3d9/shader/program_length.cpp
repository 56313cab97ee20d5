/*
 * Steps through a token stream from just after the version token, taking each instruction's size
 * from its own token or, for model 1, from the opcode table.
 */
#include "opcode_table.h"
#include "shader.h"
#include "tokens.h"

namespace glow::d3d9::shader {

size_t programLength(const DWORD* function, size_t limit) {
    if (!function || limit == 0) return 0;
    const DWORD version = function[0];
    const bool model1 = ((version >> 8) & 0xFF) < 2;
    size_t i = 1;
    while (i < limit) {
        const DWORD token = function[i];
        const unsigned opcode = opcodeOf(token);
        if (opcode == OpEnd) return token == kEndToken ? i + 1 : 0;
        if (opcode == OpComment) {
            i += 1 + commentLengthOf(token);
            continue;
        }
        size_t operands = lengthOf(token);
        if (model1 && operands == 0) {   // model 1 leaves the length out: count the operands
            const OpcodeInfo* op = opcodeInfo(opcode);
            if (!op) return 0;
            // The table omits literal data: dcl has a usage token and a register, def a register
            // and four values. For add it gives 1 + 2 = 3.
            operands = opcode == OpDcl ? 2 : opcode == OpDef ? 5 : op->destinations + op->sources;
        }
        i += 1 + operands;
    }
    // An instruction reaching past the limit also ends here.
    return 0;
}

}  // namespace glow::d3d9::shader
