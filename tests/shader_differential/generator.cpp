// The seeded generator of well-formed programs. Every choice comes from one 64-bit stream,
// so a seed names a program on every machine. Arguments of functions with a restricted
// domain are shaped to stay inside it (sqrt of |x| + c, exp of a clamped value).
#include "builders.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace glow::differential {

namespace {

// Builds a random program tree from a seed, plus a texture for it and a list of the features a
// tree uses. generate runs one Generator, which fills the constants and matrices, then writes the
// functions, the main body and the result expression. All of them draw from one Random, so adding,
// dropping or moving a draw changes what follows for the same seed. scope_ lists what may be read
// or written at the current point, loops_ the counters in reach, and budget_ how many compound
// expressions are left. features walks a finished tree through the two collect overloads.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next()
    {
        // This is the SplitMix64 step; changing a constant or shift would make each seed name a
        // different program.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive, since it is the divisor; the result lies in 0 to n - 1.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: range(2, 4) is 2 + below(3), so 2, 3 or 4.
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Takes a draw whatever the percentage, so a skipped call, for instance behind a
    // short-circuited &&, shifts the stream.
    bool chance(int percent) { return below(100) < percent; }
    // Keeps the top 53 bits and divides by 2^53, so the result is exact in a double and stays
    // below 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

private:
    uint64_t state_;
};

// One place that expressions may read or statements may write. An array contributes a slot per
// element and a struct one per member.
struct Slot {
    Place place;
    bool readable = true;
    // uv is the slot with this off: it can be read but is never picked as a target.
    bool writable = true;
    std::string array;  // the array this element belongs to, for counter-indexed access
    int arrayCount = 0;
};

struct Loop {
    std::string counter;
    int trips;
    bool real;  // [loop]: counter-indexed writes are not expressible there
};

class Generator {
public:
    Generator(uint64_t seed, bool ps20) : r_(seed)
    {
        p_.seed = seed;
        p_.ps20 = ps20;
        // Shared by the whole program rather than granted per statement, so expressions generated
        // late may shrink to plain leaves.
        budget_ = ps20 ? r_.range(6, 24) : r_.range(20, 110);
    }

    Program run()
    {
        // leaf picks from both lists with below(4), so the two counts must stay at four.
        for (int i = 0; i < 4; ++i) {
            std::vector<float> u;
            for (int c = 0; c < 4; ++c) u.push_back(value(2.0));
            p_.uniforms.push_back(u);
            u.clear();
            for (int c = 0; c < 4; ++c) u.push_back(value(2.0));
            p_.uniformArray.push_back(u);
        }
        const int matrices = r_.range(1, 3);
        for (int i = 0; i < matrices; ++i) {
            Matrix m;
            m.name = "M" + std::to_string(i);
            // The first matrix is always 4 x 4, so a result of four lanes finds at least one that
            // fits.
            m.rows = i == 0 ? 4 : r_.range(2, 4);
            m.columns = i == 0 ? 4 : r_.range(2, 4);
            m.rowMajor = r_.chance(50);
            for (auto& row : m.m)
                for (float& x : row) x = value(1.0);
            p_.matrices.push_back(m);
        }
        if (r_.chance(40)) {
            StructType s{"Rec0", {}};
            const int members = r_.range(2, 3);
            for (int i = 0; i < members; ++i) s.members.push_back({"m" + std::to_string(i), r_.range(1, 4)});
            p_.structs.push_back(s);
        }
        if (!p_.ps20 || r_.chance(50)) {
            const int functions = r_.range(1, 3);
            // Each function is added only once it is complete, so its body can call just the
            // earlier ones and recursion cannot arise.
            for (int i = 0; i < functions; ++i) p_.functions.push_back(function(i));
        }
        // uv enters the scope after the functions are built, which keeps it out of their bodies.
        scope_.push_back(Slot{at("uv", 2), true, false, {}, 0});
        block(p_.body, p_.ps20 ? r_.range(2, 5) : r_.range(3, 12), 0);
        // Generated last, while the variables declared at the top level of the body are still in
        // scope.
        p_.result = result();
        return p_;
    }

private:
    float value(double reach)
    {
        if (r_.chance(8)) return 0.0f;
        // Rounds to eighths, which a float holds exactly: with reach 2 and a draw of 0.7, 0.4 * 2
        // * 8 = 6.4 becomes 6 / 8 = 0.75.
        if (r_.chance(35)) return static_cast<float>(std::round((r_.unit() * 2 - 1) * reach * 8) / 8);
        return static_cast<float>((r_.unit() * 2 - 1) * reach);
    }

    Expr scalarLiteral(double reach) { return literal({value(reach)}); }

    // --- expressions -----------------------------------------------------------------

    std::vector<int> lanes(int count, int from)
    {
        std::vector<int> l;
        // Lanes may repeat, which suits reading; a write mask needs distinctLanes.
        for (int i = 0; i < count; ++i) l.push_back(r_.below(from));
        return l;
    }

    // `count` different lanes out of `from`, in random order: a write mask.
    std::vector<int> distinctLanes(int count, int from)
    {
        std::vector<int> all = {0, 1, 2, 3};
        // count must not exceed from, and from not exceed 4, because a growing resize would add
        // duplicate zeros to the mask.
        all.resize(static_cast<size_t>(from));
        // Shuffles from the back, swapping each position with one at or before it, then keeps the
        // first count lanes.
        for (size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[static_cast<size_t>(r_.below(static_cast<int>(i)))]);
        all.resize(static_cast<size_t>(count));
        return all;
    }

