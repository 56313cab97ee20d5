/*
 * Judges a program by drawing it on both devices and comparing the pixels with the evaluator's,
 * and shrinks a failing program while its failure stays the same. judge settles the verdict in a
 * fixed order: broken tree, refused compile, mismatch with the evaluator, then disagreement
 * between the devices. minimize feeds judge with candidates made by Reducer and keeps those that
 * fail alike, then tries to drop uncalled functions and the structs. faultClass turns what is left
 * into a name for grouping.
 */
#include "differential.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace glow::differential {

namespace {

// Refusals that name a limit of the target profile rather than a fault.
bool isLimit(const std::string& code, const std::string& errors)
{
    // Either the code or the wording is enough, so a refusal with another code, or with none, can
    // still count as a limit.
    return code == "X5607" || code == "X5608" || code == "X5609" || code == "X5610" || code == "X4516" ||
           errors.find("constant register index") != std::string::npos || errors.find("nested more than") != std::string::npos;
}

// The first error of a compiler's text (warnings may come before it), or its first line.
std::string firstLine(const std::string& s)
{
    size_t start = s.find(": error ");
    // When the error is on the first line, rfind returns npos, and npos + 1 wraps to 0, the start
    // of the text.
    start = start == std::string::npos ? 0 : s.rfind('\n', start) + 1;
    const size_t end = s.find('\n', start);
    return end == std::string::npos ? s.substr(start) : s.substr(start, end - start);
}

bool sameFloat(float a, float b, double tolerance)
{
    // NaN matches only NaN. An infinite b needs an equal a, because inf - inf is NaN and would
    // fail the tolerance test even for equal values.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(b)) return a == b;
    return std::fabs(static_cast<double>(a) - b) <= tolerance;
}

// Indexed by the kind given to DeviceRunner::run.
const char* kDevice[] = {"HAL", "REF"};

// pixel counts row by row: were kTarget 8, pixel 10 would print as (2,1). Nine digits are enough
// to tell any two floats apart.
std::string describe(int device, int pixel, int lane, float got, double expected, double tolerance)
{
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "%s pixel (%d,%d).%c = %.9g, expected %.9g +- %.3g", kDevice[device], pixel % kTarget,
                  pixel / kTarget, "xyzw"[lane], static_cast<double>(got), expected, tolerance);
    return buffer;
}

}  // namespace

const char* verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Agree: return "agree";
    case Verdict::OverLimits: return "over-limits";
    case Verdict::Refused: return "refused";
    case Verdict::Mismatch: return "mismatch";
    case Verdict::DevicesDiffer: return "devices-differ";
    case Verdict::Unjudged: return "unjudged";
    }
    return "?";
}

// Warnings do not match, as the pattern needs the word error before the number. It also works on
// the single line that firstLine keeps in Outcome::detail, which minimize and faultClass rely on.
std::string errorCode(const std::string& errors)
{
    std::smatch m;
    static const std::regex code("error (X[0-9]+)");
    return std::regex_search(errors, m, code) ? m[1].str() : std::string{};
}

Outcome judge(const Program& p, const Texture& t, DeviceRunner& runner)
{
    Outcome o;
    // Evaluated before anything is compiled, so a broken tree costs no device run.
    const Evaluation ev = evaluate(p, t);
    if (!ev.wellFormed) return {Verdict::Unjudged, ev.problem};
    const std::string source = toEffect(p);
    DeviceResult r[2] = {runner.run(0, p, source), runner.run(1, p, source)};
    for (const DeviceResult& d : r) {
        if (d.created) continue;
        const std::string code = errorCode(d.errors);
        o.verdict = isLimit(code, d.errors) ? Verdict::OverLimits : Verdict::Refused;
        o.detail = firstLine(d.errors);
        return o;
    }
    for (int px = 0; px < kTarget * kTarget; ++px) {
        const PixelReference& ref = ev.pixels[static_cast<size_t>(px)];
        for (int c = 0; c < 4; ++c) {
            const size_t i = static_cast<size_t>(px * 4 + c);
            if (ref.ambiguous || !ref.comparable[static_cast<size_t>(c)]) {
                ++o.skipped;
                continue;
            }
            // Counted once per lane, not per device, so compared and skipped add up to kTarget *
            // kTarget * 4.
            ++o.compared;
            for (int d = 0; d < 2; ++d) {
                const float got = r[d].pixels[i];
                // The reference is narrowed to float because the devices deliver floats. Testing
                // the verdict keeps the first mismatch as the detail while the loops run on to
                // complete the counts.
                if (!sameFloat(got, static_cast<float>(ref.value[c]), ref.tolerance[c]) && o.verdict == Verdict::Agree) {
                    o.verdict = Verdict::Mismatch;
                    o.detail = describe(d, px, c, got, ref.value[c], ref.tolerance[c]);
                }
            }
        }
    }
    if (o.verdict != Verdict::Agree) return o;
    // The two devices run the same rules: where the evaluator cannot judge, they still agree.
    for (size_t i = 0; i < r[0].pixels.size(); ++i) {
        const float a = r[0].pixels[i], b = r[1].pixels[i];
        // This pass includes the lanes skipped above. The tolerance grows with the value: 1e-5 at
        // b = 0, about 1e-3 at b = 100.
        if (!sameFloat(a, b, 1e-5 * (1 + std::fabs(static_cast<double>(b))))) {
            o.verdict = Verdict::DevicesDiffer;
            o.detail = describe(0, static_cast<int>(i / 4), static_cast<int>(i % 4), a, b, 1e-5);
            return o;
        }
    }
    return o;
}

