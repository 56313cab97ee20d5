// Names and operand shapes of the opcodes the decoder, printer and assembler share.
#pragma once

#include <cstdint>
#include <string_view>

namespace glow::d3d9::shader {

struct OpcodeInfo {
    std::string_view name;
    uint8_t destinations;   // 0 or 1
    uint8_t sources;        // the shader-model-3 count (sincos, sgn: see altSources)
    uint8_t altSources;     // a second accepted count in earlier models, or 0xFF
    bool flow;              // flow control (needs vs_2_0+ / ps_2_x+)
};

// Null for opcodes the platform does not know (or refuses, such as the ps_1_x ones).
const OpcodeInfo* opcodeInfo(unsigned opcode);

// Opcode by name ("texld" is 66; "texldp"/"texldb" are texld with a control), or -1.
int opcodeByName(std::string_view name);

}  // namespace glow::d3d9::shader
