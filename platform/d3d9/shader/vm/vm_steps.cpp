// The straight path: planned instructions run as plain loops over whole batches, reading
// registers in place through their swizzles and storing only the components written. The
// arithmetic is the full interpreter's, operation for operation, so both give the same bits.
// Work goes one SIMD value at a time (four lanes, or eight where the processor has 256-bit
// registers), so every value stays in one register.
#include "d3d9/shader/vm/runner.h"

#include "d3d9/shader/vm/arithmetic.h"
#include "d3d9/shader/vm/lane_packs.h"
#include "d3d9/shader/vm/result_sink.h"
#include "d3d9/shader/vm/transcendentals.h"

#include <cmath>

namespace glow::d3d9::shader {
namespace {

using packs::Int;
using packs::kWidth;

// One source: a row per component after the swizzle. A value the same in every lane is
// stored once, a value wide, and read with a step of 0.
template <typename V>
struct Rows {
    const float* row[4];
    unsigned step;
    V operator()(unsigned c, unsigned q) const { return packs::load<V>(row[c] + q * step); }
};

// The source modifiers the plan lets through, as the full interpreter applies them.
template <typename V>
[[gnu::always_inline]] inline V modified(uint8_t modifier, V x) {
    switch (modifier) {
    case ModNeg: return packs::negate(x);
    case ModAbs: return packs::abs(x);
    case ModAbsNeg: return packs::negate(packs::abs(x));
    default: return x;
    }
}

// Component by component: op(c, q) is value q of result component c.
template <typename V, typename S, typename Op>
[[gnu::always_inline]] inline void each(S& out, unsigned mask, Op op) {
    for (unsigned c = 0; c < 4; ++c) {
        if (!(mask >> c & 1)) continue;
        for (unsigned q = 0; q < kLanes / kWidth<V>; ++q) out.put(c, q, op(c, q));
    }
}

// One result for every component of the mask: op(q) is its value q.
template <typename V, typename S, typename Op>
[[gnu::always_inline]] inline void fill(S& out, unsigned mask, Op op) {
    for (unsigned q = 0; q < kLanes / kWidth<V>; ++q) {
        const V v = op(q);
        for (unsigned c = 0; c < 4; ++c)
            if (mask >> c & 1) out.put(c, q, v);
    }
}

// Scalar rules with no vector form (libm's), lane by lane, for the lanes of `wanted` in
// value q; the others (never read) get 0 without the call.
template <typename V, typename F>
[[gnu::always_inline]] inline V perLane(LaneMask wanted, unsigned q, F f) {
    V r;
    const LaneMask lanes = wanted >> (q * kWidth<V>);
    for (unsigned i = 0; i < kWidth<V>; ++i) r[i] = (lanes >> i & 1) ? f(i) : 0.0f;
    return r;
}

// Component c of a source, every lane, into one row for a batch routine.
template <typename V>
[[gnu::always_inline]] inline void gather(const Rows<V>& src, unsigned c, float* row) {
    for (unsigned q = 0; q < kLanes / kWidth<V>; ++q) packs::store(row + q * kWidth<V>, src(c, q));
}

// Value q of a batch routine's results, the lanes outside `wanted` (never read) 0.
template <typename V>
[[gnu::always_inline]] inline V wantedOf(const float* results, LaneMask wanted, unsigned q) {
    return packs::keep(packs::load<V>(results + q * kWidth<V>), packs::lanesOf<V>(wanted, q));
}

template <typename V>
[[gnu::always_inline]] inline V dot(const Rows<V>& a, const Rows<V>& b, unsigned n, unsigned q) {
    V sum = packs::mul(a(0, q), b(0, q));
    for (unsigned c = 1; c < n; ++c) sum = packs::add(sum, packs::mul(a(c, q), b(c, q)));
    return sum;
}

// The kernels, for either kind of store.
// `wanted`: the lanes whose results can matter, for the kernels that call the library per lane.
template <typename V, typename S>
[[gnu::always_inline]] inline void runKernel(const Step& st, const Rows<V> (&src)[3], const V (&matrixRows)[4][4],
                                             LaneMask wanted, S& out) {
    const Rows<V>& a = src[0];
    const Rows<V>& b = src[1];
    const Rows<V>& c3 = src[2];
    const unsigned mask = st.mask;
    constexpr unsigned n = kLanes / kWidth<V>;
    const V zero{}, one = packs::splat<V>(1.0f), half = packs::splat<V>(0.5f);
    switch (st.kernel) {
    case Kernel::Mov: each<V>(out, mask, [&](unsigned c, unsigned q) { return a(c, q); }); break;
    case Kernel::Add: each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::add(a(c, q), b(c, q)); }); break;
    case Kernel::Sub: each<V>(out, mask, [&](unsigned c, unsigned q) { return a(c, q) - b(c, q); }); break;
    case Kernel::Mul: each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::mul(a(c, q), b(c, q)); }); break;
    case Kernel::Mad:
        each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::add(packs::mul(a(c, q), b(c, q)), c3(c, q)); });
        break;
    case Kernel::Min:
        each<V>(out, mask, [&](unsigned c, unsigned q) {
            const V x = a(c, q), y = b(c, q);
            return packs::select(x < y, x, y);
        });
        break;
    case Kernel::Max:
        each<V>(out, mask, [&](unsigned c, unsigned q) {
            const V x = a(c, q), y = b(c, q);
            return packs::select(x >= y, x, y);
        });
        break;
    case Kernel::Slt: each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::select(a(c, q) < b(c, q), one, zero); }); break;
    case Kernel::Sge: each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::select(a(c, q) >= b(c, q), one, zero); }); break;
    case Kernel::Abs: each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::abs(a(c, q)); }); break;
    case Kernel::Sgn:
        each<V>(out, mask, [&](unsigned c, unsigned q) {
            const V x = a(c, q);
            return packs::select(x > zero, one, zero) - packs::select(x < zero, one, zero);
        });
        break;
    case Kernel::Cmp:
        each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::select(a(c, q) >= zero, b(c, q), c3(c, q)); });
        break;
    case Kernel::Cnd:
        each<V>(out, mask, [&](unsigned c, unsigned q) { return packs::select(a(c, q) > half, b(c, q), c3(c, q)); });
        break;
    case Kernel::Lrp:
        each<V>(out, mask, [&](unsigned c, unsigned q) {
            const V z = c3(c, q);
            return packs::add(packs::mul(a(c, q), b(c, q) - z), z);
        });
        break;
    case Kernel::Frc:
        each<V>(out, mask, [&](unsigned c, unsigned q) {
            const V x = a(c, q);
            return perLane<V>(wanted, q, [&](unsigned i) { return arith::frc(x[i]); });
        });
        break;
    case Kernel::Dp2Add: fill<V>(out, mask, [&](unsigned q) { return packs::add(dot(a, b, 2, q), c3(0, q)); }); break;
    case Kernel::Dp3: fill<V>(out, mask, [&](unsigned q) { return dot(a, b, 3, q); }); break;
    case Kernel::Dp4: fill<V>(out, mask, [&](unsigned q) { return dot(a, b, 4, q); }); break;
    case Kernel::Rcp: fill<V>(out, mask, [&](unsigned q) { return packs::rcp(a(0, q)); }); break;
    case Kernel::Rsq: fill<V>(out, mask, [&](unsigned q) { return packs::rsq(a(0, q)); }); break;
    case Kernel::Exp: case Kernel::Log: case Kernel::Pow: {
        // The whole batch through the batch routine, as the full interpreter runs it.
        alignas(64) float x[kLanes], y[kLanes], r[kLanes];
        gather(a, 0, x);
        if (st.kernel == Kernel::Exp) {
            transcendentals::exp2(x, r, kLanes);
        } else if (st.kernel == Kernel::Log) {
            transcendentals::log2abs(x, r, kLanes);
        } else {
            gather(b, 0, y);
            transcendentals::pow(x, y, r, kLanes);
        }
        fill<V>(out, mask, [&](unsigned q) { return wantedOf<V>(r, wanted, q); });
        break;
    }
    case Kernel::Nrm:
        for (unsigned q = 0; q < n; ++q) {
            const V f = packs::rsq(dot(a, a, 3, q));
            for (unsigned c = 0; c < 4; ++c)
                if (mask >> c & 1) out.put(c, q, packs::mul(a(c, q), f));
        }
        break;
    case Kernel::Lit: {
        alignas(64) float nDotL[kLanes], nDotH[kLanes], power[kLanes], specular[kLanes];
        gather(a, 0, nDotL);
        gather(a, 1, nDotH);
        gather(a, 3, power);
        transcendentals::litPower(nDotL, nDotH, power, specular, kLanes);
        for (unsigned q = 0; q < n; ++q) {
            const V x = a(0, q);
            const V result[4] = {one, packs::select(x > zero, x, zero), wantedOf<V>(specular, wanted, q), one};
            for (unsigned c = 0; c < 4; ++c)
                if (mask >> c & 1) out.put(c, q, result[c]);
        }
        break;
    }
    case Kernel::Matrix:
        for (unsigned column = 0; column < st.columns; ++column) {
            if (!(mask >> column & 1)) continue;
            const V* row = matrixRows[column];
            for (unsigned q = 0; q < n; ++q) {
                // The source's NaN where both factors are NaN, as the native code has it.
                V sum = packs::mul(row[0], a(0, q));
                for (unsigned c = 1; c < st.rows; ++c) sum = packs::add(sum, packs::mul(row[c], a(c, q)));
                out.put(column, q, sum);
            }
        }
        break;
    case Kernel::Generic: case Kernel::Texture: case Kernel::AddMulAdd: case Kernel::Skip: break;
    }
}