namespace {

// The value 0.5 marks a finished literal: Reducer::expr offers no reduction for one made only of
// 0.5. If the two differed, minimize would replace the same literal again and again until its
// budget ran out.
Expr literalOf(int size)
{
    Expr e;
    e.kind = ExprKind::Literal;
    e.size = size;
    e.values.assign(static_cast<size_t>(size), 0.5f);
    return e;
}

// Applies the k-th possible reduction of a program, counting them in a fixed walk.
class Reducer {
public:
    explicit Reducer(int target) : target_(target) {}

    // Returns false when the target lies beyond the last possible reduction, which tells minimize
    // that its sweep is over. Use a new Reducer for each program, since the count is not reset.
    bool reduce(Program& p)
    {
        if (list(p.body)) return true;
        for (Function& f : p.functions)
            if (list(f.body)) return true;
        if (expr(p.result)) return true;
        for (Function& f : p.functions)
            if (expr(f.result)) return true;
        return false;
    }

private:
    // Each call uses up a number, so it must come last in a condition. Called before the other
    // tests, it could spend the target on a reduction that does not apply, and the sweep would end
    // early.
    bool hit() { return n_++ == target_; }

    // inner is taken by value because callers pass a branch of body[i], which the erase destroys.
    static void splice(std::vector<Stmt>& body, size_t i, std::vector<Stmt> inner)
    {
        body.erase(body.begin() + static_cast<long>(i));
        body.insert(body.begin() + static_cast<long>(i), inner.begin(), inner.end());
    }

    bool list(std::vector<Stmt>& body)
    {
        for (size_t i = 0; i < body.size(); ++i) {
            if (hit()) {
                body.erase(body.begin() + static_cast<long>(i));
                return true;
            }
            Stmt& s = body[i];
            if (s.kind == StmtKind::If) {
                // An If can give way to its first branch, give way to its else branch, or merely
                // lose the else branch.
                if (hit()) return splice(body, i, s.body), true;
                if (!s.orElse.empty() && hit()) return splice(body, i, s.orElse), true;
                if (!s.orElse.empty() && hit()) return s.orElse.clear(), true;
            }
            if (!s.attribute.empty() && hit()) return s.attribute.clear(), true;
            if (s.condition.join && hit()) return s.condition.join = 0, s.condition.other.clear(), true;
            if (s.condition.join && hit()) {
                // Copied out first, since other[0] lives inside the condition being overwritten.
                Condition keep = s.condition.other[0];
                return s.condition = keep, true;
            }
            if (s.condition.negate && hit()) return s.condition.negate = false, true;
            if (s.kind == StmtKind::For) {
                if (s.trips > 1 && hit()) return s.trips = 1, true;
                if (s.loopAttribute && hit()) return s.loopAttribute = false, true;
            }
            if (s.kind == StmtKind::Assign) {
                // A one-lane value spreads over a target of any width in HLSL, so the mask can go
                // without changing the value.
                if (!s.mask.empty() && s.op == '=' && s.value.size == 1 && hit()) return s.mask.clear(), true;
                if (s.op != '=' && hit()) return s.op = '=', true;
            }
        }
        // Nested parts come after every statement of this level has been offered, so low numbers
        // stand for the larger cuts.
        for (Stmt& s : body) {
            if (list(s.body) || list(s.orElse)) return true;
            if (expr(s.value) || expr(s.condition.left) || expr(s.condition.right)) return true;
            for (Condition& c : s.condition.other)
                if (expr(c.left) || expr(c.right)) return true;
            for (Expr& a : s.inArgs)
                if (expr(a)) return true;
        }
        return false;
    }

