// Storing a result into a destination register a SIMD value (four or eight lanes) at a
// time: saturated when the instruction asks, merged with the old value only in lanes that
// must keep it. Shared by the straight path and the full interpreter's writes.
#pragma once

#include "d3d9/shader/vm/lane_packs.h"

namespace glow::d3d9::shader {

template <typename V>
class Sink {
public:
    Sink(LaneVec& reg, bool saturate, LaneMask writable)
        : reg_(reg), saturate_(saturate), partial_(writable != kAllLanes) {
        if (partial_)
            for (unsigned q = 0; q < kValues; ++q) writable_[q] = packs::lanesOf<V>(writable, q);
    }

    [[gnu::always_inline]] void put(unsigned c, unsigned q, V v) {
        float* at = reg_.v[c] + packs::kWidth<V> * q;
        if (saturate_) v = packs::saturate(v);
        if (partial_) v = packs::select(writable_[q], v, packs::load<V>(at));
        packs::store(at, v);
    }

    // Component c from a whole row of lanes.
    void putRow(unsigned c, const float* row) {
        for (unsigned q = 0; q < kValues; ++q) put(c, q, packs::load<V>(row + packs::kWidth<V> * q));
    }

private:
    static constexpr unsigned kValues = kLanes / packs::kWidth<V>;
    LaneVec& reg_;
    bool saturate_, partial_;
    packs::Int<V> writable_[kValues];
};

// The common case: no saturation, every lane written.
template <typename V>
struct PlainSink {
    LaneVec& reg;
    [[gnu::always_inline]] void put(unsigned c, unsigned q, V v) { packs::store(reg.v[c] + packs::kWidth<V> * q, v); }
};

}  // namespace glow::d3d9::shader