    // A value of `size` components from whatever fits: a variable, uv, a constant, a counter.
    Expr leaf(int size)
    {
        std::vector<const Slot*> readable;
        for (const Slot& s : scope_)
            if (s.readable) readable.push_back(&s);
        // Half the draws want a variable, two in ten a constant and three in ten a counter;
        // outside a loop the counter share falls to the constants as well.
        const int pick = r_.below(10);
        if (pick < 5 && !readable.empty()) {
            const Slot& s = *readable[static_cast<size_t>(r_.below(static_cast<int>(readable.size())))];
            Place pl = s.place;
            if (!s.array.empty()) {
                // Index by an enclosing loop's counter when the array is long enough.
                for (const Loop& l : loops_)
                    if (l.trips <= s.arrayCount && r_.chance(50)) {
                        // The trip count is no larger than the array, so the counter cannot run
                        // past its end. If several loops qualify, the last one chosen wins.
                        pl.index = -1;
                        pl.indexCounter = l.counter;
                    }
            }
            Expr e = read(pl);
            if (pl.size == size && r_.chance(50)) return e;
            // Also bridges a width mismatch: three lanes can come from a scalar by repeating its
            // only lane.
            return swizzle(e, lanes(size, pl.size));
        }
        if (pick < 7 || loops_.empty()) {
            if (r_.chance(50)) {
                Place pl = at("U" + std::to_string(r_.below(4)), 4);
                if (r_.chance(35)) {
                    // The constant array, by literal or by an enclosing loop's counter.
                    pl = at("UA", 4, r_.below(4));
                    // The constant array has four entries, hence the limit on trips.
                    for (const Loop& l : loops_)
                        if (l.trips <= 4 && r_.chance(60)) pl.index = -1, pl.indexCounter = l.counter;
                }
                return swizzle(read(pl), lanes(size, 4));
            }
            std::vector<float> v;
            for (int i = 0; i < size; ++i) v.push_back(value(3.0));
            return literal(v);
        }
        Expr c;
        c.kind = ExprKind::Counter;
        c.size = 1;
        c.name = loops_[static_cast<size_t>(r_.below(static_cast<int>(loops_.size())))].counter;
        // A counter is a scalar, so a wider request repeats it in a constructor.
        return size == 1 ? c : node(ExprKind::Construct, size, std::vector<Expr>(static_cast<size_t>(size), c));
    }

    Expr positive(int size, int depth)
    {
        // |x| + c, or x * x + c: inside the domain of sqrt, log and pow's base.
        Expr x = gen(size, depth);
        // Both operands are copies of the same tree, so the product is a square and cannot be
        // negative.
        Expr shaped = r_.chance(60) ? call("abs", size, {x}) : node(ExprKind::Binary, size, {x, x}, "*");
        // The offset runs from 0.25 to 1.125, well above the 1e-4 and 1e-3 limits below which the
        // evaluator gives up on roots, logarithms and powers.
        return node(ExprKind::Binary, size, {shaped, literal({static_cast<float>(0.25 + r_.below(8) * 0.125)})}, "+");
    }

    Expr bounded(int size, int depth)
    {
        Expr x = gen(size, depth);
        // Keeps the exponent within -4 to 3, and the sine form within -2.5 to 2.5, so exp stays
        // near 20 at most.
        if (r_.chance(50)) return call("clamp", size, {x, literal({-4.0f}), literal({3.0f})});
        return node(ExprKind::Binary, size, {call("sin", size, {x}), literal({2.5f})}, "*");
    }

    Expr coordinate(int depth)
    {
        // Saved and restored rather than cleared, because a coordinate may itself contain a
        // texture read with its own coordinate.
        const bool saved = inCoordinate_;
        inCoordinate_ = true;
        // Functions have no uv in scope, so there the coordinate has to be generated.
        Expr c = r_.chance(40) && !inFunction_ ? read(at("uv", 2)) : gen(2, depth);
        if (r_.chance(40)) c = call("frac", 2, {c});
        inCoordinate_ = saved;
        return c;
    }

