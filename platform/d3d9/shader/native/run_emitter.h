// The code generator for one program's straight runs. A run is cut into segments at the
// texture reads the interpreter does; each segment is one loop over the batch's chunks of
// eight lanes with every instruction of the segment inside, its values in vector registers
// (run_values.h) and its constants broadcast once per call into the run's stack frame.
// run_compiler.cpp lays out the runs and segments, run_operands.cpp reads sources and
// writes results, run_kernels.cpp has the instructions, run_flow.cpp loops and branches.
#pragma once

#include "d3d9/shader/native/lane_calls.h"
#include "d3d9/shader/native/native.h"
#include "d3d9/shader/native/run_values.h"

#include <xbyak/xbyak.h>

#include <memory>
#include <vector>

namespace glow::d3d9::shader::native {

// One instruction as the code runs it.
struct Work {
    const Instruction* ins = nullptr;
    Kernel kernel = Kernel::Generic;   // Generic: sincos, dsx, dsy or texkill, as the full interpreter runs them
    unsigned mask = 0;                 // components written
    unsigned sources = 0;              // sources read through their swizzle
    unsigned needed[3] = {};           // their components read
    unsigned rows = 0, columns = 0;    // Matrix
};

// A source component as a kernel takes it: a vector register, or a constant's broadcast slot.
struct Operand {
    Xbyak::Ymm reg;
    bool memory = false;
    Xbyak::Address at = Xbyak::util::yword[Xbyak::util::rsp];
    int slot = -1;      // the broadcast slot, for a constant
    int nonzero = -1;   // 1 or 0 where the value is known when compiling (a def), else -1
    bool number = false;   // known not to be NaN: which operand comes first cannot change the result
    const Xbyak::Operand& any() const { return memory ? static_cast<const Xbyak::Operand&>(at) : reg; }
};

// The program as the compiler takes it: instructions that read constants relative to a0
// planned as plain kernels (run_relative.cpp).
Code withRelativeReads(const Code& code);
// A write of a0 (mova, or vs_1_1's mov) as the compiler takes it.
bool movaForm(const Instruction& ins);

class RunEmitter : public Xbyak::CodeGenerator {
public:
    // interleave: chunks each pass of a segment's loop works on, their instructions
    // interleaved so that the processor overlaps their dependency chains (1 or 2; with 2
    // each chunk has half the vector registers).
    RunEmitter(const Code& code, std::vector<UniformRead>& uniforms, unsigned interleave)
        : CodeGenerator(16 * 1024, Xbyak::AutoGrow), code_(code), uniforms_(uniforms), interleave_(interleave) {}

    // Emits the run [pc, end) as one function; returns its offset in the code.
    size_t run(uint32_t pc, uint32_t end);

private:
    // --- the run and its segments (run_compiler.cpp) ---
    void body(uint32_t pc, uint32_t end, Xbyak::Label& exit);
    void segment(const std::vector<Work>& works, uint32_t end);
    void interpreterStep(uint32_t pc, Xbyak::Label& exit);
    void constantsPrologue();

    // --- flow control (run_flow.cpp) ---
    uint32_t loop(uint32_t pc, Xbyak::Label& exit);
    void loopBreak(const Instruction& ins);
    uint32_t branch(uint32_t pc, uint32_t endif, Xbyak::Label& exit);
    void compareLanes(const Instruction& ins);
    void lanesTo();
    void setLanes(const Xbyak::Reg64& active);
    int storageSlot();

    // --- operands (run_operands.cpp) ---
    Operand source(const Work& w, unsigned n, unsigned c);
    Operand constant(unsigned uniformSlot, unsigned component, uint8_t modifier);
    Operand fixed(int slot);
    Xbyak::Address nonzeroMask(const Operand& constant);
    Xbyak::Ymm inRegister(const Operand& x);
    unsigned uniformSlot(File file, unsigned index);
    void put(const Work& w, unsigned c, const Xbyak::Ymm& r, int row = -1);
    void fill(const Work& w, const Xbyak::Ymm& r);
    void finishInstruction();
    Xbyak::Address laneRow(int row);
    void chunkFirstLane(const Xbyak::Reg32& r);
    Xbyak::Address home(const ValueName& v, unsigned half);
    const Xbyak::Reg64& fileBase(File file) const;

    // --- relative addressing (run_relative.cpp) ---
    Operand relativeConstant(const Source& s, unsigned component, unsigned offset);
    void mova(const Work& w);
    void broadcastBits(const Xbyak::Ymm& y, uint32_t v);
    Xbyak::Address addressRow(unsigned c);

    // --- operations (run_kernels.cpp) ---
    void kernel(const Work& w);
    void fullInstruction(const Work& w);
    void kill(const Work& w);
    void mul(const Xbyak::Ymm& d, const Operand& x, const Operand& y, bool xFirst = false);
    void rcp(const Xbyak::Ymm& d, const Operand& x);
    void rsq(const Xbyak::Ymm& d, const Operand& x);
    Xbyak::Ymm dot(const Work& w, unsigned n, unsigned second);
    void toArg(unsigned slot, const Operand& x);
    void laneCall(LaneCall routine, unsigned x, unsigned y, unsigned w, bool everyLane = false);

    const Xbyak::Reg64 frame_ = Xbyak::util::rbx, chunk_ = Xbyak::util::rbp, temps_ = Xbyak::util::r12,
                       inputs_ = Xbyak::util::r13, outputs_ = Xbyak::util::r14, stack_ = Xbyak::util::r15;
    // Kernel scratch, and +0 in every lane (restored after calls).
    const Xbyak::Ymm t0_ = Xbyak::util::ymm13, t1_ = Xbyak::util::ymm14, zero_ = Xbyak::util::ymm15;

    // Broadcast slots of the run's stack frame: the fixed constants first, then the
    // program's constant components (after modifier) the run reads.
    enum Fixed : int { kOne, kHalf, kInfinity, kAbsMask, kFixedSlots };
    struct Slot {
        unsigned uniform, component;
        uint8_t modifier;
        int maskOf = -1;   // >= 0: where slot maskOf is not 0 (every bit set), for the products' zero rule
        bool storage = false;   // the code's own (a loop's count and lanes), not a constant
    };
    // A loop being emitted.
    struct Loop {
        Xbyak::Label top, mergingTop, exit;
        int count = 0, savedLanes = 0;   // storage slots
        bool breaks = false;
        bool whole = false;              // emitting the form without merges
        // Where the merging form goes on after each break, for the other to jump to.
        std::vector<std::unique_ptr<Xbyak::Label>> afterBreak;
        size_t nextBreak = 0;
    };
    std::vector<std::unique_ptr<Loop>> loops_;
    std::vector<Slot> slots_;

    const Code& code_;
    std::vector<UniformRead>& uniforms_;
    const unsigned interleave_;
    std::vector<ValueRegisters>* chunkValues_ = nullptr;   // the current segment's, per interleaved chunk
    ValueRegisters* values_ = nullptr;                       // the current chunk's
    unsigned half_ = 0;                  // which of the interleaved chunks
    bool masked_ = false;                // emitting the form that merges partial writes
    bool deferred_ = false;              // the instruction reads its destination: results bound when it ends
    struct Pending {
        ValueName value;
        Xbyak::Ymm reg;
    };
    std::vector<Pending> pending_;       // the current instruction's results, bound when it ends
};

}  // namespace glow::d3d9::shader::native
