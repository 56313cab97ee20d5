// The arithmetic opcodes, each a few operations on whole batches.
#include "d3d9/shader/vm/runner.h"

#include "d3d9/shader/vm/arithmetic.h"
#include "d3d9/shader/vm/lanes.h"
#include "d3d9/shader/vm/transcendentals.h"

#include <cmath>

namespace glow::d3d9::shader {

namespace tr = transcendentals;

// Column i of the result is the dot product of source 0 with the register i places after source 1,
// which read() reaches through its offset argument. With rows 4 and columns 3, three consecutive
// registers give x, y and z.
void Runner::matrix(const Instruction& ins, unsigned rows, unsigned columns) {
    const LaneVec& a = operand(ins.src[0], s_.scratch[0]);
    LaneVec& row = s_.scratch[1];
    // The result is collected here and written only after the last column, because `a` may be the
    // live register itself and the destination may be that same register.
    LaneVec& r = s_.scratch[2];
    for (unsigned i = 0; i < columns; ++i) {
        read(ins.src[1], row, static_cast<int>(i));
        // The row's element first, so two NaNs give the source's, as the straight path has it.
        lanes::Lanes sum = lanes::mul(lanes::load(row.v[0]), lanes::load(a.v[0]));
        for (unsigned c = 1; c < rows; ++c) sum = lanes::add(sum, lanes::mul(lanes::load(row.v[c]), lanes::load(a.v[c])));
        lanes::store(r.v[i], sum);
    }
    // Three columns give the mask 7, so w keeps its old value even when the destination mask names
    // it.
    write(ins, r, (1u << columns) - 1);
}

// Fetches up to three sources, builds the result in scratch[2] and passes it to write(), which
// applies the masks, predicate and saturation. Cases that define fewer than four components call
// write() themselves with a narrower mask and return.
void Runner::arithmetic(const Instruction& ins) {
    // A source the instruction lacks still needs a valid reference, since `each` loads all three
    // for every opcode. Its stale contents are ignored by the operation. The third source uses
    // scratch[3] because scratch[2] is the result.
    const LaneVec& a = ins.sourceCount > 0 ? operand(ins.src[0], s_.scratch[0]) : s_.scratch[0];
    const LaneVec& b = ins.sourceCount > 1 ? operand(ins.src[1], s_.scratch[1]) : s_.scratch[1];
    const LaneVec& c3 = ins.sourceCount > 2 ? operand(ins.src[2], s_.scratch[3]) : s_.scratch[3];
    LaneVec& r = s_.scratch[2];
    using lanes::Lanes;
    using lanes::load;
    // Component-wise operations on whole batches.
    auto each = [&](auto f) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], f(load(a.v[c]), load(b.v[c]), load(c3.v[c])));
    };
    auto splatAll = [&](Lanes x) {
        for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], x);
    };
    auto replicate = [&](auto f) {
        for (unsigned l = 0; l < kLanes; ++l) r.v[0][l] = f(l);
        splatAll(load(r.v[0]));
    };
    // The products are added strictly from x onwards. Float addition is not associative, so
    // another order could change the low bits and part from the straight path.
    auto dotOf = [&](const LaneVec& x, const LaneVec& y, unsigned n) {
        Lanes sum = lanes::mul(load(x.v[0]), load(y.v[0]));
        for (unsigned c = 1; c < n; ++c) sum = lanes::add(sum, lanes::mul(load(x.v[c]), load(y.v[c])));
        return sum;
    };
    auto dot = [&](unsigned n) { return dotOf(a, b, n); };
    const Lanes zero{}, one = lanes::splat(1.0f), half = lanes::splat(0.5f);
    switch (ins.opcode) {
    // The source goes to write() without a copy in `r`. When the destination is the address
    // register, the rounding to an integer happens in writeMasked().
    case OpMov: case OpMova: write(ins, a); return;
    case OpAdd: each([](Lanes x, Lanes y, Lanes) { return lanes::add(x, y); }); break;
    case OpSub: each([](Lanes x, Lanes y, Lanes) { return x - y; }); break;
    case OpMul: each([](Lanes x, Lanes y, Lanes) { return lanes::mul(x, y); }); break;
    case OpMad: each([](Lanes x, Lanes y, Lanes z) { return lanes::add(lanes::mul(x, y), z); }); break;
    case OpRcp: replicate([&](unsigned l) { return arith::rcp(a.v[0][l]); }); break;
    case OpRsq: replicate([&](unsigned l) { return arith::rsq(a.v[0][l]); }); break;
    case OpExp: tr::exp2(a.v[0], r.v[0], kLanes); splatAll(load(r.v[0])); break;
    case OpLog: tr::log2abs(a.v[0], r.v[0], kLanes); splatAll(load(r.v[0])); break;
    case OpPow: tr::pow(a.v[0], b.v[0], r.v[0], kLanes); splatAll(load(r.v[0])); break;
    case OpDp3: splatAll(dot(3)); break;
    case OpDp4: splatAll(dot(4)); break;
    case OpDp2Add: splatAll(lanes::add(dot(2), load(c3.v[0]))); break;
    // A comparison with NaN is false, so min and max both return the second source then: min(NaN,
    // 3) is 3, but min(3, NaN) is NaN.
    case OpMin: each([](Lanes x, Lanes y, Lanes) { return lanes::select(x < y, x, y); }); break;
    case OpMax: each([](Lanes x, Lanes y, Lanes) { return lanes::select(x >= y, x, y); }); break;
    case OpSlt: each([&](Lanes x, Lanes y, Lanes) { return lanes::select(x < y, one, zero); }); break;
    case OpSge: each([&](Lanes x, Lanes y, Lanes) { return lanes::select(x >= y, one, zero); }); break;
    case OpAbs: each([](Lanes x, Lanes, Lanes) { return lanes::abs(x); }); break;
    // The difference of two tests gives 1, -1 or 0, and 0 for NaN since both tests fail.
    case OpSgn: each([&](Lanes x, Lanes, Lanes) { return lanes::select(x > zero, one, zero) - lanes::select(x < zero, one, zero); }); break;
    // With x = 0.25, y = 8 and z = 4 this is 0.25 * 4 + 4 = 5.
    case OpLrp: each([](Lanes x, Lanes y, Lanes z) { return lanes::add(lanes::mul(x, y - z), z); }); break;
    // Negative zero counts as >= 0 and picks y, while NaN picks z.
    case OpCmp: each([&](Lanes x, Lanes y, Lanes z) { return lanes::select(x >= zero, y, z); }); break;
    // The test is strict: exactly 0.5 picks z.
    case OpCnd: each([&](Lanes x, Lanes y, Lanes z) { return lanes::select(x > half, y, z); }); break;
    case OpFrc:
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned l = 0; l < kLanes; ++l) r.v[c][l] = arith::frc(a.v[c][l]);
        break;
    case OpLit:
        tr::litPower(a.v[0], a.v[1], a.v[3], r.v[2], kLanes);
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = 1.0f;
            // Written as a comparison so that NaN, like a negative value, gives 0.
            r.v[1][l] = a.v[0][l] > 0.0f ? a.v[0][l] : 0.0f;
            r.v[3][l] = 1.0f;
        }
        break;
    case OpDst:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = 1.0f;
            r.v[1][l] = arith::mul(a.v[1][l], b.v[1][l]);
            r.v[2][l] = a.v[2][l];
            r.v[3][l] = b.v[3][l];
        }
        break;
    case OpCrs:
        for (unsigned l = 0; l < kLanes; ++l) {
            r.v[0][l] = a.v[1][l] * b.v[2][l] - a.v[2][l] * b.v[1][l];
            r.v[1][l] = a.v[2][l] * b.v[0][l] - a.v[0][l] * b.v[2][l];
            r.v[2][l] = a.v[0][l] * b.v[1][l] - a.v[1][l] * b.v[0][l];
            // The mask 7 below keeps this filler from reaching the destination's w.
            r.v[3][l] = 0.0f;
        }
        write(ins, r, 7);
        return;
    case OpNrm: {   // the batch forms, so the sum's and products' NaNs follow their rules
        // r.v[3] serves as working space for the squared length and then its reciprocal root. The
        // factor is loaded into `f` before the last loop overwrites that row. For (3, 0, 4) the
        // sum is 25 and the factor 0.2, giving (0.6, 0, 0.8); w is scaled by the same factor.
        lanes::store(r.v[3], dotOf(a, a, 3));
        for (unsigned l = 0; l < kLanes; ++l) r.v[3][l] = arith::rsq(r.v[3][l]);
        const Lanes f = load(r.v[3]);
        for (unsigned c = 0; c < 4; ++c) lanes::store(r.v[c], lanes::mul(load(a.v[c]), f));
        break;
    }
    case OpSinCos:
        splatAll(zero);   // z and w; x and y get cos and sin
        tr::sincos(a.v[0], r.v[0], r.v[1], kLanes);
        write(ins, r, 3);
        return;
    case OpExpp:
        // vs_1_1 fills four components; later models replicate the full result.
        tr::exp2(a.v[0], r.v[2], kLanes);
        if (code_.stage == Stage::Vertex && code_.major == 1) {
            for (unsigned l = 0; l < kLanes; ++l) {
                // For 2.5 the four components are 4 (2 to the whole part), 0.5 (the fraction),
                // about 5.657 (the full result, already in z) and 1.
                const float whole = std::floor(a.v[0][l]);
                r.v[0][l] = std::exp2(whole);   // exact
                r.v[1][l] = a.v[0][l] - whole;
                r.v[3][l] = 1.0f;
            }
        } else {
            splatAll(load(r.v[2]));
        }
        break;
    case OpLogp:
        tr::log2abs(a.v[0], r.v[2], kLanes);
        if (code_.stage == Stage::Vertex && code_.major == 1) {
            for (unsigned l = 0; l < kLanes; ++l) {
                const float x = std::fabs(a.v[0][l]);
                // Zero is handled apart because frexp gives it a mantissa of 0, not one in [0.5,
                // 1).
                if (x == 0.0f) {
                    r.v[0][l] = -INFINITY;
                    r.v[1][l] = 1.0f;
                } else {
                    int e = 0;
                    const float m = std::frexp(x, &e);   // x = m * 2^e, m in [0.5, 1)
                    // Moves the mantissa from [0.5, 1) to [1, 2) and lowers the exponent to match.
                    // For 10, frexp gives 0.625 and 4, so x gets 3 and y gets 1.25, and 1.25 * 8
                    // is 10.
                    r.v[0][l] = static_cast<float>(e - 1);
                    r.v[1][l] = m * 2.0f;
                }
                r.v[3][l] = 1.0f;
            }
        } else {
            splatAll(load(r.v[2]));
        }
        break;
    // An opcode not listed here leaves the destination untouched.
    default: return;
    }
    write(ins, r);
}


}  // namespace glow::d3d9::shader