    Expr gen(int size, int depth)
    {
        // depth limits the nesting of one expression and budget_ the size of the program. The
        // recursion ends because depth shrinks at each level, and leaf calls no generator.
        if (depth <= 0 || budget_ <= 0) return leaf(size);
        --budget_;
        --depth;
        if (r_.chance(4)) return special(size, depth);
        const int pick = r_.below(100);
        if (pick < 22) {
            // The repeated entries are weights: plus and times are each drawn two times in five,
            // minus once.
            static const char* ops[] = {"+", "-", "*", "*", "+"};
            const std::string op = ops[r_.below(5)];
            // At most one side becomes a scalar, so the other always supplies the full width of
            // the result.
            const bool scalarLeft = size > 1 && r_.chance(15), scalarRight = size > 1 && !scalarLeft && r_.chance(15);
            // A braced list is evaluated left to right, unlike plain function arguments, which
            // keeps the order of the two generators' draws fixed.
            return node(ExprKind::Binary, size, {gen(scalarLeft ? 1 : size, depth), gen(scalarRight ? 1 : size, depth)}, op);
        }
        if (pick < 26) {
            // The divisor stays away from zero: at least 0.25 from positive, or a literal of
            // magnitude 0.5 to 3.5.
            Expr d = r_.chance(50) ? positive(size, depth) : literal({static_cast<float>((r_.chance(50) ? 1 : -1) * (0.5 + r_.below(7) * 0.5))});
            if (r_.chance(40) && d.kind != ExprKind::Literal) d = node(ExprKind::Negate, size, {d});
            return node(ExprKind::Binary, size, {gen(size, depth), d}, "/");
        }
        if (pick < 29) return node(ExprKind::Negate, size, {gen(size, depth)});
        if (pick < 36) {
            Expr e = node(ExprKind::Select, size, {});
            // One lane makes a single test choose the whole vector; otherwise each lane is chosen
            // by its own test.
            const int c = r_.chance(60) ? 1 : size;
            // Relies on the comparisons being numbered from 0 without gaps up to kCompares.
            e.compare = static_cast<Compare>(r_.below(kCompares));
            e.args = {gen(c, depth), gen(c, depth), gen(size, depth), gen(size, depth)};
            return e;
        }
        if (pick < 42 && size > 1) {
            std::vector<Expr> parts;
            // Each part takes at least one of the remaining lanes, so the widths add up to exactly
            // size. For 4 lanes the split might be 2, 1 and 1.
            for (int left = size; left > 0;) {
                const int n = r_.range(1, left);
                parts.push_back(r_.chance(30) ? literal(std::vector<float>(static_cast<size_t>(n), value(2.0))) : gen(n, depth));
                // The literal above repeats one draw over its lanes, so they are drawn again here.
                // A literal that came from gen is redrawn too.
                if (parts.back().kind == ExprKind::Literal && n > 1)
                    for (float& v : parts.back().values) v = value(2.0);
                left -= n;
            }
            return node(ExprKind::Construct, size, std::move(parts));
        }
        if (pick < 48) {
            const int from = r_.range(1, 4);
            return swizzle(gen(from, depth), lanes(size, from));
        }
        // Under ps20 no texture read is generated inside another read's coordinate.
        if (pick < 54 && !(p_.ps20 && inCoordinate_)) {
            // A texture read, then the lanes wanted.
            Expr t;
            if (!p_.ps20 && r_.chance(40)) {
                t = node(ExprKind::TexLod, 4, {coordinate(depth)});
                // Levels 0 and 1 are the two that Texture holds.
                t.lod = r_.below(2);
            } else {
                t = node(ExprKind::Tex, 4, {coordinate(depth)});
            }
            return size == 4 && r_.chance(50) ? t : swizzle(t, lanes(size, 4));
        }
        if (pick < 57 && size > 1) {
            // A matrix built in place from rows: rows x columns with one side the result's.
            const bool vectorFirst = r_.chance(50);
            const int other = r_.range(2, 4);
            // For 3 result lanes and other = 2, vector first means 2 rows of 3 columns and a
            // vector of 2; matrix first means 3 rows of 2 columns, again with a vector of 2.
            const int rows = vectorFirst ? other : size, columns = vectorFirst ? size : other;
            Expr e = node(ExprKind::MulMatrix, size, {gen(vectorFirst ? rows : columns, depth)});
            // The rows get one level less depth, because up to four of them are generated at once.
            for (int r = 0; r < rows; ++r) e.args.push_back(gen(columns, depth - 1));
            // A negative index tells the evaluator to take the rows from the arguments after the
            // vector.
            e.matrix = -1;
            e.vectorFirst = vectorFirst;
            return e;
        }
        if (pick < 60) {
            std::vector<int> fits;
            for (size_t i = 0; i < p_.matrices.size(); ++i) {
                const Matrix& m = p_.matrices[i];
                if (m.columns == size || m.rows == size) fits.push_back(static_cast<int>(i));
            }
            if (!fits.empty()) {
                const int i = fits[static_cast<size_t>(r_.below(static_cast<int>(fits.size())))];
                const Matrix& m = p_.matrices[static_cast<size_t>(i)];
                // Vector times matrix returns one lane per column, matrix times vector one per
                // row. Only when both sides match is the order drawn: a 4 x 2 matrix asked for 2
                // lanes must have the vector first, with 4 lanes.
                bool vectorFirst = m.columns == size && (m.rows != size || r_.chance(50));
                Expr e = node(ExprKind::MulMatrix, size, {gen(vectorFirst ? m.rows : m.columns, depth)});
                e.matrix = i;
                e.vectorFirst = vectorFirst;
                return e;
            }
        }
        // Also catches the picks above that needed a wider result or a fitting matrix and found
        // none.
        return intrinsic(size, depth);
    }

    // A value that is exactly 0 or 1 per pixel, unknown to the compiler.
    Expr zeroOrOne(int size, int depth)
    {
        // step has only 0 and 1 as results, and the evaluator holds them without error, so a zero
        // from here counts as an exact one.
        if (r_.chance(50)) return call("step", size, {gen(size, depth), gen(size, depth)});
        return call("floor", size, {call("saturate", size, {gen(size, depth)})});
    }

