// The interpreter's main loop and its flow control: one pass over the decoded
// instructions per batch, every instruction working on all lanes at once.
#include "d3d9/shader/vm/vm.h"

#include "log/log.h"
#include "d3d9/shader/vm/runner.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace glow::d3d9::shader {

// Returns false when the program ends here.
bool Runner::execute(const Instruction& ins, uint32_t& pc) {
    // A case that jumps sets pc itself and returns true, while one that breaks out of the switch
    // reaches the shared ++pc at the bottom. False stops run(), which then looks at failure_ to
    // tell an error from a normal end.
    auto& frames = s_.frames;
    switch (ins.opcode) {
    case OpNop: break;
    case OpIf: case OpIfc: {
        LaneMask taken;
        if (ins.opcode == OpIfc) {
            read(ins.src[0], s_.scratch[0]);
            read(ins.src[1], s_.scratch[1]);
            taken = compare(ins.control, s_.scratch[0], s_.scratch[1], 0);
        } else {
            taken = scalarCondition(ins.src[0]);
        }
        frames.push_back({FrameKind::If, cond_, loop_, func_, taken, 0, 0, 0, pc});
        cond_ &= taken;
        // The frame stays pushed across this jump, because the else or endif at the target still
        // reads it.
        if (!exec()) { pc = ins.target; return true; }  // straight to else / endif
        break;
    }
    case OpElse: {
        const Frame& f = frames.back();
        // Starting from the saved mask keeps lanes that were off before the if switched off here
        // too: saved 0111 with taken 0011 leaves 0100.
        cond_ = f.savedCond & ~f.taken;
        if (!exec()) { pc = ins.target; return true; }
        break;
    }
    case OpEndIf:
        // Only cond_ is restored: putting loop_ back as well would revive lanes that broke out of
        // a loop inside this if.
        cond_ = frames.back().savedCond;
        frames.pop_back();
        break;
    case OpLoop: case OpRep: {
        // i#.x counts (0-255), i#.y starts aL (0-255), i#.z steps it (-128-127).
        const std::array<int, 4> counts = integer(ins.opcode == OpLoop ? ins.src[1] : ins.src[0]);
        const int count = std::clamp(counts[0], 0, kMaxLoopCount);
        frames.push_back({FrameKind::Loop, cond_, loop_, func_, 0, count,
                          ins.opcode == OpLoop ? std::clamp(counts[2], -128, 127) : 0, aL_, pc});
        // Set after the push, so the frame holds the outer aL for the end of the loop to restore.
        if (ins.opcode == OpLoop) aL_ = std::clamp(counts[1], 0, 255);
        // A loop that runs no pass must drop its frame here, since the jump goes past the end
        // instruction that would pop it.
        if (count == 0 || !exec()) {
            aL_ = frames.back().savedAL;
            frames.pop_back();
            pc = ins.target + 1;
            return true;
        }
        break;
    }
    case OpEndLoop: case OpEndRep: {
        Frame& f = frames.back();
        // Counts of (3, 0, 2) give the body aL 0, 2 and 4; the third arrival here brings count to
        // 0 and the saved aL comes back.
        aL_ += f.step;
        // The saved pc is that of the loop instruction, so + 1 re-enters at the body without
        // pushing a second frame. Once no lane is left running, the remaining passes are dropped.
        if (--f.count > 0 && exec()) { pc = f.pc + 1; return true; }
        // Lanes that left through a break run again after the loop.
        loop_ = f.savedLoop;
        aL_ = f.savedAL;
        frames.pop_back();
        break;
    }
    // There is no jump: the lanes are cleared from loop_ and pc walks on to the loop's end, which
    // decides whether another pass is needed.
    case OpBreak: loop_ &= ~exec(); break;
    case OpBreakc:
        read(ins.src[0], s_.scratch[0]);
        read(ins.src[1], s_.scratch[1]);
        loop_ &= ~(exec() & compare(ins.control, s_.scratch[0], s_.scratch[1], 0));
        break;
    case OpBreakp: loop_ &= ~(exec() & scalarCondition(ins.src[0])); break;
    case OpCall: case OpCallNz: {
        LaneMask lanes = exec();
        if (ins.opcode == OpCallNz) lanes &= scalarCondition(ins.src[1]);
        if (!lanes) break;
        if (frames.size() >= kMaxFrames || std::count_if(frames.begin(), frames.end(), [](const Frame& f) {
                return f.kind == FrameKind::Call; }) >= static_cast<long>(kMaxCallDepth)) {
            failure_ = "subroutine calls nested too deeply";
            return false;
        }
        // The return address is the instruction after the call.
        frames.push_back({FrameKind::Call, cond_, loop_, func_, 0, 0, 0, aL_, pc + 1});
        func_ = lanes;
        // The + 1 steps over the label itself, which would otherwise end the program.
        pc = static_cast<uint32_t>(code_.labels[ins.src[0].index]) + 1;
        return true;
    }
    case OpRet: {
        while (!frames.empty() && frames.back().kind != FrameKind::Call) frames.pop_back();
        if (frames.empty()) return false;  // the main program's ret
        // Copied, because pop_back destroys the frame whose masks and return address are needed
        // below.
        const Frame f = frames.back();
        frames.pop_back();
        cond_ = f.savedCond;
        loop_ = f.savedLoop;
        func_ = f.savedFunc;
        aL_ = f.savedAL;
        pc = f.pc;
        return true;
    }
    case OpLabel: return false;  // running into a subroutine body ends the main program
    case OpSetp: {
        read(ins.src[0], s_.scratch[0]);
        read(ins.src[1], s_.scratch[1]);
        LaneVec& r = s_.scratch[2];
        for (unsigned c = 0; c < 4; ++c) {
            const LaneMask m = compare(ins.control, s_.scratch[0], s_.scratch[1], c);
            for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = laneOn(m, l) ? 1.0f : 0.0f;
        }
        write(ins, r);
        break;
    }
    case OpTex: case OpTexLdl: case OpTexLdd: texture(ins); break;
    case OpTexKill: kill(ins); break;
    case OpDsx: derivative(ins, true); break;
    case OpDsy: derivative(ins, false); break;
    case OpM4x4: matrix(ins, 4, 4); break;
    case OpM4x3: matrix(ins, 4, 3); break;
    case OpM3x4: matrix(ins, 3, 4); break;
    case OpM3x3: matrix(ins, 3, 3); break;
    case OpM3x2: matrix(ins, 3, 2); break;
    default: arithmetic(ins); break;
    }
    ++pc;
    return true;
}

