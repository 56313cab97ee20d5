#include "d3d9/shader/bytecode/opcode_table.h"
#include "d3d9/shader/shader.h"
#include "d3d9/shader/tokens.h"

#include <cstdio>

namespace glow::d3d9::shader {

namespace {

std::string at(const std::string& what, size_t index)
{
    return what + " at token " + std::to_string(index);
}

// The tokens after an instruction token; 0 with a reason when they cannot be known.
bool operandCount(DWORD token, bool model1, bool sm3, size_t index, size_t& count, std::string& reason)
{
    count = lengthOf(token);
    if (!model1 || count != 0) return true;
    // Model 1 leaves the length out: count the operands the opcode takes.
    const unsigned opcode = opcodeOf(token);
    const OpcodeInfo* op = opcodeInfo(opcode);
    if (!op) {
        reason = at("unknown opcode " + std::to_string(opcode), index);
        return false;
    }
    unsigned sources = op->sources;
    if (op->altSources != 0xFF && !sm3) sources = op->altSources;
    count = opcode == OpDcl ? 2 : opcode == OpDef ? 5 : op->destinations + sources;
    return true;
}

}  // namespace

size_t programLength(const DWORD* function, size_t limit, std::string& reason)
{
    reason.clear();
    if (!function || limit == 0) {
        reason = "empty token stream";
        return 0;
    }
    const DWORD version = function[0];
    const unsigned kind = version >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", unsigned(version));
        reason = std::string("bad version token ") + hex;
        return 0;
    }
    const unsigned major = (version >> 8) & 0xFF;
    size_t i = 1;
    while (i < limit) {
        const DWORD token = function[i];
        const unsigned opcode = opcodeOf(token);
        // Instruction, comment and end tokens have bit 31 clear; a set bit means the walk
        // landed on an operand, so some length before it was wrong.
        if (token & 0x80000000u) {
            reason = at("an operand token where an instruction was expected", i);
            return 0;
        }
        if (opcode == OpEnd) {
            if (token != kEndToken) {
                reason = at("bad end token", i);
                return 0;
            }
            return i + 1;
        }
        size_t operands = 0;
        if (opcode == OpComment) operands = commentLengthOf(token);
        else if (!operandCount(token, major < 2, major >= 3, i, operands, reason)) return 0;
        if (operands >= limit - i) {
            reason = at(opcode == OpComment ? "a comment runs past the end of the program"
                                            : "an instruction runs past the end of the program",
                        i);
            return 0;
        }
        i += 1 + operands;
    }
    reason = "no end token within " + std::to_string(limit) + " tokens";
    return 0;
}

}  // namespace glow::d3d9::shader