    // The device's special cases: rcp(0), rsq(0), log(0) are infinite, zero times anything
    // is zero, exp(-inf) is 0, normalize and length of a zero vector are 0.
    Expr special(int size, int depth)
    {
        // Generated once and copied into each use, so the cases below that mention z twice work on
        // the same value.
        Expr z = zeroOrOne(size, depth);
        switch (r_.below(7)) {
        // With z = 0 the quotient is infinite and the outer product must bring it back to 0; with
        // z = 1 the result is the numerator.
        case 0: return node(ExprKind::Binary, size, {z, node(ExprKind::Binary, size, {gen(size, depth), z}, "/")}, "*");
        case 1: return node(ExprKind::Binary, size, {z, call("rsqrt", size, {z})}, "*");
        // Zero goes to -infinity and back to 0, and one goes to 0 and back to 1.
        case 2: return call("exp", size, {call("log", size, {z})});
        // When z is 0 the sign of the numerator decides: the quotient is an infinity that
        // saturates to 1 or to 0.
        case 3: return call("saturate", size, {node(ExprKind::Binary, size, {gen(size, depth), z}, "/")});
        case 4:
            if (size > 1) return call("normalize", size, {node(ExprKind::Binary, size, {z, gen(size, depth)}, "*")});
            // For a scalar result the zero vector is made by scaling three lanes with one zero or
            // one.
            return call("length", 1, {node(ExprKind::Binary, 3, {zeroOrOne(1, depth), gen(3, depth)}, "*")});
        case 5: return call("pow", size, {z, r_.chance(50) ? literal({0.0f}) : call("abs", size, {gen(size, depth)})});
        // The minimum takes the infinity away: z = 0 gives 4, z = 1 gives 1.
        default: return node(ExprKind::Binary, size, {call("min", size, {call("rsqrt", size, {z}), literal({4.0f})}), gen(size, depth)}, "+");
        }
    }

    Expr intrinsic(int size, int depth)
    {
        // One more than the highest case, so 25 falls to the default. Cases that do not suit the
        // size break out as well, and all of these end in the max below.
        const int pick = r_.below(26);
        switch (pick) {
        case 0: return call("abs", size, {gen(size, depth)});
        case 1: return call("min", size, {gen(size, depth), gen(size, depth)});
        case 2: return call("max", size, {gen(size, depth), gen(size, depth)});
        case 3: {
            const float lo = value(2.0);
            // The upper limit lies 0.25 to 2 above the lower one, so the range is never empty or
            // reversed.
            return call("clamp", size, {gen(size, depth), literal({lo}), literal({lo + 0.25f + static_cast<float>(r_.below(8)) * 0.25f})});
        }
        case 4: return call("saturate", size, {gen(size, depth)});
        case 5: return call("lerp", size, {gen(size, depth), gen(size, depth), gen(r_.chance(50) ? 1 : size, depth)});
        case 6: {
            if (size == 1) {
                const int n = r_.range(2, 4);
                return call("dot", 1, {gen(n, depth), gen(n, depth)});
            }
            break;
        }
        case 7:
            if (size == 3) return call("cross", 3, {gen(3, depth), gen(3, depth)});
            break;
        case 8:
            if (size > 1) return call("normalize", size, {gen(size, depth)});
            return call("length", 1, {gen(r_.range(2, 4), depth)});
        case 9: return call("frac", size, {gen(size, depth)});
        case 10: return call("floor", size, {gen(size, depth)});
        case 11: return call("ceil", size, {gen(size, depth)});
        case 12: return call("sqrt", size, {positive(size, depth)});
        case 13: return call("rsqrt", size, {positive(size, depth)});
        case 14: return call("exp", size, {bounded(size, depth)});
        case 15: return call("exp2", size, {bounded(size, depth)});
        case 16: return call("log", size, {positive(size, depth)});
        case 17: return call("log2", size, {positive(size, depth)});
        case 18: {
            // A literal exponent is a multiple of 0.5 from 0 to 4; a computed one is held between
            // -2 and 2.5. Together with a base of at least 0.25 this avoids the zero cases that
            // special covers.
            Expr y = r_.chance(40) ? literal({static_cast<float>(r_.range(0, 8)) * 0.5f}) : call("clamp", size, {gen(size, depth), literal({-2.0f}), literal({2.5f})});
            return call("pow", size, {positive(size, depth), y});
        }
        case 19: return call("sin", size, {gen(size, depth)});
        case 20: return call("cos", size, {gen(size, depth)});
        case 21: return call("step", size, {gen(size, depth), gen(size, depth)});
        case 22: {
            const float lo = value(1.5);
            // The edges are at least 0.25 apart, so the division by their difference stays clear
            // of zero.
            return call("smoothstep", size, {literal({lo}), literal({lo + 0.25f + static_cast<float>(r_.below(8)) * 0.25f}), gen(size, depth)});
        }
        case 23: return call("sign", size, {gen(size, depth)});
        case 24:
            if (size == 1) return call("length", 1, {gen(r_.range(2, 4), depth)});
            return call("abs", size, {gen(size, depth)});
        default: break;
        }
        return call("max", size, {gen(size, depth), gen(size, depth)});
    }

    // --- statements --------------------------------------------------------------------

    std::string fresh(const char* prefix) { return prefix + std::to_string(names_++); }