// At each pc the choice is native code first, then the straight path for a step that is not
// Generic, then execute(). All three yield the next pc and report errors through failure_.
HRESULT Runner::run() {
    // Five lanes give 0x1F. A full batch takes the constant, as shifting by the mask's whole width
    // is undefined.
    base_ = batch_.laneCount >= kLanes ? kAllLanes : ((LaneMask(1) << batch_.laneCount) - 1);
    batch_.killed = 0;
    // The state outlives a run, and a run can end with frames still open.
    s_.frames.clear();
    // Registers a program never names need no clearing.
    if (code_.usesAddress) std::memset(s_.addr, 0, sizeof s_.addr);
    if (code_.usesPredicate) std::memset(s_.pred, 0, sizeof s_.pred);
    const auto& code = code_.instructions;
    const Step* steps = code_.steps.data();
    const uint32_t count = static_cast<uint32_t>(code.size());
    const StepRunFunction straight = stepRunFunction();
    uint32_t pc = 0;
    while (pc < count) {
        // Native runs may also start at instructions the interpreter runs in full.
        if (const RunEntry entry = native_ ? native_->entry(pc) : nullptr; entry && exec()) {
            pc = runNative(entry);
            if (!failure_.empty()) break;
            continue;
        }
        if (steps[pc].kernel != Kernel::Generic) {
            pc = (this->*straight)(pc);
            if (!failure_.empty()) break;
            continue;
        }
        if (!execute(code[pc], pc)) break;
        if (!failure_.empty()) break;
    }
    if (!failure_.empty()) {
        logFailure(Area::D3d9Shader, Reason::InvalidCall, failure_);
        return kInvalidCall;
    }
    return S_OK;
}

Machine::Machine() : state_(std::make_unique<MachineState>()) {
    // Reserved once; clear() keeps the capacity, so later batches push without allocating up to
    // this depth.
    state_->frames.reserve(kMaxFrames);
    std::memset(state_->temps, 0, sizeof state_->temps);
}

Machine::~Machine() = default;

void Machine::startDraw() {
    state_->drawConstantsHeld = true;
    state_->uniformsFor = nullptr;
    state_->uniformsFrom = nullptr;
}

HRESULT Machine::run(const Program& program, const Constants& constants, TextureSampler* sampler, Batch& batch) {
    // Rejected before a Runner exists, so the mask built in run() has at least one lane.
    if (batch.laneCount == 0 || batch.laneCount > kLanes) {
        logFailure(Area::D3d9Shader, Reason::LimitExceeded, "batch lane count out of range");
        return kInvalidCall;
    }
    try {
        // A Runner lives for one batch but works in the Machine's own state, so one Machine must
        // not run two batches at once. Without native code every instruction is interpreted.
        Runner runner(program.code(), constants, sampler, batch, *state_, native_ ? program.nativeCode() : nullptr);
        return runner.run();
    } catch (const std::bad_alloc&) {
        logFailure(Area::D3d9Shader, Reason::OutOfMemory, "out of memory running a shader");
        return E_OUTOFMEMORY;
    }
}

}  // namespace glow::d3d9::shader
