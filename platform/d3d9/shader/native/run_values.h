// Where the register components a compiled run works on live while its code runs over one
// chunk of lanes: in vector registers from the instruction that loads or computes them to
// their last reader, stored to the register file only when something after the run (or the
// interpreter, or a library call that takes every vector register) needs them.
#pragma once

#include "d3d9/shader/native/run_liveness.h"
#include "d3d9/shader/vm/code.h"

#include <xbyak/xbyak.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <vector>

namespace glow::d3d9::shader::native {

// A register component a run reads or writes.
struct ValueName {
    File file = File::None;
    uint16_t index = 0;
    uint8_t component = 0;
    friend bool operator==(const ValueName&, const ValueName&) = default;
};

// What one segment of a run (the instructions between the interpreter's texture reads)
// reads and writes, instruction by instruction, and which values outlive it.
class SegmentUses {
public:
    static constexpr int kNever = INT_MAX, kAfterSegment = INT_MAX - 1;

    SegmentUses(const TempComponents& tempsAfter, bool merging) : tempsAfter_(tempsAfter), merging_(merging) {}

    // Instructions are numbered from 0 in order; each one's reads are listed before its writes.
    void read(int at, ValueName v) { events_.push_back({at, false, v}); }
    void write(int at, ValueName v) { events_.push_back({at, true, v}); }

    // The first instruction after `at` that needs the value v has after instruction `at`:
    // kAfterSegment when only the register file after the segment does, kNever when
    // nothing does (a later write replaces it whole).
    int nextNeed(ValueName v, int at) const;
    // Whether instruction `at` reads v (a masked write reads what it keeps).
    bool readsAt(int at, ValueName v) const;
    bool neededAfterSegment(ValueName v) const;
    bool merging() const { return merging_; }

private:
    struct Event {
        int at;
        bool write;
        ValueName value;
    };
    std::vector<Event> events_;
    TempComponents tempsAfter_;
    bool merging_;
};

// Thrown when one instruction needs more registers at once than the range has.
struct RegisterPressure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A linear scan over a range of vector registers: values come and go as the instructions
// of a segment are emitted; when none is free, the one needed last is stored to its
// register and its vector register reused.
class ValueRegisters {
public:
    using Home = std::function<Xbyak::Address(const ValueName&)>;
    static constexpr int kMaxPool = 16;

    // Registers ymm[first, first + count).
    ValueRegisters(Xbyak::CodeGenerator& out, const SegmentUses& uses, Home home, int first, int count)
        : out_(out), uses_(uses), home_(std::move(home)), first_(first), count_(count) {}

    void at(int instruction) {
        at_ = instruction;
        finished_ = false;
    }
    // v in a vector register, held until release().
    Xbyak::Ymm read(ValueName v);
    // A register for an intermediate value, free at release().
    Xbyak::Ymm scratch();
    // A register for a result of the current instruction, until it is bound.
    Xbyak::Ymm result();
    // The result in r is v's new value.
    void bind(ValueName v, const Xbyak::Ymm& r);
    // A result register no value takes.
    void discard(const Xbyak::Ymm& r) { free(r.getIdx() - first_); }
    // Frees the intermediates and lets the values read go.
    void release();
    // After the instruction's results are bound: values nothing reads again leave their
    // registers (stored first when the register file needs them).
    void endInstruction();
    // Before a call that takes every vector register: values still needed are stored.
    void spillAll();
    // At the end of the segment's chunk: values the register file needs are stored.
    void endSegment();

private:
    enum class State : uint8_t { Free, Value, Scratch, Result };
    struct Slot {
        State state = State::Free;
        bool dirty = false, held = false;
        bool fresh = false;   // written by the current instruction
        ValueName value;
    };
    int find(ValueName v) const;
    int need(int slot) const;
    int take();   // a free register, making one free when there is none
    void store(int slot);
    void free(int slot) { slots_[slot] = Slot{}; }

    Xbyak::CodeGenerator& out_;
    const SegmentUses& uses_;
    Home home_;
    Xbyak::Ymm ymm(int slot) const { return Xbyak::Ymm(first_ + slot); }

    Slot slots_[kMaxPool];
    int at_ = -1;
    bool finished_ = true;   // the instruction at_ is done with
    int first_, count_;
};

}  // namespace glow::d3d9::shader::native
