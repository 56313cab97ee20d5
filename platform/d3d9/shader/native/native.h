// Native code for shader programs. The interpreter's straight runs (the instructions
// planSteps gives a kernel, see step.h) are compiled once per program to x86-64 code that
// works eight lanes at a time with 256-bit vector instructions; the interpreter keeps flow
// control and every instruction it plans as Generic, and calls a run's code where it would
// have run the run itself. The code does the interpreter's IEEE operations in its order
// (no fused multiply-add, the same library routines lane by lane, the same zero rule for
// products), so both give the same bits. A program or a run the compiler does not take
// stays on the interpreter.
#pragma once

#include "d3d9/shader/vm/code.h"
#include "d3d9/shader/native/frame.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace glow::d3d9::shader::native {

// A constant the code broadcasts: register `index` of the constant file (def'd or set by
// the device), or def'd immediate `index`.
struct UniformRead {
    File file = File::Const;
    uint16_t index = 0;
};

class CompiledProgram {
public:
    struct Impl;
    CompiledProgram(std::unique_ptr<Impl> impl, std::vector<Entry> entries);
    ~CompiledProgram();
    CompiledProgram(const CompiledProgram&) = delete;
    CompiledProgram& operator=(const CompiledProgram&) = delete;

    // The code of the run that starts at instruction pc, or null when the interpreter runs it.
    // Asked before every instruction the interpreter reaches, so inline.
    Entry entry(uint32_t pc) const { return pc < entries_.size() ? entries_[pc] : nullptr; }
    // What frame.uniforms must hold, in order.
    std::span<const UniformRead> uniforms() const;
    unsigned runCount() const;
    size_t codeBytes() const;

private:
    std::unique_ptr<Impl> impl_;
    std::vector<Entry> entries_;   // per instruction; null where no compiled run starts
};

// Compiles the program's straight runs; null when none is compiled (a build without the
// backend, a processor without AVX2, or nothing the compiler takes).
std::unique_ptr<CompiledProgram> compile(const Code& code);

// Whether this build has the backend and this processor runs its code.
bool supported();

// supported(), unless GLOW_NATIVE_SHADERS=0 turns native code off (read once).
bool enabled();

}  // namespace glow::d3d9::shader::native
