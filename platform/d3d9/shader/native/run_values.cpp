// The segment's uses and the vector registers its values live in.
#if GLOW_NATIVE_CODE
#include "d3d9/shader/native/run_values.h"

namespace glow::d3d9::shader::native {

// Takes the first event past `at` that settles the matter, so it relies on events being appended
// in instruction order, reads before writes: when instruction 5 both reads and overwrites v,
// nextNeed(v, 4) meets the read first and returns 5 rather than kNever.
int SegmentUses::nextNeed(ValueName v, int at) const {
    for (const Event& e : events_) {
        if (e.at <= at || !(e.value == v)) continue;
        if (e.write && !merging_) return kNever;   // replaced whole before anyone reads it
        return e.at;
    }
    return neededAfterSegment(v) ? kAfterSegment : kNever;
}

bool SegmentUses::readsAt(int at, ValueName v) const {
    for (const Event& e : events_)
        if (e.at == at && e.value == v && (!e.write || merging_)) return true;
    return false;
}

bool SegmentUses::neededAfterSegment(ValueName v) const {
    if (v.file == File::Output) return true;
    // A temporary numbered 32 or above has no entry in the table and counts as not needed.
    if (v.file == File::Temp) return v.index < tempsAfter_.size() && (tempsAfter_[v.index] >> v.component & 1);
    return false;   // inputs are never written
}

int ValueRegisters::find(ValueName v) const {
    for (int i = 0; i < count_; ++i)
        if (slots_[i].state == State::Value && slots_[i].value == v) return i;
    return -1;
}

void ValueRegisters::store(int slot) {
    Slot& s = slots_[slot];
    // A clean value was loaded from its home or already stored there, so the register file has it
    // and no store is emitted.
    if (s.dirty) out_.vmovups(home_(s.value), ymm(slot));
    s.dirty = false;
}

// When the value in the slot is next needed. A value the current instruction wrote (or any,
// once it is done) is needed after it; any other from the current instruction on, which may
// read it again for a later component.
int ValueRegisters::need(int slot) const {
    // With at_ = 7, a value read for x and again for y by instruction 7 is looked up from 6 and
    // yields 7, so it ranks as needed at once.
    return uses_.nextNeed(slots_[slot].value, slots_[slot].fresh || finished_ ? at_ : at_ - 1);
}

// Held values, scratches and pending results are never evicted; when nothing else is left it
// throws.
int ValueRegisters::take() {
    int best = -1, bestNeed = -1;
    for (int i = 0; i < count_; ++i) {
        if (slots_[i].state == State::Free) return i;
        if (slots_[i].state != State::Value || slots_[i].held) continue;
        const int when = need(i);
        // kNever exceeds kAfterSegment, which exceeds every instruction number, so dead values go
        // first and cost no store.
        if (when > bestNeed) best = i, bestNeed = when;
    }
    if (best < 0) throw RegisterPressure("a shader instruction needs more vector registers than it has");
    if (bestNeed != SegmentUses::kNever) store(best);
    free(best);
    return best;
}

Xbyak::Ymm ValueRegisters::read(ValueName v) {
    // Eviction drops a value without storing it when the events show no further need, so an
    // unlisted read could reload stale data from its home.
    if (!uses_.readsAt(at_, v)) throw std::logic_error("a native run read a value its plan does not list");
    int slot = find(v);
    if (slot < 0) {
        slot = take();
        out_.vmovups(ymm(slot), home_(v));
        slots_[slot].state = State::Value;
        slots_[slot].value = v;
    }
    slots_[slot].held = true;
    return ymm(slot);
}

Xbyak::Ymm ValueRegisters::scratch() {
    const int slot = take();
    slots_[slot].state = State::Scratch;
    return ymm(slot);
}

Xbyak::Ymm ValueRegisters::result() {
    const int slot = take();
    // release() leaves this state alone; bind(), discard() or endSegment() ends it.
    slots_[slot].state = State::Result;
    return ymm(slot);
}

void ValueRegisters::bind(ValueName v, const Xbyak::Ymm& r) {
    const int old = find(v);
    // Dropped without a store even if dirty, since r already includes any lanes kept from it.
    if (old >= 0) free(old);   // its value is replaced
    Slot& s = slots_[r.getIdx() - first_];
    s.state = State::Value;
    s.value = v;
    s.dirty = true;
    s.held = false;
    s.fresh = true;
}

void ValueRegisters::release() {
    for (int i = 0; i < count_; ++i) {
        if (slots_[i].state == State::Scratch) free(i);
        slots_[i].held = false;
    }
}

void ValueRegisters::endInstruction() {
    release();
    finished_ = true;
    for (int i = 0; i < count_; ++i) {
        if (slots_[i].state != State::Value) continue;
        slots_[i].fresh = false;
        const int when = uses_.nextNeed(slots_[i].value, at_);
        if (when == SegmentUses::kNever) {
            free(i);
        } else if (when == SegmentUses::kAfterSegment) {
            store(i);
            free(i);
        }
    }
}

void ValueRegisters::spillAll() {
    for (int i = 0; i < count_; ++i) {
        // A pending result has no ValueName yet, hence no home to be stored in.
        if (slots_[i].state == State::Result) throw std::logic_error("a native run called out with a result pending");
        if (slots_[i].state != State::Value) continue;
        if (need(i) != SegmentUses::kNever) store(i);
        free(i);
    }
}

void ValueRegisters::endSegment() {
    for (int i = 0; i < count_; ++i) {
        // Registers end up empty here, so the next use of a value loads it from its home.
        if (slots_[i].state == State::Value && uses_.neededAfterSegment(slots_[i].value)) store(i);
        free(i);
    }
}

}  // namespace glow::d3d9::shader::native
#endif
