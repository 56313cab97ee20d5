// Which temporary components a compiled run must leave in the register file: those some
// later instruction may read. Everything else the run's code keeps in vector registers only.
#pragma once

#include <array>
#include <cstdint>

namespace glow::d3d9::shader {
struct Code;
}

namespace glow::d3d9::shader::native {

// Per temporary register, the components (bit c) read after the code has run to `end`.
using TempComponents = std::array<uint8_t, 32>;

// The components of temporaries that may be read after instruction end - 1 has run. Exact
// over the straight instructions that follow; past the first flow control it assumes every
// component any instruction there (or, in a program with loops or subroutines, anywhere)
// reads is read.
TempComponents tempsReadAfter(const Code& code, uint32_t end);

}  // namespace glow::d3d9::shader::native
