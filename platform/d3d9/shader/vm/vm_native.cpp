// The interpreter's side of native code: a straight run with a compiled form runs it over
// the batch, with the lanes and constants the interpreter would have used.
#include "d3d9/shader/vm/runner.h"

#include <algorithm>
#include <cstring>

namespace glow::d3d9::shader {
namespace {

// The eight lane words of each byte of a mask, so a row expands eight lanes a copy.
struct ByteLanes {
    alignas(32) int32_t words[256][kRunWidth];
    constexpr ByteLanes() : words{} {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned i = 0; i < kRunWidth; ++i) words[b][i] = (b >> i & 1) ? -1 : 0;
    }
};
constexpr ByteLanes kByteLanes;

void expand(LaneMask mask, int32_t (&lanes)[kLanes]) {
    for (unsigned q = 0; q < kRunChunks; ++q)
        std::memcpy(lanes + q * kRunWidth, kByteLanes.words[mask >> (q * kRunWidth) & 0xFF],
                    sizeof kByteLanes.words[0]);
}

}  // namespace

CompiledRuns::CompiledRuns(std::vector<RunEntry> entries, std::vector<UniformRead> uniforms)
    : entries_(std::move(entries)), uniforms_(std::move(uniforms)),
      runs_(unsigned(std::count_if(entries_.begin(), entries_.end(), [](RunEntry e) { return e != nullptr; }))) {}

CompiledRuns::~CompiledRuns() = default;

// Once per run: where the registers are, and what the constants hold when they may have changed.
void Runner::prepareNative() {
    RunFrame& f = s_.native;
    f.temps = s_.temps;
    f.inputs = batch_.inputs;
    f.outputs = batch_.outputs;
    f.killed = &batch_.killed;
    f.runner = this;
    f.interpreterStep = &Runner::nativeTexture;
    f.setLanes = &Runner::nativeLanes;
    const bool current = s_.drawConstantsHeld && s_.uniformsFor == native_ && s_.uniformsFrom == k_.f.data();
    if (!current) resolveUniforms();
    f.uniforms = s_.uniforms.data();
    f.addr = s_.addr;
}

// The constants the compiled runs read, as this run sees them; kept for the draw's later
// batches when the caller holds the constants fixed for the draw.
void Runner::resolveUniforms() {
    const auto reads = native_->uniforms();
    s_.uniforms.resize(std::max<size_t>(reads.size(), 1));
    for (size_t i = 0; i < reads.size(); ++i) {
        float v[4];
        if (reads[i].file == File::Immediate) std::copy_n(code_.immediates[reads[i].index].data(), 4, v);
        else constantRegister(code_, k_, reads[i].index, v);
        std::copy_n(v, 4, s_.uniforms[i].data());
    }
    if (code_.usesAddress) resolveConstantFile();
    s_.uniformsFor = native_;
    s_.uniformsFrom = k_.f.data();
}

// Relative reads may take any register: the file as constantRegister reads it, the set
// registers in one copy and the defs over them.
void Runner::resolveConstantFile() {
    const size_t count = code_.constCount, set = std::min(count, k_.f.size());
    s_.constants.resize(std::max<size_t>(count, 1));
    if (set) std::memcpy(s_.constants.data(), k_.f.data(), set * sizeof s_.constants[0]);
    std::memset(s_.constants.data() + set, 0, (s_.constants.size() - set) * sizeof s_.constants[0]);
    for (size_t r = 0; r < std::min<size_t>(count, code_.floatDef.size()); ++r)
        if (code_.floatDef[r] >= 0) s_.constants[r] = code_.immediates[code_.floatDef[r]];
    s_.native.constants = s_.constants.data();
}

void Runner::expandLanes(const RunLanes& lanes) {
    RunFrame& f = s_.native;
    const LaneMask masks[4] = {lanes.writableTemp, lanes.writableOutput, lanes.wanted, lanes.active};
    for (unsigned row = 0; row < 4; ++row)
        if (!f.expandedValid || f.expanded[row] != masks[row]) {
            expand(masks[row], f.lanes[row]);
            f.expanded[row] = masks[row];
        }
    f.expandedValid = true;
    f.wanted = lanes.wanted;
    f.active = lanes.active;
}

uint32_t Runner::runNative(RunEntry entry) {
    const RunLanes lanes = runLanes();
    if (!nativeReady_) {
        prepareNative();
        nativeReady_ = true;
    }
    expandLanes(lanes);
    return entry(&s_.native, lanes.active != kAllLanes ? 1u : 0u);   // every write is whole when every lane runs
}

// A loop inside a compiled run changed the lanes executing (a break, or its end).
void Runner::nativeLanes(void* runner, uint64_t active) {
    Runner& self = *static_cast<Runner*>(runner);
    self.expandLanes(self.runLanes(active));
}

// Texture reads inside a compiled run: the interpreter's own, over the whole batch.
// Inside a branch of the run the lanes executing are the code's (frame.active), fewer than
// the interpreter's own masks say.
bool Runner::nativeTexture(void* runner, uint32_t pc) {
    Runner& self = *static_cast<Runner*>(runner);
    const LaneMask cond = self.cond_;
    self.cond_ &= self.s_.native.active;
    self.texture(self.code_.instructions[pc]);
    self.cond_ = cond;
    return !self.failure_.empty();
}

}  // namespace glow::d3d9::shader
