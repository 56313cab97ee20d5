// Native code for shader programs. The interpreter's straight runs (the instructions
// planSteps gives a kernel, see step.h) are compiled once per program to x86-64 code that
// works eight lanes at a time with 256-bit vector instructions; the interpreter keeps most flow
// control and every instruction it plans as Generic, and calls a run's code where it would
// have run the run itself (vm/compiled_runs.h, the interface and frame the code works
// with). The code does the interpreter's IEEE operations in its order (no fused
// multiply-add, the same library routines lane by lane, the same zero rule for products),
// so both give the same bits. A program or a run the compiler does not take stays on the
// interpreter. Inside a run, values stay in vector registers from the instruction that
// computes them to their last reader (run_emitter.h, run_values.h), and only what is read
// after the run is stored (run_liveness.h). rep loops with a def'd count and their breaks
// and if_<comparison> / else / endif run inside the code too (run_flow.cpp), and so do mova
// and constants read relative to a0 (run_relative.cpp); other flow control stays the
// interpreter's.
#pragma once

#include "d3d9/shader/vm/code.h"
#include "d3d9/shader/vm/compiled_runs.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace glow::d3d9::shader::native {

inline constexpr unsigned kWidth = kRunWidth;
using Frame = RunFrame;
using Entry = RunEntry;

// Compiled runs with the machine code they point into.
class CompiledProgram final : public CompiledRuns {
public:
    struct Impl;
    CompiledProgram(std::unique_ptr<Impl> impl, std::vector<Entry> entries, std::vector<UniformRead> uniforms);
    ~CompiledProgram() override;

    size_t codeBytes() const;

private:
    std::unique_ptr<Impl> impl_;
};

// Compiles the program's straight runs; null when none is compiled (a build without the
// backend, a processor without AVX2, or nothing the compiler takes).
std::unique_ptr<CompiledProgram> compile(const Code& code);

// Whether this build has the backend and this processor runs its code.
bool supported();

// supported(), unless GLOW_NATIVE_SHADERS=0 turns native code off (read once).
bool enabled();

}  // namespace glow::d3d9::shader::native