    // Each replacement keeps e.size, so the enclosing expression still gets the width it expects.
    // A one-lane pow(x, 2) can become 0.5, x or 2, before its operands are reduced in turn.
    bool expr(Expr& e)
    {
        if (e.args.empty() && e.kind != ExprKind::Read && e.kind != ExprKind::Counter) {
            if (e.kind == ExprKind::Literal) return false;
        }
        if (e.kind == ExprKind::Literal) {
            bool plain = true;
            for (float v : e.values) plain = plain && v == 0.5f;
            if (!plain && hit()) return e = literalOf(e.size), true;
            return false;
        }
        if (hit()) return e = literalOf(e.size), true;
        for (Expr& a : e.args)
            if (a.size == e.size && hit()) {
                // The operand is part of e, so it is copied before e is overwritten.
                Expr keep = a;
                e = keep;
                return true;
            }
        for (Expr& a : e.args)
            if (expr(a)) return true;
        return false;
    }

    int target_;
    int n_ = 0;
};

bool calls(const std::vector<Stmt>& body, int f)
{
    for (const Stmt& s : body)
        if ((s.kind == StmtKind::Call && s.function == f) || calls(s.body, f) || calls(s.orElse, f)) return true;
    return false;
}

// Calls refer to functions by index, so those above the removed one move down: with 1 removed, 3
// becomes 2. No call to the removed function may remain.
void renumber(std::vector<Stmt>& body, int removed)
{
    for (Stmt& s : body) {
        if (s.kind == StmtKind::Call && s.function > removed) --s.function;
        renumber(s.body, removed);
        renumber(s.orElse, removed);
    }
}

}  // namespace

Program minimize(const Program& p, const Texture& t, DeviceRunner& runner, Verdict keep, const std::string& refusal)
{
    // A refusal must also keep its error code, or the reduction could drift to a different compile
    // error.
    auto same = [&](const Program& c) {
        const Outcome o = judge(c, t, runner);
        return o.verdict == keep && (keep != Verdict::Refused || errorCode(o.detail) == refusal);
    };
    Program best = p;
    int budget = 4000;
    for (bool changed = true; changed && budget > 0;) {
        changed = false;
        // After a success k stays, because in the smaller program that number belongs to the next
        // reduction. The budget counts the candidates judged here over all rounds, and a further
        // round starts if anything changed, since one cut can make another possible.
        for (int k = 0; budget > 0; --budget) {
            Program c = best;
            if (!Reducer(k).reduce(c)) break;
            if (same(c)) {
                best = std::move(c);
                changed = true;
            } else {
                ++k;
            }
        }
        // Goes from the last function down, so an erase does not shift the indices still to be
        // visited. A lower function called only by the erased one can go in the same sweep.
        for (int f = static_cast<int>(best.functions.size()) - 1; f >= 0; --f) {
            bool called = calls(best.body, f);
            for (const Function& other : best.functions) called = called || calls(other.body, f);
            if (called) continue;
            Program c = best;
            c.functions.erase(c.functions.begin() + f);
            renumber(c.body, f);
            for (Function& other : c.functions) renumber(other.body, f);
            if (same(c)) best = std::move(c), changed = true;
        }
        if (!best.structs.empty()) {
            Program c = best;
            c.structs.clear();
            // The cheaper tests come first: evaluate rejects a broken tree before toEffect prints
            // it, and a source that still names the struct is dropped without a device run.
            if (evaluate(c, t).wellFormed && toEffect(c).find(" Rec0 ") == std::string::npos && same(c)) best = std::move(c);
        }
    }
    return best;
}

// A refusal without an error number is named by its whole first line. Expects the outcome of the
// reduced program itself, as the verdict and the constructs go into one name, such as "refused
// X3500:" followed by the features.
std::string faultClass(const Program& reduced, const Outcome& o)
{
    std::string name = verdictName(o.verdict);
    if (o.verdict == Verdict::Refused) name += " " + (errorCode(o.detail).empty() ? firstLine(o.detail) : errorCode(o.detail));
    name += ":";
    for (const std::string& f : features(reduced)) name += " " + f;
    return name;
}

}  // namespace glow::differential