    void declare(std::vector<Stmt>& out, int depth)
    {
        const int kind = r_.below(10);
        Stmt d;
        d.kind = StmtKind::Declare;
        d.size = r_.range(1, 4);
        std::vector<Place> places;
        std::string array;
        if (kind < 2 && !p_.structs.empty()) {
            d.name = fresh("s");
            d.structType = 0;
            // Each member becomes a place of its own; the size drawn above for the declaration
            // plays no part in these.
            for (const auto& [member, size] : p_.structs[0].members) places.push_back(at(d.name, size, -1, member));
        } else if (kind < 4) {
            d.name = fresh("a");
            d.count = r_.range(2, 4);
            array = d.name;
            for (int i = 0; i < d.count; ++i) places.push_back(at(d.name, d.size, i));
        } else {
            d.name = fresh("v");
            places.push_back(at(d.name, d.size));
        }
        out.push_back(d);
        for (const Place& pl : places) {
            Stmt a;
            a.kind = StmtKind::Assign;
            a.target = pl;
            // A one-lane value for a wider place is legal, as assignment spreads it over all
            // lanes.
            a.value = gen(r_.chance(15) ? 1 : pl.size, r_.range(1, 3));
            out.push_back(a);
        }
        // Added only after the initial values are generated, so none of those can read the
        // variable being declared, which would be a read before any write.
        for (const Place& pl : places) scope_.push_back(Slot{pl, true, true, array, d.count});
        (void)depth;
    }

    // A writable slot of `size` components (any if 0; at least `size` if `wider`).
    const Slot* writableSlot(int size = 0, bool wider = false)
    {
        std::vector<const Slot*> w;
        for (const Slot& s : scope_)
            if (s.writable && (size == 0 || s.place.size == size || (wider && s.place.size > size))) w.push_back(&s);
        // The pointer leads into scope_, so it is valid only until that vector next grows or
        // shrinks. Null means nothing fits, and callers then emit no statement.
        if (w.empty()) return nullptr;
        return w[static_cast<size_t>(r_.below(static_cast<int>(w.size())))];
    }

    void assign(std::vector<Stmt>& out)
    {
        const Slot* s = writableSlot();
        if (!s) return;
        Stmt a;
        a.kind = StmtKind::Assign;
        a.target = s->place;
        if (!s->array.empty())
            for (const Loop& l : loops_)
                if (!l.real && l.trips <= s->arrayCount && r_.chance(60)) {
                    // Loops marked real are passed over for writes, though leaf may still use
                    // their counters for reads.
                    a.target.index = -1;
                    a.target.indexCounter = l.counter;
                }
        int size = a.target.size;
        if (size > 1 && r_.chance(55)) {
            std::vector<int> all = distinctLanes(r_.range(1, size), size);
            if (r_.chance(50)) std::sort(all.begin(), all.end());
            a.mask = all;
            // From here the value must be as wide as the mask, not the variable.
            size = static_cast<int>(all.size());
        }
        const int op = r_.below(10);
        // Of ten draws six are plain assignments, two add, one subtracts and one multiplies.
        a.op = op < 6 ? '=' : op < 8 ? '+' : op < 9 ? '-' : '*';
        const int shape = r_.below(100);
        if (shape < 15) {
            // The target's own lanes in another order, so reads and writes of one register overlap.
            Place self = a.target;
            self.lanes.clear();
            // Reads the same place that is written, so v.xy = v.yx style swaps occur; the
            // evaluator reads the whole right side before it stores anything.
            Expr rotated = swizzle(read(self), lanes(size, a.target.size));
            a.value = r_.chance(50) ? rotated : node(ExprKind::Binary, size, {rotated, gen(size, r_.range(0, 2))}, r_.chance(50) ? "+" : "*");
        } else if (shape < 25 && a.op == '=' && a.mask.empty() && size < 4) {
            // Limited to plain, unmasked assignments, where the evaluator's write cuts the value
            // down to the target's width.
            a.value = gen(r_.range(size + 1, 4), r_.range(1, 4));  // implicit truncation
        } else {
            a.value = gen(size > 1 && r_.chance(15) ? 1 : size, r_.range(1, 4));
        }
        if (a.op == '*' && r_.chance(70)) {
            // Keep repeated products from running away.
            a.value = call("clamp", a.value.size, {a.value, literal({-1.5f}), literal({1.5f})});
        }
        out.push_back(a);
    }

    Condition condition(int depth, bool onConstants, bool joined = false)
    {
        Condition c;
        c.compare = static_cast<Compare>(r_.below(kCompares));
        c.negate = r_.chance(15);
        if (!joined && r_.chance(25)) {
            c.join = r_.chance(50) ? '&' : '|';
            // The nested call passes joined as true, so a condition never has more than two tests.
            c.other.push_back(condition(depth, onConstants && r_.chance(50), true));
        }
        if (onConstants) {
            // Compares one lane of a constant, or a literal, with a literal, so the outcome is the
            // same for all pixels.
            c.left = r_.chance(70) ? swizzle(read(at("U" + std::to_string(r_.below(4)), 4)), {r_.below(4)}) : scalarLiteral(2.0);
            c.right = scalarLiteral(2.0);
        } else {
            c.left = gen(1, depth);
            c.right = r_.chance(50) ? scalarLiteral(1.0) : gen(1, depth);
        }
        return c;
    }

