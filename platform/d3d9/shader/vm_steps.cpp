// The straight path: planned instructions run as plain loops over whole batches, reading
// registers in place through their swizzles and storing only the components written. The
// arithmetic is the full interpreter's, operation for operation, so both give the same bits.
// Work goes a quarter (four lanes) at a time so every value stays in one SIMD register.
#include "runner.h"

#include "arithmetic.h"
#include "lanes.h"
#include "result_sink.h"

#include <cmath>

namespace glow::d3d9::shader {
namespace {

using lanes::F4;
using lanes::kQuarters;

// One source: a row per component after the swizzle. A value the same in every lane is
// stored once, four wide, and read with a step of 0.
struct Rows {
    const float* row[4];
    unsigned step;
    F4 operator()(unsigned c, unsigned q) const { return lanes::quarter::load(row[c] + q * step); }
};

// The source modifiers the plan lets through, as the full interpreter applies them.
F4 modified(uint8_t modifier, F4 x) {
    switch (modifier) {
    case ModNeg: return lanes::quarter::negate(x);
    case ModAbs: return lanes::quarter::abs(x);
    case ModAbsNeg: return lanes::quarter::negate(lanes::quarter::abs(x));
    default: return x;
    }
}

// Component by component: op(c, q) is quarter q of result component c.
template <typename Sink, typename Op>
[[gnu::always_inline]] inline void each(Sink& out, unsigned mask, Op op) {
    for (unsigned c = 0; c < 4; ++c) {
        if (!(mask >> c & 1)) continue;
        for (unsigned q = 0; q < kQuarters; ++q) out.put(c, q, op(c, q));
    }
}

// One result for every component of the mask: op(q) is its quarter q.
template <typename Sink, typename Op>
[[gnu::always_inline]] inline void fill(Sink& out, unsigned mask, Op op) {
    for (unsigned q = 0; q < kQuarters; ++q) {
        const F4 v = op(q);
        for (unsigned c = 0; c < 4; ++c)
            if (mask >> c & 1) out.put(c, q, v);
    }
}

// Scalar rules with no four-wide form (libm's), lane by lane.
template <typename F>
[[gnu::always_inline]] inline F4 perLane(F f) {
    F4 r;
    for (unsigned i = 0; i < 4; ++i) r[i] = f(i);
    return r;
}

[[gnu::always_inline]] inline F4 dot(const Rows& a, const Rows& b, unsigned n, unsigned q) {
    F4 sum = lanes::quarter::mul(a(0, q), b(0, q));
    for (unsigned c = 1; c < n; ++c) sum += lanes::quarter::mul(a(c, q), b(c, q));
    return sum;
}

// The kernels, for either kind of store.
template <typename Sink>
void runKernel(const Step& st, const Rows (&src)[3], const F4 (&matrixRows)[4][4], Sink& out) {
    namespace q4 = lanes::quarter;
    const Rows& a = src[0];
    const Rows& b = src[1];
    const Rows& c3 = src[2];
    const unsigned mask = st.mask;
    const F4 zero{}, one = q4::splat(1.0f), half = q4::splat(0.5f);
    switch (st.kernel) {
    case Kernel::Mov: each(out, mask, [&](unsigned c, unsigned q) { return a(c, q); }); break;
    case Kernel::Add: each(out, mask, [&](unsigned c, unsigned q) { return a(c, q) + b(c, q); }); break;
    case Kernel::Sub: each(out, mask, [&](unsigned c, unsigned q) { return a(c, q) - b(c, q); }); break;
    case Kernel::Mul: each(out, mask, [&](unsigned c, unsigned q) { return q4::mul(a(c, q), b(c, q)); }); break;
    case Kernel::Mad:
        each(out, mask, [&](unsigned c, unsigned q) { return q4::mul(a(c, q), b(c, q)) + c3(c, q); });
        break;
    case Kernel::Min:
        each(out, mask, [&](unsigned c, unsigned q) {
            const F4 x = a(c, q), y = b(c, q);
            return q4::select(x < y, x, y);
        });
        break;
    case Kernel::Max:
        each(out, mask, [&](unsigned c, unsigned q) {
            const F4 x = a(c, q), y = b(c, q);
            return q4::select(x >= y, x, y);
        });
        break;
    case Kernel::Slt: each(out, mask, [&](unsigned c, unsigned q) { return q4::select(a(c, q) < b(c, q), one, zero); }); break;
    case Kernel::Sge: each(out, mask, [&](unsigned c, unsigned q) { return q4::select(a(c, q) >= b(c, q), one, zero); }); break;
    case Kernel::Abs: each(out, mask, [&](unsigned c, unsigned q) { return q4::abs(a(c, q)); }); break;
    case Kernel::Sgn:
        each(out, mask, [&](unsigned c, unsigned q) {
            const F4 x = a(c, q);
            return q4::select(x > zero, one, zero) - q4::select(x < zero, one, zero);
        });
        break;
    case Kernel::Cmp:
        each(out, mask, [&](unsigned c, unsigned q) { return q4::select(a(c, q) >= zero, b(c, q), c3(c, q)); });
        break;
    case Kernel::Cnd:
        each(out, mask, [&](unsigned c, unsigned q) { return q4::select(a(c, q) > half, b(c, q), c3(c, q)); });
        break;
    case Kernel::Lrp:
        each(out, mask, [&](unsigned c, unsigned q) {
            const F4 z = c3(c, q);
            return q4::mul(a(c, q), b(c, q) - z) + z;
        });
        break;
    case Kernel::Frc:
        each(out, mask, [&](unsigned c, unsigned q) {
            const F4 x = a(c, q);
            return perLane([&](unsigned i) { return arith::frc(x[i]); });
        });
        break;
    case Kernel::Dp2Add: fill(out, mask, [&](unsigned q) { return dot(a, b, 2, q) + c3(0, q); }); break;
    case Kernel::Dp3: fill(out, mask, [&](unsigned q) { return dot(a, b, 3, q); }); break;
    case Kernel::Dp4: fill(out, mask, [&](unsigned q) { return dot(a, b, 4, q); }); break;
    case Kernel::Rcp: fill(out, mask, [&](unsigned q) { return q4::rcp(a(0, q)); }); break;
    case Kernel::Rsq: fill(out, mask, [&](unsigned q) { return q4::rsq(a(0, q)); }); break;
    case Kernel::Exp:
        fill(out, mask, [&](unsigned q) {
            const F4 x = a(0, q);
            return perLane([&](unsigned i) { return arith::exp2(x[i]); });
        });
        break;
    case Kernel::Log:
        fill(out, mask, [&](unsigned q) {
            const F4 x = a(0, q);
            return perLane([&](unsigned i) { return arith::log2abs(x[i]); });
        });
        break;
    case Kernel::Pow:
        fill(out, mask, [&](unsigned q) {
            const F4 x = a(0, q), y = b(0, q);
            return perLane([&](unsigned i) { return arith::pow(x[i], y[i]); });
        });
        break;
    case Kernel::Nrm:
        for (unsigned q = 0; q < kQuarters; ++q) {
            const F4 f = q4::rsq(dot(a, a, 3, q));
            for (unsigned c = 0; c < 4; ++c)
                if (mask >> c & 1) out.put(c, q, q4::mul(a(c, q), f));
        }
        break;
    case Kernel::Matrix:
        for (unsigned column = 0; column < st.columns; ++column) {
            if (!(mask >> column & 1)) continue;
            const F4* row = matrixRows[column];
            for (unsigned q = 0; q < kQuarters; ++q) {
                F4 sum = q4::mul(a(0, q), row[0]);
                for (unsigned c = 1; c < st.rows; ++c) sum += q4::mul(a(c, q), row[c]);
                out.put(column, q, sum);
            }
        }
        break;
    case Kernel::Generic: break;
    }
}

}  // namespace

// Inlined into step(): it runs for every source of every planned instruction.
inline unsigned Runner::sourceRows(const Source& src, bool copy, unsigned needed, LaneVec& scratch,
                                   const float* (&rows)[4]) {
    namespace q4 = lanes::quarter;
    if (src.file == File::Temp || src.file == File::Input) {
        const LaneVec& reg = src.file == File::Temp ? s_.temps[src.index] : batch_.inputs[src.index];
        if (src.modifier == ModNone && !copy) {
            for (unsigned c = 0; c < 4; ++c) rows[c] = reg.v[src.swizzle[c]];
            return 4;
        }
        for (unsigned c = 0; c < 4; ++c) {
            rows[c] = scratch.v[c];
            if (!(needed >> c & 1)) continue;
            for (unsigned q = 0; q < kQuarters; ++q)
                q4::store(scratch.v[c] + 4 * q, modified(src.modifier, q4::load(reg.v[src.swizzle[c]] + 4 * q)));
        }
        return 4;
    }
    // Constants and defs: swizzled once, stored four wide.
    float v[4];
    uniform(src, 0, v);
    for (unsigned c = 0; c < 4; ++c) {
        rows[c] = scratch.v[c];
        if (needed >> c & 1) q4::store(scratch.v[c], q4::splat(v[src.swizzle[c]]));
    }
    if (src.modifier != ModNone)
        for (unsigned c = 0; c < 4; ++c)
            if (needed >> c & 1) q4::store(scratch.v[c], modified(src.modifier, q4::load(scratch.v[c])));
    return 0;
}

void Runner::step(const Instruction& ins, const Step& st) {
    const LaneMask active = exec();
    if (!active) return;
    Rows src[3];
    for (unsigned n = 0; n < st.sources; ++n)
        src[n].step = sourceRows(ins.src[n], st.copySource[n], st.needed[n], s_.scratch[n], src[n].row);
    // Matrix rows are consecutive constants, swizzled and modified like any source.
    F4 matrixRows[4][4];
    if (st.kernel == Kernel::Matrix)
        for (unsigned column = 0; column < st.columns; ++column) {
            float v[4];
            uniform(ins.src[1], static_cast<int>(column), v);
            for (unsigned c = 0; c < st.rows; ++c)
                matrixRows[column][c] = modified(ins.src[1].modifier, lanes::quarter::splat(v[ins.src[1].swizzle[c]]));
        }
    LaneVec& target = ins.dst.file == File::Temp ? s_.temps[ins.dst.index] : batch_.outputs[ins.dst.index];
    // Most writes are unsaturated with every lane executing: those store without asking.
    if (!ins.dst.saturate && active == kAllLanes) {
        PlainSink out{target};
        runKernel(st, src, matrixRows, out);
        return;
    }
    ResultSink out(target, ins.dst.saturate, active);
    runKernel(st, src, matrixRows, out);
}

}  // namespace glow::d3d9::shader