bool& wideLanesPreferred() {
    static bool preferred = true;
    return preferred;
}

bool useWideLanes() { return wideVectorsSupported() && wideLanesPreferred(); }

}  // namespace

bool wideVectorsSupported() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool supported = [] {
        __builtin_cpu_init();   // may run before the runtime's own start-up has
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
#else
    return false;
#endif
}

void preferWideLanes(bool wide) { wideLanesPreferred() = wide; }

// Inlined into stepWith(): it runs for every source of every planned instruction.
template <typename V>
inline unsigned Runner::sourceRows(const Source& src, bool copy, unsigned needed, LaneVec& scratch,
                                   const float* (&rows)[4]) {
    if (src.file == File::Temp || src.file == File::Input || src.file == File::Output) {
        const LaneVec& reg = src.file == File::Temp    ? s_.temps[src.index]
                             : src.file == File::Input ? batch_.inputs[src.index]
                                                       : batch_.outputs[src.index];
        if (src.modifier == ModNone && !copy) {
            for (unsigned c = 0; c < 4; ++c) rows[c] = reg.v[src.swizzle[c]];
            return kWidth<V>;
        }
        for (unsigned c = 0; c < 4; ++c) {
            rows[c] = scratch.v[c];
            if (!(needed >> c & 1)) continue;
            for (unsigned q = 0; q < kLanes; q += kWidth<V>)
                packs::store(scratch.v[c] + q, modified(src.modifier, packs::load<V>(reg.v[src.swizzle[c]] + q)));
        }
        return kWidth<V>;
    }
    // Constants and defs: swizzled once, stored a value wide.
    float v[4];
    uniform(src, 0, v);
    for (unsigned c = 0; c < 4; ++c) {
        rows[c] = scratch.v[c];
        if (needed >> c & 1) packs::store(scratch.v[c], modified(src.modifier, packs::splat<V>(v[src.swizzle[c]])));
    }
    return 0;
}