    void ifStatement(std::vector<Stmt>& out, int depth)
    {
        Stmt s;
        s.kind = StmtKind::If;
        s.condition = condition(r_.range(1, 2), r_.chance(30));
        // Variables declared in an arm go out of scope with it. Cutting scope_ back before the
        // else arm also keeps that arm from reading what the first one declared.
        const size_t mark = scope_.size();
        block(s.body, r_.range(1, 3), depth + 1);
        scope_.resize(mark);
        if (r_.chance(50)) {
            block(s.orElse, r_.range(1, 3), depth + 1);
            scope_.resize(mark);
        }
        // [branch] only where no arm reads a texture with gradients, which must not diverge.
        const int attribute = r_.below(10);
        if (attribute < 2) s.attribute = "flatten";
        else if (attribute < 4 && !p_.ps20 && !readsGradients(s.body) && !readsGradients(s.orElse)) s.attribute = "branch";
        out.push_back(std::move(s));
    }

    bool readsGradients(const Expr& e) const
    {
        // TexLod is not counted, since it names its level and needs no gradients.
        if (e.kind == ExprKind::Tex) return true;
        for (const Expr& a : e.args)
            if (readsGradients(a)) return true;
        return false;
    }

    bool readsGradients(const std::vector<Stmt>& body) const
    {
        for (const Stmt& s : body) {
            if (readsGradients(s.value) || readsGradients(s.condition.left) || readsGradients(s.condition.right) ||
                readsGradients(s.body) || readsGradients(s.orElse))
                return true;
            // One level is enough, because condition never nests a joined test any deeper.
            for (const Condition& c : s.condition.other)
                if (readsGradients(c.left) || readsGradients(c.right)) return true;
            for (const Expr& a : s.inArgs)
                if (readsGradients(a)) return true;
            if (s.kind == StmtKind::Call) {
                // Looks into the called function as well, where a texture read is just as much
                // inside the branch. This ends because functions call only earlier ones.
                const Function& f = p_.functions[static_cast<size_t>(s.function)];
                if (readsGradients(f.body) || readsGradients(f.result)) return true;
            }
        }
        return false;
    }

    void forStatement(std::vector<Stmt>& out, int depth)
    {
        Stmt s;
        s.kind = StmtKind::For;
        s.counter = fresh("i");
        s.loopAttribute = !p_.ps20 && r_.chance(30);
        if (!s.loopAttribute && r_.chance(20)) s.attribute = "unroll";
        const int length = r_.below(100);
        // Most loops run 1 to 4 times, short enough to index the small arrays. Some run 5 to 12
        // times, and only [loop] forms can reach 250 to 300.
        s.trips = length < 85 ? r_.range(1, 4) : length < 97 || !s.loopAttribute ? r_.range(5, 12) : r_.range(250, 300);
        // Pushed before the conditions and the body are generated, so both can use the counter.
        loops_.push_back(Loop{s.counter, s.trips, s.loopAttribute});
        const size_t mark = scope_.size();
        // The break's test reads only what is visible before the body, so it fits anywhere in it.
        Stmt b;
        b.kind = StmtKind::Break;
        // Generated before the body adds anything to scope_, which is what makes every insertion
        // point valid.
        b.condition = condition(1, false);
        Stmt c = b;
        c.kind = StmtKind::Continue;
        c.condition = condition(1, false);
        block(s.body, r_.range(1, 3), depth + 1);
        // The extra 1 allows insertion after the last statement too.
        if (r_.chance(40)) s.body.insert(s.body.begin() + r_.below(static_cast<int>(s.body.size()) + 1), b);
        // A while loop steps its counter at the end of the body, where continue would skip it.
        s.whileForm = r_.chance(20);
        if (!s.whileForm && r_.chance(20)) s.body.insert(s.body.begin() + r_.below(static_cast<int>(s.body.size()) + 1), c);
        scope_.resize(mark);
        // The counter is out of reach from here, matching the evaluator, which erases it when the
        // loop ends.
        loops_.pop_back();
        out.push_back(std::move(s));
    }

    void callStatement(std::vector<Stmt>& out)
    {
        if (p_.functions.empty()) return;
        const int fi = r_.below(static_cast<int>(p_.functions.size()));
        const Function& f = p_.functions[static_cast<size_t>(fi)];
        Stmt s;
        s.kind = StmtKind::Call;
        s.function = fi;
        std::set<std::string> used;
        // Finds a place not yet used in this call, so the result and the out arguments never share
        // a variable, array element or member. It gives up after eight draws that hit used places.
        auto takePlace = [&](int size, bool wider) -> const Slot* {
            for (int tries = 0; tries < 8; ++tries) {
                const Slot* w = writableSlot(size, wider);
                if (!w) return nullptr;
                std::string k = w->place.base + "[" + std::to_string(w->place.index) + "]" + w->place.member;
                // insert reports whether the key was new, so testing and reserving the place are
                // one step.
                if (used.insert(k).second) return w;
            }
            return nullptr;
        };
        const Slot* target = takePlace(f.returnSize, false);
        // Leaving here or below drops the whole call; nothing has been added to out yet, but the
        // draws are spent.
        if (!target) return;
        s.target = target->place;
        for (const Param& p : f.params) {
            if (p.kind == ParamKind::In) {
                // Input arguments may read a place that the call also writes, as they are copied
                // in before the body runs.
                s.inArgs.push_back(gen(p.size, r_.range(1, 3)));
                continue;
            }
            // Out arguments may name some lanes of a wider variable, in any order.
            const Slot* w = takePlace(p.size, r_.chance(40));
            if (!w) return;
            Place arg = w->place;
            if (arg.size > p.size || (arg.size > 1 && r_.chance(30))) {
                // Needed whenever the variable is wider than the parameter; at equal width it just
                // reorders the lanes. Distinct lanes ensure that no lane is written twice on the
                // way back.
                arg.lanes = distinctLanes(p.size, arg.size);
            }
            s.outArgs.push_back(arg);
        }
        out.push_back(std::move(s));
    }

