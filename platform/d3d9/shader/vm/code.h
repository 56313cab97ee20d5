// The decoded form of a program: what the VM runs. Operands name register files by the
// VM's own numbering (input and output slots, see shader.h), def'd constants are resolved
// to immediates, and flow control carries the index of its matching instruction.
#pragma once

#include "d3d9/shader/shader.h"
#include "d3d9/shader/vm/step.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace glow::d3d9::shader {

enum class File : uint8_t {
    None, Temp, Input, Const, ConstInt, ConstBool, Immediate, Addr, Loop, Predicate, Sampler,
    Output, Depth, Label,
};

struct Source {
    File file = File::None;
    uint16_t index = 0;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    uint8_t modifier = 0;            // SourceModifier
    bool relative = false;
    File relativeFile = File::None;  // Addr or Loop
    uint8_t relativeComponent = 0;
};

// The register's components as they lie (.xyzw).
inline bool identitySwizzle(const Source& s) {
    static constexpr uint8_t kIdentity[4] = {0, 1, 2, 3};
    return std::memcmp(s.swizzle, kIdentity, sizeof kIdentity) == 0;   // one 32-bit compare
}

struct Destination {
    File file = File::None;
    uint16_t index = 0;
    uint8_t mask = 0xF;
    bool saturate = false;
    bool relative = false;           // o[aL] in vs_3_0
    uint8_t relativeComponent = 0;
};

struct Instruction {
    uint16_t opcode = 0;
    uint8_t control = 0;
    uint8_t sourceCount = 0;
    bool predicated = false;
    Destination dst;
    Source predicate;
    Source src[4];
    uint32_t target = 0;   // if/else: index of else or endif; loop/rep: endloop; end*: start
};

struct Code {
    Stage stage = Stage::Vertex;
    unsigned major = 0, minor = 0;
    std::vector<Instruction> instructions;
    std::vector<Step> steps;                         // parallel to instructions
    std::vector<std::array<float, 4>> immediates;    // def'd float constants
    std::vector<std::array<int, 4>> intImmediates;   // defi (indexed like immediates)
    std::vector<bool> boolImmediates;                // defb
    std::array<int16_t, 256> floatDef{};   // const register -> immediate index, or -1
    std::array<int16_t, 16> intDef{};
    std::array<int16_t, 16> boolDef{};
    std::array<int32_t, 2048> labels{};    // label number -> instruction index, or -1
    unsigned tempCount = 0;
    unsigned constCount = 256;             // relative reads at or past this read 0
    bool truncateAddress = false;          // vs_1_1 mov a0: floor instead of rounding
    bool usesAddress = true;               // a0 is read or written (planSteps finds out)
    bool usesPredicate = true;             // p0 is read or written
    // Derivatives or implicit-gradient texture reads: lanes outside the live set (helper
    // pixels) feed their neighbours' results. Without them nothing ever reads those lanes.
    bool readsNeighbours = true;
};

}  // namespace glow::d3d9::shader