template <typename V>
inline void Runner::stepWith(const Instruction& ins, const Step& st, const RunLanes& lanes) {
    Rows<V> src[3];
    for (unsigned n = 0; n < st.sources; ++n)
        src[n].step = sourceRows<V>(ins.src[n], st.copySource[n], st.needed[n], s_.scratch[n], src[n].row);
    // Matrix rows are consecutive constants, swizzled and modified like any source.
    V matrixRows[4][4];
    if (st.kernel == Kernel::Matrix)
        for (unsigned column = 0; column < st.columns; ++column) {
            float v[4];
            uniform(ins.src[1], static_cast<int>(column), v);
            for (unsigned c = 0; c < st.rows; ++c)
                matrixRows[column][c] = modified(ins.src[1].modifier, packs::splat<V>(v[ins.src[1].swizzle[c]]));
        }
    LaneVec& target = destination(ins.dst);
    const LaneMask writable = lanes.writable(ins.dst);
    // Most writes are unsaturated and whole: those store without asking.
    if (!ins.dst.saturate && writable == kAllLanes) {
        PlainSink<V> out{target};
        runKernel(st, src, matrixRows, lanes.wanted, out);
        return;
    }
    Sink<V> out(target, ins.dst.saturate, writable);
    runKernel(st, src, matrixRows, lanes.wanted, out);
}