    void block(std::vector<Stmt>& out, int count, int depth)
    {
        for (int i = 0; i < count; ++i) {
            const int pick = r_.below(100);
            // A scope holding only uv offers nothing to write, so the first statement of the main
            // body is a declaration.
            if (pick < 25 || scope_.size() < 2) declare(out, depth);
            else if (pick < 60) assign(out);
            else if (pick < 72 && depth < 3) ifStatement(out, depth);
            else if (pick < 82 && depth < 3) forStatement(out, depth);
            else if (pick < 94) callStatement(out);
            else assign(out);
        }
    }

    Function function(int index)
    {
        Function f;
        f.name = "f" + std::to_string(index);
        f.returnSize = r_.range(1, 4);
        const int params = r_.range(1, 3);
        inFunction_ = true;
        const size_t mark = scope_.size();
        std::vector<Stmt> init;
        for (int i = 0; i < params; ++i) {
            // The cast relies on ParamKind having exactly the values 0 to 2. Names restart at p0
            // for each function, which is fine because every call has its own Frame.
            Param p{"p" + std::to_string(i), r_.range(1, 4), static_cast<ParamKind>(r_.below(3))};
            f.params.push_back(p);
            Place pl = at(p.name, p.size);
            if (p.kind == ParamKind::Out) {
                Stmt a;
                a.kind = StmtKind::Assign;
                a.target = pl;
                // Out parameters are held back from scope_ until their first values exist, so
                // those values can read only in and inout parameters.
                init.push_back(a);
            } else {
                scope_.push_back(Slot{pl, true, true, {}, 0});
            }
        }
        // Out parameters get a whole value first; then they can be read like the rest.
        for (Stmt& a : init) {
            a.value = gen(a.target.size, 2);
            f.body.push_back(a);
        }
        for (const Stmt& a : init) scope_.push_back(Slot{a.target, true, true, {}, 0});
        // Starts at depth 1, so a function may nest one level less than the main body.
        block(f.body, r_.range(1, 3), 1);
        // Generated before the scope is cut back, so the return value can read the function's
        // locals.
        f.result = gen(f.returnSize, 3);
        scope_.resize(mark);
        inFunction_ = false;
        return f;
    }

    Expr result()
    {
        // The outputs read several live variables so that a wrong store shows.
        std::vector<Expr> parts;
        int left = 4;
        std::vector<const Slot*> readable;
        for (const Slot& s : scope_)
            if (s.readable && s.place.base != "uv") readable.push_back(&s);
        while (left > 0) {
            const int n = r_.range(1, left);
            if (!readable.empty() && r_.chance(75)) {
                const Slot& s = *readable[static_cast<size_t>(r_.below(static_cast<int>(readable.size())))];
                // Any width can be drawn from any variable, since lanes may repeat.
                parts.push_back(swizzle(read(s.place), lanes(n, s.place.size)));
            } else {
                parts.push_back(gen(n, 2));
            }
            left -= n;
        }
        Expr all = node(ExprKind::Construct, 4, std::move(parts));
        // If one part supplied all four lanes, the constructor around it is dropped.
        if (all.args.size() == 1) all = all.args[0];
        return all;
    }

