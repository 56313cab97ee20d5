// Storing a result into a destination register a quarter (four lanes) at a time:
// saturated when the instruction asks, merged with the old value only in lanes that do not
// execute. Shared by the straight path and the full interpreter's writes.
#pragma once

#include "lanes.h"
#include "runner.h"

namespace glow::d3d9::shader {

class ResultSink {
public:
    ResultSink(LaneVec& reg, bool saturate, LaneMask active)
        : reg_(reg), saturate_(saturate), partial_(active != kAllLanes) {
        if (partial_) active_ = lanes::fromMask(active);
    }

    void put(unsigned c, unsigned q, lanes::F4 v) {
        float* at = reg_.v[c] + 4 * q;
        if (saturate_) v = lanes::quarter::saturate(v);
        if (partial_) v = lanes::quarter::select(active_.q[q], v, lanes::quarter::load(at));
        lanes::quarter::store(at, v);
    }

    // Component c from a whole row of lanes.
    void putRow(unsigned c, const float* row) {
        for (unsigned q = 0; q < lanes::kQuarters; ++q) put(c, q, lanes::quarter::load(row + 4 * q));
    }

private:
    LaneVec& reg_;
    bool saturate_;
    bool partial_;
    lanes::Bits active_{};
};

// The common case: no saturation, every lane executing.
struct PlainSink {
    LaneVec& reg;
    void put(unsigned c, unsigned q, lanes::F4 v) { lanes::quarter::store(reg.v[c] + 4 * q, v); }
};

}  // namespace glow::d3d9::shader