// add t, a, b; mul t, (c, t); add r, (r, t) in one pass (see Kernel::AddMulAdd): every
// value in the same operations and operand order as the three steps, so the same bits.
template <typename V>
inline void Runner::stepFused(const Instruction* ins, const Step& st, const RunLanes& lanes) {
    const Instruction& add = ins[0];
    const Instruction& mul = ins[1];
    const Instruction& sum = ins[2];
    const unsigned mulT = st.rows, sumT = st.columns;
    Rows<V> a, b, c, r;
    a.step = sourceRows<V>(add.src[0], false, st.mask, s_.scratch[0], a.row);
    b.step = sourceRows<V>(add.src[1], false, st.mask, s_.scratch[1], b.row);
    c.step = sourceRows<V>(mul.src[1 - mulT], false, st.mask, s_.scratch[2], c.row);
    r.step = sourceRows<V>(sum.src[1 - sumT], false, st.mask, s_.scratch[3], r.row);
    auto run = [&](auto& tOut, auto& rOut) {
        for (unsigned k = 0; k < 4; ++k) {
            if (!(st.mask >> k & 1)) continue;
            for (unsigned q = 0; q < kLanes / kWidth<V>; ++q) {
                const V s = packs::add(a(k, q), b(k, q));
                const V m = mulT == 0 ? packs::mul(s, c(k, q)) : packs::mul(c(k, q), s);
                const V rv = r(k, q);
                tOut.put(k, q, m);
                rOut.put(k, q, sumT == 0 ? packs::add(m, rv) : packs::add(rv, m));
            }
        }
    };
    LaneVec& t = destination(add.dst);
    LaneVec& acc = destination(sum.dst);
    if (lanes.writable(add.dst) == kAllLanes && lanes.writable(sum.dst) == kAllLanes) {
        PlainSink<V> tOut{t}, rOut{acc};
        run(tOut, rOut);
        return;
    }
    Sink<V> tOut(t, false, lanes.writable(add.dst)), rOut(acc, false, lanes.writable(sum.dst));
    run(tOut, rOut);
}

// A run of planned instructions: flow control is not among them, so the lanes executing
// stay the same from the first to the last.
Runner::RunLanes Runner::runLanes(LaneMask active) const {
    RunLanes lanes;
    lanes.active = active;
    // Temporaries' lanes past the batch hold nothing anyone reads, nor do a pixel program's
    // outputs (the merger takes only the batch's lanes), so there only flow control makes a
    // write partial; a vertex program's outputs keep those lanes as they were.
    lanes.writableTemp = lanes.active | ~base_;
    lanes.writableOutput = code_.stage == Stage::Pixel ? lanes.writableTemp : lanes.active;
    lanes.wanted = code_.readsNeighbours ? lanes.active : lanes.active & batch_.live;
    return lanes;
}

template <typename V>
inline uint32_t Runner::stepRun(uint32_t pc) {
    const Instruction* code = code_.instructions.data();
    const Step* steps = code_.steps.data();
    const uint32_t count = static_cast<uint32_t>(code_.steps.size());
    const RunLanes lanes = runLanes();
    for (; pc < count && steps[pc].kernel != Kernel::Generic; ++pc) {
        const Kernel kernel = steps[pc].kernel;
        if (kernel == Kernel::Texture) {
            texture(code[pc]);
            if (!failure_.empty()) return pc + 1;
        } else if (kernel == Kernel::AddMulAdd) {
            if (lanes.active) stepFused<V>(&code[pc], steps[pc], lanes);
        } else if (kernel != Kernel::Skip && lanes.active) {
            stepWith<V>(code[pc], steps[pc], lanes);
        }
    }
    return pc;
}

uint32_t Runner::stepsNarrow(uint32_t pc) { return stepRun<packs::F4>(pc); }

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] uint32_t Runner::stepsWide(uint32_t pc) { return stepRun<packs::F8>(pc); }
#endif

Runner::StepRunFunction Runner::stepRunFunction() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (useWideLanes()) return &Runner::stepsWide;
#endif
    return &Runner::stepsNarrow;
}

}  // namespace glow::d3d9::shader
