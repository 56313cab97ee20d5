// The straight path of the interpreter: for each decoded instruction, whether it can run as
// a plain loop over lanes (no predicate, no relative addressing, a destination of temporary
// or output registers, sources without the rarer modifiers) and which loop does it. Worked
// out once per program, so a batch pays no per-component decisions for the common case.
#pragma once

#include <cstdint>
#include <vector>

namespace glow::d3d9::shader {

struct Code;
struct Destination;
struct Instruction;
struct Source;

enum class Kernel : uint8_t {
    Generic,   // the full interpreter (flow control, textures, predicates, addressing ...)
    Mov, Add, Sub, Mul, Mad, Min, Max, Slt, Sge, Abs, Sgn, Cmp, Cnd, Lrp, Frc,
    Dp2Add, Dp3, Dp4, Rcp, Rsq, Exp, Log, Pow, Nrm, Lit,
    Matrix,    // m4x4 .. m3x2: rows and columns in the Step
    Texture,   // texld and its kin: Runner::texture, without the full interpreter's dispatch
    // add t, a, b; mul t, c, t; add r, r, t (a blur's weighted tap pair) as one pass over the
    // lanes; the two instructions it covers are Skip. rows / columns say which source of the
    // mul and of the second add is t.
    AddMulAdd, Skip,
};

struct Step {
    Kernel kernel = Kernel::Generic;
    uint8_t mask = 0;          // destination components written
    uint8_t rows = 0, columns = 0;   // Matrix only
    uint8_t sources = 0;       // sources the kernel reads
    uint8_t needed[3] = {};    // components of each source the kernel reads
    // Source n reads the destination register in a way the first component written would
    // disturb (a swizzle across written components, or a matrix input): copy it first.
    bool copySource[3] = {};
};

// One Step per instruction of code.instructions, stored in code.steps.
void planSteps(Code& code);

// The step of an instruction as native code takes it: constants read relative to a0 count as
// plain sources there (the interpreter runs such instructions in full).
Step planWithRelativeConstants(const Code& code, const Instruction& ins);

// The operands a plain loop over lanes takes: a source without relative addressing or the
// rarer modifiers, from temporaries, inputs, outputs or constants; a destination of
// temporaries or outputs, not relative.
bool plainSource(const Source& s);
bool plainDestination(const Code& code, const Destination& d);

}  // namespace glow::d3d9::shader