    Random r_;
    Program p_;
    int budget_;
    int names_ = 0;
    bool inFunction_ = false;
    bool inCoordinate_ = false;
    std::vector<Slot> scope_;
    std::vector<Loop> loops_;
};

void collect(const Expr& e, std::set<std::string>& f, const Program& p)
{
    switch (e.kind) {
    case ExprKind::Literal: break;
    case ExprKind::Read:
        // Kept apart from ordinary arrays, so a read of the constant array does not count as array
        // or counter-index.
        if (e.place.base == "UA") {
            f.insert(e.place.indexCounter.empty() ? "uniform-array" : "uniform-array-by-counter");
            break;
        }
        if (!e.place.indexCounter.empty()) f.insert("counter-index");
        if (e.place.index >= 0) f.insert("array");
        if (!e.place.member.empty()) f.insert("struct");
        break;
    case ExprKind::Counter: f.insert("counter"); break;
    case ExprKind::Swizzle: f.insert("swizzle"); break;
    case ExprKind::Negate: f.insert("negate"); break;
    case ExprKind::Binary: f.insert(e.name == "/" ? "divide" : "arith"); break;
    case ExprKind::Select: f.insert("select"); break;
    case ExprKind::Intrinsic: f.insert(e.name); break;
    case ExprKind::Construct:
        f.insert("construct");
        for (const Expr& a : e.args)
            if (a.kind == ExprKind::Literal) f.insert("construct-literal");
        break;
    case ExprKind::MulMatrix: {
        if (e.matrix < 0) {
            f.insert(e.vectorFirst ? "mul(v,local)" : "mul(local,v)");
            // Leaves only the switch; the vector and the rows are still visited by the loop at the
            // end.
            break;
        }
        const Matrix& m = p.matrices[static_cast<size_t>(e.matrix)];
        // Builds names such as mul(v,M)-row-small: the operand order, the storage order, then a
        // suffix for anything but 4 x 4.
        f.insert(std::string(e.vectorFirst ? "mul(v,M)" : "mul(M,v)") + (m.rowMajor ? "-row" : "-column") +
                 (m.rows == 4 && m.columns == 4 ? "" : "-small"));
        break;
    }
    case ExprKind::Tex: f.insert("tex2D"); break;
    case ExprKind::TexLod: f.insert("tex2Dlod"); break;
    }
    for (const Expr& a : e.args) collect(a, f, p);
}

// inLoop and inDataIf describe the surroundings. They are only ever switched on when going down,
// so they hold for everything nested inside.
void collect(const std::vector<Stmt>& body, std::set<std::string>& f, const Program& p, bool inLoop, bool inDataIf)
{
    for (const Stmt& s : body) {
        switch (s.kind) {
        case StmtKind::Declare: break;
        case StmtKind::Assign:
            // A sorted mask such as xz counts as plain; any other order, such as zx, is a feature
            // of its own.
            if (!s.mask.empty()) f.insert(std::is_sorted(s.mask.begin(), s.mask.end()) ? "mask" : "permuted-mask");
            if (s.op != '=') f.insert("compound");
            if (!s.target.indexCounter.empty()) f.insert("counter-index-write");
            if (s.value.kind == ExprKind::Literal) f.insert("literal-store");
            collect(s.value, f, p);
            break;
        case StmtKind::If: {
            // Judged by the left side of the first test alone: a literal or a swizzled constant
            // there counts as constant, whatever the right side reads.
            const bool onData = s.condition.left.kind != ExprKind::Literal &&
                                !(s.condition.left.kind == ExprKind::Swizzle && s.condition.left.args[0].place.base[0] == 'U');
            f.insert(onData ? "if-data" : "if-constant");
            if (!s.attribute.empty()) f.insert("[" + s.attribute + "]");
            if (s.condition.join || s.condition.negate) f.insert("logic");
            // Uniforms are data to the compiler too: only a literal test is decided when compiling.
            const bool runtime = s.condition.left.kind != ExprKind::Literal;
            collect(s.condition.left, f, p);
            collect(s.condition.right, f, p);
            collect(s.body, f, p, inLoop, inDataIf || runtime);
            collect(s.orElse, f, p, inLoop, inDataIf || runtime);
            break;
        }
        case StmtKind::For:
            f.insert(s.loopAttribute ? "[loop]" : s.attribute == "unroll" ? "[unroll]" : "for");
            if (s.whileForm) f.insert("while");
            if (s.trips > 255) f.insert("over-255-trips");
            if (inDataIf) f.insert("loop-in-runtime-if");
            // A loop inside this one sees inLoop as true, and inDataIf is handed on unchanged, so
            // an if outside both is still noticed.
            collect(s.body, f, p, true, inDataIf);
            break;
        case StmtKind::Continue:
        case StmtKind::Break:
            f.insert(s.kind == StmtKind::Break ? "break" : "continue");
            collect(s.condition.left, f, p);
            collect(s.condition.right, f, p);
            break;
        case StmtKind::Call: {
            f.insert("call");
            // Looks at the signature, not the arguments, so a call counts as soon as the function
            // has such a parameter.
            for (const Param& param : p.functions[static_cast<size_t>(s.function)].params)
                if (param.kind != ParamKind::In) f.insert(param.kind == ParamKind::Out ? "out-param" : "inout-param");
            if (inLoop) f.insert("call-in-loop");
            for (const Expr& a : s.inArgs) collect(a, f, p);
            break;
        }
        }
    }
}

}  // namespace

Program generate(uint64_t seed, bool ps20) { return Generator(seed, ps20).run(); }

Texture makeTexture(uint64_t seed)
{
    // The altered seed gives the texture a stream separate from the program's, so changes to the
    // generator leave the texels alone.
    Random r(seed ^ 0x7E57u);
    Texture t;
    auto fill = [&](std::vector<float>& v, int n) {
        // Texels are multiples of 1/64 from 0 to 1 inclusive, which a float holds exactly; the
        // evaluator treats them as free of error.
        for (int i = 0; i < n * n * 4; ++i) v.push_back(static_cast<float>(r.below(65)) / 64.0f);
    };
    fill(t.level0, Texture::kSize);
    // The smaller level is drawn on its own, not averaged from level 0, so sampling the wrong one
    // generally gives a different colour.
    fill(t.level1, Texture::kSize / 2);
    return t;
}

std::vector<std::string> features(const Program& p)
{
    std::set<std::string> f;
    if (p.ps20) f.insert("ps_2_0");
    collect(p.body, f, p, false, false);
    collect(p.result, f, p);
    for (const Function& fn : p.functions) {
        std::set<std::string> inner;
        // Functions are scanned once each whether or not anything calls them, and as if outside
        // any loop or if.
        collect(fn.body, inner, p, false, false);
        collect(fn.result, inner, p);
        f.insert(inner.begin(), inner.end());
    }
    // Coming from a set, the names are sorted and free of duplicates.
    return {f.begin(), f.end()};
}

}  // namespace glow::differential
